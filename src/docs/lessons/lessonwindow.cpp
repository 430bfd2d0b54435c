/* The window attaches to its working patcher, its own view, the step popup, the scrubber and
   every button, and forgets each as it hears it freed. The clock only sets the queue element,
   whose task reads the movie and checks the step's end, so every change runs on the main
   queue. A lesson without steps shows "Step 0 / 0" with both step buttons inactive and never
   completes; a movie whose duration is not above 0 counts as 100 ms long. */
#include "docs/lessons/lessonwindow.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "docs/lessons/lessondesc.h"
#include "docs/markup/systemfont.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/clocks.h"
#include "time/deferred.h"
#include "zov/appservices.h"
#include "zov/clocks.h"
#include "zov/attributes.h"
#include "zov/dispatch.h"
#include "zov/jfont.h"
#include "zov/jgraphics.h"
#include "zov/mainqueue.h"
#include "zov/objectstore.h"
#include "zov/patcherload.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace player {
namespace {

// One lesson's player. The lesson, the working patcher and the owner view belong to others; the
// window's own patcher, popup, clock and queue elements are freed with it. Box pointers can be
// null at any time, and a lesson without a movie has no scrubber, range, play, replay or
// time-driven state.
struct LessonWindow {
    t_object ob;
    t_lesson *lesson;
    t_object *patcher;
    t_object *view;
    // The view's last usable rectangle; before there is a view, the one the patcher is made with.
    double rect[4];
    t_object *heading, *range, *scrubber, *previous, *next, *play, *replay, *movie, *counter, *comment, *time;
    // Counted from 0, while the counter and the popup show it from 1.
    int64_t step;
    char autostop;
    // In milliseconds, like duration and the steps' start and stop. The movie and the scrubber
    // work in fractions from 0 to 1, so every exchange with them multiplies or divides by
    // duration.
    double position;
    double duration;
    char playing;
    // What the boxes last showed, so that a poll which finds no change leaves them alone.
    char shownplaying;
    double shownposition;
    // Whether the movie was playing at the press on the scrubber, kept until the release.
    char resumeafterscrub;
    // Set when the last step is first reached, so that its event is sent once per window.
    char completed;
    // Holds until play is pressed or, in a lesson without a movie, until the first move onward.
    char intro;
    t_object *workpatcher;
    t_object *ownerview;
    t_clock *clock;
    t_qelem *qelem;
    t_symbol *drawerviewname;
    t_object *popup;
    t_qelem *showstep; /* the first step display, after the window is made */
};

t_class *g_window = nullptr;

LessonWindow *asWindow(t_object *o)
{
    // The C functions below take any object; this check turns a null or foreign one into null
    // before the cast.
    return o && g_window && object_class(o) == g_window ? reinterpret_cast<LessonWindow *>(o) : nullptr;
}

t_jrgba colourOf(const char *name)
{
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(sym(name), &c, nullptr);
    return c;
}

t_object *make(LessonWindow *x, const std::string &text)
{
    // Every box starts outside the visible area and stays there until layout places it.
    t_object *box = newobject_sprintf(x->patcher, "%s @patching_rect -100 -100 10 10", text.c_str());
    return box ? jbox_get_object(box) : nullptr;
}

void place(t_object *box, double left, double top, double width, double height)
{
    if (box)
        browserui::placeBox(box, t_rect{left, top, width, height});
}

void sendSymbol(t_object *o, const char *message, const char *text)
{
    // This and the two senders below accept a null receiver, so callers need not ask which boxes
    // the kind of lesson has.
    if (o)
        object_method_sym(o, sym(message), sym(text ? text : ""), nullptr);
}

void sendLong(t_object *o, const char *message, t_atom_long v)
{
    if (o)
        object_method_long(o, sym(message), v, nullptr);
}

void sendFloat(t_object *o, const char *message, double v)
{
    if (o)
        object_method_double(o, sym(message), v, nullptr);
}

/* Every remap of a button replaces its black but the play button's white. */
void remap(t_object *box, bool fromBlack, const char *colour)
{
    if (!box)
        return;
    // The message takes the colour to replace and the new one, four numbers each: black is 0 0 0
    // 1, white 1 1 1 1.
    const double from = fromBlack ? 0 : 1;
    const t_jrgba to = colourOf(colour);
    t_atom a[8];
    const double values[8] = {from, from, from, 1, to.red, to.green, to.blue, to.alpha};
    for (int i = 0; i < 8; ++i)
        atom_setfloat(a + i, values[i]);
    object_method_typed(box, sym("remap_off"), 8, a, nullptr);
}

bool movieLesson(LessonWindow *x) { return x->lesson && x->lesson->hasmovie; }
bool hasMovieBox(LessonWindow *x) { return movieLesson(x) && x->movie; }
bool stepValid(LessonWindow *x) { return x->lesson && x->step >= 0 && x->step < x->lesson->stepcount; }
const t_lessonstep *current(LessonWindow *x) { return stepValid(x) ? x->lesson->steps + x->step : nullptr; }
// An empty or absent lesson gives -1, so step 0 already counts as past the end and nextStep stops
// at once.
int64_t lastStep(LessonWindow *x) { return x->lesson ? x->lesson->stepcount - 1 : -1; }

void makePatcher(LessonWindow *x)
{
    const t_jrgba bg = colourOf("browser_background");
    x->patcher = browserui::newUnscrolledPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title Lesson @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid lessonwindow",
        x->rect[0], x->rect[1], x->rect[2], x->rect[3], bg.red, bg.green, bg.blue, bg.alpha));
    if (!x->patcher)
        return;
    // Brings the free notice, on which all box pointers are dropped.
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

t_object *comment(LessonWindow *x, int size, const char *colour, const char *more = "")
{
    char text[1024];
    std::snprintf(text, sizeof text, "@zovclass %s @fontsize %d @fontname %s @text \"\" @textcolor %s%s",
                  browserui::browserBoxClass("comment"), size, zov::docs::systemFontInBoxText().c_str(), colour, more);
    return make(x, text);
}

t_object *button(LessonWindow *x, const char *file, const char *hint)
{
    char text[512];
    std::snprintf(text, sizeof text, "@zovclass svgcolor @draggable 0 @filename %s @hint \"%s\"", file,
                  gensym_tr(hint)->s_name);
    t_object *b = make(x, text);
    // The notices of this attachment are how presses reach lessonwindow_notify.
    if (b)
        object_attach_byptr_register(x, b, sym("box"));
    return b;
}

void makeBoxes(LessonWindow *x)
{
    if (!x->patcher)
        return;
    x->heading = comment(x, 14, "1 1 1 1");
    x->counter = comment(x, 12, "1 1 1 1");
    x->comment = comment(x, 12, "0.75 0.75 0.75 1");
    x->time = comment(x, 12, "1 1 1 1", " @textjustification 2");
    // Only a lesson with a movie gets the scrubber, range, play and replay; otherwise those
    // pointers stay null and the movie pointer holds a web page box.
    if (movieLesson(x)) {
        x->scrubber = make(x, "@zovclass scrubber");
        if (x->scrubber)
            object_attach_byptr_register(x, x->scrubber, sym("box"));
        const t_jrgba range = colourOf("lesson_range");
        char text[512];
        // Laid over the same place as the scrubber, so it ignores clicks and lets them through.
        // Its size of 200 is the scale that updateForStep uses for the step's ends.
        std::snprintf(text, sizeof text,
                      "@zovclass %s @bgcolor 0 0 0 0 @color %.2f %.2f %.2f %.2f @ignoreclick 1 @min 0 @size 200 "
                      "@hint \"%s\"",
                      browserui::browserBoxClass("rslider"), range.red, range.green, range.blue, range.alpha,
                      gensym_tr("Scrub Video")->s_name);
        x->range = make(x, text);
        x->previous = button(x, "rewind.svg", "Previous Step");
        x->next = button(x, "ffwd.svg", "Next Step");
        x->play = button(x, "roundplay.svg", "Play / Pause");
        x->replay = button(x, "replay.svg", "Replay");
        const std::string movie = x->lesson->movie ? mayquote(x->lesson->movie->s_name) : "\"\"";
        x->movie = make(x, std::string("@zovclass ") + browserui::browserBoxClass("imovie") + " @name " + movie +
                               " @border 0 @autofit 1");
    } else {
        x->previous = button(x, "backarrow.svg", "Previous Step");
        x->next = button(x, "fwdarrow.svg", "Next Step");
        x->movie = make(x, "@zovclass jweb");
    }
}

void loadPage(LessonWindow *x, t_symbol *page)
{
    if (!x->movie || !page || !*page->s_name)
        return;
    // The content folder is found on first need; if that fails, the page on show stays.
    if (!x->lesson->contentpath && lesson_resolvecontenturl(x->lesson) != 0)
        return;
    char full[MAX_PATH_CHARS] = "";
    if (path_topathname(x->lesson->contentpath, page->s_name, full) == 0)
        sendSymbol(x->movie, "readfile", full);
}

void showPlayState(LessonWindow *x)
{
    // The icon and the owner view's audio mute are touched only when the state has changed.
    if (x->playing != x->shownplaying) {
        if (x->play)
            object_attr_setsym(x->play, sym("filename"), sym(x->playing ? "roundpause.svg" : "roundplay.svg"));
        // Asked first, since not every view needs to have this method. It gets 1 while the lesson
        // plays and 0 once it stops.
        if (x->ownerview && zgetfn(x->ownerview, sym("audiomute")))
            sendLong(x->ownerview, "audiomute", x->playing);
        x->shownplaying = x->playing;
    }
    const t_lessonstep *s = current(x);
    // True when the lesson stands still and play would lead on: at the very start, or at or past a
    // step's end. With a stop at 5000 a movie paused at 5020 counts, except in the last step,
    // where nothing follows.
    const bool waiting = !x->playing && s && x->step != lastStep(x) &&
                         ((x->step == 0 && x->position == x->lesson->steps[0].start) || x->position >= s->stop);
    remap(x->play, false, waiting ? "lesson_play" : "patcherbrowser_results_textcolor");
    sendLong(x->play, "pulsate", x->intro);
}

void showTime(LessonWindow *x)
{
    // Runs on every poll; an unchanged position costs nothing and does not redraw the scrubber.
    if (x->position == x->shownposition)
        return;
    char text[64];
    lessonTimeText(x->position, x->duration, text, sizeof text);
    sendSymbol(x->time, "set", text);
    sendFloat(x->scrubber, "set", x->duration > 0 ? x->position / x->duration : 0);
    x->shownposition = x->position;
}

void activate(t_object *box, bool active)
{
    if (!box)
        return;
    // The click and the colour change together, so a button that looks inactive is inactive.
    object_attr_setlong(box, sym("ignoreclick"), active ? 0 : 1);
    remap(box, true, active ? "patcherbrowser_results_textcolor" : "patcherbrowser_results_lightrowbg");
}

t_atom_long popupStep(t_object *popup)
{
    // 0 stands for no popup; shown steps start at 1 and the special numbers are -1 and 1000.
    return popup ? object_attr_getlong(popup, sym("step")) : 0;
}

void replacePopup(LessonWindow *x, long number, const char *text)
{
    // updateForStep runs often; keeping a popup that already shows this number leaves it where the
    // user dragged it. One the user closed has cleared x->popup and is made anew.
    if (x->popup && popupStep(x->popup) == number)
        return;
    if (x->popup) {
        t_object *old = x->popup;
        // Detached first, so the free notice of the old popup cannot reach this window.
        object_detach_byptr(x, old);
        x->popup = nullptr;
        object_free(old);
    }
    if (!x->ownerview || !x->workpatcher || !class_findbyname(sym("nobox"), sym("lessondesc")))
        return;
    double defrect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->workpatcher, sym("defrect"), 4, defrect);
    t_atom_long drawer = 0;
    object_method(x->ownerview, sym("getdrawerwidth"), &drawer);
    // The anchor is where the drawer begins: a patcher 900 wide with a drawer of 250 gives 650.
    const auto offset = static_cast<t_atom_long>(defrect[2] - static_cast<double>(drawer));
    // Step number and offset travel as pointer-sized values, matching the t_atom_long parameters
    // of lessondesc_new.
    x->popup = static_cast<t_object *>(object_new(sym("nobox"), sym("lessondesc"), x->ownerview, &x->ob,
                                                  reinterpret_cast<void *>(static_cast<t_atom_long>(number)), text,
                                                  reinterpret_cast<void *>(offset)));
    if (x->popup)
        object_attach_byptr_register(x, x->popup, sym("nobox"));
}

void updateForStep(LessonWindow *x)
{
    const int64_t n = x->lesson ? x->lesson->stepcount : 0;
    const t_lessonstep *s = current(x);
    char text[128];
    // The format itself is translated, so each translation must keep both %ld in this order.
    std::snprintf(text, sizeof text, str_tr("Step %ld / %ld"), static_cast<long>(s ? x->step + 1 : 0),
                  static_cast<long>(n));
    sendSymbol(x->counter, "set", text);
    if (!s) {
        activate(x->previous, false);
        activate(x->next, false);
        showPlayState(x);
        showTime(x);
        return;
    }
    long number = static_cast<long>(x->step + 1);
    const char *description = s->description ? s->description : "";
    // The introduction wins over the completion panel. Otherwise the last step shows its own
    // number until the final 100 ms: in a movie of 60000 ms the panel comes above 59900.
    if (x->intro && x->step == 0) {
        number = LESSONDESC_INTRO;
        description = "";
    } else if (x->step == lastStep(x) && x->position > x->duration - 100) {
        number = LESSONDESC_COMPLETED;
        description = "";
    }
    if (movieLesson(x))
        replacePopup(x, number, description);
    // Recorded on arrival at the last step, not after it has been played to its end.
    if (x->step + 1 == n && !x->completed) {
        x->completed = 1;
        lesson_addevent(x->lesson, 1);
    }
    sendSymbol(x->comment, "set", s->comment ? s->comment : "");
    // Active in the first step too once it has moved on, since previous then goes back to that
    // step's start.
    activate(x->previous, x->step > 0 || x->position > s->start);
    activate(x->next, x->step != lastStep(x));
    if (x->range) {
        t_atom a[2];
        // Scaled to the slider's 200: a start of 15000 in a movie of 60000 gives 50. start() keeps
        // the duration above 0.
        atom_setfloat(a, s->start / x->duration * 200);
        atom_setfloat(a + 1, s->stop / x->duration * 200);
        object_method_typed(x->range, sym("list"), 2, a, nullptr);
    }
    showPlayState(x);
    showTime(x);
}

void showFirstStep(LessonWindow *x) { updateForStep(x); }

void update(LessonWindow *x)
{
    if (hasMovieBox(x)) {
        char playing = 0;
        double fraction = 0, ignored = 0;
        // The movie answers through the pointers: playing or not, then its place as a fraction of
        // the whole.
        object_method(x->movie, sym("getplaystate"), &playing, &fraction, &ignored);
        x->playing = playing ? 1 : 0;
        x->position = std::isfinite(fraction) ? fraction * x->duration : 0;
    } else {
        // Without a movie there is no time, so position and play state stay 0.
        x->position = 0;
        x->playing = 0;
    }
    showPlayState(x);
    showTime(x);
}

void seek(LessonWindow *x, double f)
{
    const double t = x->duration * f;
    for (int64_t i = 0; x->lesson && i < x->lesson->stepcount; ++i) {
        const t_lessonstep &s = x->lesson->steps[i];
        // The end is excluded, so a time on a border belongs to the later step: with steps 0 to
        // 5000 and 5000 to 9000, 5000 picks the second. A time inside no step changes nothing at
        // all.
        if (s.start <= t && t < s.stop) {
            x->step = i;
            // Set before updateForStep, which chooses popup and buttons from the position as well
            // as the step.
            x->position = t;
            sendFloat(x->movie, "pos", f);
            updateForStep(x);
            return;
        }
    }
}

void startStep(LessonWindow *x, bool resume)
{
    const t_lessonstep *s = current(x);
    if (!s)
        return;
    // A page lesson starts a step by loading its page; there is nothing to resume.
    if (!movieLesson(x)) {
        loadPage(x, s->name);
        return;
    }
    sendFloat(x->movie, "pos", s->start / x->duration);
    if (resume && x->movie)
        object_method(x->movie, sym("resume"));
}

/* Also when the movie stopped by itself since the last turn: one that ends between two turns
   is never seen playing in its last 100 ms, and its end would show nothing. */
void autostopCheck(LessonWindow *x, bool wasPlaying)
{
    const t_lessonstep *s = current(x);
    if (!(x->playing || wasPlaying) || !s)
        return;
    // Goes on only while before the step's stop and not in the movie's last 100 ms. With a stop at
    // 5000, a poll at 4950 returns here and the next, at 5050, acts.
    if (x->position < s->stop && x->position <= x->duration - 100)
        return;
    if (x->autostop && hasMovieBox(x)) {
        object_method(x->movie, sym("pause"));
        // The movie may have run on until the pause, so the position is read again before the step
        // is shown.
        update(x);
        updateForStep(x);
    } else {
        // With autostop off the movie runs on, and seeking to where it already is moves the step
        // number to the step that holds this time.
        seek(x, x->position / x->duration);
        update(x);
        updateForStep(x);
    }
}

void tick(LessonWindow *x)
{
    // Sets itself again each time, giving a poll every 100 ms until clock_unset.
    clock_fdelay(x->clock, 100);
    qelem_set(x->qelem);
}

void poll(LessonWindow *x)
{
    // Kept before update overwrites it; autostopCheck needs both states to see a movie that
    // stopped between two polls.
    const bool wasPlaying = x->playing;
    update(x);
    autostopCheck(x, wasPlaying);
}

void nextStep(LessonWindow *x, bool resume)
{
    if (!x->lesson || x->step >= lastStep(x))
        return;
    // A page lesson begins on its introduction page, so the first move onward shows step 0 rather
    // than step 1.
    if (!movieLesson(x) && x->intro) {
        x->intro = 0;
        x->step = 0;
    } else {
        ++x->step;
    }
    // Shown before the movie is sent to the new start; the next poll brings the position up to
    // date.
    updateForStep(x);
    startStep(x, resume);
}

void replayStep(LessonWindow *x, bool resume)
{
    if (!stepValid(x))
        return;
    updateForStep(x);
    startStep(x, resume);
}

void previousPressed(LessonWindow *x)
{
    const t_lessonstep *s = current(x);
    if (!s)
        return;
    // Past the first quarter, previous means back to this step's start; earlier it means the step
    // before. For a step from 4000 to 8000 the border is 5000. Early in the first step it does
    // nothing.
    if (x->position > s->start + 0.25 * (s->stop - s->start)) {
        replayStep(x, false);
    } else if (x->step > 0) {
        --x->step;
        updateForStep(x);
        startStep(x, false);
    }
}

void playPressed(LessonWindow *x)
{
    const t_lessonstep *s = current(x);
    if (!s)
        return;
    // Ends the pulsing, and lets the introduction popup give way to that of step 1.
    x->intro = 0;
    // At a step's end play moves on and plays the next step; in the last step nextStep returns
    // without doing anything.
    if (x->position >= s->stop) {
        nextStep(x, true);
        return;
    }
    const bool was = x->playing;
    // Set ahead of the movie's own answer so the icon changes at once; the next poll replaces it
    // with the real state.
    x->playing = was ? 0 : 1;
    if (x->movie) {
        if (was)
            object_method(x->movie, sym("pause"));
        else if (movieLesson(x))
            object_method(x->movie, sym("resume"));
        else
            loadPage(x, s->name);
    }
    updateForStep(x);
}

void scrub(LessonWindow *x, t_symbol *msg)
{
    double value = 0;
    if (x->scrubber)
        object_method(x->scrubber, sym("getvalue"), &value);
    if (msg == sym("mousedown")) {
        // Read before the pause, since any poll during the drag would already report the movie as
        // stopped.
        x->resumeafterscrub = x->playing;
        if (hasMovieBox(x))
            object_method(x->movie, sym("pause"));
    }
    seek(x, value);
    // The release seeks first and then resumes, so playback goes on from the new place.
    if (msg == sym("mouseup") && x->resumeafterscrub && hasMovieBox(x))
        object_method(x->movie, sym("resume"));
}

void layout(LessonWindow *x)
{
    if (!x->view)
        return;
    double r[4] = {0, 0, 0, 0};
    // A view that has no size yet would give meaningless places, so the boxes keep theirs until
    // its rect changes.
    if (object_attr_getdouble_array(x->view, sym("rect"), 4, r) != 4 || r[2] <= 0 || r[3] <= 0)
        return;
    std::memcpy(x->rect, r, sizeof r);
    const double W = r[2], H = r[3];
    // The shape of a page, 4 to 5: a view 320 wide gives it a height of 400. A movie replaces both
    // numbers with its own size.
    double mw = 640, mh = 800;
    if (hasMovieBox(x)) {
        t_atom_long dim[2] = {0, 0};
        object_attr_getlong_array(x->movie, sym("moviedim"), 2, dim);
        mw = static_cast<double>(dim[0]);
        mh = static_cast<double>(dim[1]);
    }
    // Height at the view's full width: a movie of 640 by 360 in a view 320 wide becomes 180 high.
    // All rows below are placed from this.
    const double Hm = mw > 0 ? mh * W / mw : 0;
    place(x->heading, 0, 0, W, 36);
    place(x->movie, 0, 36, W, Hm);
    place(x->counter, 0, Hm + 36, W / 2, 24);
    place(x->time, W / 2, Hm + 36, W / 2, 24);
    // Range and scrubber share one rectangle, so the marked step lines up with the knob's track.
    place(x->range, 100, Hm + 68, W - 200, 27);
    place(x->scrubber, 100, Hm + 68, W - 200, 27);
    place(x->previous, 14.5, Hm + 71, 21, 21);
    place(x->next, W - 85.5, Hm + 71, 21, 21);
    place(x->replay, W - 35.5, Hm + 71, 21, 21);
    place(x->play, 50, Hm + 60, 42, 42);
    // Takes whatever height is left under the controls.
    place(x->comment, 0, Hm + 110, W, H - (Hm + 110));
}

// Gives object_free the argument list of a deferred method.
void freeSelf(LessonWindow *x, t_symbol *, long, t_atom *) { object_free(x); }

t_zov_err lessonwindow_notify(LessonWindow *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (!from)
        return ZOV_ERR_NONE;
    if (msg == sym("free")) {
        if (from == x->workpatcher) {
            /* The lesson hears the same and announces the change. */
            object_detach_byptr(x, x->workpatcher);
            // Cleared only while it still names this window, so that a newer window of the same
            // lesson is not forgotten.
            if (x->lesson && x->lesson->lessonwindow == &x->ob)
                x->lesson->lessonwindow = nullptr;
            // Until the window goes it shows no lesson: the lesson may go first.
            x->lesson = nullptr;
            // No more ticks while the window waits to be freed. A poll already queued finds no
            // lesson and so no step to act on.
            clock_unset(x->clock);
            x->workpatcher = nullptr;
            x->ownerview = nullptr;
            // Deferred because the window is still inside a notice from the patcher; freeing it
            // here would pull it away from under the sender.
            defer_low(x, zov::asMethod(&freeSelf), nullptr, 0, nullptr);
        } else if (from == x->popup) {
            // The popup frees itself after its close box is pressed; the window only forgets it.
            x->popup = nullptr;
        } else if (from == x->view) {
            x->view = nullptr;
        } else if (from == x->patcher) {
            // The patcher takes its view and boxes along, so every pointer into it goes at once.
            x->patcher = x->view = nullptr;
            x->heading = x->range = x->scrubber = x->previous = x->next = x->play = x->replay = x->movie = nullptr;
            x->counter = x->comment = x->time = nullptr;
        } else {
            for (t_object **box : {&x->scrubber, &x->previous, &x->next, &x->play, &x->replay})
                if (*box == from)
                    *box = nullptr;
        }
        return ZOV_ERR_NONE;
    }
    // Only the view's size and visibility matter for the layout; other attribute changes are
    // ignored.
    if (msg == sym("attr_modified")) {
        if (from == x->view && data) {
            auto *attr = static_cast<t_symbol *>(object_method(data, sym("getname")));
            if (attr == sym("rect") || attr == sym("visible"))
                layout(x);
        }
        return ZOV_ERR_NONE;
    }
    // Handled before the test for mouseup, since the scrubber also needs press and drag; the
    // buttons act on release alone.
    if (from == x->scrubber) {
        if (msg == sym("mousedown") || msg == sym("mousedrag") || msg == sym("mouseup"))
            scrub(x, msg);
        return ZOV_ERR_NONE;
    }
    if (msg != sym("mouseup"))
        return ZOV_ERR_NONE;
    if (from == x->previous)
        previousPressed(x);
    else if (from == x->play)
        playPressed(x);
    else if (from == x->next)
        nextStep(x, false);
    else if (from == x->replay)
        replayStep(x, true);
    return ZOV_ERR_NONE;
}

t_object *lessonwindow_makepatcherview(LessonWindow *x, long flag)
{
    // A second call replaces the view. It is detached first, so its free notice does not arrive
    // while the new one is being made.
    if (x->view) {
        t_object *old = x->view;
        object_detach_byptr(x, old);
        x->view = nullptr;
        object_free(old);
    }
    if (!x->patcher || !class_findbyname(sym("nobox"), sym("patcherview")))
        return nullptr;
    t_atom a[2];
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, sym(""));
    x->view = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("patcherview"), flag ? 2 : 1, a));
    if (!x->view)
        return nullptr;
    object_attach_byptr_register(x, x->view, sym("nobox"));
    object_attr_setobj(x->view, sym("owner"), &x->ob);
    // Gives the working patcher a way to find this view by name.
    if (x->workpatcher)
        object_obex_storeflags(x->workpatcher, sym("##lessonview##"), x->view, OBJ_FLAG_REF);
    // Places the boxes at once instead of waiting for a rect notice; this is why makeBoxes has to
    // run before.
    layout(x);
    return x->view;
}

t_atom_long lessonwindow_updatecommand(LessonWindow *x, t_symbol *name, long *enabled)
{
    // The flag is always set to 1; the actual answer is the return value.
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

void lessonwindow_caption(LessonWindow *, t_symbol *name, long shown, t_symbol **caption)
{
    // For any other command the caller's caption stays untouched.
    if (caption && name == sym("lessonbrowser"))
        *caption = gensym_tr(shown ? "Hide Lesson" : "Show Lesson");
}

t_zov_err answered(t_atom *rv)
{
    // Tells the sender that the command was handled; the result atom may be null.
    if (rv)
        atom_setlong(rv, 1);
    return ZOV_ERR_NONE;
}

t_zov_err autostopCommand(LessonWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    x->autostop = x->autostop ? 0 : 1;
    return answered(rv);
}

long autostopEnabled(LessonWindow *x, t_symbol *name)
{
    // Asking whether the command is enabled also sets its check mark, so the menu shows the
    // current state.
    jmenu_command_setstate(name, x->autostop);
    return 1;
}

t_zov_err nothingCommand(LessonWindow *, t_symbol *, long, t_atom *, t_atom *rv) { return answered(rv); }
// Keeps the command with the empty action permanently disabled.
long never(LessonWindow *, t_symbol *) { return 0; }

bool hasEndPatcher(LessonWindow *x)
{
    return x->lesson && x->lesson->endpatcher && *x->lesson->endpatcher->s_name;
}

t_zov_err showAnswerCommand(LessonWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (hasEndPatcher(x)) {
        // The loader gets a copy, so the text of the lesson's symbol stays out of its reach.
        char name[MAX_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", x->lesson->endpatcher->s_name);
        nameload_unique(name, 9, crosshatch + 1, 1, 1);
    }
    return answered(rv);
}

long showAnswerEnabled(LessonWindow *x, t_symbol *) { return hasEndPatcher(x) ? 1 : 0; }

void start(LessonWindow *x)
{
    clock_fdelay(x->clock, 0);
    // The value kept without a movie or with an unusable length. It must stay above 0, as several
    // functions divide by it.
    x->duration = 100;
    if (hasMovieBox(x)) {
        double d = 0;
        object_method(x->movie, sym("getdurationms"), &d);
        if (std::isfinite(d) && d > 0)
            x->duration = d;
    }
    // playing is 0 or 1, so -1 differs from either and the first update is sure to set the icon;
    // the position's -1 does the same for the time text.
    x->shownplaying = -1;
    x->shownposition = -1;
    // A stop of -1 in the last step means up to the end. It is replaced in the lesson itself: a
    // movie of 60000 ms gives 59999.
    if (x->lesson->stepcount > 0 && x->lesson->steps[x->lesson->stepcount - 1].stop == -1)
        x->lesson->steps[x->lesson->stepcount - 1].stop = x->duration - 1;
    update(x);
}

void initContent(LessonWindow *x)
{
    sendSymbol(x->heading, "set", x->lesson->description);
    remap(x->replay, true, "patcherbrowser_results_textcolor");
    // Colours the button's black; its white is left for showPlayState, which changes it with the
    // state.
    remap(x->play, true, "lesson_button_background");
    x->step = 0;
    // Left to the queue because the popup is given this window and should meet it complete.
    qelem_set(x->showstep);
}

void *lessonwindowNew(t_lesson *lesson, t_object *ownerview)
{
    if (!lesson)
        return nullptr;
    auto *x = static_cast<LessonWindow *>(object_alloc(g_window));
    if (!x)
        return nullptr;
    x->lesson = lesson;
    x->autostop = 1;
    x->intro = 1;
    x->clock = clock_new(x, zov::asMethod(&tick));
    x->qelem = qelem_new(x, zov::asMethod(&poll));
    x->showstep = qelem_new(x, zov::asMethod(&showFirstStep));
    const double rect[4] = {600, 100, 250, 600};
    std::memcpy(x->rect, rect, sizeof rect);
    // Optional: without an owner view there is no working patcher and no popup, and the lesson
    // opens in a window of its own.
    x->ownerview = ownerview;
    x->workpatcher = ownerview ? patcherview_get_patcher(ownerview) : nullptr;
    if (x->workpatcher)
        object_attach_byptr_register(x, x->workpatcher, sym("nobox"));
    // The order counts: the boxes need the patcher, the view's layout needs the boxes, and start
    // asks the movie box for its length.
    makePatcher(x);
    x->drawerviewname = gensym_tr("Lesson");
    makeBoxes(x);
    if (!movieLesson(x))
        loadPage(x, lesson->htmlintro);
    if (ownerview) {
        lessonwindow_makepatcherview(x, 1);
        // Makes the view take its menu captions from this window, which answers with
        // lessonwindow_caption.
        object_attr_setobj(ownerview, sym("captionowner"), &x->ob);
    } else {
        lessonwindow_makepatcherview(x, 0);
        if (x->patcher)
            object_method(x->patcher, sym("vis"));
    }
    start(x);
    initContent(x);
    return x;
}

void lessonwindowFree(LessonWindow *x)
{
    if (x->popup) {
        t_object *popup = x->popup;
        // Each thing freed or left here is detached first, so its free notice cannot come back
        // into a window that is half gone.
        object_detach_byptr(x, popup);
        x->popup = nullptr;
        object_free(popup);
    }
    if (x->workpatcher)
        object_detach_byptr(x, x->workpatcher);
    if (x->clock) {
        // Stopped before it is freed, and both before the queue element that its task sets.
        clock_unset(x->clock);
        clock_free(x->clock);
    }
    if (x->qelem)
        qelem_free(x->qelem);
    if (x->showstep)
        qelem_free(x->showstep);
    if (x->patcher) {
        t_object *patcher = x->patcher;
        object_detach_byptr(x, patcher);
        x->patcher = nullptr;
        object_free(patcher);
    }
}

} // namespace
} // namespace player

using namespace player;

void lessonTimeText(double position, double duration, char *out, long size)
{
    // A time that is negative or not finite counts as 0; parts of a second are cut off, not
    // rounded.
    const auto seconds = [](double ms) { return std::isfinite(ms) && ms > 0 ? static_cast<long>(ms / 1000) : 0L; };
    const long p = seconds(position), d = seconds(duration);
    // 65400 ms of 3725000 gives "01:05 / 62:05": minutes run past 59, as there is no field for
    // hours.
    std::snprintf(out, static_cast<size_t>(size), "%.2ld:%.2ld / %.2ld:%.2ld", p / 60, p % 60, d / 60, d % 60);
}

LessonWindowState lessonWindowState(t_object *window)
{
    LessonWindow *x = asWindow(window);
    // Anything but a lesson window gives an empty state.
    if (!x)
        return {};
    LessonWindowState s{x->patcher, x->view, x->heading, x->counter, x->comment, x->time,
                        x->scrubber, x->range, x->previous, x->next, x->play, x->replay,
                        x->movie, x->popup, x->step, x->autostop, x->playing, x->intro,
                        x->completed, x->position, x->duration, {}};
    std::memcpy(s.rect, x->rect, sizeof s.rect);
    return s;
}

void lessonWindowPoll(t_object *window)
{
    // Polls at once, without the clock or the queue.
    if (LessonWindow *x = asWindow(window))
        poll(x);
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

t_object *lessonwindow_new(t_lesson *lesson, t_object *ownerview)
{
    // The class is registered on first use; later calls return immediately.
    lessonwindow_initclass();
    return static_cast<t_object *>(object_new(gensym("nobox"), gensym("lessonwindow"), lesson, ownerview));
}

void lessonwindow_closeworkpatcher(t_object *window)
{
    LessonWindow *x = asWindow(window);
    if (!x || !x->workpatcher)
        return;
    // The changed mark is cleared before the close is sent, so unsaved work is dropped. Freeing
    // the patcher then leads this window to its own end through lessonwindow_notify.
    jpatcher_set_dirty(x->workpatcher, 0);
    object_method(x->workpatcher, gensym("wclose"));
}

void lessonwindow_saveworkpatcher(t_object *window)
{
    LessonWindow *x = asWindow(window);
    if (x && x->ownerview)
        object_method(x->ownerview, gensym("windsaveas"));
}

void lessonwindow_replaylessonvideo(t_object *window)
{
    LessonWindow *x = asWindow(window);
    if (!x)
        return;
    // Moves to the step that holds time 0, then plays from that step's start. If no step holds it,
    // the current step is played again instead.
    seek(x, 0);
    startStep(x, true);
}

void lessonwindow_initclass(void)
{
    if (g_window)
        return;
    // The popup's class must exist before replacePopup looks it up, and the scrubber's before
    // makeBoxes asks for one.
    lessondesc_initclass();
    t_class *c = class_new("lessonwindow", zov::asMethod(&lessonwindowNew), zov::asMethod(&lessonwindowFree),
                           sizeof(LessonWindow), nullptr, 0);
    class_addmethod(c, zov::asMethod(&lessonwindow_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lessonwindow_makepatcherview), "makepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lessonwindow_updatecommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lessonwindow_caption), "caption", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("view", gensym("object"), 0, nullptr, nullptr, offsetof(LessonWindow, view)));
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(LessonWindow, ownerview)));
    class_addattr(c, attr_offset_new("drawerviewname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(LessonWindow, drawerviewname)));
    class_addcommand(c, zov::asMethod(&autostopCommand), zov::asMethod(&autostopEnabled), nullptr, "autostop");
    class_addcommand(c, zov::asMethod(&nothingCommand), zov::asMethod(&never), nullptr, "lesson_related");
    class_addcommand(c, zov::asMethod(&showAnswerCommand), zov::asMethod(&showAnswerEnabled), nullptr, "showanswer");
    class_register(gensym("nobox"), c);
    // Set last: until then asWindow takes no object for a lesson window.
    g_window = c;
}

} // extern "C"

/*
 * Reads a lesson's dictionary into a lesson object, files it under its topics, opens its start
 * patcher as a working copy and tells viewers when its state changes. lesson_initclass has to run
 * first: lesson_new answers null until the class exists, and notices go out through the headmaster
 * made there. A lesson then goes from lesson_new to lesson_fromdictionary, after which lesson_show
 * can open it. Its state is not stored; lesson_status works it out from the working patcher, the
 * remote flags and the calendar events that lesson_addevent writes.
 */
#include "docs/lessons/lesson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browserui/calendar/calendar.h"
#include "docs/lessons/lessonwindow.h"
#include "files/fileformats.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"
#include "zov/translationlookup.h"
#include "zov/console.h"
#include "zov/dictionaryfiles.h"
#include "zov/jmouse.h"
#include "zov/memory.h"
#include "zov/notify.h"
#include "zov/objectutilities.h"
#include "zov/patcher.h"
#include "zov/patcherload.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace {

t_class *g_lessonClass = nullptr;
// Sends "lesson_status_changed" with the lesson as its data, so a viewer attaches once here
// instead of to single lessons.
t_object *g_headmaster = nullptr;
// Measured once, in lesson_initclass; a display change while the program runs does not alter it.
long g_drawerWidth = 0;

/* Topic → its lessons in reading order. Lessons live for the program, so the lists hold them
   without counting; a lesson freed (only tests free one) leaves every list. */
std::map<t_symbol *, std::vector<t_lesson *>> &topics()
{
    // A topic keeps its key after its last lesson has left, which is why lesson_gettopics passes
    // over empty lists.
    static std::map<t_symbol *, std::vector<t_lesson *>> table;
    return table;
}

t_symbol *emptySymbol() { return gensym(""); }

// The kind is asked first, so a number or a text under the key gives null and not a wrongly cast
// pointer. The answer lives inside the parent dictionary, and the callers here never free it.
t_dictionary *dictionaryAt(t_dictionary *d, const char *key)
{
    t_object *value = nullptr;
    if (!d || !dictionary_entryisdictionary(d, gensym(key)) || dictionary_getdictionary(d, gensym(key), &value) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(value);
}

/* A symbol entry; the default for a missing key or one of another kind. */
t_symbol *symbolAt(t_dictionary *d, const char *key, t_symbol *def)
{
    // A null dictionary gives the default, so the result of dictionaryAt or asDictionary can be
    // passed in unchecked.
    t_atom a;
    if (!d || dictionary_getatom(d, gensym(key), &a) != ZOV_ERR_NONE || atom_gettype(&a) != ATOM_SYMBOL)
        return def;
    return atom_getsym(&a);
}

// The text may be held as a symbol or as a string, so both are tried. The pointer is borrowed:
// whoever keeps it, as the lesson and its steps do, must let go of it before the dictionary is
// freed.
const char *textAt(t_dictionary *d, const char *key, const char *def)
{
    t_symbol *s = symbolAt(d, key, nullptr);
    if (s)
        return s->s_name;
    const char *text = nullptr;
    if (d && dictionary_entryisstring(d, gensym(key)) && dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text)
        return text;
    return def;
}

int64_t longAt(t_dictionary *d, const char *key, int64_t def)
{
    t_atom a;
    if (!d || dictionary_getatom(d, gensym(key), &a) != ZOV_ERR_NONE)
        return def;
    if (atom_gettype(&a) == ATOM_LONG)
        return atom_getlong(&a);
    if (atom_gettype(&a) == ATOM_FLOAT) {
        const double f = atom_getfloat(&a);
        // NaN and infinity have no whole number. For finite values the clamp keeps the cast
        // defined, since a double beyond the int64_t range (about 9.22e18) cannot be converted:
        // 1e20 becomes 9000000000000000000, and 12.9 becomes 12.
        if (!std::isfinite(f))
            return def;
        return static_cast<int64_t>(std::clamp(f, -9.0e18, 9.0e18));
    }
    return def;
}

/* The atoms of an array entry, texts as symbols: none for a missing key or a dictionary (a
   lone atom is an array of one). */
std::vector<t_atom> arrayAt(t_dictionary *d, const char *key)
{
    long count = 0;
    t_atom *atoms = nullptr;
    if (!d || dictionary_entryisdictionary(d, gensym(key)) ||
        dictionary_getatoms(d, gensym(key), &count, &atoms) != ZOV_ERR_NONE || !atoms || count <= 0)
        return {};
    // The atoms are copied, but an object atom still points at an object of the dictionary, so the
    // steps have to be read while the dictionary lives.
    return std::vector<t_atom>(atoms, atoms + count);
}

/* Calendar events carry the file's type, as every other event does. */
t_symbol *lessonType() { return gensym("zLsn"); }

// An object atom can hold an object of another class, so the class name is checked before the
// cast.
t_dictionary *asDictionary(const t_atom &a)
{
    if (atom_gettype(&a) != ATOM_OBJECT)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(&a));
    return o && object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// A missing entry and a null dictionary both give 0, so a caller that must tell a missing time
// from a written 0 asks dictionary_hasentry first.
double timeAt(t_dictionary *d, const char *key)
{
    t_atom a;
    if (!d || dictionary_getatom(d, gensym(key), &a) != ZOV_ERR_NONE)
        return 0;
    return zov::docs::lessonTime(&a);
}

// Has to run before a lesson is freed, because the table holds bare pointers, and before it is
// filled from another dictionary, because its old topics would stay beside the new ones.
void leaveTopics(t_lesson *x)
{
    for (auto &[topic, lessons] : topics())
        lessons.erase(std::remove(lessons.begin(), lessons.end(), x), lessons.end());
}

void *lessonNew() { return object_alloc(g_lessonClass); }

// Detaching comes first, so that the working patcher does not notify a lesson that is gone; the
// patcher itself is not freed here. The dictionary goes last, after the steps whose texts point
// into it.
void lessonFree(t_lesson *x)
{
    if (x->workpatcher)
        object_detach_byptr(x, x->workpatcher);
    leaveTopics(x);
    sysmem_freeptr(x->steps);
    delete x->remoteurl;
    delete x->coverurl;
    if (x->dictionary)
        object_free(x->dictionary);
}

/* The working patcher going away: the lesson is no longer in progress. */
t_zov_err lessonNotify(t_lesson *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // The fields are cleared before the notice goes out, because viewers answer it by calling
    // lesson_status, which reports In Progress for as long as workpatcher is set. The view and the
    // lesson window are forgotten, not freed, as they go with the patcher.
    if (sender && sender == x->workpatcher && msg == gensym("free")) {
        object_detach_byptr(x, x->workpatcher);
        x->workpatcher = nullptr;
        x->workview = nullptr;
        x->lessonwindow = nullptr;
        object_notify(g_headmaster, gensym("lesson_status_changed"), x);
    }
    return ZOV_ERR_NONE;
}

t_rect mainDisplay()
{
    t_rect r{};
    jmonitor_getdisplayrect(0, 0, &r);
    return r;
}

// Loosens the loaded patcher from its file name and names it after the lesson: a lesson titled
// "Basics" gives "lesson Basics" where the word is not translated. The dirty flag is cleared after
// these two changes, so they do not leave the patcher marked as edited.
void makeUntitled(t_lesson *x, t_object *patcher)
{
    object_attr_setsym(patcher, gensym("filename"), emptySymbol());
    const std::string text = std::string(str_tr("lesson")) + " " + (x->title ? x->title->s_name : "");
    object_attr_setsym(patcher, gensym("name"), gensym(text.c_str()));
    jpatcher_set_dirty(patcher, 0);
    jpatcher_set_locked(patcher, 0);
    long argc = 0;
    t_atom *argv = nullptr;
    // The rectangle is read, changed in place and written back, so atoms after the first four keep
    // their values, up to eight in all. On a display of 1440 by 900 it becomes 0 0 1376 836. The
    // array is freed below whether or not it was used.
    if (object_attr_getvalueof(patcher, gensym("defrect"), &argc, &argv) == ZOV_ERR_NONE && argv && argc >= 4) {
        const t_rect screen = mainDisplay();
        atom_setfloat(argv, 0);
        atom_setfloat(argv + 1, 0);
        atom_setfloat(argv + 2, screen.width - 64);
        atom_setfloat(argv + 3, screen.height - 64);
        object_attr_setvalueof(patcher, gensym("defrect"), std::min<long>(argc, 8), argv);
    }
    sysmem_freeptr(argv);
    t_atom item;
    atom_setsym(&item, gensym("audiomute"));
    object_method_typed(patcher, gensym("includetoolbaritem"), 1, &item, nullptr);
}

/* A lesson file read as a dictionary, or null. */
t_lesson *readLesson(const char *filename, short path)
{
    if (!filename)
        return nullptr;
    t_dictionary *d = nullptr;
    // A dictionary may be there even when the read reports an error, so it is freed on that path
    // too. Once lesson_fromdictionary has been called the lesson owns it.
    if (dictionary_read(filename, path, &d) != ZOV_ERR_NONE || !d) {
        if (d)
            object_free(d);
        return nullptr;
    }
    t_lesson *x = lesson_new();
    if (!x) {
        object_free(d);
        return nullptr;
    }
    // The file name has to be set before the dictionary is read, because a lesson without a title
    // takes its title from it.
    x->filename = gensym(filename);
    x->path = path;
    lesson_fromdictionary(x, d, 0);
    return x;
}

// Unlike lesson_open, this prints no console error; the caller learns from the answer whether the
// file was read.
bool openThroughService(const char *name, short path, long show)
{
    t_lesson *x = readLesson(name, path);
    if (x && show)
        lesson_show(x);
    return x != nullptr;
}

} // namespace

namespace zov::docs {

double lessonTime(const t_atom *a)
{
    if (!a)
        return 0;
    if (atom_gettype(a) == ATOM_LONG)
        return static_cast<double>(atom_getlong(a));
    if (atom_gettype(a) == ATOM_FLOAT) {
        const double f = atom_getfloat(a);
        return std::isfinite(f) ? f : 0;
    }
    if (atom_gettype(a) != ATOM_SYMBOL || !atom_getsym(a))
        return 0;
    /* Each field as an integer of its own; one that does not parse (or does not fit) counts 0
       and the walk goes on after the next colon. */
    const char *p = atom_getsym(a)->s_name;
    // Milliseconds in a minute, a second and a hundredth. "1:30:50" gives 60000 + 30000 + 500 =
    // 90500. A lone "2" gives 120000, since the first field is minutes even when no colon follows.
    const double scale[3] = {60000, 1000, 10};
    double total = 0;
    for (int field = 0; field < 3; ++field) {
        const char *end = p + std::strcspn(p, ":");
        long long value = 0;
        const char *digits = p;
        // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
        // here. It stops at the first character that is no digit, so "12x" counts as 12. An empty
        // field fails and adds nothing: "1::5" gives 60000 + 0 + 50 = 60050.
        while (digits < end && (*digits == ' ' || *digits == '\t'))
            ++digits;
        if (digits < end && *digits == '+')
            ++digits;
        const auto [stop, ec] = std::from_chars(digits, end, value);
        (void)stop;
        if (ec == std::errc())
            total += static_cast<double>(value) * scale[field];
        // end is at a colon or at the terminator. At the terminator there is no further field, and
        // end + 1 would lie outside the text.
        if (!*end)
            break;
        p = end + 1;
    }
    return total;
}

// The product is cut to a whole number, so a width of 1280 gives 486; from about 1316 upwards the
// limit of 500 holds.
long drawerWidthFor(double displayWidth) { return std::min<long>(500, static_cast<long>(0.38 * displayWidth)); }

t_lesson *lesson_open(const char *filename, short path, long show)
{
    t_lesson *x = readLesson(filename, path);
    if (!x) {
        error("lesson %s: can't open", filename ? filename : "");
        return nullptr;
    }
    if (show)
        lesson_show(x);
    return x;
}

void installLessonServices()
{
    // The present services are read, one member is changed and the whole set is written back, so
    // the other openers stay as they were.
    NeighbourServices services = neighbourServices();
    services.lessonOpen = &openThroughService;
    setNeighbourServices(services);
}

} // namespace zov::docs

extern "C" {

void lesson_initclass(void)
{
    if (g_lessonClass)
        return;
    g_lessonClass = class_new("lesson", zov::asMethod(&lessonNew), zov::asMethod(&lessonFree), sizeof(t_lesson),
                              nullptr, 0);
    class_addmethod(g_lessonClass, zov::asMethod(&lessonNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_lessonClass);
    t_class *head = class_new("headmaster", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), head);
    // The headmaster's class has no methods of its own; the object is there to be attached to, and
    // is registered in "nobox", the namespace that viewers name when they attach.
    g_headmaster = static_cast<t_object *>(object_alloc(head));
    if (g_headmaster)
        object_register(gensym("nobox"), symbol_unique(), g_headmaster);
    g_drawerWidth = zov::docs::drawerWidthFor(mainDisplay().width);
    // Nothing else names the suffix: without it File > Open read a lesson as a text file.
    if (fileformat_suffixtotype(".zovlesson") == 0)
        fileformat_add(gensym(".zovlesson"), lessonType(), 0, gensym("Zov lesson"), gensym("lessonfile"));
}

t_lesson *lesson_new(void)
{
    if (!g_lessonClass)
        return nullptr;
    auto *x = static_cast<t_lesson *>(object_new_typed(gensym("nobox"), gensym("lesson"), 0, nullptr));
    if (x)
        x->description = "";
    return x;
}

void lesson_fromdictionary(t_lesson *x, t_dictionary *d, long remote)
{
    if (!x || !d)
        return;
    // A lesson can be filled again from another dictionary. The steps and the description point
    // into the old one, so they are dropped before it is freed.
    if (x->dictionary && x->dictionary != d) {
        leaveTopics(x);
        sysmem_freeptr(x->steps);
        x->steps = nullptr;
        x->stepcount = 0;
        x->description = ""; /* pointed into the old dictionary */
        object_free(x->dictionary);
    }
    x->dictionary = d;
    x->remote = remote ? 1 : 0;
    delete x->remoteurl;
    delete x->coverurl;
    x->remoteurl = nullptr;
    x->coverurl = nullptr;

    if (t_dictionary *meta = dictionaryAt(d, "metadata")) {
        // The present title is the default, so metadata without a title does not wipe one set
        // earlier.
        x->title = symbolAt(meta, "title", x->title);
        x->estimatedtime = longAt(meta, "estimated_time", 0);
        x->description = textAt(meta, "description", "");
        // The level is the position of the word in the list: "advanced" gives 2. A missing entry
        // or an unknown word leaves the level as it was.
        if (t_symbol *level = symbolAt(meta, "level", nullptr)) {
            const char *words[] = {"intro", "intermediate", "advanced"};
            for (long i = 0; i < 3; ++i)
                if (level == gensym(words[i]))
                    x->level = i;
        }
        x->sequence = longAt(meta, "sequence", 0);
        for (const t_atom &topic : arrayAt(meta, "topics"))
            if (atom_gettype(&topic) == ATOM_SYMBOL)
                topics()[atom_getsym(&topic)].push_back(x);
        x->id = symbolAt(meta, "id", emptySymbol());
    } else if (!x->id) {
        x->id = emptySymbol();
    }
    /* A lesson without a title is named after its file, less the suffix. */
    if (!x->title && x->filename) {
        std::string name = x->filename->s_name;
        // Only the last dot starts a suffix, and a leading dot does not: "intro.v2.zovlesson"
        // becomes "intro.v2", while ".zovlesson" stays whole.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        x->title = gensym(name.c_str());
    }

    if (x->remote) {
        if (t_dictionary *r = dictionaryAt(d, "remote")) {
            x->remoteurl = new std::string(textAt(r, "url", ""));
            x->coverurl = new std::string(textAt(r, "coverurl", ""));
            x->downloadsize = longAt(r, "size", 0);
        }
        // A remote record names no local files. hasmovie is 1 all the same, so for such a record
        // it does not mean that a movie file is there.
        x->startpatcher = x->endpatcher = x->movie = x->coverimage = emptySymbol();
        x->stepcount = 0;
        x->hasmovie = 1;
        x->downloading = 0;
        return;
    }

    if (t_dictionary *files = dictionaryAt(d, "files")) {
        // The defaults differ: the patchers keep their earlier values, while a missing cover
        // becomes null. Code that looks for a cover has to expect null here, and emptySymbol() in
        // a remote record.
        x->startpatcher = symbolAt(files, "start_patcher", x->startpatcher);
        x->endpatcher = symbolAt(files, "end_patcher", x->endpatcher);
        x->movie = symbolAt(files, "movie", emptySymbol());
        x->coverimage = symbolAt(files, "coverimage", nullptr);
        x->htmlfolder = symbolAt(files, "html", emptySymbol());
        x->htmlintro = symbolAt(files, "htmlintro", emptySymbol());
    } else {
        x->movie = x->htmlfolder = x->htmlintro = emptySymbol();
    }
    x->hasmovie = x->movie != emptySymbol();

    const std::vector<t_atom> steps = arrayAt(d, "steps");
    if (steps.empty())
        return;
    const std::size_t n = steps.size();
    x->steps = reinterpret_cast<t_lessonstep *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n * sizeof(t_lessonstep))));
    if (!x->steps)
        return;
    // Set only after the array exists, so a reader that loops by stepcount does not meet a null
    // array.
    x->stepcount = static_cast<int64_t>(n);
    /* An element that is not a dictionary is a step of defaults. */
    for (std::size_t i = 0; i < n; ++i) {
        t_dictionary *s = asDictionary(steps[i]);
        t_lessonstep &step = x->steps[i];
        step.start = timeAt(s, "start");
        // A step without a stop ends where the next one starts, and the last one stays open. Two
        // steps that start at 0 and 5000 without stops run from 0 to 5000 and from 5000 to -1.
        if (s && dictionary_hasentry(s, gensym("stop")))
            step.stop = timeAt(s, "stop");
        else if (i + 1 < n)
            step.stop = timeAt(asDictionary(steps[i + 1]), "start");
        else
            step.stop = -1;
        step.description = textAt(s, "description", nullptr);
        step.comment = textAt(s, "comment", nullptr);
        // Steps without a number of their own are counted from 1. The name is kept only when the
        // lesson has no movie, and is null otherwise.
        step.number = longAt(s, "number", static_cast<int64_t>(i + 1));
        step.name = x->hasmovie ? nullptr : symbolAt(s, "name", emptySymbol());
    }
}

void lesson_addevent(t_lesson *x, long completed)
{
    if (!x || !x->filename)
        return;
    // The event is recorded under the full path in slash style. If either path call fails no event
    // is written, but the notice below still goes out.
    char full[MAX_PATH_CHARS] = "", path[MAX_PATH_CHARS] = "";
    if (path_topathname(x->path, x->filename->s_name, full) == 0 &&
        path_nameconform(full, path, PATH_STYLE_SLASH, PATH_TYPE_BOOT) == 0)
        calendar_addevent(path, x->title ? x->title->s_name : x->filename->s_name, lessonType(),
                          gensym(completed ? "completed_lesson" : "lesson"));
    object_notify(g_headmaster, gensym("lesson_status_changed"), x);
}

void lesson_show(t_lesson *x)
{
    if (!x)
        return;
    // An open lesson is only brought forward, with no second patcher and no second calendar event.
    if (x->workpatcher) {
        object_method(x->workpatcher, gensym("vis"));
        return;
    }
    // Recorded before the patcher is looked for, so a lesson whose start patcher is missing or
    // does not load still has its event.
    lesson_addevent(x, 0);
    if (!x->startpatcher || x->startpatcher == emptySymbol())
        return;
    char name[512];
    // The loader gets a copy and not the symbol's own text, which is shared by everyone who holds
    // the symbol. A name is cut at 511 bytes.
    std::snprintf(name, sizeof name, "%s", x->startpatcher->s_name);
    // The start patcher lies beside the lesson file: its folder is searched first, as the
    // loader's is for any file it opens.
    if (x->path)
        path_setdefault(x->path, 0);
    auto *patcher = static_cast<t_object *>(nameload(name, 9, crosshatch + 1, 0));
    if (!patcher)
        return;
    makeUntitled(x, patcher);
    object_method(patcher, gensym("vis"));
    x->workview = jpatcher_get_firstview(patcher);
    // These two belong together: workpatcher makes the lesson count as in progress, and the
    // attachment lets lessonNotify clear it when the patcher goes. Without the attachment the
    // pointer would outlive the patcher.
    x->workpatcher = patcher;
    object_attach_byptr_register(x, patcher, gensym("nobox"));
    // The window lives in the working view's sidebar and goes with the working patcher.
    if (x->workview) {
        x->lessonwindow = lessonwindow_new(x, x->workview);
        object_attr_setlong(x->workview, gensym("drawerwidth"), g_drawerWidth);
        if (t_object *view = x->lessonwindow ? object_attr_getobj(x->lessonwindow, gensym("view")) : nullptr)
            object_method(x->workview, gensym("opendrawerwithpatcherview"), view);
    }
    // lesson_addevent has already sent this notice, but before workpatcher was set; viewers need
    // this second one to see In Progress.
    object_notify(g_headmaster, gensym("lesson_status_changed"), x);
}

long lesson_status(t_lesson *x, t_datetime *date, long *state)
{
    long s = LESSON_NOTSTARTED;
    long result = 0;
    // The order decides: an open working patcher outranks whatever the calendar holds, and a
    // remote record is not looked up there at all. In both cases the answer is 0 and date is left
    // alone.
    if (x && x->workpatcher) {
        s = LESSON_INPROGRESS;
    } else if (x && x->remote) {
        s = x->downloading ? LESSON_DOWNLOADING : LESSON_NOTDOWNLOADED;
    } else if (x && x->filename) {
        t_symbol *kind = gensym("completed_lesson");
        t_datetime found{};
        calendar_search(x->filename->s_name, lessonType(), 2, &found, &kind);
        // The search reports through kind: null means no event, which leaves Not Started, and a
        // kind other than "completed_lesson" counts as Started.
        if (kind) {
            s = kind == gensym("completed_lesson") ? LESSON_COMPLETED : LESSON_STARTED;
            result = 1;
            if (date)
                *date = found;
        }
    }
    if (state)
        *state = s;
    return result;
}

const char *lesson_statetext(long state)
{
    // Indexed by the LESSON_ states, so a new state needs an entry here and in the colour names
    // below, and a higher limit in both range checks.
    static const char *texts[] = {"Not Started", "Started", "Completed", "In Progress", "Not Downloaded", "Downloading"};
    return state < 0 || state > 5 ? "" : str_tr(texts[state]);
}

void lesson_colorforstate(long state, t_jrgba *colour)
{
    static const char *names[] = {"lesson_todo", "lesson_step_circle", "calendar_success", "lesson_inprogress",
                                  "lesson_remote", "lesson_downloading"};
    if (!colour)
        return;
    jcolor_getcolor(gensym(state >= 1 && state <= 5 ? names[state] : names[0]), colour, nullptr);
}

void lesson_gettopics(long *count, t_symbol ***symbols)
{
    std::vector<t_symbol *> names;
    for (const auto &[topic, lessons] : topics())
        if (!lessons.empty())
            names.push_back(topic);
    if (count)
        *count = static_cast<long>(names.size());
    if (!symbols)
        return;
    *symbols = nullptr;
    if (names.empty())
        return;
    *symbols = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(names.size() * sizeof(t_symbol *))));
    if (!*symbols) {
        // The count was written above, so it goes back to 0 here; a caller that loops by it then
        // does not touch the null array.
        if (count)
            *count = 0;
        return;
    }
    std::copy(names.begin(), names.end(), *symbols);
    // The map is ordered by the addresses of the symbols, so the names have no readable order
    // before this sort.
    symbolarray_sort(static_cast<long>(names.size()), *symbols);
}

long lesson_hastopic(t_lesson *x, t_symbol *topic)
{
    // find is used because the index operator would add an entry for a topic that no lesson has.
    const auto found = topics().find(topic);
    return found != topics().end() && std::find(found->second.begin(), found->second.end(), x) != found->second.end();
}

long lesson_resolvecontenturl(t_lesson *x)
{
    if (!x || !x->htmlfolder || x->htmlfolder == emptySymbol())
        return -1;
    // A folder once found is kept and not searched for again. A failure is not remembered, so the
    // next call tries anew.
    if (x->contentpath)
        return 0;
    short folder = 0;
    if (path_getpath(x->path, x->htmlfolder->s_name, &folder) != 0 || !folder)
        return -1;
    x->contentpath = folder;
    return 0;
}

t_object *lesson_getheadmaster(void) { return g_headmaster; }

} // extern "C"

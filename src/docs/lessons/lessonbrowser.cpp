/* The browser attaches to its patcher, its view, its rect bars, its topic menu and the
   headmaster, and forgets each as it hears it freed. Its lists hold the catalogue's lessons,
   which outlive it. The list box and the topic menu are browser layer boxes (one component per
   view, forgetting a freed box). The topic menu is filled again at each layout, so it always
   lists the topic table as it stands; its chosen name outlives that. The bubble's colours are
   its own, not the shared look and feel's. */
#include "docs/lessons/lessonbrowser.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "docs/lessons/lessoncatalogue.h"
#include "docs/lessons/menubox.h"
#include "docs/lessons/remotelessons.h"
#include "docs/markup/systemfont.h"
#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "zov/attributes.h"
#include "zov/datetime.h"
#include "zov/jgraphics.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace sidebar {
namespace {

class LessonBubble;

// object_alloc runs no C++ constructors, so the members are plain: browserNew makes the vectors
// and browserFree deletes them. Headers, levels and bars go together by index, the level 0 to 2.
// The t_object has to stay first, because asBrowser and the message calls treat its address as the
// browser's.
struct LessonBrowser {
    t_object ob;
    std::vector<t_lesson *> *filtered;
    t_object *patcher;
    t_object *view;
    // Left, top, width and height of the view when it last had a usable size; layout works from
    // this while there is no view.
    double rect[4];
    t_object *headers[3];
    // The lessons of a level in the order shown. The number of a rectangle in the level's bar is
    // an index into this list, so both have to be rebuilt together.
    std::vector<t_lesson *> *levels[3];
    t_object *bars[3];
    t_object *topiclabel, *topicmenu;
    t_object *list;
    t_object *ownerview;
    // The chosen topic. Choosing "All" stores the value that refilter takes as no filter.
    t_symbol *topic;
    LessonBubble *bubble;
};

// The BrowserBox has to stay first, since listNew and lessonListComponent cast between the two
// types. The link to the browser is null until makePatcher sets it, and up to then the list
// reports no rows.
struct ListBox {
    browserui::BrowserBox b;
    t_object *browser;
};

t_class *g_browser = nullptr;
t_class *g_list = nullptr;

// Indexed by level. makePatcher and layout both pass these through str_tr, so the width that
// layout measures is that of the words the label shows.
const char *const kLevelTexts[3] = {"Getting Started wth Zov", "Building Projects", "Specialized Topics"};

// The class is compared before the cast, so an object of another class, or a call before
// lessonbrowser_initclass, gives null.
LessonBrowser *asBrowser(t_object *o)
{
    return o && g_browser && object_class(o) == g_browser ? reinterpret_cast<LessonBrowser *>(o) : nullptr;
}

juce::Font sidebarFont(float size, bool bold = false)
{
    return juce::Font(zov::docs::systemFontFamily(), size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Colour colourNamed(const char *name, juce::Colour fallback)
{
    // The fallback is put in before the lookup, so it remains the answer if the lookup writes
    // nothing.
    t_jrgba c{fallback.getFloatRed(), fallback.getFloatGreen(), fallback.getFloatBlue(), fallback.getFloatAlpha()};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

juce::Colour stateColour(long state)
{
    t_jrgba c{1, 1, 1, 1};
    lesson_colorforstate(state, &c);
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

long stateOf(t_lesson *x)
{
    long state = 0;
    t_datetime date{};
    lesson_status(x, &date, &state);
    return state;
}

/* A local lesson opens; a remote record starts its download, unless it is downloading. */
void openLesson(t_lesson *x)
{
    if (!x)
        return;
    if (!x->remote)
        lesson_show(x);
    else if (!x->downloading)
        lessonbrowser_download(x);
}

class LessonBubble : public juce::BubbleComponent, private juce::Timer {
public:
    explicit LessonBubble(t_lesson *x) : lesson(x)
    {
        setColour(juce::BubbleComponent::backgroundColourId,
                  colourNamed("toolbar_background_active", juce::Colours::darkgrey));
        setColour(juce::BubbleComponent::outlineColourId, colourNamed("toolbar_enabled_off", juce::Colours::grey));
        setAllowedPlacement(juce::BubbleComponent::below);
    }
    void begin() { startTimer(2500); }
    t_lesson *const lesson;
    juce::Point<int> tip;

private:
    void getContentSize(int &w, int &h) override
    {
        const juce::String title = juce::String::fromUTF8(lesson->title ? lesson->title->s_name : "");
        // The title sets the width, with 130 as the least: a title 200 wide gives 215, one 100
        // wide gives 130. The height is fixed, so the bubble keeps its size when there is no
        // minutes line.
        w = std::max(130, int(sidebarFont(13, true).getStringWidthFloat(title)) + 15);
        h = 78;
    }
    void paintContent(juce::Graphics &g, int w, int) override
    {
        // Asked at each paint and not stored, so a bubble painted again after a change shows the
        // new state.
        const long state = stateOf(lesson);
        g.setFont(sidebarFont(12));
        g.setColour(stateColour(state));
        g.drawText(juce::String::fromUTF8(lesson_statetext(state)), 5, 3, w - 3, 15, juce::Justification::centredLeft);
        g.setColour(juce::Colours::white);
        g.setFont(sidebarFont(13, true));
        g.drawText(juce::String::fromUTF8(lesson->title ? lesson->title->s_name : ""), 5, 20, w - 3, 18,
                   juce::Justification::centredLeft);
        if (lesson->estimatedtime != 0) {
            char text[64];
            // The translated text serves as the format, so a translation has to keep exactly one
            // %ld.
            std::snprintf(text, sizeof text, str_tr("%ld minutes"), static_cast<long>(lesson->estimatedtime));
            g.setFont(sidebarFont(12));
            g.setColour(colourNamed("patcherbrowser_results_textcolor", juce::Colours::lightgrey));
            g.drawText(juce::String::fromUTF8(text), 5, 45, w - 3, 15, juce::Justification::centredLeft);
        }
    }
    void timerCallback() override
    {
        stopTimer();
        setVisible(false);
    }
};

void deleteBubble(LessonBrowser *x)
{
    delete x->bubble;
    x->bubble = nullptr;
}

/* The bubble of the level's rectangle at the index, its arrow under the rectangle's middle. */
void track(LessonBrowser *x, t_object *view, int level, long index, t_lesson *lesson)
{
    // A browser has at most one bubble, and the old one goes even when no new one can be made.
    deleteBubble(x);
    if (!lesson || !x->bars[level])
        return;
    t_rect r{};
    jbox_get_patching_rect(x->bars[level], &r);
    long sx = 0, sy = 0;
    // updateLevel lays the rectangles 16 wide at steps of 21, so the middle of one is 21 * index +
    // 8: index 3 spans 63 to 79 and the arrow points at 71. A change to those widths has to be
    // made here too.
    patcherview_canvas_to_screen(view, r.x + 21.0 * double(index) + 8, r.y + r.height, &sx, &sy);
    x->bubble = new LessonBubble(lesson);
    x->bubble->tip = {int(sx), int(sy)};
    // Without a display no window is opened, but the bubble and its tip are still kept for
    // lessonBubbleState.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
        x->bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        x->bubble->setPosition(x->bubble->tip, 0);
        x->bubble->setVisible(true);
    }
    x->bubble->begin();
}

// Rebuilds the rows in catalogue order. The list box looks its rows up by index in this vector, so
// the caller has to send it "refresh" afterwards.
void refilter(LessonBrowser *x)
{
    x->filtered->clear();
    t_linklist *all = catalogueLessons();
    for (t_llelem *node = all ? all->head : nullptr; node; node = node->next) {
        auto *lesson = static_cast<t_lesson *>(node->thing);
        if (x->topic == gensym("") || lesson_hastopic(lesson, x->topic))
            x->filtered->push_back(lesson);
    }
}

// Does not look at the chosen topic: the bars show the whole level, and only the list below is
// filtered.
void updateLevel(LessonBrowser *x, int level)
{
    std::vector<t_lesson *> &lessons = *x->levels[level];
    lessons.clear();
    t_linklist *all = catalogueLessons();
    for (t_llelem *node = all ? all->head : nullptr; node; node = node->next)
        if (static_cast<t_lesson *>(node->thing)->level == level)
            lessons.push_back(static_cast<t_lesson *>(node->thing));
    // lessonbrowser_sort answers non-zero when the first lesson goes before the second, and it has
    // to be a strict order, as the standard sorts require. Lessons it ranks alike keep their
    // catalogue order because the sort is stable.
    std::stable_sort(lessons.begin(), lessons.end(),
                     [](t_lesson *a, t_lesson *b) { return lessonbrowser_sort(a, b) != 0; });
    t_object *bar = x->bars[level];
    if (!bar)
        return;
    object_method(bar, gensym("clear"));
    for (size_t i = 0; i < lessons.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%ld", static_cast<long>(i));
        t_atom a[4];
        atom_setsym(a, gensym(name));
        atom_setfloat(a + 1, 21.0 * double(i));
        atom_setfloat(a + 2, 21.0 * double(i) + 16);
        atom_setlong(a + 3, -1);
        object_method_typed(bar, gensym("addrect"), 4, a, nullptr);
        // The rectangle is named by its index and set to 1 plus the lesson's state, so a completed
        // lesson (2) sends 3. browserGetState answers with the same offset, and the two have to
        // agree.
        atom_setlong(a + 1, 1 + stateOf(lessons[i]));
        object_method_typed(bar, gensym("set"), 2, a, nullptr);
    }
}

void place(t_object *box, double l, double t, double w, double h)
{
    if (box)
        browserui::placeBox(box, t_rect{l, t, w, h});
}

void show(t_object *box, bool on)
{
    if (box)
        object_attr_setlong(box, gensym("hidden"), on ? 0 : 1);
}

void layout(LessonBrowser *x)
{
    double r[4] = {0, 0, 0, 0};
    // A view without width or height, or no view at all, leaves the last good rectangle in use;
    // browserNew starts it at 250 by 600.
    if (x->view && object_attr_getdouble_array(x->view, gensym("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
        std::copy(r, r + 4, x->rect);
    const double W = x->rect[2], H = x->rect[3];
    double y = 6;
    // A level with lessons takes 46: a header of 27, a bar of 16 and 3 to spare. An empty level is
    // hidden and takes no room. With two levels shown y ends at 6 + 92 = 98, so the list starts at
    // 122, or at 162 when there is a topic row.
    for (int level = 0; level < 3; ++level) {
        const bool any = !x->levels[level]->empty();
        show(x->headers[level], any);
        show(x->bars[level], any);
        if (!any)
            continue;
        const double textWidth = sidebarFont(14).getStringWidthFloat(juce::String::fromUTF8(str_tr(kLevelTexts[level])));
        // The label was made 100 wide; here it gets the measured width of its translated text plus
        // 5.
        place(x->headers[level], 15, y, textWidth + 5, 27);
        place(x->bars[level], 20, y + 27, W - 20, 16);
        y += 46;
    }
    double start = y + 24;
    long count = 0;
    t_symbol **topics = nullptr;
    lesson_gettopics(&count, &topics);
    if (x->topicmenu) {
        object_method(x->topicmenu, gensym("clear"));
        if (count > 0) {
            t_atom name;
            // The same translated symbol is compared in browserNotify, which is how "All" is told
            // from a real topic.
            atom_setsym(&name, gensym_tr("All"));
            object_method_typed(x->topicmenu, gensym("append"), 1, &name, nullptr);
            for (long i = 0; i < count; ++i) {
                atom_setsym(&name, topics[i]);
                object_method_typed(x->topicmenu, gensym("append"), 1, &name, nullptr);
            }
            place(x->topiclabel, 15, y + 24, 95, 20);
            place(x->topicmenu, 110, y + 23, 150, 20);
            start = y + 64;
        }
    }
    show(x->topiclabel, x->topicmenu && count > 0);
    show(x->topicmenu, count > 0);
    // The array from lesson_gettopics belongs to the caller; the symbols in it are not freed.
    if (topics)
        sysmem_freeptr(topics);
    place(x->list, 0, start, W, H - start);
}

// The order matters: layout decides by the levels' lists which headers and bars to show, so
// updateLevel has to come before it. The list box is told last, when its rows and its size are
// both settled.
void refresh(LessonBrowser *x)
{
    refilter(x);
    for (int level = 0; level < 3; ++level)
        updateLevel(x, level);
    layout(x);
    if (x->list) {
        object_method(x->list, gensym("refresh"));
        jbox_redraw(reinterpret_cast<t_jbox *>(x->list));
    }
}

int levelOfBar(LessonBrowser *x, t_object *bar)
{
    for (int level = 0; level < 3; ++level)
        if (x->bars[level] == bar)
            return level;
    // An object that is none of the bars counts as level 0, so only the sender of a rect bar
    // message should be passed in.
    return 0;
}

// An index from a bar, a click or a caller may be negative or past the end after the lists have
// changed. Both give null, which openLesson ignores.
t_lesson *lessonAt(const std::vector<t_lesson *> &lessons, long index)
{
    return index >= 0 && size_t(index) < lessons.size() ? lessons[size_t(index)] : nullptr;
}

void freeSelf(LessonBrowser *x, t_symbol *, long, t_atom *) { object_free(x); }

t_zov_err browserNotify(LessonBrowser *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (!from)
        return ZOV_ERR_NONE;
    if (msg == gensym("free")) {
        if (from == x->patcher) {
            // The boxes go with their patcher, so the pointers to them are cleared and later calls
            // skip them. With patcher null, browserFree does not free it a second time. The
            // browser's own free is put off until later, because this call is still using the
            // browser.
            object_detach_byptr(x, x->patcher);
            x->patcher = x->view = x->list = x->topiclabel = x->topicmenu = nullptr;
            for (int level = 0; level < 3; ++level)
                x->headers[level] = x->bars[level] = nullptr;
            // The sidebar went with its last view: nothing shows the browser any more.
            defer_low(x, zov::asMethod(&freeSelf), nullptr, 0, nullptr);
        } else if (from == x->view) {
            x->view = nullptr;
        }
        return ZOV_ERR_NONE;
    }
    // Only the rows depend on the topic, so the levels and the layout are left alone. It also
    // means that layout, which clears and refills this menu, does not run inside the menu's own
    // notice.
    if (msg == gensym("modified") && from == x->topicmenu) {
        t_symbol *chosen = object_attr_getsym(from, gensym("activename"));
        x->topic = !chosen || chosen == gensym_tr("All") ? gensym("") : chosen;
        refilter(x);
        if (x->list)
            object_method(x->list, gensym("refresh"));
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("lesson_status_changed")) {
        refresh(x);
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("attr_modified") && from == x->view && data) {
        // data is the changed attribute, asked here for its name. A new size needs only a new
        // layout; a view that becomes visible gets a full refresh, so what changed while it was
        // hidden shows up.
        auto *attr = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (attr == gensym("rect"))
            layout(x);
        else if (attr == gensym("visible") && patcherview_get_visible(x->view))
            refresh(x);
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("rectbar_click") || msg == gensym("rectbar_track")) {
        // The bar's "mouseover" gives the rectangle under the pointer, negative for none. A click
        // opens that lesson. Tracking replaces the bubble, or removes it when there is no lesson
        // there, and brings the view as its data, which track needs for the screen position.
        const long index = object_attr_getlong(from, gensym("mouseover"));
        const int level = levelOfBar(x, from);
        t_lesson *lesson = lessonAt(*x->levels[level], index);
        if (msg == gensym("rectbar_click"))
            openLesson(lesson);
        else if (index < 0 || !lesson)
            deleteBubble(x);
        else
            track(x, static_cast<t_object *>(data), level, index, lesson);
    }
    return ZOV_ERR_NONE;
}

t_object *browserMakePatcherView(LessonBrowser *x, t_symbol *name)
{
    // The browser keeps one view at a time. The old one is detached before it is freed, so its
    // "free" notice does not come back to browserNotify.
    if (x->view) {
        t_object *old = x->view;
        object_detach_byptr(x, old);
        x->view = nullptr;
        object_free(old);
    }
    if (!x->patcher || !class_findbyname(gensym("nobox"), gensym("patcherview")))
        return nullptr;
    t_atom a[2];
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, name ? name : gensym(""));
    x->view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), name ? 2 : 1, a));
    if (!x->view)
        return nullptr;
    // Without this attachment, changes of "rect" and "visible" would not reach browserNotify and
    // the boxes would keep their first places.
    object_attach_byptr_register(x, x->view, gensym("nobox"));
    object_attr_setobj(x->view, gensym("owner"), &x->ob);
    layout(x);
    return x->view;
}

t_atom_long browserGetState(LessonBrowser *x, t_atom_long level, t_atom_long index)
{
    // A level or index without a lesson answers 1, the same as a lesson not started (1 + 0).
    t_lesson *lesson = level >= 0 && level < 3 ? lessonAt(*x->levels[level], long(index)) : nullptr;
    return lesson ? 1 + stateOf(lesson) : 1;
}

t_atom_long browserUpdateCommand(LessonBrowser *x, t_symbol *name, long *enabled)
{
    // The flag is set to 1 whatever the name; the return value is what object_commandenabled says.
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

t_zov_err answered(t_atom *rv)
{
    if (rv)
        atom_setlong(rv, 1);
    return ZOV_ERR_NONE;
}

t_zov_err closeSidebar(LessonBrowser *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (x->ownerview)
        object_method(x->ownerview, gensym("closesidebar"));
    return answered(rv);
}

// Body of the two commands that exist only to be enabled: it answers 1 and does nothing else.
// always is the enabler of these two and of "closesidebar".
t_zov_err nothing(LessonBrowser *, t_symbol *, long, t_atom *, t_atom *rv) { return answered(rv); }
long always(LessonBrowser *, t_symbol *) { return 1; }

/* A white text in the system font at the size, width by height, or null. */
t_object *newLabel(t_object *patcher, int size, const char *words, int width, int height)
{
    // The rectangle given here is provisional, as layout places the label later. The caller gets
    // the object held by the new box, not the box that newobject_sprintf answers.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "@zovclass %s @fontsize %d @fontname %s @textcolor 1 1 1 1 @text \"%s\" "
                  "@patching_rect 15 0 %d %d",
                  browserui::browserBoxClass("comment"), size, zov::docs::systemFontInBoxText().c_str(), words, width,
                  height);
    t_object *box = newobject_sprintf(patcher, "%s", text);
    return box ? jbox_get_object(box) : nullptr;
}

/* The sidebar's patcher: a header and a rect bar per level, the topic label and menu, and the
   list. */
void makePatcher(LessonBrowser *x)
{
    t_jrgba bg{0.2, 0.2, 0.2, 1};
    jcolor_getcolor(gensym("browser_background"), &bg, nullptr);
    x->patcher = browserui::newLockedPatcher(dictionary_sprintf(
        "@defrect 0 0 250 600 @title Lessons @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid "
        "lessonbrowser",
        bg.red, bg.green, bg.blue, bg.alpha));
    if (!x->patcher)
        return;
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    // A box that cannot be made stays null, and place, show and updateLevel skip it, so the rest
    // of the sidebar still works. The bars are attached because their clicks and tracking arrive
    // as notices.
    for (int level = 0; level < 3; ++level) {
        x->headers[level] = newLabel(x->patcher, 14, str_tr(kLevelTexts[level]), 100, 27);
        if (t_object *box = newobject_sprintf(x->patcher, "@zovclass rectbar @patching_rect 20 27 200 16"))
            x->bars[level] = jbox_get_object(box);
        if (x->bars[level])
            object_attach_byptr_register(x, x->bars[level], gensym("box"));
    }
    x->topiclabel = newLabel(x->patcher, 12, str_tr("Topic:"), 95, 20);
    if (t_object *box = newobject_sprintf(x->patcher, "@zovclass %s @patching_rect 110 0 150 20",
                                          browserui::browserBoxClass("menubox")))
        x->topicmenu = jbox_get_object(box);
    if (x->topicmenu) {
        // Set before the browser attaches to the menu, so this first value is not heard as a
        // choice.
        object_attr_setsym(x->topicmenu, gensym("activename"), gensym_tr("All"));
        object_attach_byptr_register(x, x->topicmenu, gensym("box"));
    }
    if (t_object *box = newobject_sprintf(x->patcher, "@zovclass %s @patching_rect 0 0 100 100",
                                          browserui::browserBoxClass("lessonlist")))
        x->list = jbox_get_object(box);
    if (x->list)
        reinterpret_cast<ListBox *>(x->list)->browser = &x->ob;
}


/* The argument: the owner view, in whose sidebar the browser shows. */
void *browserNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<LessonBrowser *>(object_alloc(g_browser));
    if (!x)
        return nullptr;
    // The catalogue is searched for only when there is none yet; browsers made later share the
    // lessons already found.
    if (!catalogueLessons())
        lessonbrowser_findlessons();
    // The vectors and the topic have to be in place before refresh, which uses them without asking
    // for null, and before the attachments below, which can bring notices that lead to it.
    x->filtered = new std::vector<t_lesson *>;
    for (auto &level : x->levels)
        level = new std::vector<t_lesson *>;
    x->topic = gensym("");
    const double rect[4] = {0, 0, 250, 600};
    std::copy(rect, rect + 4, x->rect);
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT)
        x->ownerview = static_cast<t_object *>(atom_getobj(argv));
    object_attach_byptr_register(x, lesson_getheadmaster(), gensym("nobox"));
    makePatcher(x);
    browserMakePatcherView(x, gensym(""));
    refresh(x);
    return x;
}

void browserFree(LessonBrowser *x)
{
    deleteBubble(x);
    object_detach_byptr(x, lesson_getheadmaster());
    // The patcher is detached before it is freed, because its "free" notice would make
    // browserNotify queue another free of this browser. If the patcher went first the pointer is
    // already null and this is skipped.
    if (x->patcher) {
        t_object *patcher = x->patcher;
        object_detach_byptr(x, patcher);
        x->patcher = nullptr;
        object_free(patcher);
    }
    delete x->filtered;
    for (auto &level : x->levels)
        delete level;
}

/* ---- the list box ---- */

struct RowData {
    // The catalogue's cover, not freed here; when it is null the row is painted without a picture.
    t_jsurface *image = nullptr;
    std::string title, description, statetext, datetext;
    long state = 0;
    bool isnew = false;
};

LessonBrowser *browserOf(ListBox *x) { return x ? asBrowser(x->browser) : nullptr; }

bool rowData(ListBox *box, long row, RowData &out)
{
    // The list box may ask for a row past the end, or one whose box or browser is gone. The answer
    // is then false and out is left untouched.
    LessonBrowser *x = browserOf(box);
    t_lesson *lesson = x ? lessonAt(*x->filtered, row) : nullptr;
    if (!lesson)
        return false;
    out.image = catalogueCover(lesson);
    out.title = lesson->title ? lesson->title->s_name : "";
    out.description = lesson->description ? lesson->description : "";
    if (lesson->estimatedtime != 0) {
        char text[4096];
        // The length follows the description: "First steps" with 20 gives "First steps (20
        // minutes)". The joined text is cut at 4095 bytes.
        std::snprintf(text, sizeof text, "%s (%ld minutes)", out.description.c_str(),
                      static_cast<long>(lesson->estimatedtime));
        out.description = text;
    }
    t_datetime date{};
    long state = 0;
    // Only a calendar event brings a date, so a lesson in progress or a remote one shows its state
    // alone.
    if (lesson_status(lesson, &date, &state)) {
        char text[256] = "";
        sysdateformat_formatdatetime(&date, 0, 0, text, sizeof text);
        out.datetext = text;
    }
    out.state = state;
    out.statetext = lesson_statetext(state);
    out.isnew = lesson->isnew != 0;
    return true;
}

/* The model asks its component's box part for the box: a box freed first is forgotten there. */
class LessonList : public juce::ListBoxModel {
public:
    explicit LessonList(const browserui::BoxPart &p) : part(p) {}
    ListBox *box() const { return reinterpret_cast<ListBox *>(part.owner); }
    int getNumRows() override
    {
        LessonBrowser *x = browserOf(box());
        return x ? int(x->filtered->size()) : 0;
    }
    /* A new lesson's mark, the star "novel.svg" in red; a red disc where the picture is not
       found (a folder without the program's icons). */
    static void paintNewMark(juce::Graphics &g)
    {
        juce::Drawable *novel = jsvg_load_drawable(gensym("novel.svg"), nullptr);
        if (!novel) {
            g.setColour(juce::Colours::red);
            g.fillEllipse(12, 11, 19, 19);
            return;
        }
        // The recoloured drawable is a copy that is deleted at the end of this call; the loaded
        // one is left as it is.
        DrawableRemapper remapper(novel);
        remapper.setMapColor(juce::Colours::black, juce::Colours::red);
        const std::unique_ptr<juce::Drawable> red(remapper.copyAndRemap());
        if (red)
            red->drawWithin(g, {9, 8, 25, 25}, juce::RectanglePlacement::centred, 1.0f);
    }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        // handleMouse needs the painted width to find the round button, so it is noted even for a
        // row without a lesson. Before the first paint it is 0 and the button cannot be hit.
        rowWidth = width;
        g.fillAll(colourNamed(row % 2 ? "lessonbrowser_row1_background" : "lessonbrowser_row2_background",
                              row % 2 ? juce::Colour(0xff2a2a2a) : juce::Colour(0xff333333)));
        RowData d;
        if (!rowData(box(), row, d))
            return;
        // Text starts at 17, or the title at 37 when the new mark stands before it, and ends 140
        // from the right, clear of the cover's 130. In a row 500 wide a new lesson's title runs
        // from 37 to 360 and the cover starts at 370.
        const int t = d.isnew ? 37 : 17;
        if (d.isnew)
            paintNewMark(g);
        g.setColour(juce::Colours::white);
        g.setFont(sidebarFont(12, true));
        g.drawText(juce::String::fromUTF8(d.title.c_str()), t, 10, width - 140 - t, 20, juce::Justification::centredLeft);
        g.setFont(sidebarFont(12));
        g.drawFittedText(juce::String::fromUTF8(d.description.c_str()), 17, 30, width - 157, 40,
                         juce::Justification::topLeft, 3);
        juce::AttributedString line;
        // Bold for Started, Completed, In Progress and Downloading; Not Started (0) and Not
        // Downloaded (4) stay plain.
        const bool bold = d.state == 1 || d.state == 2 || d.state == 3 || d.state == 5;
        line.append(juce::String::fromUTF8(d.statetext.c_str()), sidebarFont(12, bold), stateColour(d.state));
        if (!d.datetext.empty()) {
            line.append("  ", sidebarFont(12), juce::Colours::transparentBlack);
            line.append(juce::String::fromUTF8(d.datetext.c_str()), sidebarFont(12), juce::Colours::white);
        }
        line.draw(g, juce::Rectangle<float>(17, 70, float(width - 157), 20));
        if (d.image)
            if (juce::Image *image = jgraphics_image_from_surface(d.image))
                g.drawImage(*image, juce::Rectangle<float>(float(width - 130), 0, 130, float(height)),
                            juce::RectanglePlacement::stretchToFit);
        // The button shows only in the row under the pointer, centred on the cover, and not during
        // a download, when openLesson would do nothing. Its triangle points down for a lesson
        // still to be downloaded and right for one that can be opened.
        if (row == mouseRow && d.state != LESSON_DOWNLOADING) {
            const float cx = float(width - 65);
            g.setColour(juce::Colours::white.withAlpha(overButton ? 0.9f : 0.64f));
            g.fillEllipse(cx - 22, 25, 45, 45);
            g.setColour(juce::Colours::darkgrey);
            g.drawEllipse(cx - 22, 25, 45, 45, 5);
            juce::Path triangle;
            if (d.state == LESSON_NOTDOWNLOADED)
                triangle.addTriangle(cx - 12, 42, cx, 58, cx + 12, 42);
            else
                triangle.addTriangle(cx - 5, 38, cx + 12, 48, cx - 5, 58);
            g.fillPath(triangle);
        }
    }
    void selectedRowsChanged(int) override {}
    /* Whether the row, the press or the button under the pointer changed. */
    bool setMouseInsideRow(int row, bool down, bool over)
    {
        const bool changed = row != mouseRow || down != pressed || over != overButton;
        mouseRow = row;
        pressed = down;
        overButton = over;
        return changed;
    }
    void handleMouseUp(const juce::MouseEvent &e)
    {
        // A release anywhere in the row counts, since overButton only changes the button's shade.
        // The click goes out as the box message "itemclicked", and listItemClicked does the
        // opening.
        if (ListBox *owner = box(); owner && mouseRow >= 0) {
            t_atom a[3];
            atom_setlong(a, mouseRow);
            atom_setlong(a + 1, e.x);
            atom_setlong(a + 2, e.y);
            object_method_typed(&owner->b.box.b_ob, gensym("itemclicked"), 3, a, nullptr);
        }
    }
    // Refers to the component that holds this model, so the model must not outlive it.
    const browserui::BoxPart &part;
    // -1 while the pointer is over no row.
    int mouseRow = -1;
    bool pressed = false, overButton = false;
    int rowWidth = 0;
};

class LessonListComponent : public juce::Component, public browserui::BoxPart {
public:
    LessonListComponent() : model(*this), list(std::make_unique<juce::ListBox>("", &model))
    {
        list->setRowHeight(100);
        list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(*list);
        // The rows are components inside the list box and take the mouse themselves; passing true
        // brings their events here as well.
        list->addMouseListener(this, true);
    }
    ~LessonListComponent() override { list->removeMouseListener(this); }
    void resized() override { list->setBounds(getLocalBounds()); }
    void mouseMove(const juce::MouseEvent &e) override { handleMouse(e, false); }
    void mouseEnter(const juce::MouseEvent &e) override { handleMouse(e, false); }
    void mouseExit(const juce::MouseEvent &e) override { handleMouse(e, false); }
    void mouseDown(const juce::MouseEvent &e) override { handleMouse(e, true); }
    void mouseUp(const juce::MouseEvent &e) override
    {
        // The position is brought up to date first, so the row under the release is the one
        // opened, even if the press was on another.
        handleMouse(e, false);
        if (model.mouseRow >= 0)
            model.handleMouseUp(e.getEventRelativeTo(list.get()));
    }
    // Called when the lessons behind the rows may have changed. A row number can then mean another
    // lesson, so the selection is dropped and the list goes back to its top.
    void updateList()
    {
        list->deselectAllRows();
        list->updateContent();
        list->scrollToEnsureRowIsOnscreen(0);
        list->repaint();
    }
    void handleMouse(const juce::MouseEvent &event, bool down)
    {
        // The event may come from a component inside the list box, with a position in that
        // component's own coordinates, so it is converted before it is compared with the list.
        const juce::MouseEvent e = event.getEventRelativeTo(list.get());
        if (!list->getLocalBounds().contains(e.getPosition())) {
            if (model.setMouseInsideRow(-1, false, false))
                list->repaint();
            return;
        }
        const int row = list->getRowContainingPosition(e.x, e.y);
        // The row is checked against the present number of lessons; anywhere else in the list,
        // such as the blank part below the last row, clears the marked row.
        if (row >= 0 && row < model.getNumRows()) {
            const juce::Rectangle<int> r = list->getRowPosition(row, true);
            const int x = e.x - r.getX(), y = e.y - r.getY();
            // The button drawn by paintListBoxItem, tested as a square. In a row 500 wide cx is
            // 435, so the button covers x from 413 to 457 and y from 25 to 69. A change to the
            // painted circle has to be repeated here.
            const int cx = model.rowWidth - 65;
            const bool over = y >= 25 && y < 70 && x >= cx - 22 && x < cx + 23;
            if (model.setMouseInsideRow(row, down, over))
                list->repaint();
        } else if (model.mouseRow >= 0) {
            model.setMouseInsideRow(-1, false, false);
            list->repaint();
        }
    }
    // Declared before the list box and so destroyed after it: the list box keeps a pointer to its
    // model.
    LessonList model;
    std::unique_ptr<juce::ListBox> list;
};

// The casts in applyList and listRefresh rely on this being the only maker of the box's
// components.
juce::Component *makeList(browserui::BrowserBox *) { return new LessonListComponent; }
void applyList(browserui::BrowserBox *, juce::Component *c) { static_cast<LessonListComponent *>(c)->updateList(); }

void *listNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    // newBrowserBox hands back the box's dictionary in d. finishBrowserBox gets it last, once this
    // type's own field has been set.
    auto *x = reinterpret_cast<ListBox *>(browserui::newBrowserBox(g_list, argc, argv, &makeList, &applyList, &d));
    if (!x)
        return nullptr;
    x->browser = nullptr;
    browserui::finishBrowserBox(&x->b, d);
    return x;
}

void listFree(ListBox *x) { browserui::freeBrowserBox(&x->b); }

/* The view message "lessonbrowser": the view's drawer shows its Lessons tab. */
void viewLessonBrowser(t_object *view)
{
    // The tab is picked by its translated name, so this text has to be the one the tab carries. A
    // view without a drawer controller ignores the message.
    if (t_object *controller = object_attr_getobj(view, gensym("drawercontroller")))
        object_method(controller, gensym("clicked"), gensym_tr("Lessons"));
}

void listRefresh(ListBox *x)
{
    // The box has a component in each view that shows it, so they are all brought up to date.
    for (juce::Component *c : browserui::browserBoxComponents(&x->b))
        static_cast<LessonListComponent *>(c)->updateList();
}

void listItemClicked(ListBox *x, t_atom_long row, t_atom_long, t_atom_long)
{
    // The row is looked up again in the present list, so a message for a row that is gone opens
    // nothing.
    LessonBrowser *b = browserOf(x);
    openLesson(b ? lessonAt(*b->filtered, long(row)) : nullptr);
}

void listGetItemCount(ListBox *x, long *count)
{
    if (count)
        *count = browserOf(x) ? long(browserOf(x)->filtered->size()) : 0;
}

} // namespace
} // namespace sidebar

using namespace sidebar;

t_object *lessonbrowserBuild(t_object *ownerView)
{
    // Returns at once when it has already run, so the caller needs no set-up. With no owner view
    // the argument count is 0, and the browser's "closesidebar" then does nothing but answer.
    lessonbrowser_initclass();
    t_atom a;
    atom_setobj(&a, ownerView);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("lessonbrowser"), ownerView ? 1 : 0, &a));
}

LessonBrowserState lessonBrowserState(t_object *browser)
{
    LessonBrowser *x = asBrowser(browser);
    if (!x)
        return {};
    // The braces fill the members in the order they are declared, so this line has to follow a
    // change of the struct. The arrays start empty and the loop fills them.
    LessonBrowserState s{x->patcher, x->view, x->list, {}, {}, x->topiclabel, x->topicmenu, {}, long(x->filtered->size())};
    for (int level = 0; level < 3; ++level) {
        s.headers[level] = x->headers[level];
        s.bars[level] = x->bars[level];
        s.levelCounts[level] = long(x->levels[level]->size());
    }
    return s;
}

juce::Component *lessonListComponent(t_object *list)
{
    if (!list || object_class(list) != g_list)
        return nullptr;
    // When several views show the list, the first component answers; with none, null.
    const std::vector<juce::Component *> all = browserui::browserBoxComponents(reinterpret_cast<browserui::BrowserBox *>(list));
    return all.empty() ? nullptr : all.front();
}

t_lesson *lessonbrowserLessonAt(t_object *browser, long row)
{
    LessonBrowser *x = asBrowser(browser);
    return x ? lessonAt(*x->filtered, row) : nullptr;
}

LessonBubbleState lessonBubbleState(t_object *browser)
{
    LessonBrowser *x = asBrowser(browser);
    if (!x || !x->bubble)
        return {};
    return {x->bubble->lesson, x->bubble->tip};
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

void lessonbrowser_initclass(void)
{
    if (g_browser)
        return;
    t_class *c = class_new("lessonbrowser", zov::asMethod(&browserNew), zov::asMethod(&browserFree),
                           sizeof(LessonBrowser), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&browserNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserMakePatcherView), "makepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserGetState), "getstate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&browserUpdateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("view", gensym("object"), 0, nullptr, nullptr, offsetof(LessonBrowser, view)));
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(LessonBrowser, ownerview)));
    // These commands pair a handler with the enabler that allows it.
    class_addcommand(c, zov::asMethod(&closeSidebar), zov::asMethod(&always), nullptr, "closesidebar");
    class_addcommand(c, zov::asMethod(&nothing), zov::asMethod(&always), nullptr, "sidebarsearchbarenabler");
    class_addcommand(c, zov::asMethod(&nothing), zov::asMethod(&always), nullptr, "titleenabler");
    class_register(gensym("nobox"), c);
    g_browser = c;
    menubox_initclass();

    t_class *l = zov::browserui::newBrowserBoxClass("lessonlist", zov::asMethod(&listNew), zov::asMethod(&listFree),
                                                    sizeof(ListBox));
    if (!l)
        return;
    class_addmethod(l, zov::asMethod(&listRefresh), "refresh", 0);
    class_addmethod(l, zov::asMethod(&listItemClicked), "itemclicked", ATOM_LONG, ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(l, zov::asMethod(&listGetItemCount), "getitemcount", ATOM_NOTCALLABLE, 0);
    zov::browserui::registerBrowserBoxClass(l);
    // listNew makes its boxes from this class and lessonListComponent compares with it, so it has
    // to be set before the first list is made.
    g_list = l;
    // "patcherview" has to be registered before this runs, or its views do not get the message.
    if (t_class *view = class_findbyname(gensym("nobox"), gensym("patcherview")))
        class_addmethod(view, zov::asMethod(&viewLessonBrowser), "lessonbrowser", 0);
}

} // extern "C"

/* A patcher window's toolbars: the items a toolbar set gives each edge, their sizes and the
   layout within the toolbar's length, the pin's place, the stored pinning, the item states
   following the commands, the dynamic slides, the edit menu, captions and the state colours. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/interface.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/editingstartup.h"
#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "menus/menus.h"
#include "menus/toolbars.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "window/patchertoolbar.h"
#include "window/popoverholder.h"
#include "window/toolbarbutton.h"
#include "window/toolbarcontrols.h"
#include "window/toolbaraudio.h"
#include "window/toolbaritems.h"
#include "toolkit/dragobject.h"
#include "graphics/jpopupmenu.h"
#include "menus/jmenu.h"
#include "window/toolbarcalls.h"
#include "object/liveobjects.h"
#include "windowtest.h"
#include "zov/attributes.h"
#include "zov/clocks.h"
#include "zov/commands.h"
#include "zov/memory.h"
#include "zov/notify.h"
#include "zov/objectstore.h"
#include "zov/pathnames.h"
#include "zov/patcherview.h"
#include "zov/searchpath.h"
#include "zov/timemaps.h"
#include "time/timemaps.h"

namespace {

using zov::window::PatcherFrameComponent;
using zov::window::PatcherToolbarComponent;
using zov::window::PatcherToolbarItemComponent;
using zov::window::ToolbarCaptionComponent;
using zovtest::WindowTest;

/* Black shapes on white: the toolbar maps black to the state colour and white to its background. */
const char *const kIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
                             R"(<rect width="16" height="16" fill="#ffffff"/><rect x="3" y="3" width="10" height="10" fill="#000000"/></svg>)";

// The interface the tests load, with fixed numbers that they count on. The order of "tbt_bottom"
// gives the item ids and widths checked in the first test, so an entry put in the middle shifts
// those. "tbt_missing" is named by the group but defined nowhere, and "tbt_noclass" is a control
// class these tests do not register: its item still takes the length 77. "locked" sits in the
// "permanent" command group, which the edit menu test relies on.
const char *const kToolbarInterface = R"({
  "colors": [
    {"id": "toolbar_background_active", "oncolor": [0.2, 0.2, 0.2, 1.0], "flags": 1},
    {"id": "toolbar_background_inactive", "oncolor": [0.3, 0.3, 0.3, 1.0], "flags": 1},
    {"id": "toolbar_enabled_on", "oncolor": [0.0, 0.0, 1.0, 1.0], "flags": 1},
    {"id": "toolbar_enabled_off", "oncolor": [0.8, 0.8, 0.8, 1.0], "flags": 1},
    {"id": "toolbar_disabled_active", "oncolor": [1.0, 0.0, 0.0, 1.0], "flags": 1},
    {"id": "toolbar_disabled_inactive", "oncolor": [0.5, 0.0, 0.0, 1.0], "flags": 1},
    {"id": "tbt_tint", "oncolor": [0.0, 1.0, 0.0, 1.0], "offcolor": [0.0, 0.5, 0.0, 1.0]}],
  "commands": [
    {"message": "locked", "label": "Locked", "target": "owner", "flags": 3, "icon": "tbt_icon.svg",
     "caption": "Lock", "downcaption": "Unlock"},
    {"message": "tbt_other", "label": "Other", "target": "tbt_nobody", "icon": "tbt_icon.svg", "caption": "Other"},
    {"message": "tbt_glow", "label": "Glow", "target": "tbt_nobody", "flags": 129, "icon": "tbt_icon.svg"},
    {"message": "tbt_glowdown", "label": "Glow Down", "target": "tbt_nobody", "flags": 129, "icon": "tbt_icon.svg",
     "downicon": "tbt_icon.svg"},
    {"message": "tbt_tinted", "label": "Tinted", "target": "tbt_nobody", "icon": "tbt_icon.svg", "color": "tbt_tint"}],
  "controls": [{"id": "tbt_control", "classname": "tbt_noclass", "label": "Control", "length": 77, "minlength": 50},
               {"id": "tbt_zoom", "classname": "viewzoommenu", "label": "Zoom", "length": 64, "minlength": 64}],
  "commandgroups": [{"id": "permanent", "commands": ["locked"]}],
  "toolbars": [
    {"id": "tbt_bottom", "commands": ["locked", "-", " ", "--", ":", "tbt_other", "tbt_control"]},
    {"id": "tbt_side", "commands": ["locked"]},
    {"id": "tbt_paint", "commands": ["locked", "tbt_glow", "tbt_glowdown", "tbt_tinted"]},
    {"id": "tbt_flexmiddle", "commands": ["locked", "--", "tbt_other"]},
    {"id": "tbt_spacermiddle", "commands": ["locked", "--", " ", " ", "--"]},
    {"id": "tbt_buttonmiddle", "commands": ["--", "locked", "--"]},
    {"id": "tbt_zoombar", "commands": ["locked", "tbt_zoom"]}],
  "toolbargroups": [
    {"id": "patchereditor", "toolbar": "tbt_bottom", "lefttoolbar": "tbt_side", "righttoolbar": "tbt_missing"}]})";

// The base fixture. Its suite setup loads the interface once for each suite, shown() opens a
// patcher window on a chosen toolbar set, and TearDown frees what shown() made. The fixtures for
// menu buttons, document controls and sound derive from it and must call its setup and teardown
// from their own.
class PatcherToolbars : public WindowTest {
protected:
    // Runs again for each derived suite in the same process, so every step here has to bear
    // repeating; just the icon folder is a static made on the first call. The menu layer and the
    // control classes come before the interface that names them, and the icon's folder is on the
    // search path before the commands that name the icon are loaded.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        zov::menus::installLayer();
        zov::window::registerToolbarControlClasses();
        /* the icon's own folder, gone with the process */
        static const struct IconFolder {
            // The stream is a temporary, closed at the end of its statement, so the icon is
            // completely written before the folder joins the search path.
            IconFolder() : folder(zovtest::ownFolder("toolbar-icons")) { std::ofstream(folder / "tbt_icon.svg") << kIconSvg; }
            ~IconFolder()
            {
                // With an error code, remove_all reports a failure instead of throwing, which
                // matters in a destructor that runs while the process exits.
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
            std::filesystem::path folder;
        } icons;
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        // A result of 0 means the folder was resolved to a path id; the search path is left alone
        // otherwise, and the tests that assert hasIcon() would then show it.
        if (path_frompathname(icons.folder.string().c_str(), &path, file) == 0)
            path_addpath(path, 0, 0);
        // The dictionary belongs to the caller: it is loaded into the interface and freed at once.
        // The other places that add interface entries follow the same three steps.
        t_dictionary *d = dictionary_fromjson(kToolbarInterface);
        jmenu_interface_fromdictionary(d);
        object_free(d);
    }
    // Clears the clock, pointer and menu hooks before the patchers go, so that no fake of one test
    // answers in the next or while the windows close. The base teardown comes last, once the
    // patchers are freed.
    void TearDown() override
    {
        zov::window::setToolbarClock(nullptr);
        zov::window::setToolbarPointerSource(nullptr);
        zov::window::setToolbarMenuShower(nullptr);
        for (t_jpatcher *p : made)
            object_free(p);
        made.clear();
        WindowTest::TearDown();
    }
    // Opens a patcher window from JSON members given as text. The fragment must hold at least one
    // member and no trailing comma, because ", "boxes": []" is put straight after it. A null
    // result means the JSON made no patcher, so callers assert on it before they use the helpers
    // below.
    t_jpatcher *shown(const std::string &patcher, int w = 600, int h = 400)
    {
        t_jpatcher *p = zovtest::patcherFromJson(R"({"patcher": {)" + patcher + R"(, "boxes": []}})");
        if (!p)
            return nullptr;
        // Recorded before the window opens, so TearDown frees the patcher even when the test stops
        // at a failed assertion.
        made.push_back(p);
        const double rect[4] = {200.0, 200.0, double(w), double(h)};
        // The rectangle is set before "vis", so the window opens with it: left 200, top 200, then
        // the width and height asked for. The cast is there because the attribute call takes a
        // non-const pointer.
        object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
        object_method(p, gensym("vis"));
        // Lets the messages posted by the opening window run before the test looks at its
        // toolbars.
        pump(20);
        return p;
    }
    static t_object *viewOf(t_jpatcher *p) { return jpatcher_get_firstview(p); }
    // Needs a patcher whose window is open. The cast is to a reference, so a frame component of
    // another type throws std::bad_cast and does not come back as null.
    static PatcherFrameComponent &frameOf(t_jpatcher *p)
    {
        return dynamic_cast<PatcherFrameComponent &>(zov::view::frameOf(viewOf(p))->frameComponent());
    }
    static PatcherToolbarComponent &bar(t_jpatcher *p, int position)
    {
        return *frameOf(p).getPatcherToolbarComponent(position);
    }
    // Reads the ids in layout order, which lets a test compare a whole toolbar, spacers and
    // margins included, with one list.
    static std::vector<int> ids(PatcherToolbarComponent &t)
    {
        std::vector<int> v;
        for (int i = 0; i < t.getNumItems(); ++i)
            v.push_back(t.getItemComponent(i)->getItemId());
        return v;
    }
    // Null both when the toolbar has no item of that name and when the item is of another class,
    // so tests assert on the result first. Buttons and hosted controls alike are found this way,
    // the controls by their interface id.
    static PatcherToolbarItemComponent *button(PatcherToolbarComponent &t, const char *name)
    {
        return dynamic_cast<PatcherToolbarItemComponent *>(t.getToolbarItemComponent(gensym(name)));
    }
    // The patchers this test owns. A patcher put here must not be freed by the test itself, since
    // TearDown frees each entry.
    std::vector<t_jpatcher *> made;
};

// Checks the ids the four edges get from one toolbar group. A button or control has its place in
// the "commands" list counted from 1, so "tbt_other", the sixth entry, is 6. The separators have
// fixed negative ids: "-" is -1, " " is -2, "--" is -3 and ":" is -4. The left toolbar has one
// command but three items, since a margin with id 1074 stands on each side of it.
TEST_F(PatcherToolbars, EachEdgeGetsItsToolbarOfTheGroupWithSpacersAndMargins)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    struct Case {
        int position;
        std::vector<int> ids;
        bool pin;
    };
    // The top has no toolbar in the group and the right one names an undefined toolbar; both come
    // out the same, with no items, no pin and not visible.
    const Case cases[] = {
        {PatcherToolbarComponent::bottom, {1, -1, -2, -3, -4, 6, 7}, true},
        {PatcherToolbarComponent::top, {}, false},
        {PatcherToolbarComponent::left, {1074, 1, 1074}, true},
        {PatcherToolbarComponent::right, {}, false}, /* the group names a toolbar that does not exist */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        PatcherToolbarComponent &t = bar(p, c.position);
        EXPECT_EQ(ids(t), c.ids);
        // The pin and the visibility both follow from having items: an edge without items still
        // has a toolbar component, which bar() can return, but it is hidden and has no pin.
        EXPECT_EQ(t.getPin() != nullptr, c.pin);
        EXPECT_EQ(t.isVisible(), !c.ids.empty());
    }
    /* widths along the bottom toolbar: a first button, bar, half and quarter spacers, a later
       button, a control of its own length */
    PatcherToolbarComponent &b = bar(p, PatcherToolbarComponent::bottom);
    // Asserted first, because the widths below are derived from a thickness of 34: half is 17, a
    // tenth is about 3, and a quarter is 8.5. That last one is a tie, so the expected value goes
    // through juce::roundToInt and is not written as a literal.
    ASSERT_EQ(b.getHeight(), 34);
    auto width = [&](int index) { return b.getItemComponent(index)->getWidth(); };
    EXPECT_EQ(width(0), 34);
    EXPECT_EQ(width(1), juce::roundToInt(34 * 0.1f));
    EXPECT_EQ(width(2), 17);
    EXPECT_EQ(width(4), juce::roundToInt(34 * 0.25f));
    // A button after the first is 29 wide, five less than the square first one.
    EXPECT_EQ(width(5), 29);
    EXPECT_EQ(width(6), 77);
    /* the flexible spacer fills the length less 16 */
    EXPECT_EQ(b.getItemComponent(6)->getRight(), b.getWidth() - 16);
    /* the side toolbar starts and ends with a square margin */
    PatcherToolbarComponent &l = bar(p, PatcherToolbarComponent::left);
    // On a vertical toolbar the margin is a 34 by 34 square at the very start, and the item at
    // index 2 is its counterpart at the end.
    EXPECT_EQ(l.getItemComponent(0)->getBounds(), juce::Rectangle<int>(0, 0, 34, 34));
    EXPECT_EQ(l.getItemComponent(2)->getHeight(), 34);
}

// Loads a toolbar of forty equal buttons and opens it in a window 400 wide. The "toolbarid" here
// is the id of a toolbar and not of a group, and it fills the bottom edge. With the widths of the
// test above, 34 for the first button and 29 for the next ones, a bar of 400 has room for 34 + 12
// * 29 = 382 within its 384 usable pixels, so thirteen buttons fit.
TEST_F(PatcherToolbars, ItemsPastTheLengthAreHiddenWithoutAnExtrasButton)
{
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += std::string(i ? ", " : "") + "\"tbt_other\"";
    t_dictionary *d = dictionary_fromjson((R"({"toolbars": [{"id": "tbt_many", "commands": [)" + many + "]}]}").c_str());
    jmenu_interface_fromdictionary(d);
    object_free(d);
    t_jpatcher *p = shown(R"("toolbarid": "tbt_many")", 400, 300);
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    // The items that do not fit still exist as components; they are hidden and not dropped, so the
    // count stays 40.
    ASSERT_EQ(t.getNumItems(), 40);
    int shownItems = 0;
    for (int i = 0; i < t.getNumItems(); ++i) {
        juce::ToolbarItemComponent *item = t.getItemComponent(i);
        if (item->isVisible()) {
            // Counted so that the two checks after the loop can tell a real cut from a toolbar
            // that shows nothing or shows everything.
            ++shownItems;
            EXPECT_LE(item->getRight(), t.getWidth() - 16);
        }
    }
    EXPECT_GT(shownItems, 0);
    EXPECT_LT(shownItems, 40);
    /* nothing else shows but the items and the pin */
    for (juce::Component *child : t.getChildren()) {
        // Hidden children are passed over, so an extra component may exist as long as it does not
        // show.
        if (child->isVisible()) {
            EXPECT_TRUE(dynamic_cast<juce::ToolbarItemComponent *>(child) || child == t.getPin())
                << child->getName();
        }
    }
}

// The pin's place depends on what lies under the middle of the toolbar. Over a flexible spacer it
// is the middle itself, over a fixed spacer the centre of that spacer, and over a button the edge
// of the button that is nearer, so the pin does not cover an icon's centre.
TEST_F(PatcherToolbars, ThePinSitsOnASpacerUnderTheMiddleOrTheNearerEdgeOfAButton)
{
    struct Case {
        const char *set;
        int under; /* the index of the item under the middle, -1 for the middle itself */
        bool spacerMiddle;
    };
    // In "tbt_spacermiddle" two half spacers stand between two flexible ones. On a bar of 600 the
    // usable 584 less the button's 34 and the spacers' 34 leaves 258 for each flexible spacer, so
    // the item at index 2 covers 292 to 309 and holds the middle, 300. Its neighbour starts at
    // 309.
    const Case cases[] = {{"tbt_flexmiddle", -1, false}, {"tbt_spacermiddle", 2, true}, {"tbt_buttonmiddle", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        t_jpatcher *p = shown(std::string(R"("toolbarid": ")") + c.set + "\"");
        ASSERT_NE(p, nullptr);
        PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
        ASSERT_NE(t.getPin(), nullptr);
        // Integer division, as the expected positions are whole pixels; the midpoint of a spacer
        // below is cut in the same way, so 292 and 309 give 300.
        const int middle = t.getWidth() / 2;
        int expected = middle;
        if (c.under >= 0) {
            const juce::Rectangle<int> b = t.getItemComponent(c.under)->getBounds();
            ASSERT_TRUE(b.getX() <= middle && middle < b.getRight()) << "the fixture puts the item under the middle";
            // For a button the distances to both edges are compared with a strict "less than", so
            // a tie goes to the right edge. A button from 283 to 317 with the middle at 300 has 17
            // on each side, and 317 is expected.
            expected = c.spacerMiddle ? (b.getX() + b.getRight()) / 2
                                      : (middle - b.getX() < b.getRight() - middle ? b.getX() : b.getRight());
        }
        EXPECT_EQ(t.findMidpointSpaceBetweenIcons(), expected);
        // The pin is 14 by 7 at the top of the toolbar, with the found position at its horizontal
        // centre, hence the 7 taken off.
        EXPECT_EQ(t.getPin()->getBounds(), juce::Rectangle<int>(expected - 7, 0, 14, 7));
    }
}

// The attribute decides when it is 1 (pinned) or 2 (unpinned). With 0 the value kept from the last
// save decides, and there the bit 8 stands for an unpinned bottom toolbar.
TEST_F(PatcherToolbars, TheStoredPinningFallsBackToTheLastSave)
{
    struct Case {
        int attribute, lastSave;
        bool pinned;
    };
    // The pair 1 and 8 shows the attribute winning over the saved bit, and 2 and 0 shows the same
    // the other way round. In the last pair, 7 has the three lower bits set but not 8, so the
    // bottom toolbar stays pinned.
    const Case cases[] = {{0, 0, true}, {0, 8, false}, {1, 8, true}, {2, 0, false}, {0, 7, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.attribute) + " " + std::to_string(c.lastSave));
        t_jpatcher *p = shown(R"("toolbarid": "patchereditor", "bottomtoolbarpinned": )" + std::to_string(c.attribute) +
                              R"(, "toolbars_unpinned_last_save": )" + std::to_string(c.lastSave));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bar(p, PatcherToolbarComponent::bottom).isPinned(), c.pinned);
        // Right after opening, a pinned toolbar is on view and an unpinned one is not, as nothing
        // has made it slide in yet.
        EXPECT_EQ(bar(p, PatcherToolbarComponent::bottom).isToolbarShowing(), c.pinned);
    }
}

// Tests both directions: the view's "locked" attribute reaches the button at a refresh, and a
// click on the button reaches the attribute.
TEST_F(PatcherToolbars, TheLockButtonFollowsTheViewsLockAndAClickTogglesIt)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    t_object *view = viewOf(p);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    PatcherToolbarItemComponent *lock = button(t, "locked");
    ASSERT_NE(lock, nullptr);
    // Ends on 1, so the first click below starts from a locked view and has to unlock it.
    for (long locked : {1L, 0L, 1L}) {
        object_attr_setlong(view, gensym("locked"), locked);
        // The callback is run by hand, so the test depends neither on the 333 ms interval nor on
        // the window being active.
        t.timerCallback(); /* one refresh tick */
        EXPECT_EQ(lock->getToggleState(), locked != 0);
        EXPECT_EQ(lock->getCaption(), locked ? "Unlock" : "Lock");
    }
    // No tick is run between the click and the checks, so the new toggle state can come from the
    // click alone.
    lock->clicked();
    EXPECT_EQ(object_attr_getlong(view, gensym("locked")), 0);
    EXPECT_FALSE(lock->getToggleState()) << "the click refreshes the states at once";
    lock->clicked();
    EXPECT_EQ(object_attr_getlong(view, gensym("locked")), 1);
    EXPECT_TRUE(lock->getToggleState());
}

/* A popover asks its owner view where the button it points at is: the view answers with the
   toolbar item of the command from its frame's bars, so the arrow reaches the lock button. */
TEST_F(PatcherToolbars, APopoverPointsAtTheLockButtonOfItsOwnersToolbar)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    t_object *owner = viewOf(p);
    PatcherToolbarItemComponent *lock = button(bar(p, PatcherToolbarComponent::bottom), "locked");
    ASSERT_NE(lock, nullptr);
    const juce::Rectangle<int> lockOnScreen = lock->getScreenBounds();
    // An empty rectangle is also the answer for a command that is on no bar, so the cases below
    // mean something only if the button really has an area on screen.
    ASSERT_FALSE(lockOnScreen.isEmpty());

    /* The bottom bar holds the lock before the left one does; a command on no bar answers an
       empty rectangle and leaves the bar alone. */
    struct Case {
        const char *command;
        juce::Rectangle<int> expected;
        long bar;
    } const cases[] = {{"locked", lockOnScreen, PatcherToolbarComponent::bottom}, {"tbt_glow", {}, 7}};
    // The command "tbt_glow" exists in the interface but stands on neither toolbar of this window,
    // so it tests the miss.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Both outputs start with values that no right answer has. The rectangle has to be
        // overwritten even on a miss, where it becomes empty, while the position has to keep its
        // 7.
        t_rect r{1, 2, 3, 4};
        long position = 7;
        object_method(owner, gensym("gettoolbaritemscreenboundsandbar"), gensym(c.command), &r, &position);
        EXPECT_EQ(juce::Rectangle<int>(int(r.x), int(r.y), int(r.width), int(r.height)), c.expected);
        EXPECT_EQ(position, c.bar);
    }
    /* At zoom 1 the canvas rectangle has the button's size. */
    t_rect canvas{};
    // Set to 7 again, outside the edge positions used in this test, so that a call that leaves it
    // alone is noticed.
    long position = 7;
    object_method(owner, gensym("gettoolbaritemcanvasboundsandbar"), gensym("locked"), &canvas, &position);
    EXPECT_DOUBLE_EQ(canvas.width, lockOnScreen.getWidth());
    EXPECT_DOUBLE_EQ(canvas.height, lockOnScreen.getHeight());
    EXPECT_EQ(position, PatcherToolbarComponent::bottom);

    /* A popover for that button, inside the bottom bar: above it, its arrow on its lower edge
       touching the button's top middle. */
    t_jpatcher *held = zovtest::patcherFromJson(R"({"patcher": {"boxes": []}})");
    ASSERT_NE(held, nullptr);
    // The held patcher is freed by TearDown, after the popover view on it has been freed at the
    // end of this test.
    made.push_back(held);
    t_dictionary *d = dictionary_sprintf("@drawarrow 1 @positioninsidetoolbar 1 @toolbarcmd locked");
    ASSERT_NE(d, nullptr);
    // The dictionary takes the owner view as an entry just for the time of the construction. The
    // view belongs to its own window, so the entry is taken out again before the dictionary is
    // freed.
    dictionary_appendobject(d, gensym("ownerview"), owner);
    t_atom a[3];
    atom_setobj(a, held);
    atom_setsym(a + 1, gensym("jpopupholder"));
    atom_setobj(a + 2, d);
    // The view is created directly from three atoms: the patcher to show, the holder's name and
    // the dictionary with the popover's settings. The held patcher is not sent "vis", so its
    // window comes from this view.
    t_object *popoverView = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, a));
    dictionary_chuckentry(d, gensym("ownerview")); // the owner is not the dictionary's to free
    object_free(d);
    ASSERT_NE(popoverView, nullptr);
    // Starts as null, so a view that gives no window is not mistaken for one that does.
    t_object *window = nullptr;
    object_method(popoverView, gensym("getwind"), &window);
    const zov::window::JPopupHolderComponent *popover = zov::window::popupHolderComponent(window);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->getArrowSide(), 2);
    // The tip is compared in screen coordinates, the same as the button's bounds taken at the
    // start, so the owner window must not move in between.
    EXPECT_EQ(popover->getArrowTip(), juce::Point<int>(lockOnScreen.getCentreX(), lockOnScreen.getY()));
    EXPECT_LE(popover->getBottom(), lockOnScreen.getY());
    // Freed here and not left to TearDown, because neither "made" nor the dictionary holds it, and
    // while the patcher it shows and its owner view both still exist.
    object_free(popoverView);
}

// Checks the two outcomes of updateTimer: a repeating timer for a visible toolbar in the active
// window, or a single refresh with the timer off. The second is reached by hiding the toolbar.
TEST_F(PatcherToolbars, AnActiveWindowRefreshesEvery333MsAndAnInactiveOneOnceThenStops)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    auto *window = dynamic_cast<juce::TopLevelWindow *>(t.getTopLevelComponent());
    ASSERT_NE(window, nullptr);
    window->toFront(true);
    // Activation comes from the window system through the message loop, so it has to be waited
    // for. The assertion keeps a machine that refuses it from giving misleading failures further
    // on.
    ASSERT_TRUE(pumpUntil([&] { return t.isWindowActive(); }));
    t.updateTimer();
    EXPECT_TRUE(t.isTimerRunning());
    EXPECT_EQ(t.getTimerInterval(), 333);
    /* hidden: one refresh now and no timer */
    t.setVisible(false);
    // Changed after the toolbar is hidden and before updateTimer, so the button's state is to come
    // from that one refresh.
    object_attr_setlong(viewOf(p), gensym("locked"), 0);
    t.updateTimer();
    EXPECT_FALSE(t.isTimerRunning());
    EXPECT_FALSE(button(t, "locked")->getToggleState());
}

// Walks an unpinned toolbar through its whole cycle: near the edge, a delay, the slide in, away
// from the edge, a delay, the slide out. The timers are fired by hand, while the slides run for
// real in the message loop.
TEST_F(PatcherToolbars, AnUnpinnedToolbarSlidesInAfterTheDelayAndOutUnlessLocked)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor", "toolbarvisible": 1, "bottomtoolbarpinned": 2)");
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = frameOf(p);
    ASSERT_EQ(f.getToolbarMode(), 2);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    ASSERT_FALSE(t.isPinned());
    t.getTopLevelComponent()->toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return t.isWindowActive(); }));
    auto &area = t.getPatcherListener();
    const juce::Rectangle<int> r = f.getBoundsForPatcherAndVisibleBars();
    // Static, because the pointer source below is a lambda that captures nothing and yet has to
    // read the position the test changes.
    static juce::Point<int> pointer;
    zov::window::setToolbarPointerSource([] { return pointer; });
    // Two screen points: one 2 pixels above the lower edge, inside the strip that brings the
    // toolbar in, and one in the centre, outside it. The assertions that follow make sure of both
    // before the timers are tried.
    const juce::Point<int> nearBottom = f.localPointToGlobal(juce::Point<int>(r.getCentreX(), r.getBottom() - 2));
    const juce::Point<int> middle = f.localPointToGlobal(r.getCentre());
    ASSERT_TRUE(area.isScreenPositionInActivationArea(nearBottom));
    ASSERT_FALSE(area.isScreenPositionInActivationArea(middle));

    /* a held left button starts nothing; a plain move starts the 150 ms show */
    area.activateAt(nearBottom, true);
    // The second argument of activateAt says whether the left button is down, so dragging
    // something past the edge does not bring the toolbar in.
    EXPECT_FALSE(area.isTimerRunning());
    area.activateAt(nearBottom, false);
    ASSERT_TRUE(area.isTimerRunning());
    EXPECT_EQ(area.getTimerInterval(), 150);
    EXPECT_TRUE(area.pendingShow());
    /* the pointer gone when the timer fires: no show */
    pointer = middle;
    // When it fires, the timer asks the pointer source again and does not rely on where the move
    // was. The show started near the edge is given up because the pointer is now in the middle.
    area.timerCallback();
    EXPECT_FALSE(t.isToolbarShowing());
    // Waits until the desktop's animator no longer moves the toolbar. Before that its bounds are
    // somewhere between the two resting places and cannot be compared.
    auto slid = [&] { return pumpUntil([&] { return !juce::Desktop::getInstance().getAnimator().isAnimating(&t); }); };
    pointer = nearBottom;
    area.activateAt(nearBottom, false);
    area.timerCallback();
    // The toolbar counts as showing as soon as the slide starts, so this is checked before waiting
    // for the end of it.
    EXPECT_TRUE(t.isToolbarShowing());
    ASSERT_TRUE(slid());
    EXPECT_EQ(t.getBounds(), t.getBoundsForDynamicLayout());
    // Showing, the toolbar lies over the last 34 pixels of the area; hidden, as checked at the
    // end, it keeps its size but starts at the area's bottom edge, that is, just outside it.
    EXPECT_EQ(t.getBoundsForDynamicLayout(), juce::Rectangle<int>(r.getX(), r.getBottom() - 34, r.getWidth(), 34));

    /* leaving starts the 400 ms hide; coming back within it stops it */
    area.activateAt(middle, false);
    ASSERT_TRUE(area.isTimerRunning());
    EXPECT_EQ(area.getTimerInterval(), 400);
    area.activateAt(nearBottom, false);
    // Coming back stops the pending hide and starts no new show, since the toolbar is still on
    // view.
    EXPECT_FALSE(area.isTimerRunning());
    /* a lock keeps it; its release lets it go; a release without a lock counts nothing */
    t.lockDynamicToolbar(true);
    area.activateAt(middle, false);
    // The hide timer fires under a lock and leaves the toolbar where it is. The lock's release
    // hides nothing by itself: a new move away and a new timer are needed, as done below.
    area.timerCallback();
    EXPECT_TRUE(t.isToolbarShowing());
    t.lockDynamicToolbar(false);
    t.lockDynamicToolbar(false);
    // One lock and two releases leave the count at 0 and not at -1; a negative count would swallow
    // the next lock.
    EXPECT_EQ(t.getLockCount(), 0);
    area.activateAt(middle, false);
    area.timerCallback();
    EXPECT_FALSE(t.isToolbarShowing());
    EXPECT_EQ(t.getBoundsForDynamicLayout(), juce::Rectangle<int>(r.getX(), r.getBottom(), r.getWidth(), 34));
    ASSERT_TRUE(slid());
    EXPECT_EQ(t.getBounds(), t.getBoundsForDynamicLayout());
}

// Compares the call for one toolbar with the call for all of them. The second takes its value from
// the toolbar it is called on, so toolbars in mixed states end up the same.
TEST_F(PatcherToolbars, PinningTogglesOneToolbarOrWithOptionAllOfThem)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor", "toolbarvisible": 1)");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &b = bar(p, PatcherToolbarComponent::bottom), &l = bar(p, PatcherToolbarComponent::left);
    ASSERT_TRUE(b.isPinned());
    ASSERT_TRUE(l.isPinned());
    b.setToolbarPinned(false, true);
    EXPECT_FALSE(b.isPinned());
    EXPECT_TRUE(l.isPinned());
    // The bottom is unpinned at this point and the left pinned. Negating the bottom's state gives
    // true, so the bottom changes and the left stays pinned.
    b.setAllToolbarsPinned(!b.isPinned());
    EXPECT_TRUE(b.isPinned());
    EXPECT_TRUE(l.isPinned());
    // Called on the left toolbar this time, which is pinned, so both become unpinned: the edge it
    // starts from does not matter.
    l.setAllToolbarsPinned(!l.isPinned());
    EXPECT_FALSE(b.isPinned());
    EXPECT_FALSE(l.isPinned());
    /* a toolbar without items stays as it is */
    EXPECT_TRUE(bar(p, PatcherToolbarComponent::top).isPinned());
}

/* The edit menu's entries as the shower saw them, and what it answers. */
std::vector<std::pair<int, std::string>> g_menuEntries;
// What recordMenu answers as the chosen item id. It keeps its value between calls, so a test sets
// it before each menu that is to lead to something.
int g_menuChoice = 0;
// Takes the place of the real pop-up, so nothing waits for a user. It replaces the recorded
// entries with the ids and texts of this menu, then returns g_menuChoice as if the user had picked
// that id.
int recordMenu(juce::PopupMenu &menu, juce::Rectangle<int>, bool, bool)
{
    g_menuEntries.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        g_menuEntries.emplace_back(it.getItem().itemID, it.getItem().text.toStdString());
    return g_menuChoice;
}

// Removes "tbt_other" through the edit menu of that button and adds it back through the menu of
// the lock button. The patcher keeps removed commands in its toolbarexclusions list, which is
// checked along with the button's visibility.
TEST_F(PatcherToolbars, TheEditMenuRemovesAndAddsItemsButNeverAPermanentOne)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    zov::window::setToolbarMenuShower(&recordMenu);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    using Entries = std::vector<std::pair<int, std::string>>;

    /* the permanent lock offers no removal, and nothing is hidden to add: no menu */
    g_menuEntries = {{-1, "unseen"}};
    // The entry put in beforehand would be cleared by recordMenu. That it survives shows the
    // shower was not called at all, which an empty list could not tell from an empty menu.
    t.showEditMenu({0, 0}, button(t, "locked"));
    EXPECT_EQ(g_menuEntries, (Entries{{-1, "unseen"}}));

    // The id the removal entry carries, as the recorded menu confirms.
    g_menuChoice = 5000;
    t.showEditMenu({0, 0}, button(t, "tbt_other"));
    EXPECT_EQ(g_menuEntries, (Entries{{5000, "Remove Other from Toolbar"}}));
    // The list holds the command's symbol, and the lookup gives -1 for something it does not hold.
    EXPECT_NE(linklist_objptr2index(p->toolbarexclusions, gensym("tbt_other")), -1);
    // Removing hides the button but keeps its component in the toolbar, so it can still be found
    // by name and shown again.
    ASSERT_NE(button(t, "tbt_other"), nullptr);
    EXPECT_FALSE(button(t, "tbt_other")->isVisible());

    /* the removed item is now offered back, after a separator when another can go */
    g_menuChoice = 1;
    // The lock is permanent and has no removal entry of its own, so the menu consists of the
    // hidden item alone. Its id 1 is the choice set above.
    t.showEditMenu({0, 0}, button(t, "locked"));
    EXPECT_EQ(g_menuEntries, (Entries{{1, "Add Other"}}));
    EXPECT_TRUE(button(t, "tbt_other")->isVisible());
    EXPECT_EQ(linklist_objptr2index(p->toolbarexclusions, gensym("tbt_other")), -1);
}

// The time in milliseconds that the toolbar's clock gives in the caption test. It is a global
// because the clock's lambda captures nothing.
int64_t g_now = 0;

// Someone moving along the buttons gets the next caption without a wait if the last one closed
// less than 250 ms before. The clock is set by hand, so the limit can be tested to the
// millisecond.
TEST_F(PatcherToolbars, TheNextButtonsCaptionShowsAtOnceWithin250MsElseAfter500)
{
    t_jpatcher *p = shown(R"("toolbarid": "patchereditor")");
    ASSERT_NE(p, nullptr);
    zov::window::setToolbarClock([] { return g_now; });
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    PatcherToolbarItemComponent *lock = button(t, "locked"), *other = button(t, "tbt_other");
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        int64_t gap;
        bool atOnce;
    };
    // The pair 249 and 250 pins down the limit: 249 is still at once, while exactly 250 already
    // has to wait.
    for (const Case &c : {Case{100, true}, Case{249, true}, Case{250, false}, Case{2000, false}}) {
        SCOPED_TRACE(c.gap);
        g_now = 10000;
        // The last exit is written anew for each case, so closing the caption at the end of one
        // case has no say in the next. With a gap of 100 the clock then reads 10100 against an
        // exit at 10000.
        t.setLastCaptionExit(g_now);
        g_now += c.gap;
        other->showCaption();
        ToolbarCaptionComponent *caption = other->getShownCaption();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->getText(), "Other");
        // The caption component exists in both cases. When it has to wait it is created hidden,
        // and its own timer of 500 ms is the delay.
        EXPECT_EQ(caption->isVisible(), c.atOnce);
        EXPECT_EQ(caption->getTimerInterval(), c.atOnce ? 250 : 500);
        other->hideCaption();
    }
}

// The key in brackets is looked up when the caption is asked for, as the check after the hook's
// replacement shows: the same button gives a plain caption first and a longer one afterwards.
TEST_F(PatcherToolbars, ACaptionNamesTheKeyThatInsertsWhatItsCommandMakes)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_bottom")");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    PatcherToolbarItemComponent *other = button(t, "tbt_other"), *lock = button(t, "locked");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(other->getCaption(), "Other");
    /* the key table is the application's: here one key inserts what "tbt_other" makes */
    const zov::window::ToolbarCalls installed = zov::window::toolbarCalls();
    // A copy with a single function exchanged, so the rest of the toolbar's calls keep working as
    // installed.
    zov::window::ToolbarCalls calls = installed;
    calls.insertKey = [](t_symbol *message) { return message == gensym("tbt_other") ? gensym("o") : nullptr; };
    zov::window::setToolbarCalls(calls);
    // U+2009 is the thin space. It stands on both sides of the key, while two ordinary spaces
    // separate the caption from the bracket.
    const juce::String thin = juce::String::charToString(0x2009);
    EXPECT_EQ(other->getCaption(), "Other  (" + thin + "o" + thin + ")") << "a key defined later shows too";
    EXPECT_FALSE(lock->getCaption().containsChar('(')) << "a command without a key keeps its caption";
    // Put back here because the fixture's TearDown does not touch these calls. The checks since
    // the replacement are all EXPECT and do not end the test early; an ASSERT among them could
    // skip this line.
    zov::window::setToolbarCalls(installed);
}

// Places captions for the four edges and compares their bounds. Positions 0 to 3 put the caption
// above, below, to the right and to the left of the anchor, that is, on the inner side of a
// bottom, top, left or right toolbar. The result is then moved as far as needed to lie within the
// limit.
TEST_F(PatcherToolbars, ACaptionStaysInsideItsLimitBesideItsAnchor)
{
    const juce::Rectangle<int> limit(100, 100, 400, 300);
    const juce::Rectangle<int> anchor(102, 360, 34, 34); /* a bottom button at the window's left edge */
    struct Case {
        int position;
        juce::Rectangle<int> anchor;
        juce::Point<int> at; /* the caption's top-left, -1 for "centred over the anchor" */
    };
    const juce::String text = "Caption";
    // The caption's width depends on the font, so it is measured on a first caption with a very
    // large limit and used in the expected positions. The height is a fixed 26.
    ToolbarCaptionComponent probe(nullptr, text, anchor, 0, {0, 0, 10000, 10000}, {}, {}, false);
    const int w = probe.getWidth();
    // An anchor at x 300 and 34 wide has its centre at 317. Above an anchor at y 360 the caption
    // starts at 360 - 26 = 334. Beside an anchor at y 200 it is centred on its height: 200 + (34 -
    // 26) / 2 = 204. In the last case it would start at 390 + 34 = 424, below the limit's end at
    // 400, so it is pulled up to 374.
    const Case cases[] = {
        {0, anchor, {100, 360 - 26}},                   /* pushed right to the limit */
        {0, {300, 360, 34, 34}, {317 - w / 2, 334}},      /* centred above */
        {1, {300, 100, 34, 34}, {317 - w / 2, 134}},      /* centred below */
        {2, {100, 200, 34, 34}, {134, 204}},             /* to the right */
        {3, {466, 200, 34, 34}, {466 - w, 204}},         /* to the left */
        {1, {300, 390, 34, 34}, {317 - w / 2, 400 - 26}}, /* pulled up inside the bottom */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        ToolbarCaptionComponent caption(nullptr, text, c.anchor, c.position, limit, {}, {}, false);
        EXPECT_EQ(caption.getBounds(), juce::Rectangle<int>(c.at.x, c.at.y, w, 26));
    }
}

// Paints buttons in chosen states and checks both what the button says it drew and one pixel of
// the result. The glow needs a button that is on, enabled and without a down icon of its own. With
// a down icon, that picture shows the state and the colour stays that of a button that is off.
TEST_F(PatcherToolbars, StateColoursGlowAndTheDownIconFollowTheButtonsState)
{
    t_dictionary *d = dictionary_fromjson(R"({"toolbargroups": [{"id": "tbt_paintset", "toolbar": "tbt_paint"}]})");
    jmenu_interface_fromdictionary(d);
    object_free(d);
    t_jpatcher *p = shown(R"("toolbarid": "tbt_paintset")");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    t.getTopLevelComponent()->toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return t.isWindowActive(); }));
    // Looks the colour up by name, so the expected values follow the interface and are not written
    // twice.
    auto colour = [](const char *name) {
        juce::Colour c;
        jcolor_getjucecolor(gensym(name), c);
        return c;
    };
    // Index 0 is the colour for on and index 1 the colour for off. A command with its own colour
    // uses this pair in place of the general enabled colours.
    juce::Colour tint[2];
    jcolor_getjucecolors(gensym("tbt_tint"), tint[0], tint[1]);
    struct Case {
        const char *name;
        bool on, enabled;
        juce::Colour state;
        bool glow, down;
    };
    // The disabled case expects "toolbar_disabled_active", which holds just while the window is
    // active; that is why the activation is asserted above.
    const Case cases[] = {
        {"tbt_glow", true, true, colour("toolbar_enabled_on"), true, false},
        {"tbt_glowdown", true, true, colour("toolbar_enabled_off"), false, true},
        {"tbt_glow", false, true, colour("toolbar_enabled_off"), false, false},
        {"tbt_glow", true, false, colour("toolbar_disabled_active"), false, false},
        {"tbt_tinted", true, true, tint[0], false, false}, /* the command's own pair of colours */
        {"tbt_tinted", false, true, tint[1], false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.on ? " on" : " off") + (c.enabled ? "" : " disabled"));
        PatcherToolbarItemComponent *b = button(t, c.name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->hasIcon());
        // The state is forced on the component and not on a command. No message runs between here
        // and the snapshot, so a refresh tick cannot put the command's own state back.
        b->setState(c.on);
        b->setEnabled(c.enabled);
        // The snapshot makes the button paint. The colour, glow and down icon read below are those
        // of the last paint, so this has to come first.
        const juce::Image image = b->createComponentSnapshot(b->getLocalBounds(), false);
        EXPECT_EQ(b->lastStateColour(), c.state);
        EXPECT_EQ(b->lastDrawnWithGlow(), c.glow);
        EXPECT_EQ(b->lastDrawnDownIcon(), c.down);
        /* the icon's black square is drawn in the state colour at the item's centre */
        EXPECT_EQ(image.getPixelAt(b->getWidth() / 2, b->getHeight() / 2).withAlpha(1.0f), c.state.withAlpha(1.0f));
    }
}

// The menu is a component hosted by a toolbar item: the item gives it its size, and the view's
// "zoomfactor" is the value it shows and sets.
TEST_F(PatcherToolbars, TheZoomMenuShowsTheViewsZoomAndItsStepSetsIt)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_zoombar")");
    ASSERT_NE(p, nullptr);
    t_object *view = viewOf(p);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    PatcherToolbarItemComponent *item = button(t, "tbt_zoom");
    ASSERT_NE(item, nullptr);
    // The length from the interface's "controls" entry, which the hosted component then fills.
    EXPECT_EQ(item->getWidth(), 64);
    auto *zoom = dynamic_cast<zov::window::ToolbarViewZoomMenuComponent *>(item->getHostedComponent());
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->getBounds(), item->getLocalBounds());
    EXPECT_EQ(zoom->getZoomText(), "100%");
    // Builds the menu anew at each call, so the ticks are those of the current zoom and not of the
    // time the toolbar was made.
    auto checkedEntries = [&] {
        std::vector<std::string> checked;
        const juce::PopupMenu menu = zoom->makeMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().isTicked)
                checked.push_back(it.getItem().text.toStdString());
        return checked;
    };
    EXPECT_EQ(checkedEntries(), std::vector<std::string>{"100%"});
    // Steps are counted from 1 along the menu's zoom table, and the sixth is 150%, so the factor
    // becomes 1.5.
    zoom->chooseStep(6); /* 150% */
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 1.5);
    EXPECT_EQ(zoom->getZoomText(), "150%") << "the view's change reaches the menu";
    EXPECT_EQ(checkedEntries(), std::vector<std::string>{"150%"});
    /* a zoom set elsewhere shows too; steps outside the table change nothing */
    object_attr_setfloat(view, gensym("zoomfactor"), 0.5);
    // Read straight after the attribute is set, without running the message loop: the text follows
    // the view directly and does not wait for a toolbar tick.
    EXPECT_EQ(zoom->getZoomText(), "50%");
    // Zero is also what a JUCE pop-up returns when it is closed without a choice, so it must not
    // change the zoom. Ten lies past the other end of the table.
    zoom->chooseStep(0);
    zoom->chooseStep(10);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 0.5);
}

/* ---------------------------------------------------------------- the document's own controls */

/* An owner a view may have: it takes searches and keeps the embed-snapshot state. */
/* Menu buttons: one that opens its menu when held (flag 4) and performs its draggable default
   command on a quick click, one that opens its menu at once. */
const char *const kMenuButtons = R"({
  "commands": [
    {"message": "tbt_default", "label": "Default", "target": "tbt_nobody", "flags": 1024, "icon": "tbt_icon.svg"},
    {"message": "tbt_entry", "label": "Entry", "target": "tbt_nobody"}],
  "menus": [
    {"id": "tbt_holdmenu", "label": "Hold", "flags": 4, "defaultcommand": "tbt_default", "icon": "tbt_icon.svg",
     "commands": ["tbt_default", "tbt_entry"]},
    {"id": "tbt_plainmenu", "label": "Plain", "icon": "tbt_icon.svg", "commands": ["tbt_default", "tbt_entry"]}],
  "toolbars": [{"id": "tbt_menubar", "commands": ["locked", "tbt_holdmenu", "tbt_plainmenu", "tbt_default"]}],
  "toolbargroups": [{"id": "tbt_menuset", "toolbar": "tbt_menubar"}]})";

/* What the buttons asked of the menu layer, and what the shown pop-up answered. */
struct TbtMenuRecord {
    // Counts of the clicks passed to the menu layer and of the menus shown. Together they tell a
    // default command from an opened menu.
    int clicks = 0, popups = 0;
    // The item ids handed to menuChoose, in order.
    std::vector<long> chosen;
    // The toggle state of the watched button, sampled inside the shower, because the state is on
    // just while the menu is open.
    bool defaultOnWhileShown = false;
    // Set by the test before the press. When it is null, the flag above stays false.
    PatcherToolbarItemComponent *watched = nullptr;
};
TbtMenuRecord g_tbtMenus;
// The calls found in place at SetUp. The recording versions pass each call on to these, so the
// commands still take effect, and TearDown installs them again.
zov::window::ToolbarCalls g_tbtRealCalls;

// Stands in for showing a pop-up: counts it, notes whether the watched button is on at that
// moment, and picks the row labelled "Entry". Without such a row it returns 0, which in JUCE means
// nothing was chosen.
int tbtAnswerEntry(juce::PopupMenu &menu, const juce::PopupMenu::Options &)
{
    ++g_tbtMenus.popups;
    g_tbtMenus.defaultOnWhileShown = g_tbtMenus.watched && g_tbtMenus.watched->getToggleState();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Entry")
            return it.getItem().itemID;
    return 0;
}

// Adds menu buttons to the interface and wraps the toolbar's click and menu calls to record them.
// The test then sees which of the two a press led to, while the real calls still run.
class ToolbarMenuButtons : public PatcherToolbars {
protected:
    void SetUp() override
    {
        PatcherToolbars::SetUp();
        t_dictionary *d = dictionary_fromjson(kMenuButtons);
        jmenu_interface_fromdictionary(d);
        object_free(d);
        g_tbtMenus = {};
        // Saved before the wrappers are installed. In the other order the wrappers would pass the
        // calls on to themselves without end.
        g_tbtRealCalls = zov::window::toolbarCalls();
        zov::window::ToolbarCalls calls = g_tbtRealCalls;
        calls.click = [](void *item, t_object *window, t_object *view, long menuClick, long x, long y) {
            ++g_tbtMenus.clicks;
            g_tbtRealCalls.click(item, window, view, menuClick, x, y);
        };
        // Records the id first and then passes the choice on, so a test can compare it with the id
        // of the row it expected.
        calls.menuChoose = [](void *item, long id, t_object *window) {
            g_tbtMenus.chosen.push_back(id);
            g_tbtRealCalls.menuChoose(item, id, window);
        };
        zov::window::setToolbarCalls(calls);
        zov::graphics::setMenuShower(&tbtAnswerEntry);
    }
    // Puts the real shower and calls back before the base class frees the patchers, so the windows
    // close without the recording wrappers.
    void TearDown() override
    {
        zov::graphics::setMenuShower(nullptr);
        zov::window::setToolbarCalls(g_tbtRealCalls);
        PatcherToolbars::TearDown();
    }
    // A mouse event on the button at a point in its own coordinates. It carries no modifiers, a
    // click count of 1 and a press position of (2, 2), whatever point is given; the last flag
    // tells the button that the mouse has been dragged since the press.
    static juce::MouseEvent mouseAt(PatcherToolbarItemComponent *b, juce::Point<float> at, bool dragged = false)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, b, b, now,
                                {2.0f, 2.0f}, now, 1, dragged);
    }
    /* The buttons of an inactive window are disabled: the window is brought to the front and
       its states refreshed. */
    static bool activated(PatcherToolbarComponent &t)
    {
        // Returns false when the window does not become active in time. The refresh is made either
        // way, since the items' enabled state changes with it and not with the activation itself.
        t.getTopLevelComponent()->toFront(true);
        const bool active = pumpUntil([&] { return t.isWindowActive(); });
        t.updateToolbar();
        return active;
    }
    /* The id the pop-up gives its "Entry" row. */
    static long entryId(const char *menu)
    {
        // Finds the row by its command's name, as ids are given by the menu layer. The result is
        // -1 for an unknown menu, a menu without items or one without that command; rows with no
        // command are passed over.
        t_jmenu *m = jmenu_lookup(gensym(menu));
        if (m && m->m_items)
            for (t_jmenuitem *item : *m->m_items)
                if (item->i_command && item->i_command->c_name == gensym("tbt_entry"))
                    return static_cast<long>(item->i_id);
        return -1;
    }
};

// Runs the two kinds of menu button through a short and a long press. The holding button waits for
// a timer to choose between its default command and its menu; the plain one opens its menu at the
// press and has no timer, so "held" makes no difference to it.
TEST_F(ToolbarMenuButtons, AHeldPressOpensTheMenuOnceAndSwallowsTheReleaseAQuickClickPerformsTheDefault)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_menuset")");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    ASSERT_TRUE(activated(t));
    struct Case {
        const char *button;
        bool held; /* the 600 ms timer fires before the release */
        int clicks, popups;
    };
    const Case cases[] = {
        {"tbt_holdmenu", false, 1, 0}, /* the default command, no menu */
        {"tbt_holdmenu", true, 0, 1},  /* the menu, once; the release performs nothing */
        {"tbt_plainmenu", false, 0, 1}, /* the menu at the press */
        {"tbt_plainmenu", true, 0, 1},
    };
    const long entry = entryId("tbt_holdmenu");
    // Without this check a menu that failed to load would show up as a confusing mismatch of ids
    // below.
    ASSERT_NE(entry, -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.held ? " held" : " clicked"));
        PatcherToolbarItemComponent *b = button(t, c.button);
        ASSERT_NE(b, nullptr);
        // Cleared for each case, so the counts belong to one press; the watched button is cleared
        // too and set again.
        g_tbtMenus = {};
        g_tbtMenus.watched = b;
        const juce::Point<float> middle = b->getLocalBounds().getCentre().toFloat();
        b->mouseDown(mouseAt(b, middle));
        const bool holds = std::string(c.button) == "tbt_holdmenu";
        // Looked at between the press and the release, the one time the pending hold can be seen.
        EXPECT_EQ(b->isTimerRunning(), holds);
        if (holds) {
            EXPECT_EQ(b->getTimerInterval(), PatcherToolbarItemComponent::kPressAndHoldMs);
        }
        // Calls the callback at once, so no 600 ms have to pass. The test for a running timer
        // leaves the plain button out, for it has none.
        if (c.held && b->isTimerRunning())
            b->timerCallback(); /* the one callback of the held press */
        // After a menu has opened, the release still arrives. It must not count as a click, which
        // the expected 0 clicks for a held button shows.
        b->mouseUp(mouseAt(b, middle));
        EXPECT_EQ(g_tbtMenus.clicks, c.clicks);
        EXPECT_EQ(g_tbtMenus.popups, c.popups);
        if (c.popups) {
            EXPECT_TRUE(g_tbtMenus.defaultOnWhileShown) << "the button shows pressed while its menu shows";
            // One id in the list and not two: the menu was shown once and its choice was passed on
            // once.
            EXPECT_EQ(g_tbtMenus.chosen, std::vector<long>{entryId(c.button)});
            EXPECT_FALSE(b->isMenuShowing());
            // The toggle state follows the command at a refresh, so a tick is run before checking
            // that it is off.
            t.timerCallback();
            EXPECT_FALSE(b->getToggleState()) << "the default command is off again once the menu closed";
        } else {
            EXPECT_TRUE(g_tbtMenus.chosen.empty());
        }
        EXPECT_FALSE(b->isTimerRunning());
    }
}

// A drag decides what a held press becomes. Within the button the hold stays pending and still
// opens the menu; off the button the timer is stopped and the press is a drag of the item.
TEST_F(ToolbarMenuButtons, ADragOffAHeldButtonCancelsItsMenuAndCarriesItsDefinition)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_menuset")");
    ASSERT_NE(p, nullptr);
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    ASSERT_TRUE(activated(t));
    PatcherToolbarItemComponent *hold = button(t, "tbt_holdmenu");
    ASSERT_NE(hold, nullptr);
    const juce::Point<float> middle = hold->getLocalBounds().getCentre().toFloat();
    struct Case {
        juce::Point<float> to;
        bool stillPending;
    };
    // The second point has a y of minus the button's height, well above its upper edge, with x
    // unchanged.
    const Case cases[] = {
        {middle + juce::Point<float>(3, 2), true},                            /* still on the button */
        {{middle.x, static_cast<float>(-hold->getHeight())}, false}, /* off it: a drag */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to.toString().toStdString());
        g_tbtMenus = {};
        hold->mouseDown(mouseAt(hold, middle));
        ASSERT_TRUE(hold->isPressAndHoldPending());
        hold->mouseDrag(mouseAt(hold, c.to, true));
        EXPECT_EQ(hold->isPressAndHoldPending(), c.stillPending);
        EXPECT_EQ(hold->isTimerRunning(), c.stillPending);
        // Fires the hold if it is still waiting. For the drag off the button the timer has
        // stopped, so nothing is called and no menu is counted.
        if (hold->isTimerRunning())
            hold->timerCallback();
        EXPECT_EQ(g_tbtMenus.popups, c.stillPending ? 1 : 0) << "a drag away from the button opens no menu";
        hold->mouseUp(mouseAt(hold, c.to, true));
    }

    /* The drag carries the process's drag object, which holds the item's definition and leaves
       it to its toolbar when the next drag begins. */
    const juce::String description = hold->getDragSourceDescription();
    // Read after the description has been asked for, since it is the drag object that the
    // description names.
    t_jdrag *drag = zov::toolkit::currentDrag();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(description, juce::String(jdrag_tostring(&drag->ob)));
    ASSERT_EQ(linklist_getsize(drag->items), 1);
    // The drag item points at the button's own definition and not at a copy, so the drag must not
    // free it. The checks around jdrag_new() make sure that it does not.
    EXPECT_EQ(static_cast<t_dragitem *>(linklist_getindex(drag->items, 0))->source, hold->getDefinition());
    ASSERT_TRUE(zov::live_object_contains(hold->getDefinition()));
    // Starts another drag, which gives up the items of the last one. The definition must outlive
    // that, as the toolbar still uses it.
    jdrag_new();
    EXPECT_TRUE(zov::live_object_contains(hold->getDefinition())) << "the next drag freed the definition";

    /* Its picture: 24 by 24 on the drag colour, at 90% opacity, the icon's square in the middle. */
    const juce::Image image = hold->createDragImage();
    ASSERT_EQ(image.getWidth(), 24);
    ASSERT_EQ(image.getHeight(), 24);
    /* alphas multiplied on premultiplied pixels round the colour by a step */
    const auto dragColour = [](juce::Colour c) {
        // One step of tolerance for each channel around the drag colour 83, 88, 95, because the
        // snapshot stores colours multiplied by alpha and rounding shifts them when they are read
        // back.
        return std::abs(c.getRed() - 83) <= 1 && std::abs(c.getGreen() - 88) <= 1 && std::abs(c.getBlue() - 95) <= 1;
    };
    const juce::Colour corner = image.getPixelAt(0, 0);
    // 90% of 255 is 229.5, cut to 229.
    EXPECT_EQ(corner.getAlpha(), static_cast<juce::uint8>(229));
    EXPECT_TRUE(dragColour(corner)) << corner.toDisplayString(true);
    /* The icon's colours follow the window's activation, which another program on a shared
       server may take: some pixel of its square differs from the drag colour either way. */
    bool iconDrawn = false;
    // Searches the middle 12 by 12 pixels of the 24 by 24 picture and stops at the first pixel
    // that is not the drag colour.
    for (int y = 6; y < 18 && !iconDrawn; ++y)
        for (int x = 6; x < 18 && !iconDrawn; ++x)
            iconDrawn = !dragColour(image.getPixelAt(x, y));
    EXPECT_TRUE(iconDrawn) << "the icon is not drawn in the picture: icon " << hold->hasIcon() << ", on "
                           << hold->getToggleState() << ", enabled " << hold->isEnabled() << ", window active "
                           << t.isWindowActive() << ", middle " << image.getPixelAt(12, 12).toDisplayString(true);
}

// A plain record used as the owner of a view. "embed" is the snapshot state the check box reads
// and sets. "searches" points at a list of the test and is not owned; it may be null just as long
// as no search is sent to this owner.
struct TbtOwner {
    t_object ob;
    long embed;
    std::vector<std::string> *searches;
};

// Makes the class on the first call and gives the same one afterwards, so it is registered once in
// the process. The unary plus turns each lambda into a plain function pointer, which asMethod
// takes.
t_class *tbtOwnerClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("tbt_owner", nullptr, nullptr, sizeof(TbtOwner), nullptr, 0);
        class_addmethod(
            k, zov::asMethod(+[](TbtOwner *x, t_symbol *text) { x->searches->push_back(text->s_name); }),
            "performsearch", ATOM_NOTCALLABLE, 0);
        // The message returns a pointer-sized value, so the state is passed as a number cast to
        // void pointer and not as an address.
        class_addmethod(k, zov::asMethod(+[](TbtOwner *x) { return reinterpret_cast<void *>(x->embed); }),
                        "getembedsnapshotstate", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](TbtOwner *x, long state) { x->embed = state; }),
                        "setembedsnapshotstate", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* Stands in for the file browser: each one made records the page it was asked for. */
std::vector<std::string> g_tbtBrowserPages;
std::vector<t_object *> g_tbtBrowsers; /* a browser window lives on its own: the test closes them */
t_class *g_tbtBrowserClass = nullptr;

// The fixture for the title, calendar, search and snapshot items. It provides owners for the views
// and a browser that only records, and undoes both after each test.
class ToolbarDocumentControls : public PatcherToolbars {
protected:
    static void SetUpTestSuite()
    {
        PatcherToolbars::SetUpTestSuite();
        t_dictionary *d = dictionary_fromjson(R"({
          "controls": [{"id": "tbt_title", "classname": "toolbartitle", "length": 200},
                       {"id": "tbt_calendar", "classname": "toolbarcalendar", "length": 29},
                       {"id": "tbt_search", "classname": "toolbarsearchbar", "length": 160},
                       {"id": "tbt_snapshot", "classname": "toolbarembedsnapshot", "length": 130}],
          "toolbars": [{"id": "tbt_items", "commands": ["locked", "tbt_title", "tbt_calendar", "tbt_search", "tbt_snapshot"]}],
          "toolbargroups": [{"id": "tbt_itemset", "toolbar": "tbt_items"}]})");
        jmenu_interface_fromdictionary(d);
        object_free(d);
        if (!class_findbyname(gensym("nobox"), gensym("unibrowser"))) {
            t_class *c = class_new("unibrowser", zov::asMethod(+[](t_symbol *, long argc, t_atom *argv) -> void * {
                                       g_tbtBrowserPages.push_back(argc > 0 ? atom_getsym(argv)->s_name : "");
                                       // The class pointer is read when an object is made, by
                                       // which time the assignment below has run. The page is
                                       // noted first; a browser made without arguments leaves an
                                       // empty string.
                                       auto *browser = static_cast<t_object *>(object_alloc(g_tbtBrowserClass));
                                       g_tbtBrowsers.push_back(browser);
                                       return browser;
                                   }),
                                   nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
            class_register(gensym("nobox"), c);
            g_tbtBrowserClass = c;
        }
    }
    // The hosted component of a named item as its own class. It is null when the item is missing
    // or hosts something else, so the tests assert on it.
    template <class C>
    C *control(t_jpatcher *p, const char *name)
    {
        PatcherToolbarItemComponent *item = button(bar(p, PatcherToolbarComponent::bottom), name);
        return item ? dynamic_cast<C *>(item->getHostedComponent()) : nullptr;
    }
    // The owner is freed by TearDown. A test may make several and exchange them on the view while
    // it runs.
    TbtOwner *newOwner(std::vector<std::string> *searches)
    {
        auto *o = static_cast<TbtOwner *>(object_alloc(tbtOwnerClass()));
        o->embed = 0;
        o->searches = searches;
        owners.push_back(o);
        return o;
    }
    // The order matters. The views let go of their owners first, then the owners are freed, and
    // the base class frees the patchers at the end; freeing an owner earlier would leave a view
    // pointing at freed memory. The browsers have no window to close them here, so they are freed
    // from the list.
    void TearDown() override
    {
        for (t_jpatcher *p : made)
            object_attr_setobj(viewOf(p), gensym("owner"), nullptr);
        for (TbtOwner *o : owners)
            object_free(o);
        owners.clear();
        for (t_object *browser : g_tbtBrowsers)
            object_free(browser);
        g_tbtBrowsers.clear();
        zov::window::setToolbarCalendarCalls(installedCalendar);
        PatcherToolbars::TearDown();
    }
    std::vector<TbtOwner *> owners;
    // Filled when the fixture object is constructed, before the test body can replace the calls,
    // so TearDown has the installed ones to put back.
    const zov::window::ToolbarCalendarCalls installedCalendar = zov::window::toolbarCalendarCalls();
};

// The title is split behind its last space: "one two three" gives "one two " in bold, the space
// included, and "three" in light. A title without a space is all bold. When the width is used up
// by the bold part, the light part is left out and not squeezed in.
TEST_F(ToolbarDocumentControls, TheTitleIsBoldThroughItsLastSpaceAndLightAfterWhenThereIsRoom)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_itemset")");
    ASSERT_NE(p, nullptr);
    auto *title = control<zov::window::ToolbarTitleComponent>(p, "tbt_title");
    ASSERT_NE(title, nullptr);
    struct Case {
        const char *title;
        int width;
        const char *bold, *light;
    };
    const Case cases[] = {
        {"My Patch", 200, "My ", "Patch"},
        {"one two three", 200, "one two ", "three"},
        {"Untitled", 200, "Untitled", ""},
        {"My Patch", 20, "My ", ""}, /* no room left for the light part */
        {"", 200, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " at " + std::to_string(c.width));
        const auto l = title->layoutFor(juce::String::fromUTF8(c.title), c.width);
        EXPECT_EQ(l.bold.toStdString(), c.bold);
        EXPECT_EQ(l.light.toStdString(), c.light);
        if (l.light.isNotEmpty()) {
            EXPECT_GT(l.lightX, 4.0f);
        }
    }
    /* the item shows the view's title */
    object_attr_setsym(p, gensym("title"), gensym("Bass Line"));
    EXPECT_EQ(title->currentTitle(), "Bass Line");
}

// The first half checks where the small month grid puts its days, with months given as numbers;
// the second half checks the painting and the clicks. A first weekday of 0 is Sunday, while the
// system's first day counts from 1 for Sunday.
TEST_F(ToolbarDocumentControls, TheMonthStartsInTheColumnOfItsFirstWeekdayAndAClickOpensTheCalendar)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_itemset")");
    ASSERT_NE(p, nullptr);
    auto *calendar = control<zov::window::ToolbarCalendarComponent>(p, "tbt_calendar");
    ASSERT_NE(calendar, nullptr);
    // The grid's top-left corner, taken from the component's centre. Cells are 2 by 3 pixels, 3
    // apart across and 4 apart down, so seven columns take 7 * 3 - 1 = 20 pixels and start 10 left
    // of the centre.
    const int x0 = calendar->getWidth() / 2 - 10, y0 = calendar->getHeight() / 2 - 9;
    struct Case {
        long first, length, systemFirst;
        int firstColumn, lastColumn, lastRow;
    };
    // The second row: weekday 4 in a week that starts on Monday is column 3. The last of 30 days
    // then has index 3 + 29 = 32, which is column 4 of row 4. In the third row Sunday falls in
    // column 6, and 6 + 30 = 36 is column 1 of row 5, the sixth row.
    const Case cases[] = {
        {4, 30, 1, 4, 5, 4}, /* the fifth day of a Sunday week: four empty columns */
        {4, 30, 2, 3, 4, 4}, /* the same month in a Monday week */
        {0, 31, 2, 6, 1, 5}, /* a Sunday first day ends a Monday week's first row */
        {6, 31, 1, 6, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.systemFirst));
        const auto cells = calendar->cellsFor(c.first, c.length, c.systemFirst);
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.length));
        EXPECT_EQ(cells.front().bounds, juce::Rectangle<int>(x0 + 3 * c.firstColumn, y0, 2, 3));
        EXPECT_EQ(cells.back().day, c.length);
        EXPECT_EQ(cells.back().bounds.getPosition(), juce::Point<int>(x0 + 3 * c.lastColumn, y0 + 4 * c.lastRow));
    }
    /* the program's calendar gives this month: every day has its cell, drawn in the "off" colour */
    const auto month = calendar->currentCells();
    // No month has fewer than 28 days. The check also makes the indexing by 0 and 1 below valid.
    ASSERT_GE(month.size(), 28u);
    juce::Colour on, off = juce::Colours::white;
    calendar->getEnabledColors(on, off);
    const juce::Image image = calendar->createComponentSnapshot(calendar->getLocalBounds(), false);
    const int today = juce::Time::getCurrentTime().getDayOfMonth();
    // Takes a day that is not today, so the "off" colour is expected whatever the date: the second
    // on the first of a month, otherwise the first.
    const auto &other = month[today == 1 ? 1 : 0];
    EXPECT_EQ(image.getPixelAt(other.bounds.getX(), other.bounds.getY()), off);

    // Static so that the lambda without captures can reach it, and cleared because it would keep
    // its content if the test ran again in the same process.
    static std::vector<t_object *> shownFor;
    shownFor.clear();
    zov::window::ToolbarCalendarCalls calls = installedCalendar;
    calls.show = [](t_object *view) { shownFor.push_back(view); };
    zov::window::setToolbarCalendarCalls(calls);
    const juce::Point<float> at(5.0f, 5.0f);
    auto press = [&](juce::ModifierKeys mods) {
        calendar->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0,
                                             0, 0, calendar, calendar, juce::Time::getCurrentTime(), at,
                                             juce::Time::getCurrentTime(), 1, false));
    };
    // Three presses at the same point that differ just in their modifiers. The two that must open
    // nothing come first, so the list is still empty when it is checked.
    press(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    press(juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(shownFor.empty()) << "an Option click and the edit menu's click open nothing";
    press(juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(shownFor, std::vector<t_object *>{viewOf(p)});
}

// The same field behaves in two ways. Without an owner it opens a browser page, and just on
// Return; with an owner it sends the text as a search, both after typing and on Return.
TEST_F(ToolbarDocumentControls, WithoutAnOwnerOnlyReturnSearchesTheBrowserElseTheOwnerSearchesWhileTyping)
{
    // Run as one program with the other suites, an earlier one may have registered the browser
    // class first: the case then cannot see the pages asked for (it runs whole in a process of
    // its own, as CTest runs it).
    if (!g_tbtBrowserClass)
        GTEST_SKIP() << "another suite of this program registered the browser class first";
    t_jpatcher *p = shown(R"("toolbarid": "tbt_itemset")");
    ASSERT_NE(p, nullptr);
    auto *search = control<zov::window::ToolbarSearchBarComponent>(p, "tbt_search");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->getField().getBounds(),
              juce::Rectangle<int>(0, search->getHeight() / 2 - 11, search->getWidth(), 22));
    EXPECT_FALSE(search->getField().getEditor()->getWantsKeyboardFocus());
    // Pages that an earlier test asked for would spoil the comparison, and the list is not cleared
    // in TearDown.
    g_tbtBrowserPages.clear();
    juce::TextEditor &editor = *search->getField().getEditor();
    // The second argument makes the editor announce the change as typing would. That notice is
    // delivered through the message loop, so the test pumps before it checks that nothing
    // happened.
    editor.setText("sine wave", true);
    pump(50);
    EXPECT_TRUE(g_tbtBrowserPages.empty()) << "typing without an owner does nothing";
    search->textEditorReturnKeyPressed(editor);
    // The text is escaped for use in the page's address: the space in "sine wave" becomes %20.
    EXPECT_EQ(g_tbtBrowserPages, std::vector<std::string>{"#search/sine%20wave"});

    std::vector<std::string> searches;
    object_attr_setobj(viewOf(p), gensym("owner"), &newOwner(&searches)->ob);
    editor.setText("saw", true);
    // Waits for the announced change to reach the owner; nothing has pressed Return yet, so this
    // search comes from the typing.
    ASSERT_TRUE(pumpUntil([&] { return !searches.empty(); }));
    EXPECT_EQ(searches, std::vector<std::string>{"saw"});
    search->textEditorReturnKeyPressed(editor);
    // Return sends the text again although it has not changed since the last search.
    EXPECT_EQ(searches, (std::vector<std::string>{"saw", "saw"}));
    EXPECT_EQ(g_tbtBrowserPages.size(), 1u) << "an owner's search opens no browser";
}

// The check box mirrors a number kept by the view's owner. It reads the state when the owner is
// set and when the owner sends "updateembedsnapshotstate", and a click writes it back.
TEST_F(ToolbarDocumentControls, TheSnapshotCheckBoxFollowsTheViewsOwnerAndSetsItsState)
{
    t_jpatcher *p = shown(R"("toolbarid": "tbt_itemset")");
    ASSERT_NE(p, nullptr);
    /* a click reaches the box only in the active window, where the toolbar enables its items */
    PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
    t.getTopLevelComponent()->toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return t.isWindowActive(); }));
    // Brings the items' enabled state up to date with the activation at once, without waiting for
    // the next tick.
    t.updateToolbar();
    auto *snapshot = control<zov::window::ToolbarEmbedsnapshotComponent>(p, "tbt_snapshot");
    ASSERT_NE(snapshot, nullptr);
    zov::window::CheckBoxToggleButton &box = snapshot->getCheckBox();
    EXPECT_EQ(box.getBounds(), snapshot->getLocalBounds().reduced(2));
    EXPECT_FALSE(box.getToggleState());
    // A triggered click is delivered later by the message loop, hence the waiting here and for the
    // click further down.
    box.triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return box.getToggleState(); }))
        << "without an owner the box still toggles, setting nothing";

    TbtOwner *first = newOwner(nullptr);
    first->embed = 0;
    object_attr_setobj(viewOf(p), gensym("owner"), &first->ob);
    // The box was left on by the click without an owner, so being off now shows that the new
    // owner's 0 was read.
    EXPECT_FALSE(box.getToggleState()) << "a new owner's state shows at once";
    first->embed = 1;
    // Writing the field sends no message, so the box still shows the old state until the
    // notification below.
    EXPECT_FALSE(box.getToggleState());
    object_notify(first, gensym("updateembedsnapshotstate"), nullptr);
    EXPECT_TRUE(box.getToggleState());
    box.triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return first->embed == 0; })) << "a click sets the owner's state";

    TbtOwner *second = newOwner(nullptr);
    second->embed = 1;
    // Exchanging the owner takes the new one's state, 1, over the 0 that the click had just set in
    // the first.
    object_attr_setobj(viewOf(p), gensym("owner"), &second->ob);
    EXPECT_TRUE(box.getToggleState());
    first->embed = 0;
    object_notify(first, gensym("updateembedsnapshotstate"), nullptr);
    // The first owner has 0 and the second 1, so the box would go off if it still took its state
    // from the first.
    EXPECT_TRUE(box.getToggleState()) << "the previous owner is no longer heard";
}

/* ---------------------------------------------------------------- sound and time */

TEST(ToolbarGainLaw, GainsPositionsAndPeaksMapByTheLaw)
{
    using zov::window::kGainMidiPower;
    const double nan = std::nan(""), inf = INFINITY;
    struct GainCase {
        double gain;
        int position;
    };
    // The gain follows (position / 100) to the power kGainMidiPower, so 100 is unity and 127 the
    // end of the scale. A finite gain above the end, such as 10, is held at 127 and a negative one
    // at 0. Infinity gives 0 and not 127, the same as a value that is not a number.
    for (const GainCase &c : std::vector<GainCase>{{1.0, 100}, {0.0, 0}, {0.5, 86}, {std::pow(1.27, kGainMidiPower), 127},
                                                   {10.0, 127}, {-1.0, 0}, {nan, 0}, {inf, 0}}) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(zov::window::toolbarGainToPosition(c.gain), c.position);
    }
    // Compared exactly: unity must not be off by even a rounding step, as a double click on the
    // slider promises a gain of 1.0. The value at 127 comes from a power and is compared with a
    // small tolerance.
    EXPECT_EQ(zov::window::toolbarPositionToGain(100), 1.0);
    EXPECT_DOUBLE_EQ(zov::window::toolbarPositionToGain(127), std::pow(1.27, kGainMidiPower));
    EXPECT_EQ(zov::window::toolbarPositionToGain(0), 0.0);
    // Each of the 128 positions survives the way to a gain and back, so a slider that sets a gain
    // and is then told about it does not move.
    for (int position = 0; position <= 127; ++position)
        ASSERT_EQ(zov::window::toolbarGainToPosition(zov::window::toolbarPositionToGain(position)), position);
    struct PeakCase {
        double db;
        int level;
    };
    // Peaks in decibels use the same scale, with 0 dB at 100. A peak of 1e9 dB has to give 127
    // although its linear value, 10 to the power of 5e7, is far beyond what a double can hold. As
    // with the gains, the values that are not finite give 0.
    for (const PeakCase &c : std::vector<PeakCase>{{0.0, 100}, {0.1, 104}, {-20.0, 62}, {-200.0, 0}, {20.0, 127},
                                                   {1e9, 127}, {-1e9, 0}, {nan, 0}, {inf, 0}, {-inf, 0}}) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(zov::window::toolbarPeakToLevel(c.db), c.level);
    }
}

/* The audio engine's side, as the items use it: an owner with its attributes and the
   "audiopower" command, a mixer that records its "patcher" messages, a gain control with its
   "gain" and a meter whose "peakvalue" the test sets. */
struct TbtMixerOwner {
    // The object header comes first in each of these records, as the object functions take a
    // pointer to it for a pointer to the record.
    t_object ob;
    t_symbol *uniquename;
    t_atom_long started, exclusive;
    // Points at the fixture's list, which outlives the owner: the owners are freed in TearDown,
    // before the fixture's members go.
    std::vector<long> *powers;
};
struct TbtMixer {
    t_object ob;
};
struct TbtGain {
    t_object ob;
    double gain;
};
struct TbtMeter {
    t_object ob;
};
// One entry for each "patcher" message, with the receiver's class name in front, so one list shows
// the order across the mixer and the meter.
std::vector<std::vector<std::string>> g_tbtMixerMessages;
std::vector<std::string> g_tbtGainNames;
// The gain control made last. The pointer is borrowed, as the test did not create the object and
// does not free it.
TbtGain *g_tbtLastGain = nullptr;
// What the meter reports as its "peakvalue", one value for each channel in decibels.
std::vector<double> g_tbtPeaks;
// In the order owner, mixer, gain control, meter. The constructors below use the indices 1, 2 and
// 3, so the order must match the array at the end of the registering function.
t_class *g_tbtMixerClasses[4];

std::vector<std::string> tbtSymbols(long argc, t_atom *argv)
{
    std::vector<std::string> v;
    for (long i = 0; i < argc; ++i)
        v.push_back(atom_getsym(argv + i)->s_name);
    return v;
}

void registerTbtMixerClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    t_class *owner = class_new("tbt_mixerowner", nullptr, nullptr, sizeof(TbtMixerOwner), nullptr, 0);
    class_addattr(owner, attr_offset_new("uniquename", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(TbtMixerOwner, uniquename)));
    class_addattr(owner, attr_offset_new("started", gensym("long"), 0, nullptr, nullptr, offsetof(TbtMixerOwner, started)));
    class_addattr(owner, attr_offset_new("exclusivepatcher", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(TbtMixerOwner, exclusive)));
    // Records the first argument, or -1 when there is none, and leaves "started" alone. A test
    // that wants the audio to look switched on sets that field itself.
    class_addcommand(owner, zov::asMethod(+[](TbtMixerOwner *x, t_symbol *, long argc, t_atom *argv) {
                         x->powers->push_back(argc > 0 ? static_cast<long>(atom_getlong(argv)) : -1);
                     }),
                     nullptr, nullptr, "audiopower");
    t_class *mixer = class_new("mixer_global", zov::asMethod(+[](t_symbol *, long, t_atom *) -> void * {
                                   // Read when an object is made and not when the class is, so it
                                   // is enough that the loop at the end fills the array.
                                   return object_alloc(g_tbtMixerClasses[1]);
                               }),
                               nullptr, sizeof(TbtMixer), nullptr, ATOM_VARLIST, 0);
    // One method for both the mixer and the meter; the receiver's class name is what tells their
    // messages apart.
    auto record = zov::asMethod(+[](t_object *x, t_symbol *, long argc, t_atom *argv) {
        std::vector<std::string> m = tbtSymbols(argc, argv);
        m.insert(m.begin(), object_classname(x)->s_name);
        g_tbtMixerMessages.push_back(m);
    });
    class_addmethod(mixer, record, "patcher", ATOM_VARLIST, 0);
    t_class *gain = class_new("mixer_gaincontrol", zov::asMethod(+[](t_symbol *, long argc, t_atom *argv) -> void * {
                                  g_tbtGainNames.push_back(argc > 0 ? atom_getsym(argv)->s_name : "");
                                  auto *x = static_cast<TbtGain *>(object_alloc(g_tbtMixerClasses[2]));
                                  // Starts at unity, which is why a fresh slider stands at 100.
                                  x->gain = 1.0;
                                  g_tbtLastGain = x;
                                  return x;
                              }),
                              nullptr, sizeof(TbtGain), nullptr, ATOM_VARLIST, 0);
    class_addattr(gain, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(TbtGain, gain)));
    t_class *meter = class_new("mixer_audiometer", zov::asMethod(+[](t_symbol *, long, t_atom *) -> void * {
                                   return object_alloc(g_tbtMixerClasses[3]);
                               }),
                               nullptr, sizeof(TbtMeter), nullptr, ATOM_VARLIST, 0);
    class_addmethod(meter, record, "patcher", ATOM_VARLIST, 0);
    // The getter makes a new array at each read and leaves it to the reader. The extra atom keeps
    // the allocation from being of size 0 when no peaks are set, while the count given back is
    // still 0.
    class_addattr(meter, attr_offset_new("peakvalue", gensym("atom"), 0,
                                         zov::asMethod(+[](TbtMeter *, t_object *, long *argc, t_atom **argv) {
                                             *argc = static_cast<long>(g_tbtPeaks.size());
                                             *argv = reinterpret_cast<t_atom *>(
                                                 sysmem_newptr(sizeof(t_atom) * (g_tbtPeaks.size() + 1)));
                                             for (size_t i = 0; i < g_tbtPeaks.size(); ++i)
                                                 atom_setfloat(*argv + i, g_tbtPeaks[i]);
                                             return ZOV_ERR_NONE;
                                         }),
                                         nullptr, 0));
    t_class *classes[4] = {owner, mixer, gain, meter};
    for (int i = 0; i < 4; ++i) {
        // Registered under "nobox" first and then kept, which completes what the constructors
        // above need.
        class_register(gensym("nobox"), classes[i]);
        g_tbtMixerClasses[i] = classes[i];
    }
}

/* A time source the test moves by hand: ticks, running state, tempo and time signature. */
struct TbtTime {
    // The position that the clock source reports. It moves just when a test writes it, so beats
    // and delays come out exact.
    double ticks = 0.0;
    // Three-four time by default, so a bar is three quarter-note beats.
    long running = 1, num = 3, den = 4;
};
TbtTime g_tbtTime;

// The fixture for the items that deal with sound and time. It replaces the audio side by the
// classes above and the running clock by a named source that reads g_tbtTime.
class ToolbarSoundAndTime : public PatcherToolbars {
protected:
    static void SetUpTestSuite()
    {
        PatcherToolbars::SetUpTestSuite();
        registerTbtMixerClasses();
        t_dictionary *d = dictionary_fromjson(R"({
          "colors": [{"id": "audiocolor", "oncolor": [0.0, 1.0, 0.0, 1.0], "flags": 1},
                     {"id": "local_audiocolor", "oncolor": [0.0, 1.0, 1.0, 1.0], "flags": 1}],
          "controls": [{"id": "tbt_meter", "classname": "toolbarmeterslider", "length": 29},
                       {"id": "tbt_power", "classname": "toolbaraudiopower", "length": 29},
                       {"id": "tbt_transport", "classname": "toolbartransport", "length": 29}],
          "toolbars": [{"id": "tbt_sound", "commands": ["locked", "tbt_meter", "tbt_power", "tbt_transport"]}],
          "toolbargroups": [{"id": "tbt_soundset", "toolbar": "tbt_sound"}]})");
        jmenu_interface_fromdictionary(d);
        object_free(d);
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        if (path_frompathname(ZOV_TEST_INTERFACES "../icons", &path, file) == 0)
            path_addpath(path, 0, 0);
        // The source lives under its name for the whole process, and its functions capture
        // nothing, so they read the global. A time map uses it just after it has been assigned by
        // that name; the other tests keep the default source.
        t_itm_clocksource *source = itm_clocksource_getnamed(gensym("tbt_source"), 1);
        source->getticks = [](t_itm_clocksource *, t_itm *, double *ticks) { *ticks = g_tbtTime.ticks; };
        source->getstate = [](t_itm_clocksource *, t_itm *) { return g_tbtTime.running; };
        // A fixed tempo: the delays expected in the transport test count on 120 beats per minute.
        source->gettempo = [](t_itm_clocksource *, t_itm *, double *bpm) { *bpm = 120.0; };
        source->gettimesignature = [](t_itm_clocksource *, t_itm *, long *num, long *den) {
            *num = g_tbtTime.num;
            *den = g_tbtTime.den;
        };
    }
    // Each time map goes back to the default source before its patcher is freed. The mixer owners
    // are freed after the base class has freed the patchers, because a patcher refers to its owner
    // without keeping it alive.
    void TearDown() override
    {
        for (t_jpatcher *p : made)
            itm_clocksource_assign(itm_getfromarg(patcherview_get_patcher(viewOf(p)), gensym("")), gensym(""));
        g_tbtTime = TbtTime{};
        g_tbtMixerMessages.clear();
        g_tbtGainNames.clear();
        g_tbtPeaks.clear();
        PatcherToolbars::TearDown();
        for (t_object *o : owners)
            object_free(o);
        owners.clear();
    }
    /* A shown patcher with the sound set, its window active, and (when asked) a mixer owner. */
    t_jpatcher *soundPatcher(bool withOwner)
    {
        // The owner has to be on the patcher before the window opens, since the items look for it
        // when they are made and enabled. That is why this function does the steps of shown()
        // itself.
        if (withOwner) {
            auto *o = static_cast<TbtMixerOwner *>(object_alloc(g_tbtMixerClasses[0]));
            o->uniquename = gensym("tbt_mix");
            o->started = o->exclusive = 0;
            o->powers = &powers;
            owner = o;
            // Kept for TearDown. A test that frees the owner on its own has to clear this list.
            owners.push_back(&o->ob);
        }
        t_jpatcher *p = zovtest::patcherFromJson(R"({"patcher": {"toolbarid": "tbt_soundset", "boxes": []}})");
        if (!p)
            return nullptr;
        made.push_back(p);
        if (withOwner)
            /* the test keeps the owner: the patcher only refers to it */
            object_obex_storeflags(p, gensym("##mixerpatcherowner##"), &owner->ob, OBJ_FLAG_REF);
        const double rect[4] = {200.0, 200.0, 600.0, 400.0};
        object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
        object_method(p, gensym("vis"));
        PatcherToolbarComponent &t = bar(p, PatcherToolbarComponent::bottom);
        t.getTopLevelComponent()->toFront(true);
        // Null here means that the window did not become active. The patcher is already in "made",
        // so it is still freed.
        if (!pumpUntil([&] { return t.isWindowActive(); }))
            return nullptr;
        t.updateToolbar();
        return p;
    }
    template <class C>
    C *control(t_jpatcher *p, const char *name)
    {
        PatcherToolbarItemComponent *item = button(bar(p, PatcherToolbarComponent::bottom), name);
        return item ? dynamic_cast<C *>(item->getHostedComponent()) : nullptr;
    }
    // Sends a press with the given modifiers and click count straight to the component. No release
    // follows, so the tests see what the press alone does; a count of 2 stands for a double click.
    static void press(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, c, c,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
        c->mouseDown(e);
    }
    // Looked up at each call, so the result is the colour the interface holds at that moment.
    static juce::Colour named(const char *name)
    {
        juce::Colour c;
        jcolor_getjucecolor(gensym(name), c);
        return c;
    }
    // Null unless soundPatcher() was asked for an owner.
    TbtMixerOwner *owner = nullptr;
    std::vector<long> powers;
    std::vector<t_object *> owners;
};

// With an owner present, the slider builds a gain control, a mixer and a meter, takes its value
// from the gain control's "gain" and writes it back on a press. The positions and gains are those
// of the law tested above.
TEST_F(ToolbarSoundAndTime, TheSliderMakesTheMixerObjectsFollowsTheGainAndSetsIt)
{
    t_jpatcher *p = soundPatcher(true);
    ASSERT_NE(p, nullptr);
    auto *slider = control<zov::window::ToolbarMeterSliderComponent>(p, "tbt_meter");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isEnabled());
    // The gain control is named after the owner's unique name with ".OutputGain" added, and the
    // mixer's message hands over the same name, which ties the two together.
    EXPECT_EQ(g_tbtGainNames, std::vector<std::string>{"tbt_mix.OutputGain"});
    EXPECT_EQ(g_tbtMixerMessages,
              (std::vector<std::vector<std::string>>{
                  {"mixer_global", "tbt_mix", "audiooutput", "Output", "gaincontrol", "tbt_mix.OutputGain"},
                  {"mixer_audiometer", "tbt_mix", "audiooutput", "Output"}}))
        << "each object is made once, however often the slider is enabled";
    EXPECT_EQ(slider->getValue(), 100) << "unity gain";
    ASSERT_NE(g_tbtLastGain, nullptr);
    /* attached to the gain control: its change moves the slider */
    object_attr_setfloat(g_tbtLastGain, gensym("gain"), 0.5);
    EXPECT_EQ(slider->getValue(), 86);
    const float mid = slider->getWidth() / 2.0f;
    press(slider, {mid, 0.0f}, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(slider->getValue(), 127) << "the top 8 pixels give the top";
    // The press has reached the gain control itself, not just the slider's own value.
    EXPECT_DOUBLE_EQ(g_tbtLastGain->gain, std::pow(1.27, zov::window::kGainMidiPower));
    // The other end: a press at the lower edge gives 0, and the gain is exactly 0 and not a very
    // small number.
    press(slider, {mid, static_cast<float>(slider->getHeight())}, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(slider->getValue(), 0);
    EXPECT_EQ(g_tbtLastGain->gain, 0.0);
    // The same kind of press as before, but as a second click. Its height of 12 does not matter,
    // as the result is 100 in any case.
    press(slider, {mid, 12.0f}, juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ(slider->getValue(), 100);
    EXPECT_EQ(g_tbtLastGain->gain, 1.0) << "a double click restores unity exactly";
    press(slider, {mid, 0.0f}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(slider->getValue(), 100) << "the edit menu's click is not the slider's";
    // Still one gain control after all the presses: they used the one made at the start.
    EXPECT_EQ(g_tbtGainNames.size(), 1u);
}

// Sets the peaks by hand and runs the slider's poll, then paints the meters in both colours.
TEST_F(ToolbarSoundAndTime, TheMetersShowEachChannelsPeakInTheAudioOrLocalColour)
{
    t_jpatcher *p = soundPatcher(true);
    ASSERT_NE(p, nullptr);
    auto *slider = control<zov::window::ToolbarMeterSliderComponent>(p, "tbt_meter");
    ASSERT_NE(slider, nullptr);
    struct Case {
        std::vector<double> peaks;
        int left, right;
    };
    // The two meters take the first two channels. A third is left out, a missing one reads as 0,
    // and a peak that is not a number empties its own meter without touching the other: in the
    // fourth case the right one still shows 104.
    const Case cases[] = {
        {{0.0, -200.0}, 100, 0}, {{0.1}, 104, 0}, {{-20.0, 0.0, 6.0}, 62, 100}, {{std::nan(""), 0.1}, 0, 104}, {{}, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.peaks.size());
        g_tbtPeaks = c.peaks;
        slider->timerCallback();
        EXPECT_EQ(slider->getLevel(0), c.left);
        EXPECT_EQ(slider->getLevel(1), c.right);
    }
    /* a loud left channel lights its meter's bottom in the audio colour, the quiet right stays
       the trough; isolating the top patcher's audio turns the lit part to the local colour */
    g_tbtPeaks = {0.0, -200.0};
    slider->timerCallback();
    // A row inside the lowest segment, counting in steps of 4 pixels: a height of 34 gives 34 - 2
    // - 2 = 30.
    const int w = slider->getWidth(), bottom = slider->getHeight() - slider->getHeight() % 4 - 2;
    // Columns inside the two meters, 3 pixels from the left edge of each. With a width of 29 they
    // are 5 + 3 = 8 and 16 + 3 = 19.
    const int leftX = static_cast<int>(w / 2.0 - 9) + 3, rightX = static_cast<int>(w / 2.0 + 2) + 3;
    juce::Colour trough;
    // The unlit part of a meter has the colour of a disabled item, so both unlit pixels below are
    // compared with it.
    slider->getDisabledColor(trough);
    for (const auto &[isolate, colour] : {std::pair{0L, "audiocolor"}, std::pair{1L, "local_audiocolor"}}) {
        SCOPED_TRACE(colour);
        // Changes the top patcher's attribute and not the slider; the slider has to find it out
        // for itself.
        object_attr_setlong(p, gensym("isolateaudio"), isolate);
        EXPECT_EQ(slider->isLocal(), isolate != 0);
        const juce::Image image = slider->createComponentSnapshot(slider->getLocalBounds(), false);
        EXPECT_EQ(image.getPixelAt(leftX, bottom), named(colour));
        EXPECT_EQ(image.getPixelAt(rightX, bottom), trough);
        EXPECT_EQ(image.getPixelAt(leftX, 1), trough) << "0 dB does not reach the top";
    }
}

// A patcher without a mixer owner must not cause any audio object to be made, and the slider has
// to work without a gain control behind it.
TEST_F(ToolbarSoundAndTime, WithoutAMixerOwnerTheSliderMakesNothingAndShowsNoKnob)
{
    t_jpatcher *p = soundPatcher(false);
    ASSERT_NE(p, nullptr);
    auto *slider = control<zov::window::ToolbarMeterSliderComponent>(p, "tbt_meter");
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(g_tbtGainNames.empty());
    EXPECT_TRUE(g_tbtMixerMessages.empty());
    EXPECT_EQ(slider->getValue(), 0) << "without a gain control the gain reads as 0";
    press(slider, {slider->getWidth() / 2.0f, 0.0f}, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(slider->getValue(), 127) << "a click still moves the value";
    juce::Colour on, off;
    slider->getEnabledColors(on, off);
    const juce::Image image = slider->createComponentSnapshot(slider->getLocalBounds(), false);
    // The press has moved the value to 127, so a knob would be near the top, and this point in the
    // middle column is where its colour would show.
    EXPECT_NE(image.getPixelAt(slider->getWidth() / 2, 8), off) << "no knob";
}

// The button reads "started" from the owner and sends "audiopower" with the opposite. Its colour
// depends on "started" first and on "exclusivepatcher" just while the audio is on.
TEST_F(ToolbarSoundAndTime, ThePowerButtonSwitchesTheOwnersAudioAndGlowsInItsColourWhileOn)
{
    t_jpatcher *p = soundPatcher(true);
    ASSERT_NE(p, nullptr);
    auto *power = control<zov::window::ToolbarAudioPowerComponent>(p, "tbt_power");
    ASSERT_NE(power, nullptr);
    ASSERT_TRUE(power->hasIcon());
    const juce::Point<float> at(5.0f, 5.0f);
    press(power, at, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    press(power, at, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(powers.empty()) << "Option and edit clicks switch nothing";
    press(power, at, juce::ModifierKeys::leftButtonModifier);
    owner->started = 1;
    press(power, at, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(powers, (std::vector<long>{1, 0}));
    juce::Colour on, off;
    power->getEnabledColors(on, off);
    struct Case {
        long started, exclusive;
        juce::Colour colour;
        bool glow;
    };
    const Case cases[] = {{0, 0, off, false}, {1, 0, named("audiocolor"), true}, {1, 1, named("local_audiocolor"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.started) + std::to_string(c.exclusive));
        owner->started = c.started;
        owner->exclusive = c.exclusive;
        // The painting reads the owner's fields, and the colour and glow checked next are those of
        // this paint.
        const juce::Image image = power->createComponentSnapshot(power->getLocalBounds(), false);
        EXPECT_EQ(power->lastColour(), c.colour);
        EXPECT_EQ(power->lastGlowed(), c.glow);
    }
    /* an owner that goes away is forgotten (the engine takes it off the patcher first) */
    object_obex_storeflags(p, gensym("##mixerpatcherowner##"), nullptr, OBJ_FLAG_REF);
    object_free(owner);
    owners.clear();
    press(power, at, juce::ModifierKeys::leftButtonModifier);
    // Still the two commands from before: the press without an owner sent nothing.
    EXPECT_EQ(powers.size(), 2u);
}

// Puts the patcher's time map on the hand-moved source and compares the beat, the delay to the
// next tick and the painted ring.
TEST_F(ToolbarSoundAndTime, InThreeFourTheRingHasThreeSegmentsTheThirdBeatLitAndTheTickFallsOnEachBeat)
{
    t_jpatcher *p = soundPatcher(false);
    ASSERT_NE(p, nullptr);
    t_itm *map = itm_getfromarg(patcherview_get_patcher(viewOf(p)), gensym(""));
    ASSERT_NE(map, nullptr);
    itm_clocksource_assign(map, gensym("tbt_source"));
    PatcherToolbarItemComponent *item = button(bar(p, PatcherToolbarComponent::bottom), "tbt_transport");
    ASSERT_NE(item, nullptr);
    auto *transport = dynamic_cast<zov::window::ToolbarTransportComponent *>(item->getHostedComponent());
    ASSERT_NE(transport, nullptr);
    // The transport has an object beside its component: it answers "getbeat" and "getnum", and the
    // tick function works on it.
    t_object *object = item->getControlObject();
    ASSERT_NE(object, nullptr);
    /* at 120 bpm a quarter-note beat is 480 ticks and 500 ms */
    struct Case {
        double ticks;
        long running, beat, delay;
    };
    // A bar of three beats has 1440 ticks. At 1000 ticks two beats of 480 are over, so the third
    // is running, and the next one comes at 1440: 440 * 500 / 480 is 458 ms when cut to whole
    // milliseconds. At 1440 the count starts again at 1. A map that is stopped keeps its beat, but
    // the delay is -1.
    const Case cases[] = {{0.0, 1, 1, 500},      {240.0, 1, 1, 250}, {1000.0, 1, 3, 458},
                          {1439.0, 1, 3, 1},     {1440.0, 1, 1, 500}, {1000.0, 0, 3, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        g_tbtTime.ticks = c.ticks;
        g_tbtTime.running = c.running;
        long beat = 0, num = 0;
        object_method(object, gensym("getbeat"), &beat);
        object_method(object, gensym("getnum"), &num);
        EXPECT_EQ(beat, c.beat);
        EXPECT_EQ(num, 3);
        // The tick gives back the time in milliseconds until it wants to run again.
        EXPECT_EQ(zov::window::toolbarTransportTick(object), c.delay);
    }
    /* the third beat: its third of the ring is lit, the first two are the trough, the spokes at
       0, 120 and 240 degrees cut the ring */
    g_tbtTime.ticks = 1000.0;
    g_tbtTime.running = 1;
    juce::Colour on, off, trough, background;
    transport->getEnabledColors(on, off);
    transport->getDisabledColor(trough);
    transport->getBackgroundColor(background);
    const juce::Image image = transport->createComponentSnapshot(transport->getLocalBounds(), false);
    const float cx = transport->getWidth() / 2.0f, cy = transport->getHeight() / 2.0f;
    // The pixel at an angle counted clockwise from the top, on a circle of radius 9.5 around the
    // centre. With three segments of 120 degrees, the angles 60, 180 and 300 are their middles,
    // well away from the spokes.
    auto at = [&](double degrees) {
        const double a = degrees * juce::MathConstants<double>::pi / 180.0;
        return image.getPixelAt(static_cast<int>(std::floor(cx + 9.5 * std::sin(a))),
                                static_cast<int>(std::floor(cy - 9.5 * std::cos(a))));
    };
    EXPECT_EQ(at(300.0), off);
    EXPECT_EQ(at(60.0), trough);
    EXPECT_EQ(at(180.0), trough);
    g_tbtTime.running = 0;
    const juce::Image stopped = transport->createComponentSnapshot(transport->getLocalBounds(), false);
    // The angle 5.236 is 300 degrees in radians, the same point that was lit while the map was
    // running.
    EXPECT_EQ(stopped.getPixelAt(static_cast<int>(std::floor(cx + 9.5 * std::sin(5.236))),
                                 static_cast<int>(std::floor(cy - 9.5 * std::cos(5.236)))),
              trough)
        << "a stopped map lights no beat";

    /* a bar of no beats draws the ring and glyph only; its tick divides by nothing */
    g_tbtTime.running = 1;
    g_tbtTime.num = 0;
    // Starts at -1, so that a 0 below must have been written by the object.
    long num = -1;
    object_method(object, gensym("getnum"), &num);
    EXPECT_EQ(num, 0);
    (void)transport->createComponentSnapshot(transport->getLocalBounds(), false);
    zov::window::toolbarTransportTick(object);
}

// Uses the patcher's own time map with the default source, so the clicks start and pause real time
// and not the numbers of g_tbtTime.
TEST_F(ToolbarSoundAndTime, AClickStartsAndPausesTheTimeMapButNotWithOption)
{
    t_jpatcher *p = soundPatcher(false);
    ASSERT_NE(p, nullptr);
    t_itm *map = itm_getfromarg(patcherview_get_patcher(viewOf(p)), gensym(""));
    ASSERT_NE(map, nullptr);
    // Paused first, so the first plain click has to start the map whatever state it was in.
    itm_pause(map);
    auto *transport = control<zov::window::ToolbarTransportComponent>(p, "tbt_transport");
    ASSERT_NE(transport, nullptr);
    const juce::Point<float> at(5.0f, 5.0f);
    press(transport, at, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    EXPECT_EQ(itm_getstate(map), 0);
    press(transport, at, juce::ModifierKeys::leftButtonModifier);
    EXPECT_NE(itm_getstate(map), 0);
    /* the start runs the tick on the scheduler while the toolbar keeps painting */
    for (int i = 0; i < 20; ++i) {
        (void)transport->createComponentSnapshot(transport->getLocalBounds(), false);
        // Runs the message loop for a short while between the paintings, so that notices sent by
        // the running transport are handled as well.
        pump(5);
    }
    press(transport, at, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(itm_getstate(map), 0);
}

} // namespace

/* A patcher window's frame: the canvas laid out between toolbars, bars and drawer; the window
   moved so that the canvas keeps its place; toolbar modes; tabs replacing the canvas; the
   first error record in the message bar and its clicks; the "?" tab's menu from the shipped
   interface file and the overflow menu without the "?" tab; a size change made while Ctrl and a
   mouse button are held going to the drawer. */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/editingstartup.h"
#include "files/pathnames.h"
#include "graphics/jpopupmenu.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "menus/tabmenu.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/errorrecords.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherwindows.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "window/patchertabbed.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"
#include "xsession.h"

namespace {

using zov::window::PatcherFrameComponent;
using zov::window::PatcherToolbarComponent;
using zovtest::WindowTest;

// Drives real patcher windows and checks the component that frames their canvas. The Frame fixture
// builds a patcher from JSON, gives it a rectangle and opens its window; a test then changes
// attributes or calls the frame, and waits with pumpUntil wherever the result comes only after the
// message loop has run. Each patcher opened that way is listed in the fixture's made vector, and
// TearDown frees what is still there, so a test that frees its own patcher must take it off the
// list. FrameMenus builds on Frame with the interface file and a function that answers menus in
// place of the user; the two sides talk through g_menuScript.
std::string subpatcherBox(const std::string &id, const std::string &title, double x)
{
    // The text is pasted together without escaping, so an id or title holding a quote or a
    // backslash would break the JSON. The title is used twice, in the box text after "p " and as
    // the patcher's title. std::to_string writes 10 as 10.000000, which JSON accepts.
    return R"({"box": {"zovclass": "newobj", "id": ")" + id + R"(", "patching_rect": [)" + std::to_string(x) +
           R"(, 10, 60, 22], "text": "p )" + title + R"(", "patcher": {"title": ")" + title + R"(", "boxes": []}}})";
}

/* The patcher inside the box of that id. */
t_jpatcher *subpatcherOf(t_jpatcher *p, const char *id)
{
    long index = 0;
    t_object *box = reinterpret_cast<t_object *>(jpatcher_getboxfromid(p, gensym(id)));
    // An id that names no box gives null here. Most callers hand the result straight to an
    // attribute setter, so the id must match one in the JSON they wrote.
    return static_cast<t_jpatcher *>(box ? object_subpatcher(jbox_get_object(box), &index, nullptr) : nullptr);
}

// Fixture for the tests that open a window. Patchers come from shown(), and the static helpers
// find the frame, canvas and toolbars that belong to one.
class Frame : public WindowTest {
protected:
    // Static, so it hides the base class's function instead of overriding it: googletest calls
    // only this one for the suite, and the base set-up has to be called by name.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        zov::editing::start(); // the patchers' editing controllers, which record undoable changes
    }
    // Frees the patchers first and runs the base class's teardown last, so windows still open are
    // gone while the base fixture is still set up.
    void TearDown() override
    {
        for (t_jpatcher *p : made)
            object_free(p);
        made.clear();
        WindowTest::TearDown();
    }
    /* A patcher shown in its window at (x, y) with a canvas of w × h, without toolbars unless
       the text names a set. */
    t_jpatcher *shown(const std::string &json = R"({"patcher": {"boxes": []}})", int x = 200, int y = 200,
                      int w = 600, int h = 400)
    {
        t_jpatcher *p = zovtest::patcherFromJson(json);
        // A text that makes no patcher returns before the push, so the list never holds a null and
        // the caller's ASSERT_NE reports the failure.
        if (!p)
            return nullptr;
        made.push_back(p);
        /* the frame is laid out without toolbars unless the case names a set: a suite run before
           in the same program may have given the documents' one its items */
        if (json.find("\"toolbarid\"") == std::string::npos)
            object_attr_setsym(p, gensym("toolbarid"), gensym(""));
        // The rectangle is x, y, width and height, and must be in place before "vis" opens the
        // window, because the tests count on a canvas of exactly that size. The cast is there only
        // because the setter takes a non-const pointer.
        const double rect[4] = {double(x), double(y), double(w), double(h)};
        object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
        object_method(p, gensym("vis"));
        pump(20);
        return p;
    }
    // Gives null if the view has no frame or if the frame's component is of another type. Many
    // tests dereference the result at once, which is sound only after shown() has opened the
    // window.
    static PatcherFrameComponent *frameOf(t_jpatcher *p)
    {
        zov::view::ViewFrame *f = zov::view::frameOf(jpatcher_get_firstview(p));
        return f ? dynamic_cast<PatcherFrameComponent *>(&f->frameComponent()) : nullptr;
    }
    // Looks the canvas up through the patcher's first view on each call, so a test never keeps a
    // pointer to it across a change of layout.
    static juce::Component *canvasOf(t_jpatcher *p) { return zov::view::canvasOf(jpatcher_get_firstview(p)); }
    static PatcherToolbarComponent &bar(PatcherFrameComponent &f, int position)
    {
        // Dereferences without a check, so position has to be one of the toolbar constants top,
        // bottom, left or right.
        return *f.getPatcherToolbarComponent(position);
    }
    /* Gives a toolbar the thickness its items would (they are not built): shown and sized. */
    static void thicken(PatcherFrameComponent &f, int position, int thickness)
    {
        PatcherToolbarComponent &t = bar(f, position);
        // A thickness of 0 hides the bar, which is how a layout case says that it has none.
        t.setVisible(thickness > 0);
        // Only the size across the bar is set: width for a vertical bar, height for a horizontal
        // one. The length stays as it was, and nothing is moved until the caller runs layout().
        if (t.isVertical())
            t.setSize(thickness, t.getHeight());
        else
            t.setSize(t.getWidth(), thickness);
    }
    /* A box whose object the errors are about. */
    t_jbox *errorBox(t_jpatcher *p)
    {
        return make(R"({"zovclass": "newobj", "text": "t b", "id": "obj-1", "patching_rect": [20, 20, 60, 22]})", p);
    }
    bool settled(PatcherFrameComponent &f)
    {
        // False means that the wait ran out while the frame was still animating, so callers assert
        // on it before they measure anything.
        return pumpUntil([&] { return !f.isAnimating(); });
    }
    // The patchers TearDown has to free. A test that frees one early calls pop_back() right after,
    // which is correct only because its patcher is the last one added; without it the patcher
    // would be freed twice.
    std::vector<t_jpatcher *> made;
};

// Reaches the frame through the view's own messages as well as through frameOf(), and expects the
// same object each time. Both messages write their answer through the address passed in, so the
// pointers start as null and stay null if nothing answers.
TEST_F(Frame, TheViewsWindowShowsTheFrameAroundItsCanvas)
{
    t_jpatcher *p = shown();
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent *f = frameOf(p);
    ASSERT_NE(f, nullptr);
    t_object *view = jpatcher_get_firstview(p);
    juce::Component *content = nullptr;
    object_method(view, gensym("getcomponent"), &content);
    EXPECT_EQ(content, f);
    // withZeroOrigin() drops the position on the screen, so the comparison below is about the size
    // alone.
    EXPECT_TRUE(f->isParentOf(canvasOf(p)));
    // No bar shows: the canvas keeps the rectangle it was given, and the window holds exactly it.
    EXPECT_EQ(canvasOf(p)->getScreenBounds().withZeroOrigin(), juce::Rectangle<int>(600, 400));
    EXPECT_EQ(canvasOf(p)->getBounds().getPosition(), juce::Point<int>());
    EXPECT_EQ(f->getLocalBounds(), canvasOf(p)->getLocalBounds());
    // The patcher layer finds the view as one with a frame now.
    juce::Component *frame = nullptr;
    object_method(view, gensym("getframecomponent"), &frame);
    EXPECT_EQ(frame, f);
}

// One row of the layout table: what surrounds the canvas and the rectangle that must be left for
// it.
struct LayoutCase {
    const char *name;
    int top, bottom, left, right; // toolbar thicknesses (0: hidden)
    bool message;                 // the message bar shows
    bool fullScreen;
    juce::Rectangle<int> canvas; // in a 600 × 400 frame (full screen: in the frame's size then)
};

// Each case opens a patcher of its own and frees it at the end, so no toolbar size or bar state
// carries over to the next. If an ASSERT returns early, the patcher is still in the list and
// TearDown frees it.
TEST_F(Frame, LayoutPlacesTheCanvasBetweenBarsToolbarsAndFullScreen)
{
    // With all four toolbars the canvas starts at (40, 30) and is 600 - 40 - 50 = 510 wide and 400
    // - 30 - 20 = 350 high. The message bar takes 26 more: under a toolbar of 30 the canvas starts
    // at 56 and keeps 400 - 56 = 344.
    const LayoutCase cases[] = {
        {"nothing shown", 0, 0, 0, 0, false, false, {0, 0, 600, 400}},
        {"top toolbar", 30, 0, 0, 0, false, false, {0, 30, 600, 370}},
        {"all four toolbars", 30, 20, 40, 50, false, false, {40, 30, 510, 350}},
        {"message bar under the top toolbar", 30, 0, 0, 0, true, false, {0, 56, 600, 344}},
        {"message bar alone", 0, 0, 0, 0, true, false, {0, 26, 600, 374}},
        {"full screen drops the toolbars", 30, 20, 40, 50, false, true, {0, 0, -1, -1}},
        {"full screen keeps the message bar", 30, 20, 40, 50, true, true, {0, 26, -1, -26}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        t_jpatcher *p = shown();
        ASSERT_NE(p, nullptr);
        PatcherFrameComponent &f = *frameOf(p);
        // Full screen is switched on the window, not on the frame, so the case needs the window's
        // concrete type.
        auto *window = dynamic_cast<zov::window::ZovTopLevelWindow *>(f.getTopLevelComponent());
        ASSERT_NE(window, nullptr);
        // Going full screen needs the message loop to run before the frame has its new size. The
        // other cases set the frame to 600 by 400 directly, so that the table's numbers hold to
        // the pixel.
        if (c.fullScreen) {
            window->setReallyFullScreen(true);
            pump(50);
        } else {
            f.setSize(600, 400);
        }
        thicken(f, PatcherToolbarComponent::top, c.top);
        thicken(f, PatcherToolbarComponent::bottom, c.bottom);
        thicken(f, PatcherToolbarComponent::left, c.left);
        thicken(f, PatcherToolbarComponent::right, c.right);
        if (c.message) {
            // The message is set before the bar is shown, and the duration of 0 shows it at once,
            // so the layout below already finds it at its full height.
            f.getMessageBar().setMessage("", "an error", "", "", nullptr);
            f.getBarContainer(2).animateBar(true, 0);
        }
        // The helpers above changed sizes and visibility only; this call turns them into
        // positions.
        f.layout();
        // For a full-screen case only the y of the table's rectangle counts. The -1 and -26 in its
        // sizes are replaced by what the frame measures on the display at hand.
        juce::Rectangle<int> want = c.canvas;
        if (c.fullScreen) // the frame's whole width, and its height less the bars above
            want = {0, want.getY(), f.getWidth(), f.getHeight() - want.getY()};
        EXPECT_EQ(canvasOf(p)->getBounds(), want);
        if (c.message) { // the bar lies between the top toolbar and the canvas
            EXPECT_EQ(f.getBarContainer(2).getBottom(), want.getY());
        }
        // The window leaves full screen, and gets time to do so, before the patcher is freed, so
        // the next case starts from an ordinary window.
        if (c.fullScreen) {
            window->setReallyFullScreen(false);
            pump(50);
        }
        object_free(p);
        made.pop_back();
        pump();
    }
}

TEST_F(Frame, AnAnimationKeepsTheCanvasStillOnTheScreen)
{
    // A pinned top toolbar grows the window upward by its height; at the top of the display the
    // window cannot go up and the canvas moves down instead.
    struct Case {
        // The canvasMovesBy field is how far down the screen the canvas ends up from where it was.
        // It also picks the case: a value other than 0 means that the window is first pushed to
        // the top.
        const char *name;
        int y;
        int canvasMovesBy;
    };
    const juce::Rectangle<int> area = zov::window::ZovTopLevelWindow::workAreaAt({300, 300});
    for (const Case &c : {Case{"room above", 300, 0}, Case{"at the top", area.getY(), 30}}) {
        SCOPED_TRACE(c.name);
        t_jpatcher *p = shown(R"({"patcher": {"toolbarid": "patchereditor", "boxes": []}})", 300, c.y);
        ASSERT_NE(p, nullptr);
        PatcherFrameComponent &f = *frameOf(p);
        juce::Component &window = *f.getTopLevelComponent();
        // Moves the window by the gap between the frame's top and the highest place allowed for
        // it. If the frame is at 40 and may go up to 25, the window moves by -15. Working with the
        // difference keeps the height of the title bar out of the sum.
        if (c.canvasMovesBy) // the frame's top as high as the window may go
            window.setTopLeftPosition(window.getX(), window.getY() +
                                                         f.getMonitorRectReducedByWindowBorders(f.getScreenBounds()).getY() -
                                                         f.getScreenY());
        // The move has to take effect before the canvas's place is recorded below.
        pump(20);
        // Mode 2 is kept only because this patcher's toolbarid is "patchereditor"; with an empty
        // set the frame would fall back to mode 1.
        f.setToolbarMode(2, false);
        thicken(f, PatcherToolbarComponent::top, 30);
        // Starts unpinned so that the canvas lies at 0 under the toolbar, which gives the position
        // to compare with.
        bar(f, PatcherToolbarComponent::top).setPinned(false);
        f.layout();
        ASSERT_EQ(canvasOf(p)->getY(), 0) << "an unpinned dynamic toolbar takes no space";
        const juce::Rectangle<int> before = canvasOf(p)->getScreenBounds();
        // Setting the pin only changes the toolbar's state. The notification on the next line is
        // what makes the frame start to move.
        bar(f, PatcherToolbarComponent::top).setPinned(true);
        f.notifyToolbarPinChanged(&bar(f, PatcherToolbarComponent::top));
        EXPECT_TRUE(f.isAnimating());
        ASSERT_TRUE(settled(f));
        // A window manager may answer the window's last move a while after the animation ends
        // (on a loaded machine, with a size it corrects once more): the size it settles on counts.
        pumpUntil([&] { return canvasOf(p)->getScreenBounds().withZeroOrigin() == before.withZeroOrigin(); });
        const juce::Rectangle<int> after = canvasOf(p)->getScreenBounds();
        EXPECT_EQ(after.withZeroOrigin(), before.withZeroOrigin());
        // With room above, the window rises by 30 while the canvas sinks by 30 inside it, so on
        // the screen it moves by 0. At the top of the display the window stays and the whole 30
        // shows.
        EXPECT_EQ(after.getY() - before.getY(), c.canvasMovesBy);
        EXPECT_EQ(after.getX(), before.getX());
        EXPECT_EQ(canvasOf(p)->getY(), 30) << "the toolbar now lies above the canvas";
        object_free(p);
        made.pop_back();
        pump();
    }
}

TEST_F(Frame, TheDrawerAtTheDisplaysRightEdgeGrowsTheWindowToTheEdgeAtOnce)
{
    const juce::Rectangle<int> area = zov::window::ZovTopLevelWindow::workAreaAt({300, 300});
    // The canvas is 600 wide and starts 700 left of the work area's right edge, so about 100
    // pixels stay free beside it, less than the drawer and its divider ask for.
    t_jpatcher *p = shown(R"({"patcher": {"boxes": []}})", area.getRight() - 700, 300);
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    // Lives on this function's stack, while the frame lives until TearDown. The drawer therefore
    // has to let go of it before the test returns, which the last line does.
    juce::Component content;
    f.openDrawer(&content);
    ASSERT_NE(f.getDrawer(), nullptr);
    EXPECT_EQ(f.lastAnimationDuration(), 0) << "cut to the display: no animation";
    // The width cut is the part of the drawer's demand that the display had no room for; a value
    // above 0 shows that the case really met the edge.
    EXPECT_GT(f.getWidthCut(), 0);
    ASSERT_TRUE(settled(f));
    EXPECT_EQ(f.getScreenBounds().getRight(), f.getMonitorRectReducedByWindowBorders(f.getScreenBounds()).getRight());
    // The drawer keeps its width; the canvas gives up what the display could not.
    const int drawer = f.getDrawer()->getWidth();
    EXPECT_EQ(drawer, f.getDrawerWidth());
    // The frame's width is shared out in full between canvas, divider and drawer, so whatever the
    // window could not grow is missing from the canvas.
    EXPECT_EQ(canvasOf(p)->getWidth(), f.getWidth() - drawer - zov::window::DividerComponent::kWidth);
    EXPECT_LT(canvasOf(p)->getWidth(), 600);
    EXPECT_EQ(content.getParentComponent(), f.getDrawer());
    EXPECT_EQ(content.getBounds(), f.getDrawer()->getLocalBounds().withTrimmedTop(zov::window::DrawerComponent::kTabHeight))
        << "the content sits below the row of tabs";
    // The row lists the controller's tabs in its order, side by side from the left.
    const auto places = f.getDrawer()->tabPlaces();
    std::vector<juce::String> titles;
    // Holds where the next tab must begin. Each place has to start exactly where the one before it
    // ended, so a gap or an overlap fails with the title of the tab.
    int x = 0;
    for (const auto &[title, place] : places) {
        titles.push_back(title);
        EXPECT_EQ(place.getX(), x) << title;
        EXPECT_GT(place.getWidth(), 0) << title;
        x = place.getRight();
    }
    EXPECT_EQ(titles, (std::vector<juce::String>{"Explorer", "Inspector", "Reference", "Zov", "Lessons"}));
    f.getDrawer()->setContentComponent(nullptr);
}

// Asks for mode 2 under four toolbar sets. "patchereditor" and "uvraeditor9" keep it, while
// "mytoolbars" and the empty name get 1 instead.
TEST_F(Frame, ADynamicModeNeedsAnEditorToolbarSet)
{
    struct Case {
        const char *toolbarid;
        int mode;
    };
    for (const Case &c : {Case{"patchereditor", 2}, Case{"uvraeditor9", 2}, Case{"mytoolbars", 1}, Case{"", 1}}) {
        SCOPED_TRACE(c.toolbarid);
        t_jpatcher *p = shown();
        ASSERT_NE(p, nullptr);
        t_object *view = jpatcher_get_firstview(p);
        // The set is given to the view here, after shown() has blanked the patcher's own
        // toolbarid, so the case decides which name the frame sees.
        object_attr_setsym(view, gensym("toolbarid"), gensym(c.toolbarid));
        frameOf(p)->setToolbarMode(2, false);
        EXPECT_EQ(frameOf(p)->getToolbarMode(), c.mode);
        // Mode 0 is accepted as asked under all four sets, also right after a request that was
        // turned into 1.
        frameOf(p)->setToolbarMode(0, false);
        EXPECT_EQ(frameOf(p)->getToolbarMode(), 0);
        object_free(p);
        made.pop_back();
    }
}

// Follows one window from no tabs to three and back to none. The list is rebuilt after the
// attribute change and not inside it, hence a wait after each step.
TEST_F(Frame, TabsReplaceTheCanvasWhileThePatcherListsThemAndGiveItBackAfter)
{
    t_jpatcher *p =
        shown(R"({"patcher": {"boxes": [)" + subpatcherBox("obj-1", "left", 10) + "," +
              subpatcherBox("obj-2", "right", 100) + "]}}");
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    ASSERT_EQ(f.getTabs(), nullptr);
    // Finds the subpatcher again on each call, by the id of the box that holds it.
    auto sub = [&](const char *id) { return subpatcherOf(p, id); };
    object_attr_setlong(sub("obj-1"), gensym("showontab"), 1);
    object_attr_setlong(sub("obj-2"), gensym("showontab"), 1);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 3; }));
    // This reference is good only while the list has entries. Once the last tab is gone getTabs()
    // returns null, so the end of the test goes through the frame again.
    zov::window::PatcherTabbedComponent &tabs = *f.getTabs();
    EXPECT_EQ(tabs.getTabNames().joinIntoString("|"), "unnamed (root)|left|right");
    // The root's tab shows the window's own view; the others views of their own, in this window.
    t_object *own = jpatcher_get_firstview(p);
    EXPECT_EQ(tabs.getPatcherviewForTab(0), own);
    t_object *rightView = tabs.getPatcherviewForTab(2);
    ASSERT_NE(rightView, nullptr);
    EXPECT_NE(rightView, own);
    EXPECT_EQ(patcherview_get_patcher(rightView), reinterpret_cast<t_object *>(sub("obj-2")));
    // Makes "right" current, so that the next two steps can remove first a tab that is not current
    // and then the current one.
    tabs.setCurrentTabIndex(2);
    EXPECT_EQ(tabs.getCurrentTabPatcherview(), rightView);
    // The window's own view is asked, not the tab's, and must still answer with the view that the
    // tabs now show.
    t_object *current = nullptr;
    object_method(own, gensym("currenttabpatcherview"), &current);
    EXPECT_EQ(current, rightView);

    // Removing another tab keeps the current one.
    object_attr_setlong(p, gensym("showrootpatcherontab"), 0);
    ASSERT_TRUE(pumpUntil([&] { return tabs.getNumTabs() == 2; }));
    // The root's tab was in front of this one, so its index drops from 2 to 1. The view is
    // compared because it stays the same while the index does not.
    EXPECT_EQ(tabs.getCurrentTabPatcherview(), rightView);
    EXPECT_FALSE(f.isParentOf(canvasOf(p))) << "the root patcher is on no tab now";
    // Removing the current tab selects the first.
    object_attr_setlong(sub("obj-2"), gensym("showontab"), 0);
    ASSERT_TRUE(pumpUntil([&] { return tabs.getNumTabs() == 1; }));
    // Only "left" remains, and the selection moves to index 0 instead of pointing past the end.
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ(patcherview_get_patcher(tabs.getCurrentTabPatcherview()), reinterpret_cast<t_object *>(sub("obj-1")));
    // An empty list gives the canvas back.
    object_attr_setlong(sub("obj-1"), gensym("showontab"), 0);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() == nullptr; }));
    EXPECT_TRUE(f.isParentOf(canvasOf(p)));
    // The canvas is a child of the frame again and fills it, with no strip left over for the tab
    // row.
    EXPECT_EQ(canvasOf(p)->getBounds(), f.getLocalBounds());
}

// Here showontab is set in the file's own text, so the tabs have to come up without an attribute
// change after the window is open.
TEST_F(Frame, ASubpatcherSavedOnATabOpensOnItsTab)
{
    t_jpatcher *p = shown(R"({"patcher": {"boxes": [{"box": {"zovclass": "newobj", "id": "obj-1", "text": "p inner", )"
                          R"("patching_rect": [10, 10, 60, 22], "patcher": {"showontab": 1, "boxes": []}}}]}})");
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() != nullptr; })) << "no tabs for the file's subpatcher";
    EXPECT_EQ(f.getTabs()->getNumTabs(), 2);
    // The root's tab is the current one at first; the subpatcher has its tab but does not take
    // over the window.
    EXPECT_EQ(f.getTabs()->getCurrentTabIndex(), 0);
}

// Needs the editing controllers started in SetUpTestSuite, since the toggle can be taken back only
// if they recorded it.
TEST_F(Frame, TheRootOnATabIsToggledAsOneUndoableStep)
{
    t_jpatcher *p = shown(R"({"patcher": {"boxes": [)" + subpatcherBox("obj-1", "left", 10) + "]}}");
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    object_attr_setlong(subpatcherOf(p, "obj-1"), gensym("showontab"), 1);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 2; }));
    f.getTabs()->toggleRootOnTab();
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs()->getNumTabs() == 1; }));
    EXPECT_EQ(object_attr_getlong(p, gensym("showrootpatcherontab")), 0);
    // One undo must bring back both the attribute and the tab. The tab is waited for, because it
    // follows the attribute through a rebuild.
    object_method(jpatcher_get_firstview(p), gensym("undo"));
    EXPECT_TRUE(pumpUntil([&] { return f.getTabs()->getNumTabs() == 2; })) << "undo gave the root no tab";
    EXPECT_EQ(object_attr_getlong(p, gensym("showrootpatcherontab")), 1);
}

// Removes a tab from below, by deleting the box whose patcher it shows, so the tabs meet a view
// that has already gone.
TEST_F(Frame, TheCurrentTabsPatcherFreedLeavesTheTabsOnTheRest)
{
    t_jpatcher *p =
        shown(R"({"patcher": {"boxes": [)" + subpatcherBox("obj-1", "left", 10) + "," +
              subpatcherBox("obj-2", "right", 100) + "," + subpatcherBox("obj-3", "far", 200) + "]}}");
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    for (const char *id : {"obj-1", "obj-2", "obj-3"})
        object_attr_setlong(subpatcherOf(p, id), gensym("showontab"), 1);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 4; }));
    // The order is root, left, right, far, so index 2 is "right", whose box is deleted next.
    f.getTabs()->setCurrentTabIndex(2);
    // Deleting the box frees its patcher, and the tab view with it, before the rebuild.
    jpatcher_deleteobj(p, reinterpret_cast<t_object *>(jpatcher_getboxfromid(p, gensym("obj-2"))));
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 3; }));
    EXPECT_EQ(f.getTabs()->getTabNames().joinIntoString("|"), "unnamed (root)|left|far");
    // With the current view gone there is nothing to keep, so the selection falls back to the
    // root's tab.
    EXPECT_EQ(f.getTabs()->getCurrentTabIndex(), 0);
    // The tab selected instead must have a live view, not one left over from the deleted box.
    EXPECT_NE(f.getTabs()->getCurrentTabPatcherview(), nullptr);
}

// Raises two errors before the bar is looked at. The bar must show the older one, and each close
// must bring up the next until none is left.
TEST_F(Frame, TheFirstErrorShowsInTheBarAndItsCloseClearsIt)
{
    t_jpatcher *p = shown(R"({"patcher": {"boxes": []}})");
    ASSERT_NE(p, nullptr);
    t_jbox *box = errorBox(p);
    ASSERT_NE(box, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    t_object *obj = jbox_get_object(&box->b_ob);
    jpatcher_error_obtrusive(p, obj, "first trouble", "more", "https://example.org/x", nullptr);
    jpatcher_error_obtrusive(p, obj, "second trouble", nullptr, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return f.getBarContainer(2).isBarShown(); }));
    EXPECT_EQ(f.getMessageBar().getMessage(), "first trouble");
    // The text before the message is the class name of the object that the error is about.
    EXPECT_EQ(f.getMessageBar().getPrefix(), juce::String(object_classname(obj)->s_name));
    ASSERT_NE(f.getMessageBar().getLinkButton(), nullptr);
    EXPECT_EQ(f.getMessageBar().getLinkButton()->getURL().toString(false), "https://example.org/x");
    // The bar slides in, so the canvas reaches its lower place only after a while and the test
    // waits for it.
    ASSERT_TRUE(pumpUntil([&] { return canvasOf(p)->getY() == zov::window::MessageBarComponent::kHeight; }));

    // Calls the handler that the bar's close button leads to, with no mouse involved.
    f.messageBarClearButtonClicked(&f.getMessageBar());
    ASSERT_TRUE(pumpUntil([&] { return f.getMessageBar().getMessage() == "second trouble"; }));
    // The second record was raised without a link, so the button that belonged to the first must
    // be gone.
    EXPECT_EQ(f.getMessageBar().getLinkButton(), nullptr);
    f.messageBarClearButtonClicked(&f.getMessageBar());
    ASSERT_TRUE(pumpUntil([&] { return !f.getBarContainer(2).isBarShown(); }));
    ASSERT_TRUE(pumpUntil([&] { return canvasOf(p)->getY() == 0; }));
}

TEST_F(Frame, AnErrorWhoseObjectIsInAnotherPatcherOpensThatPatcherWhenClicked)
{
    t_jpatcher *p = shown(R"({"patcher": {"boxes": [)" + subpatcherBox("obj-1", "inner", 10) + "]}}");
    ASSERT_NE(p, nullptr);
    t_jpatcher *inner = subpatcherOf(p, "obj-1");
    ASSERT_NE(inner, nullptr);
    t_jbox *box = make(R"({"zovclass": "newobj", "text": "t b", "id": "obj-9", "patching_rect": [20, 20, 60, 22]})",
                       inner);
    ASSERT_NE(box, nullptr);
    // The record is the outer window's: the inner patcher has no window to show it.
    PatcherFrameComponent &f = *frameOf(p);
    // The error goes to the outer patcher although its object sits in the inner one, so a click
    // has to find out where the object lives.
    jpatcher_error_obtrusive_owner(p, jbox_get_object(&box->b_ob), "inside trouble", nullptr, 0, nullptr, nullptr,
                                   nullptr);
    ASSERT_TRUE(pumpUntil([&] { return f.getMessageBar().getMessage() == "inside trouble"; }));
    // Makes sure that no window of the inner patcher is open yet; otherwise the wait after the
    // click would prove nothing.
    ASSERT_EQ(jpatcher_getview(inner, 1), nullptr);
    f.messageBarClicked(&f.getMessageBar());
    ASSERT_TRUE(pumpUntil([&] { return jpatcher_getview(inner, 1) != nullptr; }));
    // Closes the window that the click opened. The inner patcher is not in the fixture's list; it
    // belongs to the box in the outer one.
    object_method(jpatcher_getview(inner, 1), gensym("invis"));
}

// A record outlives the object it is about. After the box is deleted the bar may still use the
// record's text, but must read nothing from the object.
TEST_F(Frame, AFreedObjectsRecordStillShowsItsTextAndItsCloseStillClearsIt)
{
    t_jpatcher *p = shown();
    ASSERT_NE(p, nullptr);
    t_jbox *box = errorBox(p);
    ASSERT_NE(box, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    jpatcher_error_obtrusive(p, jbox_get_object(&box->b_ob), "gone soon", nullptr, nullptr, nullptr);
    pump(20);
    jpatcher_deleteobj(p, &box->b_ob);
    // Refreshes the bar directly, so that it reads the record again now that the object is gone.
    f.updateObtrusiveErrors();
    EXPECT_EQ(f.getMessageBar().getMessage(), "gone soon");
    EXPECT_EQ(f.getMessageBar().getPrefix(), "") << "no class name of a freed object";
    f.messageBarClicked(&f.getMessageBar()); // no tinge for a freed object, and no crash
    f.messageBarClearButtonClicked(&f.getMessageBar());
    ASSERT_TRUE(pumpUntil([&] { return !f.getBarContainer(2).isBarShown(); }));
}

/* Errors raised on another thread (the scheduler's) while the bar shows and is cleared: every
   record reaches the bar on the main thread, and clearing them all hides it. */
TEST_F(Frame, ErrorsFromAnotherThreadReachTheBarWhileItShowsAndClears)
{
    t_jpatcher *p = shown();
    ASSERT_NE(p, nullptr);
    t_jbox *box = errorBox(p);
    ASSERT_NE(box, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    t_object *obj = jbox_get_object(&box->b_ob);
    constexpr int kErrors = 200;
    std::atomic<int> raised{0};
    // The thread uses this function's locals by reference, so it must be joined before any of them
    // goes out of scope.
    std::thread scheduler([&] {
        for (int i = 0; i < kErrors; ++i) {
            const std::string text = "trouble " + std::to_string(i);
            jpatcher_error_obtrusive(p, obj, text.c_str(), nullptr, nullptr, nullptr);
            // Counted after the error call has returned, so a count of 200 means that all the
            // records have been handed over.
            raised.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Only the main thread touches this counter, so unlike raised it need not be atomic.
    int cleared = 0;
    const bool allCleared = pumpUntil([&] {
        zovtest::runQueues(); // the main thread's deferred calls, as the program's loop runs them
        if (f.getMessageBar().getMessage().isNotEmpty()) {
            f.messageBarClearButtonClicked(&f.getMessageBar());
            ++cleared;
        }
        // All four conditions are needed. The bar is also empty before the first record arrives,
        // so cleared must be above 0, and it may be empty between two records, so the thread must
        // have raised all 200.
        return raised.load() == kErrors && cleared > 0 && f.getMessageBar().getMessage().isEmpty() &&
               !f.getBarContainer(2).isBarShown();
    });
    // Joined before the assertion below: a failed ASSERT returns from the function, and destroying
    // a thread that can still be joined ends the program.
    scheduler.join();
    ASSERT_TRUE(allCleared);
    // A close is counted only when the bar shows a message, so more than 200 would mean that some
    // record came up twice.
    EXPECT_LE(cleared, kErrors);
    // Runs whatever is still queued and refreshes the bar once more, so a record that arrives late
    // would show up here.
    zovtest::runQueues();
    f.updateObtrusiveErrors();
    EXPECT_TRUE(f.getMessageBar().getMessage().isEmpty()) << "no record left behind";
}

/* A frame freed while its window slides for the drawer and its message bar slides in: the
   animator and the focus listeners go on without it. */
TEST_F(Frame, AFrameFreedDuringItsAnimationsLeavesNothingBehind)
{
    // Covers both orders of destruction: the patcher freed with its window still open, and the
    // window closed first with the patcher freed after it.
    for (bool closeWindowFirst : {false, true}) {
        SCOPED_TRACE(closeWindowFirst ? "window closed" : "patcher freed");
        t_jpatcher *p = shown();
        ASSERT_NE(p, nullptr);
        PatcherFrameComponent *f = frameOf(p);
        // Declared inside the loop and destroyed at its end, after object_free has run, so it is
        // still there while the frame goes away.
        juce::Component content;
        f->openDrawer(&content);
        f->getMessageBar().setMessage("", "sliding", "", "", nullptr);
        f->getBarContainer(2).animateBar(true, 250);
        // Confirms that the frame is in the middle of its slide; freeing it at rest would test
        // nothing.
        ASSERT_TRUE(f->isAnimating());
        if (closeWindowFirst)
            object_method(jpatcher_get_firstview(p), gensym("invis"));
        object_free(p);
        made.pop_back();
        // Longer than the 250 given to the bar's slide, so a step still scheduled for the freed
        // frame would come due in this time.
        pump(400);
        EXPECT_FALSE(juce::Desktop::getInstance().getAnimator().isAnimating());
    }
}

TEST_F(Frame, AClickScreenCoversThePatcherAreaAndTellsItsTarget)
{
    t_jpatcher *p = shown();
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    t_jbox *box = errorBox(p);
    ASSERT_NE(box, nullptr);
    // The four numbers are cast to pointers because they travel as untyped, pointer-sized
    // arguments of the message.
    object_method(jpatcher_get_firstview(p), gensym("addclickscreen"), jbox_get_object(&box->b_ob),
                  reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), reinterpret_cast<void *>(0),
                  reinterpret_cast<void *>(0));
    ASSERT_NE(f.getClickScreen(), nullptr);
    // Left edge kept: 7 less wide; no toolbar shows, so the screen starts at the frame's top.
    EXPECT_EQ(f.getClickScreen()->getBounds(), juce::Rectangle<int>(0, 0, f.getWidth() - 7, f.getHeight()));
    object_method(jpatcher_get_firstview(p), gensym("removeclickscreen"));
    EXPECT_EQ(f.getClickScreen(), nullptr);
}

/* What the scripted menu saw, and the item text it answers with ("" cancels). */
struct MenuScript {
    // How often a menu was shown since SetUp. Tests wait for the next number, so a menu that never
    // appears ends in a time-out and not in a stale list of rows.
    int shown = 0;
    std::vector<std::string> rows; /* "-" for a separator */
    juce::Rectangle<int> target;
    std::string answer;
};
// scriptedMenuShow is a plain function without state of its own, so both its orders and its
// findings pass through this global. FrameMenus::SetUp resets it for each test.
MenuScript g_menuScript;

int scriptedMenuShow(juce::PopupMenu &menu, const juce::PopupMenu::Options &options)
{
    ++g_menuScript.shown;
    g_menuScript.rows.clear();
    g_menuScript.target = options.getTargetScreenArea();
    // 0 is what JUCE returns for a menu dismissed without a choice, so it stands unless a row
    // matches the answer.
    int chosen = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        const std::string text = item.isSeparator ? "-" : item.text.toStdString();
        g_menuScript.rows.push_back(text);
        // Separators are left out of the match, so "-" can never be chosen. If two rows carry the
        // same text, the later one wins.
        if (!item.isSeparator && text == g_menuScript.answer)
            chosen = item.itemID;
    }
    return chosen;
}

/* The frame's menus with the shipped interface file, shown through a scripted menu. */
class FrameMenus : public Frame {
protected:
    static void SetUpTestSuite()
    {
        Frame::SetUpTestSuite();
        zov::menus::installLayer();
        jm_shutdown();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        // Both calls report success as 0, and the file is not loaded if its folder was not found.
        // The result is kept so that a test can assert on it before it relies on the menu's rows.
        interfaceLoaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                          jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }
    static void TearDownTestSuite()
    {
        jm_shutdown();
        Frame::TearDownTestSuite();
    }
    void SetUp() override
    {
        Frame::SetUp();
        zov::menus::installLayer();
        // From here on menus go to the scripted function, so none opens on the screen to wait for
        // a user.
        zov::graphics::setMenuShower(&scriptedMenuShow);
        // Starts from an empty answer and a count of 0, whatever the test before left behind.
        g_menuScript = MenuScript{};
    }
    void TearDown() override
    {
        // The scripted function is taken out before the patchers are freed and the base fixture
        // goes down.
        zov::graphics::setMenuShower(nullptr);
        Frame::TearDown();
    }
    /* A patcher with these boxes shown in its window; each subpatcher named shows on a tab. */
    t_jpatcher *shownWithTabs(const std::string &boxes, const std::vector<std::string> &onTabs, int w = 600,
                              int h = 400)
    {
        t_jpatcher *p = shown(R"({"patcher": {"boxes": [)" + boxes + "]}}", 200, 200, w, h);
        // The ids must belong to boxes in the text above. Without a patcher the loop is skipped
        // and the caller gets the null to assert on.
        if (p)
            for (const std::string &id : onTabs)
                object_attr_setlong(subpatcherOf(p, id.c_str()), gensym("showontab"), 1);
        return p;
    }
    // Belongs to the class because it is set once for the suite, before any test object exists.
    static inline bool interfaceLoaded = false;
};

TEST_F(FrameMenus, TheQuestionTabShowsTheInterfacesTabMenuForTheWindowsViewAndKeepsTheCurrentTab)
{
    ASSERT_TRUE(interfaceLoaded);
    // Three boxes but only two of them on tabs. With the root that makes three tabs, and the three
    // boxes are what "Select All" is expected to find later.
    t_jpatcher *p = shownWithTabs(subpatcherBox("obj-1", "?", 10) + "," + subpatcherBox("obj-2", "left", 100) + "," +
                                      R"({"box": {"zovclass": "newobj", "id": "obj-3", "text": "t b", )"
                                      R"("patching_rect": [10, 60, 60, 22]}})",
                                  {"obj-1", "obj-2"});
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 3; }));
    zov::window::PatcherTabbedComponent &tabs = *f.getTabs();
    ASSERT_EQ(tabs.getTabNames().joinIntoString("|"), "unnamed (root)|?|left");
    // Selects "left" first, so that a "?" tab which became current and stayed so would be noticed.
    tabs.setCurrentTabIndex(2);
    t_object *own = jpatcher_get_firstview(p);
    // Unlocks the window's view before the menu's commands are sent to it.
    object_attr_setchar(own, gensym("locked"), 0);

    // A press on the "?" tab's button shows the menu below the button, for the window's view.
    g_menuScript.answer = "Select All";
    juce::TabBarButton *question = tabs.getTabbedButtonBar().getTabButton(1);
    ASSERT_NE(question, nullptr);
    const juce::Rectangle<int> button = question->getScreenBounds();
    // triggerClick() only posts the click, so the menu appears once the message loop runs and the
    // test has to wait for it.
    question->triggerClick();
    ASSERT_TRUE(pumpUntil([] { return g_menuScript.shown == 1; })) << "the \"?\" tab showed no menu";
    EXPECT_EQ(g_menuScript.rows, (std::vector<std::string>{"Select All", "-", "Cut", "Copy", "Paste"}));
    EXPECT_EQ(g_menuScript.target.getTopLeft(), juce::Point<int>(button.getX(), button.getBottom()));
    EXPECT_EQ(tabs.getCurrentTabIndex(), 2) << "the tab current before the menu stays current";
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(own);
    ASSERT_NE(canvas, nullptr);
    // The count is read from the canvas of the root's view although "left" is the current tab,
    // which shows where the command went.
    EXPECT_EQ(canvas->getSelectedBoxes().getNumSelected(), 3) << "\"Select All\" reached the window's view";

    // Nothing chosen: nothing is sent.
    canvas->getSelectedBoxes().deselectAll();
    g_menuScript.answer = "";
    question->triggerClick();
    ASSERT_TRUE(pumpUntil([] { return g_menuScript.shown == 2; }));
    EXPECT_EQ(canvas->getSelectedBoxes().getNumSelected(), 0);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 2);
}

TEST_F(FrameMenus, TheOverflowMenuListsTheHiddenTabsButTheQuestionTab)
{
    std::string boxes;
    std::vector<std::string> ids;
    const std::vector<std::string> names = {"alpha", "bravo", "charlie", "delta", "?", "echo", "foxtrot", "golf"};
    // Eight subpatchers and the root make nine tabs. The boxes stand 70 apart, at 10, 80, 150 and
    // so on, and a comma goes before each one but the first.
    for (size_t i = 0; i < names.size(); ++i) {
        ids.push_back("obj-" + std::to_string(i + 1));
        boxes += (i ? "," : "") + subpatcherBox(ids.back(), names[i], 10.0 + 70.0 * double(i));
    }
    t_jpatcher *p = shownWithTabs(boxes, ids, 260, 200);
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    ASSERT_TRUE(pumpUntil([&] { return f.getTabs() && f.getTabs()->getNumTabs() == 9; }));
    juce::TabbedButtonBar &bar = f.getTabs()->getTabbedButtonBar();
    juce::Button *extras = nullptr;
    // The tab bar offers no call for its overflow button, so it is looked for among the children
    // by its component name.
    for (juce::Component *child : bar.getChildren())
        if (child->getName() == "tabs")
            extras = dynamic_cast<juce::Button *>(child);
    ASSERT_NE(extras, nullptr) << "nine tabs in 260 pixels show no button for the rest";
    std::vector<std::string> hidden;
    bool questionHidden = false;
    // Builds the expected menu from the buttons that the bar has hidden, in the bar's order and
    // without "?". The number of tabs that fit depends on fonts, so no fixed list would do.
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (!bar.getTabButton(i)->isVisible()) {
            const std::string name = bar.getTabButton(i)->getButtonText().toStdString();
            if (name == "?")
                questionHidden = true;
            else
                hidden.push_back(name);
        }
    // If "?" happened to fit, its absence from the menu would say nothing about the rule.
    ASSERT_TRUE(questionHidden) << "the case needs the \"?\" tab among the hidden ones";
    ASSERT_FALSE(hidden.empty());

    // The last hidden tab is chosen, which is certainly not the one current at the start.
    g_menuScript.answer = hidden.back();
    extras->triggerClick();
    ASSERT_TRUE(pumpUntil([] { return g_menuScript.shown == 1; })) << "the button showed no menu of ours";
    EXPECT_EQ(g_menuScript.rows, hidden);
    EXPECT_EQ(f.getTabs()->getCurrentTabName().toStdString(), hidden.back()) << "the chosen tab becomes current";
}

// The frame has to see real key and button states, so the test sends them through the X server and
// needs a session that accepts such input.
TEST_F(Frame, ASizeChangeWithCtrlAndAButtonHeldGoesToTheDrawer)
{
    ASSERT_TRUE(zovtest::xsession::inputAvailable());
    t_jpatcher *p = shown();
    ASSERT_NE(p, nullptr);
    PatcherFrameComponent &f = *frameOf(p);
    juce::Component content;
    f.openDrawer(&content);
    ASSERT_NE(f.getDrawer(), nullptr);
    // The drawer's opening changes both widths, so the starting values are read only after it has
    // come to rest.
    ASSERT_TRUE(pumpUntil([&] { return !f.isAnimating(); }));
    juce::Component *window = f.getTopLevelComponent();
    juce::Component *canvas = zov::view::canvasOf(jpatcher_get_firstview(p));
    ASSERT_NE(canvas, nullptr);
    const int canvasWidth = canvas->getWidth(), drawerWidth = f.getDrawer()->getWidth();

    struct Case {
        const char *name;
        bool held;
        int grow;
        int canvasGrows, drawerGrows;
    };
    // The first case widens the window by 80 and the drawer must take all of it; the second widens
    // it by 60 and the canvas must take all of that.
    const Case cases[] = {{"Ctrl and the button held", true, 80, 0, 80}, {"nothing held", false, 60, 60, 0}};
    // The cases run on one window, so each is measured against the widths that the case before it
    // left.
    int canvasNow = canvasWidth, drawerNow = drawerWidth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held) {
            // The press lands on the drawer's content, which takes no clicks of its own.
            const juce::Point<int> at = f.getDrawer()->getScreenBounds().getCentre();
            // Ctrl goes down before the button, and sync() pushes both out to the server before
            // the wait begins.
            zovtest::xsession::moveTo(at.x, at.y);
            zovtest::xsession::key("Control_L", true);
            zovtest::xsession::button(1, true);
            zovtest::xsession::sync();
            ASSERT_TRUE(pumpUntil([] {
                const juce::ModifierKeys m = juce::ModifierKeys::getCurrentModifiersRealtime();
                return m.isCtrlDown() && m.isAnyMouseButtonDown();
            })) << "the toolkit never saw Ctrl and the button held";
        }
        // The frame lays out once the server has the new size, which under a window manager
        // comes back a while later: the keys are let go only after that.
        window->setSize(window->getWidth() + c.grow, window->getHeight());
        // EXPECT and not ASSERT: a return here would leave Ctrl and the button held down for the
        // tests that follow.
        EXPECT_TRUE(pumpUntil([&] { return canvas->getWidth() != canvasNow || f.getDrawer()->getWidth() != drawerNow; }));
        if (c.held) {
            zovtest::xsession::button(1, false);
            zovtest::xsession::key("Control_L", false);
            zovtest::xsession::sync();
            // The button's release must have arrived before the second case, which changes the
            // size with nothing held.
            ASSERT_TRUE(pumpUntil([] { return !juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); }));
        }
        EXPECT_EQ(canvas->getWidth(), canvasNow + c.canvasGrows);
        EXPECT_EQ(f.getDrawer()->getWidth(), drawerNow + c.drawerGrows);
        canvasNow = canvas->getWidth();
        drawerNow = f.getDrawer()->getWidth();
    }
    f.getDrawer()->setContentComponent(nullptr);
}

TEST_F(FrameMenus, ARecordOfATabMenuListShowsItsNameOrDetail)
{
    struct Case {
        const char *json;
        const char *text;
    };
    // The rows fix the order of choice. Without a detail the text is the displayname, or else the
    // name. With a detail the kind "object" gives a space, that same text, " - " and the detail,
    // while a record of another kind, or of none, shows the detail alone. An empty record gives an
    // empty text.
    const Case cases[] = {
        {R"({"name": "loop"})", "loop"},
        {R"({"name": "loop", "displayname": "Loop One"})", "Loop One"},
        {R"({"name": "loop", "detail": "a sequencer", "kind": "object"})", " loop - a sequencer"},
        {R"({"name": "loop", "displayname": "Loop One", "detail": "a sequencer", "kind": "object"})",
         " Loop One - a sequencer"},
        {R"({"name": "loop", "detail": "in Examples", "kind": "patcher"})", "in Examples"},
        {R"({"name": "loop", "detail": "in Examples"})", "in Examples"},
        {R"({})", ""},
    };
    for (const Case &c : cases) {
        // The parsed dictionary belongs to the test and is freed at the end of each turn. EXPECT
        // below lets the remaining rows run after a mismatch.
        t_dictionary *d = dictionary_fromjson(c.json);
        ASSERT_NE(d, nullptr) << c.json;
        EXPECT_EQ(zov::menus::tabMenuRecordText(d), c.text) << c.json;
        object_free(d);
    }
}

} // namespace

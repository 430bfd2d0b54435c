/*
 * Checks the X11 window calls against a running X server. Each test makes plain windows on its own
 * connection, hands their ids to the calls, and reads the outcome back with xprop or with the
 * module's own queries. The session may or may not have a window manager, so tests that depend on
 * the answer skip themselves in the other kind. What a manager does arrives some time after the
 * request, and is therefore polled with eventually() instead of being read once.
 */
#include "platform/x11window.h"

#include <gtest/gtest.h>

/* After the test framework: Xlib's None and Bool macros clash with its names. */
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "waiting.h"
#include "xsession.h"

namespace x11 = zov::platform::x11;
using zovtest::eventually;
namespace xs = zovtest::xsession;

namespace {

/* Plain X windows of the test's own connection, standing in for a toolkit peer's. */
class X11WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(xs::startFromEnvironment()); }

    void SetUp() override
    {
        // A null name makes Xlib take the display from the DISPLAY variable, so a test that
        // changes the variable has to restore it.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        for (Window w : windows)
            XDestroyWindow(display, w);
        XCloseDisplay(display);
    }

    Window newWindow(bool map)
    {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 200, 0, 0, 0xffffff);
        windows.push_back(w);
        if (map)
            XMapWindow(display, w);
        // Returns once the server has handled the requests, so that a call reaching the window
        // over another connection finds it there.
        XSync(display, False);
        return w;
    }

    /* With a window manager a mapped window is managed once the manager lists it. */
    bool managed(Window w)
    {
        // Under a manager, mapping is only a request that the manager carries out later, hence the
        // polling.
        return eventually([w] {
            auto list = xs::managedWindows();
            return std::find(list.begin(), list.end(), w) != list.end();
        });
    }

    Display *display = nullptr;
    // TearDown destroys what is listed here, so a test that destroys a window itself has to take
    // it off the list first.
    std::vector<Window> windows;
};

TEST_F(X11WindowTest, TitleIsWrittenAsUtf8AndAsTheOlderName)
{
    Window w = newWindow(false);
    struct Case {
        std::string title;
        std::string wmName; /* what xprop prints for WM_NAME */
    };
    // Expected values are as xprop prints them, quotes included. The é comes out as its two UTF-8
    // bytes even though a STRING property holds it as one.
    const Case cases[] = {
        {"* untitled", "\"* untitled\""},
        {"* caf\xc3\xa9", "\"* caf\xc3\xa9\""},                /* Latin-1 fits STRING */
        {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""}, /* beyond it: UTF8_STRING */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(x11::setTitle(w, c.title));
        // _NET_WM_NAME is UTF-8 whatever the title, so it needs no column of its own in the table.
        EXPECT_EQ(xs::xprop(w, "_NET_WM_NAME"), "\"" + c.title + "\"");
        EXPECT_EQ(xs::xprop(w, "WM_NAME"), c.wmName);
    }
    /* An empty title replaces the last one (xprop shows an empty property as missing). */
    ASSERT_TRUE(x11::setTitle(w, ""));
    EXPECT_EQ(xs::xprop(w, "_NET_WM_NAME"), "");
    EXPECT_EQ(xs::xprop(w, "WM_NAME"), "");
}

TEST_F(X11WindowTest, DecorationsBecomeMotifHintsAndAllowedActions)
{
    Window w = newWindow(false);
    struct Case {
        unsigned decorations;
        const char *motif;   /* flags, functions, decorations, input mode, status */
        const char *actions; /* in the order written */
    };
    // The second number and the action list have to agree: 0xc is 4 for move plus 8 for minimise,
    // and the list names the same two. Move stays even with no decorations at all, which leaves
    // 0x4.
    const Case cases[] = {
        {x11::DecorTitle | x11::DecorClose | x11::DecorMinimise | x11::DecorMaximise | x11::DecorResize,
         "0x3, 0x3e, 0x7e, 0x0, 0x0",
         "_NET_WM_ACTION_MOVE, _NET_WM_ACTION_RESIZE, _NET_WM_ACTION_MINIMIZE, _NET_WM_ACTION_MAXIMIZE_HORZ, "
         "_NET_WM_ACTION_MAXIMIZE_VERT, _NET_WM_ACTION_CLOSE"},
        {x11::DecorTitle | x11::DecorMinimise, "0x3, 0xc, 0x3a, 0x0, 0x0",
         "_NET_WM_ACTION_MOVE, _NET_WM_ACTION_MINIMIZE"},
        {0, "0x3, 0x4, 0x0, 0x0, 0x0", "_NET_WM_ACTION_MOVE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decorations);
        ASSERT_TRUE(x11::setDecorations(w, c.decorations));
        EXPECT_EQ(xs::xprop(w, "_MOTIF_WM_HINTS"), c.motif);
        EXPECT_EQ(xs::xprop(w, "_NET_WM_ALLOWED_ACTIONS"), c.actions);
    }
}

TEST_F(X11WindowTest, UtilityTypeAndTransientOwnerAreSetAndRemoved)
{
    Window owner = newWindow(false);
    Window panel = newWindow(false);
    ASSERT_TRUE(x11::setUtility(panel, true));
    EXPECT_EQ(xs::xprop(panel, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_UTILITY");
    ASSERT_TRUE(x11::setUtility(panel, false));
    // Switching utility off writes the normal type; the property is not deleted.
    EXPECT_EQ(xs::xprop(panel, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");

    ASSERT_TRUE(x11::setTransientFor(panel, owner));
    EXPECT_EQ(xs::xprop(panel, "WM_TRANSIENT_FOR"), "window id # " + xs::hexId(owner));
    // An owner of 0 takes the property away, and xprop then has nothing to show, which reads as an
    // empty string.
    ASSERT_TRUE(x11::setTransientFor(panel, 0));
    EXPECT_EQ(xs::xprop(panel, "WM_TRANSIENT_FOR"), "");
}

/* A peer can go between the caller's reading its handle and the call: the calls fail, and the
   process lives on (Xlib's default error handler would end it). */
TEST_F(X11WindowTest, AWindowThatIsGoneFailsEveryCallWithoutEndingTheProcess)
{
    Window w = newWindow(true);
    // Left in the list, the window would be destroyed a second time in TearDown, and the error
    // would reach Xlib's default handler on the test's own connection.
    windows.clear();
    XDestroyWindow(display, w);
    // Without the sync the destroy request could still sit in the buffer, and the calls below
    // would find the window alive.
    XSync(display, False);
    EXPECT_FALSE(x11::setTitle(w, "gone"));
    EXPECT_FALSE(x11::setDecorations(w, x11::DecorTitle));
    EXPECT_FALSE(x11::setUtility(w, true));
    EXPECT_FALSE(x11::setTransientFor(w, 0));
    EXPECT_FALSE(x11::setMaximised(w, true));
    EXPECT_FALSE(x11::isMaximised(w));
    // Extents have no failure value: a window that is gone reads as one without a frame, all four
    // sides 0.
    x11::Edges none = x11::frameExtents(w);
    EXPECT_EQ(none.left + none.right + none.top + none.bottom, 0);
    // Failing on one window must not make the display itself count as lost.
    EXPECT_TRUE(x11::available());
}

TEST_F(X11WindowTest, WithoutADisplayEveryCallAnswersNothing)
{
    std::string saved = xs::display();
    // The fixture's connection is already open and stays usable; only code that looks up the
    // display from here on is affected.
    unsetenv("DISPLAY");
    EXPECT_FALSE(x11::available());
    // The ids 1 and 2 belong to no window made here; without a display none is needed.
    EXPECT_FALSE(x11::setTitle(1, "x"));
    EXPECT_FALSE(x11::setDecorations(1, 0));
    EXPECT_FALSE(x11::setUtility(1, true));
    EXPECT_FALSE(x11::setTransientFor(1, 2));
    EXPECT_FALSE(x11::setMaximised(1, true));
    EXPECT_FALSE(x11::isMaximised(1));
    EXPECT_FALSE(x11::activate(1));
    EXPECT_FALSE(x11::windowManagerRunning());
    EXPECT_FALSE(x11::workArea().has_value());
    EXPECT_TRUE(x11::stackingOrder().empty());
    x11::Edges none = x11::frameExtents(1);
    EXPECT_EQ(none.left + none.right + none.top + none.bottom, 0);
    // Put back before the end because the next SetUp opens its display by this variable. The check
    // after it shows that the earlier absence is not remembered.
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(x11::available());
}

TEST_F(X11WindowTest, AWindowNotYetMappedIsMaximisedThroughItsState)
{
    Window w = newWindow(false);
    // An unmapped window keeps its wanted state in a property on itself, so the result can be read
    // at once, without polling, manager or not.
    ASSERT_TRUE(x11::setMaximised(w, true));
    EXPECT_TRUE(x11::isMaximised(w));
    std::string state = xs::xprop(w, "_NET_WM_STATE");
    // Maximised means both directions, so both atoms have to be there.
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
    ASSERT_TRUE(x11::setMaximised(w, false));
    EXPECT_FALSE(x11::isMaximised(w));
}

TEST_F(X11WindowTest, BareServerHasNoManagerAndStacksTheRootsChildren)
{
    if (xs::hasWindowManager())
        GTEST_SKIP() << "the bare session's case";
    Window w = newWindow(true);
    EXPECT_FALSE(x11::windowManagerRunning());
    EXPECT_FALSE(x11::workArea().has_value());
    int x = 0, y = 0;
    // With no manager to place or frame the window, it is shown exactly where newWindow put it, at
    // 100, 100.
    EXPECT_TRUE(x11::shownAt(w, x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    /* The stacking is the root's children, bottom to top, restacked by the windows themselves. */
    Window below = newWindow(true);
    std::vector<x11::WindowId> order = x11::stackingOrder();
    ASSERT_FALSE(order.empty());
    // Mapped last, "below" is on top, and the top is the end of the list.
    EXPECT_EQ(order.back(), below);
    /* Nobody to activate it: the window is raised all the same. */
    EXPECT_FALSE(x11::activate(w));
    EXPECT_EQ(x11::stackingOrder().back(), w);
    // Puts w directly under the other window, which brings "below" back to the end of the list.
    ASSERT_TRUE(x11::restackBelow(w, below));
    EXPECT_EQ(x11::stackingOrder().back(), below);
    x11::Edges none = x11::frameExtents(w);
    EXPECT_EQ(none.left + none.right + none.top + none.bottom, 0);
    /* A mapped window with nobody to ask is not maximised. */
    EXPECT_FALSE(x11::setMaximised(w, true));
    EXPECT_FALSE(x11::isMaximised(w));
}

TEST_F(X11WindowTest, ManagerPublishesFramesWorkAreaAndStacking)
{
    if (!xs::hasWindowManager())
        GTEST_SKIP() << "needs a window manager";
    EXPECT_TRUE(x11::windowManagerRunning());
    std::optional<x11::Area> area = x11::workArea();
    ASSERT_TRUE(area.has_value());
    EXPECT_GT(area->width, 0);
    EXPECT_GT(area->height, 0);

    Window first = newWindow(true);
    Window second = newWindow(true);
    ASSERT_TRUE(managed(first));
    ASSERT_TRUE(managed(second));
    // The manager may publish the frame after it has listed the window. A title bar makes the top
    // extent positive, so this waits for that.
    ASSERT_TRUE(eventually([&] { return x11::frameExtents(first).top > 0; }));
    x11::Edges frame = x11::frameExtents(first);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.bottom, 0);

    // No window has the id 0, so an empty list simply fails the comparison and is polled again.
    auto topmost = [] {
        std::vector<x11::WindowId> order = x11::stackingOrder();
        return order.empty() ? 0ul : order.back();
    };
    // Returning to the first window makes certain that the order really changes, whichever of the
    // two was on top at the start.
    for (Window w : {first, second, first}) {
        ASSERT_TRUE(x11::activate(w));
        EXPECT_TRUE(eventually([&] { return topmost() == w && xs::activeWindow() == w; })) << xs::hexId(w);
    }
    /* The managed windows restack through the manager. */
    ASSERT_TRUE(x11::restackBelow(first, second));
    // The loop ended with the first window on top, so seeing the second there proves the
    // restacking.
    EXPECT_TRUE(eventually([&] { return topmost() == second; }));
}

TEST_F(X11WindowTest, ManagerMaximisesAMappedWindowToTheWorkAreaAndBack)
{
    if (!xs::hasWindowManager())
        GTEST_SKIP() << "needs a window manager";
    Window w = newWindow(true);
    // The request goes through the manager, which has to know the window before it can act on it.
    ASSERT_TRUE(managed(w));
    ASSERT_TRUE(x11::setMaximised(w, true));
    ASSERT_TRUE(eventually([&] { return x11::isMaximised(w); }));
    std::optional<x11::Area> area = x11::workArea();
    ASSERT_TRUE(area.has_value());
    /* The frame changes with the state (a maximised frame may drop its side borders). */
    XWindowAttributes a{};
    x11::Edges frame;
    // The window's own size plus its frame must fill the work area: in an area 800 wide, borders
    // of 1 leave 798. Size, extents and state can arrive at different moments, so all are read
    // afresh on each try, and the last values are kept outside for the failure message.
    EXPECT_TRUE(eventually([&] {
        frame = x11::frameExtents(w);
        XGetWindowAttributes(display, w, &a);
        return a.width + frame.left + frame.right == area->width && a.height + frame.top + frame.bottom == area->height;
    })) << a.width << "x" << a.height << " in " << frame.left << "," << frame.right << "," << frame.top << ","
        << frame.bottom << " of " << area->width << "x" << area->height;
    ASSERT_TRUE(x11::setMaximised(w, false));
    EXPECT_TRUE(eventually([&] { return !x11::isMaximised(w); }));
}

} // namespace

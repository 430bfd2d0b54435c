/* The journeys' own input against a slow window manager: one that, as a manager focusing on
   click does, holds each press on a window until it has acted on it, while keys go on. Keys
   typed after a click reach the window after the click. The test plays the manager itself on
   the bare server: a window of its own, a synchronous button grab on it from a second
   connection, and the press let through half a second later. */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "journeys/person.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace xs = xsession;

class Harness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xs::startFromEnvironment()) << "no X session";
        if (xs::hasWindowManager())
            GTEST_SKIP() << "the test plays the window manager itself, on the bare server";
    }
};

TEST_F(Harness, KeysTypedAfterAClickReachTheWindowAfterItWhileAWindowManagerHoldsThePress)
{
    Display *client = XOpenDisplay(nullptr);
    Display *manager = XOpenDisplay(nullptr);
    ASSERT_TRUE(client && manager);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(client, DefaultRootWindow(client), 100, 100, 200, 200, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(client, window);
    XEvent event{};
    do
        XNextEvent(client, &event);
    while (event.type != MapNotify);
    XSetInputFocus(client, window, RevertToParent, CurrentTime);
    XSync(client, False);

    XGrabButton(manager, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                None);
    XSync(manager, False);
    std::atomic<bool> held{false};
    std::thread slowManager([&] {
        XEvent press{};
        do
            XNextEvent(manager, &press);
        while (press.type != ButtonPress);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XAllowEvents(manager, ReplayPointer, CurrentTime);
        XSync(manager, False);
    });

    clickAt(150, 150);
    press("a");

    std::vector<int> heard;
    const bool both = eventually([&] {
        while (XPending(client)) {
            XNextEvent(client, &event);
            if (event.type == ButtonPress || event.type == KeyPress)
                heard.push_back(event.type);
        }
        return heard.size() >= 2;
    });
    slowManager.join();
    XCloseDisplay(manager);
    XDestroyWindow(client, window);
    XCloseDisplay(client);
    EXPECT_TRUE(held) << "the press never reached the manager's grab";
    ASSERT_TRUE(both) << "the window heard " << heard.size() << " of the click and the key";
    EXPECT_EQ(heard[0], ButtonPress) << "the key overtook the click the manager held";
}

} // namespace
} // namespace zovtest::journeys

/*
 * Plays the window manager on a real X display and checks that activating a process sends a
 * _NET_ACTIVE_WINDOW message for the window whose _NET_WM_PID names it. The fixture claims the
 * root window's redirect events, which is what makes those messages arrive here. Windows are
 * tagged with an owner's id, sysprocess_activate is called, and the fixture's event queue is then
 * searched for the request.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "kernel/sysprocess.h"
#include "syshelper.h"

namespace {

bool xFailed = false;

// Xlib's own handler ends the program on such an error; this one notes it and goes on.
int recordXError(Display *, XErrorEvent *)
{
    xFailed = true;
    return 0;
}

/* This test client as the display's window manager: it receives what is sent to the root
   window for the window manager. Skips where there is no display or a manager already. */
class WindowManagerStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !(display_ = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display";
        previous_ = XSetErrorHandler(recordXError);
        root_ = DefaultRootWindow(display_);
        xFailed = false;
        XSelectInput(display_, root_, SubstructureRedirectMask);
        // Only one client may select this mask on a window, and the refusal comes back
        // asynchronously, so it must be waited for before xFailed is read.
        XSync(display_, False);
        if (xFailed)
            GTEST_SKIP() << "the display has a window manager";
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, where the display may never have been opened.
        if (!display_)
            return;
        XDeleteProperty(display_, root_, atom("_NET_CLIENT_LIST"));
        XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }

    Atom atom(const char *name) { return XInternAtom(display_, name, False); }

    Window windowOwnedBy(long pid)
    {
        Window w = XCreateSimpleWindow(display_, root_, 0, 0, 10, 10, 0, 0, 0);
        // Xlib takes format 32 data as an array of long, so a plain int here would be read past
        // its end.
        unsigned long owner = static_cast<unsigned long>(pid);
        XChangeProperty(display_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&owner), 1);
        return w;
    }

    /* The window of the first activation request, or 0 when none arrives within the hang guard. */
    Window activationRequest()
    {
        XSync(display_, False);
        auto end = std::chrono::steady_clock::now() + zovtest::GENEROUS;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == ClientMessage && event.xclient.message_type == atom("_NET_ACTIVE_WINDOW"))
                    return event.xclient.window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    Display *display_ = nullptr;
    Window root_ = 0;
    XErrorHandler previous_ = nullptr;
};

TEST_F(WindowManagerStandIn, ActivationAsksForTheProcessWindow)
{
    long pid = sysprocess_launch("/bin/sleep", "30");
    ASSERT_GT(pid, 0);
    // A window of another process comes first in the list, so taking the first one found would
    // fail.
    Window other = windowOwnedBy(getpid());
    Window target = windowOwnedBy(pid);
    // Once as a window manager lists its clients, once as bare top-level windows.
    for (bool listed : {true, false}) {
        if (listed) {
            Window clients[] = {other, target};
            XChangeProperty(display_, root_, atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(clients), 2);
        } else {
            XDeleteProperty(display_, root_, atom("_NET_CLIENT_LIST"));
        }
        // Requests wait in this client's buffer; without the round trip the call could still see
        // the old properties.
        XSync(display_, False);
        EXPECT_EQ(sysprocess_activate(pid), 0);
        EXPECT_EQ(activationRequest(), target) << (listed ? "listed" : "top-level");
    }
    XDestroyWindow(display_, target);
    XDestroyWindow(display_, other);
    kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(zovtest::eventually([pid] { return sysprocess_isrunning(pid) == 0; }));
}

} // namespace

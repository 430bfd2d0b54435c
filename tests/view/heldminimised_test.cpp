/* A canvas on the desktop moving boxes: the window's minimised state, which each moved box and
   cord asks of the X server, is read once a move step and again at the next, and the boxes are
   painted where they went. */
#include <gtest/gtest.h>

#include <memory>

#include "kernel/symbols.h"
#include "serverpixel.h"
#include "mouserouting.h"
#include "platform/x11minimised.h"
#include "view/patcherview.h"
#include "viewtest.h"
#include "waiting.h"

// Last: Xlib's macros (KeyPress, None) would break the toolkit's and the view's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using zov::platform::x11::HeldMinimisedAnswers;
using zovtest::kPaint;
using zovtest::serverPixel;

using XDisplay = std::unique_ptr<Display, int (*)(Display *)>;

/* Writes WM_STATE as a window manager does when it iconifies or restores the window. */
void setWmState(Display *display, Window window, long state)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long value[2] = {state, 0};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value), 2);
    XSync(display, False);
}

class HeldMinimised : public zovtest::MouseRouting {
protected:
    static void SetUpTestSuite() { SetUpEditingSuite(); } // moves go through the controller

    /* A canvas in a window of its own, painted, with boxes along a row. */
    zov::view::PatcherComponent *shown(int boxes)
    {
        for (int i = 0; i < boxes; ++i)
            makeAt(zovtest::kPlainBox, 20 + 50 * i, 30, 40, 20);
        t_object *view = newView();
        zov::view::PatcherComponent *c = ViewTest::canvas(view);
        c->setBounds(50, 50, 400, 200);
        c->addToDesktop(0);
        c->setVisible(true);
        window = reinterpret_cast<Window>(c->getPeer()->getNativeHandle());
        return c;
    }

    bool paintedAt(int x, int y, bool box)
    {
        return zovtest::eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return (serverPixel(display.get(), window, x, y) == juce_color_from_jrgba(&kPaint)) == box;
        });
    }

    XDisplay display{XOpenDisplay(nullptr), &XCloseDisplay};
    Window window = 0;
};

TEST_F(HeldMinimised, AMoveStepAsksTheServerOnceAndPaintsTheBoxesWhereTheyWent)
{
    if (!display)
        GTEST_SKIP() << "no X display";
    zov::view::PatcherComponent *c = shown(5);
    ASSERT_TRUE(paintedAt(40, 40, true));
    c->selectWithin(true, false, nullptr, false);
    c->beginMoveSelectedBoxes(true);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        const long before = HeldMinimisedAnswers::serverReads();
        c->moveBoxes(0, 60.0 * step);
        // Five boxes moved, and one read of the window's state.
        EXPECT_EQ(HeldMinimisedAnswers::serverReads() - before, 1);
        EXPECT_TRUE(paintedAt(40, 40 + 60 * step, true));
        EXPECT_TRUE(paintedAt(240, 40 + 60 * step, true));
        EXPECT_TRUE(paintedAt(40, 40 + 60 * (step - 1), false));
    }
    c->endMoveBoxes();
    c->removeFromDesktop();
}

TEST_F(HeldMinimised, AHoldAnswersItsFirstReplyAndTheNextOneAsksAgain)
{
    if (!display)
        GTEST_SKIP() << "no X display";
    zov::view::PatcherComponent *c = shown(1);
    ASSERT_TRUE(paintedAt(40, 40, true));
    juce::ComponentPeer *peer = c->getPeer();
    const bool shownAnswer = peer->isMinimised();
    EXPECT_FALSE(shownAnswer);
    setWmState(display.get(), window, IconicState);
    // What the toolkit answers unheld once the window manager iconified it (it reads WM_STATE
    // only when the atom existed at its start).
    const bool iconicAnswer = peer->isMinimised();
    setWmState(display.get(), window, NormalState);
    {
        HeldMinimisedAnswers held;
        const long before = HeldMinimisedAnswers::serverReads();
        EXPECT_EQ(peer->isMinimised(), shownAnswer);
        setWmState(display.get(), window, IconicState);
        EXPECT_EQ(peer->isMinimised(), shownAnswer); // the first reply, kept
        {
            HeldMinimisedAnswers nested;
            EXPECT_EQ(peer->isMinimised(), shownAnswer);
        }
        EXPECT_EQ(peer->isMinimised(), shownAnswer);
        EXPECT_EQ(HeldMinimisedAnswers::serverReads() - before, 1);
    }
    EXPECT_EQ(peer->isMinimised(), iconicAnswer);
    {
        HeldMinimisedAnswers held;
        const long before = HeldMinimisedAnswers::serverReads();
        EXPECT_EQ(peer->isMinimised(), iconicAnswer);
        EXPECT_EQ(HeldMinimisedAnswers::serverReads() - before, 1);
    }
    setWmState(display.get(), window, NormalState);
    EXPECT_FALSE(peer->isMinimised());
    c->removeFromDesktop();
}

} // namespace

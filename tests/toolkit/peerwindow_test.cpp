/* What window peers and components add, read back from the process's own Xvfb: window types and
   states, the maximise function, the stacking order after toBack, clicks through a transparent
   window, windows hidden while the process is inactive, the click a modal component swallows,
   temporary windows removed, and the application's last-component slot. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using Peer = juce::ComponentPeer;

namespace {

// A plain window on the desktop that counts the presses it gets. It is opaque, so paint has to
// fill all of it. The bounds are set before addToDesktop, so the native window is made at its
// place, and id() is 0 as long as there is no peer.
struct Window : juce::Component {
    Window(juce::Rectangle<int> bounds, int flags, juce::Colour c = juce::Colours::white) : colour(c)
    {
        setOpaque(true);
        setBounds(bounds);
        addToDesktop(flags);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(colour); }
    void mouseDown(const juce::MouseEvent &) override { ++downs; }
    unsigned long id() const { return getPeer() ? reinterpret_cast<unsigned long>(getPeer()->getNativeHandle()) : 0; }
    juce::Colour colour;
    int downs = 0;
};

bool has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes screen coordinates and sends the click through the X server, so the stacking and shape of
// the native windows decide who gets it, not the component tree.
void clickAt(int x, int y)
{
    xinput::moveTo(x, y);
    xinput::button(1, true);
    xinput::button(1, false);
    pumpIdle();
    pumpIdle();
}

class PeerWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    // Runs after the test's own windows, which are locals, have been destroyed, so that messages
    // left over from them are handled before the next test starts.
    void TearDown() override { pumpIdle(); }
};

} // namespace

TEST_F(PeerWindows, TypesStatesAndTheMaximiseFunctionFollowTheFlags)
{
    const int titled = Peer::windowHasTitleBar | Peer::windowHasCloseButton | Peer::windowHasMinimiseButton;
    // The cases add one flag at a time to the same titled window, so a difference in type, state
    // or functions comes from that flag.
    struct Case {
        const char *what;
        int flags;
        const char *type;
        bool above;
        bool maximise;
    } cases[] = {
        {"a utility window", titled | Peer::windowIsUtilityPanel, "_NET_WM_WINDOW_TYPE_UTILITY", true, false},
        {"a titled window", titled, "_NET_WM_WINDOW_TYPE_NORMAL", false, false},
        {"with the maximise flag", titled | Peer::windowHasMaximiseButton, "_NET_WM_WINDOW_TYPE_NORMAL", false, true},
        {"HUD style, kept with the flags", titled | Peer::windowHasHUDStyle, "_NET_WM_WINDOW_TYPE_NORMAL", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w({100, 100, 200, 100}, c.flags);
        ASSERT_TRUE(pumpUntil([&] { return w.id() != 0; }));
        EXPECT_EQ(w.getPeer()->getStyleFlags(), c.flags);
        EXPECT_EQ(xinput::atomsOf(w.id(), "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{c.type});
        EXPECT_EQ(has(xinput::atomsOf(w.id(), "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"), c.above);
        const long functions = xinput::motifFunctions(w.id());
        // -1 has every bit set, so going on with it would make the maximise bit below look
        // present.
        ASSERT_NE(functions, -1);
        EXPECT_EQ((functions & 0x10) != 0, c.maximise);
    }
}

TEST_F(PeerWindows, ToBackPutsTheWindowBelowTheOthers)
{
    Window a({100, 100, 200, 100}, 0), b({150, 150, 200, 100}, 0);
    ASSERT_TRUE(pumpUntil([&] { return a.id() != 0 && b.id() != 0; }));
    // Puts a on top first, so that toBack has something to change; the assertion below makes sure
    // of that starting order.
    xinput::raise(a.id());
    pumpIdle();
    // Counts from the bottom of the stack: a raised window has the larger position. An id that is
    // not in the list gets the list's length, which is above every window found.
    auto position = [](unsigned long id) {
        const auto order = xinput::stackingOrder();
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    ASSERT_GT(position(a.id()), position(b.id()));
    a.getPeer()->toBack();
    xinput::sync();
    EXPECT_LT(position(a.id()), position(b.id()));
    // Stricter than being below b: a is now at the very bottom of the order.
    EXPECT_EQ(position(a.id()), 0);
}

TEST_F(PeerWindows, AClickGoesThroughAWindowTransparentToHitTests)
{
    // Both windows cover the same area, so the click at (200, 170) lies inside each of them and
    // only the transparency decides which one hears it.
    Window below({100, 100, 200, 150}, 0, juce::Colours::blue), above({100, 100, 200, 150}, 0, juce::Colours::red);
    ASSERT_TRUE(pumpUntil([&] { return below.id() != 0 && above.id() != 0; }));
    above.toFront(false);
    pumpIdle();
    // The third case repeats the first, to show that transparency can be turned on again after it
    // was turned off.
    struct Case {
        bool transparent;
        int belowDowns, aboveDowns;
    } cases[] = {{true, 1, 0}, {false, 0, 1}, {true, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transparent ? "transparent" : "taking clicks again");
        below.downs = above.downs = 0;
        above.getPeer()->setWindowIsTransparentToHitTest(c.transparent);
        EXPECT_EQ(above.getPeer()->isWindowTransparentToHitTest(), c.transparent);
        clickAt(200, 170);
        // Waits for a press in either window, so a click that reached the wrong one fails the
        // counts below at once instead of running into the timeout.
        ASSERT_TRUE(pumpUntil([&] { return below.downs + above.downs > 0; }));
        EXPECT_EQ(below.downs, c.belowDowns);
        EXPECT_EQ(above.downs, c.aboveDowns);
    }
}

TEST_F(PeerWindows, AWindowHidesWhileTheProcessIsInactiveButAUtilityWindowStays)
{
    // Has no hiding flag, so it stays on screen while the process is inactive and can be clicked
    // to make it active again. The point (60, 60) lies inside it.
    Window focus({20, 20, 100, 80}, 0);
    Window hiding({200, 20, 100, 80}, Peer::windowHidesOnDeactivate);
    Window utility({400, 20, 100, 80}, Peer::windowHidesOnDeactivate | Peer::windowIsUtilityPanel);
    ASSERT_TRUE(pumpUntil([&] { return focus.id() && hiding.id() && utility.id(); }));
    clickAt(60, 60);
    ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
    ASSERT_TRUE(pumpUntil([&] { return xinput::isViewable(hiding.id()); }));

    // Takes the keyboard focus away from the toolkit's windows, which makes the process inactive.
    xinput::focusOwnWindow();
    EXPECT_TRUE(pumpUntil([&] { return !xinput::isViewable(hiding.id()); })) << "shown while inactive";
    EXPECT_TRUE(xinput::isViewable(utility.id()));
    // Hiding happens to the native window only, so isVisible cannot tell whether the window is on
    // screen; isViewable asks about the native window.
    EXPECT_TRUE(hiding.isVisible()) << "the component itself stays visible";

    clickAt(60, 60);
    EXPECT_TRUE(pumpUntil([&] { return xinput::isViewable(hiding.id()); })) << "not shown again when active";
}

TEST_F(PeerWindows, AModalComponentCanSwallowTheClickThatEndsIt)
{
    // The toolkit calls inputAttemptWhenModal when a click is aimed at a component the modal one
    // blocks. Whether that click is swallowed is settled before the modal state ends, because the
    // same click may go on to its target afterwards.
    struct Modal : juce::Component {
        void inputAttemptWhenModal() override
        {
            setIgnoreModalExitEvent(swallow);
            exitModalState(0);
        }
        bool swallow = false;
    };
    Window target({300, 300, 200, 100}, 0);
    // The window must really be on screen, as a click sent before that would not reach it.
    ASSERT_TRUE(pumpUntil([&] { return target.id() != 0 && xinput::isViewable(target.id()); }));
    pumpIdle();
    // Swallowing comes first, so the second round also shows that it does not carry over to a
    // later modal component. The click at (400, 350) is inside the target both times: it ends the
    // modal state in each round, but counts as a press only in the second.
    for (bool swallow : {true, false}) {
        SCOPED_TRACE(swallow ? "swallowed" : "delivered");
        Modal modal;
        modal.swallow = swallow;
        modal.setBounds(0, 0, 10, 10);
        modal.enterModalState(false);
        target.downs = 0;
        clickAt(400, 350);
        EXPECT_FALSE(modal.isCurrentlyModal());
        EXPECT_EQ(target.downs, swallow ? 0 : 1);
    }
}

TEST_F(PeerWindows, RemovingTemporaryWindowsHidesOnlyThem)
{
    Window normal({100, 100, 100, 60}, 0), temporary({300, 100, 100, 60}, Peer::windowIsTemporary),
        second({500, 100, 100, 60}, Peer::windowIsTemporary);
    ASSERT_TRUE(pumpUntil([&] { return normal.id() && temporary.id() && second.id(); }));
    // The windows are hidden, not deleted: they are locals of this test, and their components
    // report the change through isVisible.
    juce::Desktop::removeTemporaryWindows();
    EXPECT_TRUE(normal.isVisible());
    EXPECT_FALSE(temporary.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST_F(PeerWindows, TheLastComponentSlotForgetsADeletedComponent)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto window = std::make_unique<Window>(juce::Rectangle<int>(100, 100, 100, 60), 0);
    juce::Component child;
    window->addAndMakeVisible(child);
    source.setLastComponentUnderMouse(window.get());
    EXPECT_EQ(source.getLastComponentUnderMouse(), window.get());
    // A child has no peer of its own and takes the scale from the window it is in. Once removed it
    // has no window to ask, and the factor is 1.
    EXPECT_EQ(child.getDisplayScaleFactor(), window->getPeer()->getDisplayDeviceScaleFactor());
    // Detached before the window is deleted, so the child lives on without a parent for the last
    // check.
    window->removeChildComponent(&child);
    // The slot still names this window here; it has to become null by itself, or it would point to
    // a deleted component.
    window.reset();
    EXPECT_EQ(source.getLastComponentUnderMouse(), nullptr);
    EXPECT_EQ(child.getDisplayScaleFactor(), 1.0f);
}

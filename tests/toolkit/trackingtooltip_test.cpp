/* The tracking tooltip window on the process's own Xvfb: tips that survive clicks while
   tracking, tips shown at once where the mouse is, the component found under a transparent
   overlay, and the boxes' hit-test switch around each search. The window's clock is the
   test's, moved between timer ticks. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/trackingtooltipwindow.h"
#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using zov::toolkit::TrackingTooltipWindow;

namespace {

struct TipClient : juce::Component, juce::SettableTooltipClient {
    explicit TipClient(const juce::String &tip) { setTooltip(tip); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

/* A window with a client in it and, over the client, an overlay that has no tip. */
struct TipWindow : juce::Component {
    // With the window at (100, 100), the box covers x 120 to 219 and y 120 to 179 on the screen.
    // The overlay is added after the box and fills the window, so it is the topmost component
    // everywhere, even over the box.
    TipWindow()
    {
        setBounds(100, 100, 300, 200);
        box.setBounds(20, 20, 100, 60);
        overlay.setBounds(0, 0, 300, 200);
        addAndMakeVisible(box);
        addAndMakeVisible(overlay);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
    TipClient box{"the box's tip"};
    juce::Component overlay;
};

/* Each timer tick asks for the component first (a manually shown tip reads no clock). */
struct ClockedTracking : TrackingTooltipWindow {
    juce::uint32 getMillisecondCounter() override { return now; }
    // Direct calls from a test raise the count too, not just the timer's.
    juce::Component *getTooltipComponent() override
    {
        ++ticks;
        return TrackingTooltipWindow::getTooltipComponent();
    }
    juce::uint32 now = 1000000;
    int ticks = 0;
};

std::vector<bool> g_tipSwitches;

class TrackingTips : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    void SetUp() override
    {
        window = std::make_unique<TipWindow>();
        ASSERT_TRUE(pumpUntil([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        /* A click gives the process the focus (tips show only in front), on the overlay away
           from the box; then the mouse rests on the box. */
        xinput::moveTo(350, 250);
        xinput::button(1, true);
        xinput::button(1, false);
        ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
        xinput::moveTo(160, 150);
        // Pointer moves arrive as events, so the set-up waits until the toolkit itself reports the
        // new position.
        ASSERT_TRUE(pumpUntil([] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() ==
                   juce::Point<int>(160, 150);
        }));
        // Made last, so that none of its timer ticks fall during the click and the moves above.
        tips = std::make_unique<ClockedTracking>();
    }
    void TearDown() override
    {
        // The switch is static and outlives the window; clearing it here keeps a test that stops
        // early from leaving its switch to the next one.
        TrackingTooltipWindow::setHitTestModeSwitch(nullptr);
        tips.reset();
        window.reset();
        pumpIdle();
    }
    // Moves the clock first and only then notes the count, so the tick waited for sees the new
    // time: tickAt(900) sets it to 1000900. A failed wait ends this helper, not the test that
    // called it.
    void tickAt(juce::uint32 elapsed)
    {
        tips->now = 1000000 + elapsed;
        const int before = tips->ticks;
        ASSERT_TRUE(pumpUntil([&] { return tips->ticks > before; }));
    }
    std::unique_ptr<TipWindow> window;
    std::unique_ptr<ClockedTracking> tips;
};

} // namespace

TEST_F(TrackingTips, TheClientUnderAnOverlayWithoutATipIsFound)
{
    EXPECT_EQ(TrackingTooltipWindow::findComponentWithTipAt({160, 150}), &window->box);
    EXPECT_EQ(TrackingTooltipWindow::findComponentWithTipAt({350, 250}), nullptr) << "beside the box";
    EXPECT_EQ(tips->getTooltipComponent(), &window->box);
    EXPECT_TRUE(TrackingTooltipWindow::HasTooltip(&window->box));
    EXPECT_FALSE(TrackingTooltipWindow::HasTooltip(&window->overlay));
    EXPECT_FALSE(TrackingTooltipWindow::HasTooltip(nullptr));
    // A component that can carry a tip but whose text is empty counts as having none.
    TipClient silent("");
    EXPECT_FALSE(TrackingTooltipWindow::HasTooltip(&silent));
}

TEST_F(TrackingTips, TheBoxesHitTestSwitchIsOnOnlyWhileLooking)
{
    TrackingTooltipWindow::setHitTestModeSwitch([](bool on) { g_tipSwitches.push_back(on); });
    // Emptied once the switch is in place, so that only the search below is recorded. No messages
    // are pumped before the check, so no timer tick can add a pair of its own.
    g_tipSwitches.clear();
    // The qualified name goes past the counting override straight to the search under test.
    tips->TrackingTooltipWindow::getTooltipComponent();
    EXPECT_EQ(g_tipSwitches, (std::vector<bool>{true, false}));
    TrackingTooltipWindow::setHitTestModeSwitch(nullptr);
}

TEST_F(TrackingTips, AClickKeepsTheTipOnlyWhileTracking)
{
    for (bool tracking : {true, false}) {
        SCOPED_TRACE(tracking ? "tracking" : "not tracking");
        // The fixture has already been set up once, so it is torn down first; each round then
        // starts with new windows and an untouched clock.
        TearDown();
        SetUp();
        if (tracking) {
            tips->startTracking();
            tips->trackMouse(&window->box);
            EXPECT_TRUE(tips->isVisible()) << "a tracked tip shows at once";
        } else {
            // Without tracking the tip has to wait out its delay, so the clock goes up in steps of
            // 50 ms until it shows, at 800 at the latest. The ticks at 900 and 950 below therefore
            // always move time forward.
            for (juce::uint32 elapsed = 0; elapsed <= 800 && !tips->isVisible(); elapsed += 50)
                tickAt(elapsed);
        }
        ASSERT_TRUE(tips->isVisible());
        EXPECT_EQ(tips->hideWhenMouseIsClicked(), !tracking);
        EXPECT_EQ(tips->hideWhenMouseMoves(), !tracking);
        xinput::button(1, true);
        pumpIdle();
        tickAt(900);
        EXPECT_EQ(tips->isVisible(), tracking) << "while the button is held";
        xinput::button(1, false);
        pumpIdle();
        tickAt(950);
        EXPECT_EQ(tips->isVisible(), tracking) << "after the click";
    }
}

TEST_F(TrackingTips, StartingHidesTheTipAndTheNextTrackShowsItWhereTheMouseIs)
{
    // Tracking hasn't been started yet: trackMouse shows a tip at once either way, which gives
    // startTracking something to hide.
    tips->trackMouse(&window->box);
    ASSERT_TRUE(tips->isVisible());
    tips->startTracking();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_TRUE(tips->isTracking());

    xinput::moveTo(180, 170);
    // The tip is expected at the mouse, so the toolkit must know the new position before
    // trackMouse is called.
    ASSERT_TRUE(pumpUntil([] {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() ==
               juce::Point<int>(180, 170);
    }));
    tips->trackMouse(&window->box);
    ASSERT_TRUE(tips->isVisible());
    const juce::Rectangle<int> at = tips->getScreenBounds();
    // The tip may stand beside the pointer, so its bounds are grown by 40 pixels on each side. A
    // left edge at 215 still passes, since 215 - 40 = 175 is left of 180; one at 221 fails.
    EXPECT_TRUE(at.expanded(40).contains(juce::Point<int>(180, 170))) << "the tip is not at the mouse";

    tips->stopTracking();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(tips->isTracking());
    // Turning tracking on again brings back no tip; that takes another trackMouse.
    tips->setTracking(true);
    EXPECT_TRUE(tips->isTracking());
    EXPECT_FALSE(tips->isVisible());
}

TEST_F(TrackingTips, ComponentsWithoutATipAreIgnored)
{
    // No tip is up at the start, so these checks show that an overlay without a tip, an empty text
    // and null bring none up, not what they do to one already showing.
    tips->trackMouse(&window->overlay);
    EXPECT_FALSE(tips->isVisible());
    TipClient silent("");
    tips->trackMouse(&silent);
    EXPECT_FALSE(tips->isVisible());
    tips->trackMouse(nullptr);
    EXPECT_FALSE(tips->isVisible());
}

TEST_F(TrackingTips, TheTrackedComponentDeletedTakesTheTipAway)
{
    tips->startTracking();
    tips->trackMouse(&window->box);
    ASSERT_TRUE(tips->isVisible());
    // The box is a member of the window and dies with it while its tip is showing. The ticks that
    // follow give the tip window its chance to notice, and TearDown's later reset of the empty
    // pointer does nothing.
    window.reset();
    tickAt(100);
    tickAt(150);
    EXPECT_FALSE(tips->isVisible());
}

TEST_F(TrackingTips, LongAndBrokenTextsShowSafely)
{
    // The text has one character outside ASCII, written as two UTF-8 bytes, and 5 + 20000 * 5 =
    // 100005 characters in all, far more than a tip can lay out on the screen.
    TipClient odd(juce::String::fromUTF8("caf\xc3\xa9 ") + juce::String::repeatedString("long ", 20000));
    odd.setBounds(20, 20, 100, 60);
    // The window doesn't own this component: it is a local, destroyed at the end of the test, and
    // leaves its parent by itself.
    window->addAndMakeVisible(odd);
    tips->trackMouse(&odd);
    EXPECT_TRUE(tips->isVisible());
    EXPECT_GT(tips->getWidth(), 0);
}

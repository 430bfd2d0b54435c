/* The patched Viewport's overlay scroll bars on the process's own Xvfb, with the activity clock
   injected: the timer is ticked by hand at chosen times, so nothing waits on wall-clock time.
   Normal mode stays the toolkit's; overlay mode hides needed bars at rest, shows them for wheel
   steps, scrolling keys, growing content and hovering, fades them 401 ms after the last
   activity, hides them at once on a resize, and follows a change of the look and feel. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

#include "xserver.h"

using namespace zovtest;

namespace overlayscrollbarstest {

// The count runs on from one test to the next and nothing sets it back, so a test may rely only on
// the difference between two times, not on the value 1000.
juce::uint32 fakeNow = 1000;
juce::uint32 fakeClock() { return fakeNow; }

// Answers with the present value of overlay whenever it is asked. Changing the field alone does
// not reach a viewport that already exists; sendLookAndFeelChange makes it ask again.
struct ModeLookAndFeel : juce::LookAndFeel_V4 {
    bool overlay = true;
    bool getViewportMouseoverScrollMode() override { return overlay; }
};

class OverlayScrollBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startOwnXServer());
        // The clock is set through a static function and the look and feel is the global default,
        // so both would outlast the fixture; TearDown has to clear them again.
        juce::DynamicScrollBarManager::setMillisecondCounter(&fakeClock);
        juce::LookAndFeel::setDefaultLookAndFeel(&laf);
    }
    void TearDown() override
    {
        // Running fades are dropped first, while the bars they belong to still exist. The window
        // goes next, but the viewport itself lives on in owned until the fixture's members are
        // destroyed.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::DynamicScrollBarManager::setMillisecondCounter(nullptr);
    }

    /* A 300 x 300 viewport on screen over content of the given size. */
    juce::Viewport &show(bool overlay, int contentWidth = 200, int contentHeight = 2000)
    {
        // Set before the viewport is built, so that it starts out in this mode and no look and
        // feel change is needed.
        laf.overlay = overlay;
        // On a second call within one test this deletes the earlier window. The earlier viewport
        // is only detached by that, as a parent does not own its children; it is deleted further
        // down, when owned takes the new one.
        window = std::make_unique<juce::Component>();
        window->setBounds(50, 50, 300, 300);
        viewport = new juce::Viewport();
        window->addAndMakeVisible(viewport);
        viewport->setBounds(0, 0, 300, 300);
        content = new juce::Component();
        content->setSize(contentWidth, contentHeight);
        // With true the viewport owns the content and deletes it, so the content pointer is good
        // only as long as the viewport lives.
        viewport->setViewedComponent(content, true);
        window->addToDesktop(0);
        window->setVisible(true);
        pumpIdle();
        owned.reset(viewport);
        // New content that does not fit shows its bar once, as activity: let that end.
        if (overlay && (vBar() || hBar())) {
            // Leaves the viewport at rest for the test: a tick 401 ms on ends the first showing,
            // and the fade it starts is cancelled, so that fading() does not report it later.
            EXPECT_TRUE(timing());
            tickAt(401);
            juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        }
        return *viewport;
    }

    // Coordinates are relative to the viewport, which is both the event's component and its
    // originator. The press position equals the present one, so the event never looks like a drag.
    juce::MouseEvent at(int x, int y, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> p{float(x), float(y)};
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, viewport, viewport,
                                juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }
    // Only for overlay mode: in normal mode getMouseListener is null, and it is used here
    // unchecked. A negative dy scrolls down, towards larger view positions.
    void wheel(float dx, float dy)
    {
        juce::MouseWheelDetails w{dx, dy, false, false, false};
        // What the viewport's mouse dispatch does for a wheel event: the viewport, then its
        // listeners.
        viewport->mouseWheelMove(at(100, 100), w);
        viewport->getMouseListener()->mouseWheelMove(at(100, 100), w);
    }
    /* The timer's tick at this many ms after the clock's present value. */
    void tickAt(juce::uint32 later)
    {
        // The clock moves before the callback, so the tick sees the later time. Once the timer has
        // stopped, a call only moves the clock.
        fakeNow += later;
        if (auto *l = viewport->getMouseListener(); l && l->isTimerRunning())
            l->timerCallback();
    }
    bool vBar() const { return viewport->getVerticalScrollBar().isVisible(); }
    bool hBar() const { return viewport->getHorizontalScrollBar().isVisible(); }
    bool timing() const { return viewport->getMouseListener() && viewport->getMouseListener()->isTimerRunning(); }
    // Asks about animations of any component, not just the bars, so one left running by earlier
    // steps would count as well. A bar that is fading out already reports itself as not visible.
    static bool fading() { return juce::Desktop::getInstance().getAnimator().isAnimating(); }

    // Declared before owned and so destroyed after it: the viewport is still alive when TearDown
    // ends and must not outlast its look and feel.
    ModeLookAndFeel laf;
    std::unique_ptr<juce::Component> window;
    juce::Viewport *viewport = nullptr;
    juce::Component *content = nullptr;
    std::unique_ptr<juce::Viewport> owned; // outlives its window: deleted after it
};

TEST_F(OverlayScrollBars, NormalModeIsTheToolkitsAndItsArrowKeysScroll)
{
    auto &vp = show(false);
    EXPECT_FALSE(vp.isDynamicScrollingEnabled());
    EXPECT_EQ(vp.getMouseListener(), nullptr);
    EXPECT_TRUE(vBar());
    EXPECT_FALSE(hBar());
    EXPECT_EQ(vp.getMaximumVisibleWidth(), 300 - vp.getScrollBarThickness());
    EXPECT_TRUE(vp.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    pumpIdle(); // (a bar tells its listeners asynchronously)
    EXPECT_GT(vp.getViewPositionY(), 0);
}

TEST_F(OverlayScrollBars, AWheelStepShowsTheBarWhichFadesAfterTheActivityEnds)
{
    auto &vp = show(true);
    ASSERT_TRUE(vp.isDynamicScrollingEnabled());
    EXPECT_FALSE(vBar()) << "hidden at rest";
    // The bar is needed, as 2000 does not fit in 300, but not shown. Across, 200 fits in 300, so
    // no bar is needed even latently.
    EXPECT_TRUE(vp.getVerticalScrollBarVisibleOrLatentlyVisible());
    EXPECT_FALSE(vp.getHorizontalScrollBarVisibleOrLatentlyVisible());
    EXPECT_EQ(vp.getMaximumVisibleWidth(), 300) << "the content keeps the whole viewport";
    wheel(0, -0.5f);
    EXPECT_GT(vp.getViewPositionY(), 0) << "scrolled";
    EXPECT_TRUE(vBar());
    EXPECT_TRUE(timing());
    EXPECT_TRUE(vp.isScrollingNow());
    // The steps add up to 100, 300, 400 and 401 ms after the wheel. At exactly 400 the bar is
    // still shown, and one millisecond more ends the activity and stops the timer.
    const struct {
        juce::uint32 after; // ms after the previous tick
        bool shown, timerOn;
    } ticks[] = {{100, true, true}, {200, true, true}, {100, true, true}, {1, false, false}};
    for (const auto &t : ticks) {
        tickAt(t.after);
        EXPECT_EQ(vBar(), t.shown) << "at +" << t.after;
        EXPECT_EQ(timing(), t.timerOn) << "at +" << t.after;
    }
    EXPECT_TRUE(fading()) << "401 ms after the wheel it fades out";
    EXPECT_FALSE(vp.isScrollingNow());
}

TEST_F(OverlayScrollBars, ActivityOnlyWhereTheContentDoesNotFit)
{
    const struct {
        const char *what;
        float dx, dy;
        bool vertical, horizontal;
    } cases[] = {
        {"a horizontal wheel step on content that fits across", 0.5f, 0, false, false},
        {"a vertical step", 0, -0.5f, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new viewport at rest, so a bar or timer from the case before cannot
        // decide the result.
        show(true);
        wheel(c.dx, c.dy);
        EXPECT_EQ(vBar(), c.vertical);
        EXPECT_EQ(hBar(), c.horizontal);
        EXPECT_EQ(timing(), c.vertical || c.horizontal);
    }
}

TEST_F(OverlayScrollBars, ArrowKeysScrollAndFlashTheBar)
{
    auto &vp = show(true);
    EXPECT_TRUE(vp.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    pumpIdle();
    EXPECT_GT(vp.getViewPositionY(), 0);
    EXPECT_TRUE(vBar());
    EXPECT_TRUE(timing());
    EXPECT_FALSE(vp.keyPressed(juce::KeyPress(juce::KeyPress::leftKey))) << "no horizontal bar to move";
}

TEST_F(OverlayScrollBars, AResizeWhileShowingHidesAtOnceWithoutAFade)
{
    auto &vp = show(true);
    wheel(0, -0.5f);
    ASSERT_TRUE(vBar());
    // The content still does not fit and the clock has not moved, so neither a lost need for the
    // bar nor the end of the activity can be what hides it.
    vp.setSize(280, 290);
    EXPECT_FALSE(vBar());
    EXPECT_FALSE(timing());
    EXPECT_FALSE(fading());
}

TEST_F(OverlayScrollBars, ContentGrowingPastTheViewShowsTheBarOnce)
{
    auto &vp = show(true, 200, 100);
    EXPECT_FALSE(vp.getVerticalScrollBarVisibleOrLatentlyVisible());
    // Going from 100 to 900 crosses the view's height of 300, which counts as activity. The later
    // step from 900 to 950 starts beyond it already and so shows nothing.
    content->setSize(200, 900);
    EXPECT_TRUE(vBar());
    EXPECT_TRUE(timing());
    tickAt(401);
    EXPECT_FALSE(vBar());
    content->setSize(200, 950);
    EXPECT_FALSE(vBar()) << "still needed: no second showing";
}

TEST_F(OverlayScrollBars, HoveringOverTheStripShowsAndLeavingHides)
{
    // The content overflows both ways, so both bars are needed and each can be shown on its own.
    auto &vp = show(true, 600, 2000);
    auto *listener = vp.getMouseListener();
    const int t = vp.getScrollBarThickness();
    // The order matters, as each step starts from the state the one before left: the move into the
    // content has a shown vertical bar to hide. A point at 300 - t / 2 lies in the middle of a
    // strip of thickness t along the edge.
    const struct {
        const char *what;
        char event; // m move, x exit
        int x, y;
        bool vertical, horizontal;
    } steps[] = {
        {"into the vertical strip", 'm', 300 - t / 2, 50, true, false},
        {"into the content", 'm', 100, 50, false, false},
        {"into the horizontal strip", 'm', 100, 300 - t / 2, false, true},
        {"out of the viewport", 'x', 400, 400, false, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.event == 'm')
            listener->mouseMove(at(s.x, s.y));
        else
            listener->mouseExit(at(s.x, s.y));
        EXPECT_EQ(vBar(), s.vertical);
        EXPECT_EQ(hBar(), s.horizontal);
        EXPECT_FALSE(timing()) << "hovering is no activity";
        EXPECT_FALSE(fading());
    }
    // During activity hovering elsewhere hides nothing.
    wheel(0, -0.5f);
    // The same point hid the bar in the second step above; now the wheel's activity is still
    // running and keeps it.
    listener->mouseMove(at(100, 50));
    EXPECT_TRUE(vBar());
}

TEST_F(OverlayScrollBars, AButtonHeldKeepsScrollingSoLayoutDoesNotHideTheBar)
{
    auto &vp = show(true);
    wheel(0, -0.5f);
    vp.getMouseListener()->mouseDown(at(295, 50, juce::ModifierKeys::leftButtonModifier));
    // Moves the clock without a tick, so no timer callback runs. 5000 ms is far past the 400 ms
    // limit, which leaves the held button as the only reason to be still scrolling; once it is
    // released, the answer turns false at once.
    fakeNow += 5000;
    EXPECT_TRUE(vp.isScrollingNow());
    // The new size makes the viewport lay itself out, which would hide the bar if no scrolling
    // were going on.
    content->setSize(200, 2100);
    EXPECT_TRUE(vBar());
    vp.getMouseListener()->mouseUp(at(295, 50));
    EXPECT_FALSE(vp.isScrollingNow());
}

TEST_F(OverlayScrollBars, SwitchingTheModeLaysTheViewportOutAgain)
{
    auto &vp = show(true);
    laf.overlay = false;
    vp.sendLookAndFeelChange();
    EXPECT_FALSE(vp.isDynamicScrollingEnabled());
    EXPECT_EQ(vp.getMouseListener(), nullptr);
    EXPECT_TRUE(vBar());
    EXPECT_EQ(vp.getMaximumVisibleWidth(), 300 - vp.getScrollBarThickness());
    laf.overlay = true;
    vp.sendLookAndFeelChange();
    EXPECT_TRUE(vp.isDynamicScrollingEnabled());
    // Returning to overlay mode is no activity: the bar normal mode showed is hidden, though the
    // content still does not fit.
    EXPECT_FALSE(vBar());
    EXPECT_EQ(vp.getMaximumVisibleWidth(), 300);
}

TEST_F(OverlayScrollBars, RepaintsPostedFromAnotherThreadWhileTheTimerRuns)
{
    auto &vp = show(true);
    wheel(0, -0.5f);
    std::atomic<int> done{0};
    std::thread other([&] {
        // The posted calls hold references to locals of this test, so all 200 must have run before
        // it returns; the join and the wait for the count below see to that.
        for (int i = 0; i < 200; ++i)
            juce::MessageManager::callAsync([&vp, &done] {
                vp.repaint();
                ++done;
            });
    });
    // Ten ticks of 50 ms make 500 ms. The eighth, at 400 ms, still keeps the bar, and the ninth,
    // at 450 ms, ends the activity.
    for (juce::uint32 i = 0; i < 10; ++i) {
        tickAt(50);
        pumpIdle();
    }
    other.join();
    EXPECT_TRUE(pumpUntil([&] { return done.load() == 200; }));
    EXPECT_FALSE(vBar()) << "the activity ended on its ticks";
}

} // namespace overlayscrollbarstest

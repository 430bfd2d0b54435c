/* Bubbles on the process's own Xvfb (one 1024 x 768 display): where they go around rectangles
   and points, the bounds their outline takes, fades stepped one timer callback at a time on a
   clock the test moves, the message duration under the mouse, and following a component. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/bubble.h"
#include "xserver.h"

using namespace zovtest;
using zov::toolkit::MyBubbleComponent;
using zov::toolkit::MyBubbleMessageComponent;

namespace {

/* A bubble whose content has a fixed size. */
struct FixedBubble : MyBubbleComponent {
    // Reads the fields anew at each call, so a test can change width or height and place the
    // bubble again.
    void getContentSize(int &w, int &h) override
    {
        w = width;
        h = height;
    }
    void paintContent(juce::Graphics &, int, int) override {}
    int width = 40, height = 20;
};

/* A message bubble on the test's clock, in front whatever the window manager says. */
struct ClockedBubble : MyBubbleMessageComponent {
    // Fades take the time from here, so they advance only when a test adds to clock.
    juce::uint32 now() override { return clock; }
    bool inForeground() override { return true; }
    juce::uint32 clock = 100000;
};

/* A window for a bubble to point at. */
struct TargetWindow : juce::Component {
    // Without style flags the window has no title bar, so the rectangle given is the area the
    // bubble points at.
    explicit TargetWindow(juce::Rectangle<int> r)
    {
        setBounds(r);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// Builds an event for calling a component's mouse handlers directly; the real pointer does not
// have to move.
juce::MouseEvent bubbleMouseEvent(juce::Component &c)
{
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, {1.0f, 1.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                            {1.0f, 1.0f}, juce::Time::getCurrentTime(), 0, false);
}

class Bubbles : public ::testing::Test {
protected:
    // The server has to be running before anything asks the desktop for its displays, so it starts
    // ahead of the first SetUp.
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    void SetUp() override
    {
        const auto *d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE(d, nullptr);
        // A panel or another screen size would change the room on each side and with it the sides
        // and coordinates expected below.
        ASSERT_EQ(d->userArea, juce::Rectangle<int>(0, 0, 1024, 768)) << "the placements below assume this display";
    }
    /* A message bubble with a short text, shown beside a rectangle. */
    static ClockedBubble *shownBubble(int fadeIn, int fadeOut)
    {
        // The bubble deletes itself once it has faded out; until then the caller owns it. Tests
        // therefore hold it in a SafePointer, which turns null when the bubble goes, and delete it
        // themselves if it is still there at the end.
        auto *b = new ClockedBubble;
        // The fade times come first because showAt starts the fade.
        b->setFadeTimes(fadeIn, fadeOut);
        b->showAt(juce::Rectangle<int>(400, 300, 40, 20), "hello");
        return b;
    }
};

// The side names the edge of the bubble that carries the arrow, so sideTop means the bubble hangs
// below its target.
struct RectanglePlacement {
    const char *where;
    juce::Rectangle<int> target;
    int side;
    juce::Point<int> tip;
    juce::Point<int> content; /* top-left, on the screen */
};

// For the first row the rooms are 738 below, 10 above and 500 to either side, so the bubble goes
// below. The tip sits at the target's centre x, 512, and 10 under its bottom edge, at y 40; the
// content starts 6 further down and is centred, 512 - 20 = 492. In the last row above and below
// both offer 374, and below wins.
TEST_F(Bubbles, GoesToTheSideOfARectangleWithMostRoom)
{
    /* Content 40 x 20 without margins; the arrow gap is 10. */
    const RectanglePlacement cases[] = {
        {"near the top, most room below", {500, 10, 24, 20}, MyBubbleComponent::sideTop, {512, 40}, {492, 46}},
        {"at the right edge", {950, 300, 24, 20}, MyBubbleComponent::sideRight, {940, 310}, {894, 300}},
        {"at the left edge", {10, 300, 24, 20}, MyBubbleComponent::sideLeft, {44, 310}, {50, 300}},
        {"near the bottom, as far from left as right", {500, 700, 24, 20}, MyBubbleComponent::sideBottom, {512, 690}, {492, 664}},
        {"as far from the top as the bottom", {300, 374, 424, 20}, MyBubbleComponent::sideTop, {512, 404}, {492, 410}},
    };
    for (const RectanglePlacement &c : cases) {
        SCOPED_TRACE(c.where);
        FixedBubble b;
        b.setMargins(0, 0, 0);
        b.setShowArrow(true);
        b.setPosition(c.target);
        EXPECT_EQ(b.getArrowSide(), c.side);
        EXPECT_EQ(b.getTipPosition(), c.tip);
        // The content area is relative to the bubble; adding the bubble's position gives the
        // screen coordinates of the table.
        EXPECT_EQ(b.getContentArea().getPosition() + b.getPosition(), c.content);
        EXPECT_EQ(b.getContentArea().getWidth(), 40);
        /* The arrow reaches the tip: the outline's bounds touch it on the arrow's edge. */
        const juce::Rectangle<float> outline = b.getBodyPath().getBounds() + b.getPosition().toFloat();
        const juce::Point<float> tip = c.tip.toFloat();
        // The order top, left, bottom, right has to match the values of the side constants, since
        // c.side is the index.
        const float edge[] = {outline.getY(), outline.getX(), outline.getBottom(), outline.getRight()};
        const float along = c.side == MyBubbleComponent::sideTop || c.side == MyBubbleComponent::sideBottom ? tip.y : tip.x;
        EXPECT_NEAR(edge[c.side], along, 0.01);
    }
}

// A negative bias prefers the left of the point and a positive one the right; the bias gives way
// when there is no room there.
struct PointPlacement {
    const char *where;
    juce::Point<int> point;
    int bias;
    int side;
    juce::Point<int> content;
};

TEST_F(Bubbles, GoesBesideAPointOffTheRectangleAroundIt)
{
    // The content keeps 15 pixels from the point across and 18 down: from (500, 400) it starts at
    // (515, 418), and on the left it ends at 445 + 40 = 485. At x 1000 it would reach 1055, beyond
    // the 1024 of the screen, so it changes sides. At y 750 it would reach 788, beyond 768, so it
    // moves up and ends at 732.
    const PointPlacement cases[] = {
        {"room right and below", {500, 400}, 0, MyBubbleComponent::sideLeft, {515, 418}},
        {"biased to the left", {500, 400}, -1, MyBubbleComponent::sideRight, {445, 418}},
        {"no room right", {1000, 400}, 0, MyBubbleComponent::sideRight, {945, 418}},
        {"biased right without room there", {1000, 400}, 1, MyBubbleComponent::sideRight, {945, 418}},
        {"no room below", {500, 750}, 0, MyBubbleComponent::sideLeft, {515, 712}},
    };
    for (const PointPlacement &c : cases) {
        SCOPED_TRACE(c.where);
        FixedBubble b;
        b.setMargins(0, 0, 0);
        b.setBias(c.bias);
        b.setPosition(c.point.x, c.point.y, juce::Rectangle<int>(c.point.x - 10, c.point.y - 10, 20, 20));
        EXPECT_EQ(b.getArrowSide(), c.side);
        EXPECT_EQ(b.getContentArea().getPosition() + b.getPosition(), c.content);
    }
}

TEST_F(Bubbles, CentreModeCentresOnTheRectangleAboveOrBelow)
{
    FixedBubble b;
    b.setMargins(0, 0, 0);
    b.centreMode = true;
    // The rectangle's centre decides x, 330 - 20 = 310, while the point's own x of 300 plays no
    // part. The point's y still sets the height: 100 + 18 = 118.
    b.setPosition(300, 100, juce::Rectangle<int>(280, 90, 100, 20));
    EXPECT_EQ(b.getArrowSide(), MyBubbleComponent::sideTop);
    EXPECT_EQ(b.getContentArea().getPosition() + b.getPosition(), juce::Point<int>(310, 118));
    // Below y 750 there is no room for 18 + 20 pixels, so the content goes above: 750 - 18 - 20 =
    // 712.
    b.setPosition(300, 750, juce::Rectangle<int>(280, 740, 100, 20));
    EXPECT_EQ(b.getArrowSide(), MyBubbleComponent::sideBottom);
    EXPECT_EQ(b.getContentArea().getPosition() + b.getPosition(), juce::Point<int>(310, 712));
}

TEST_F(Bubbles, BoundsWidenTheBodyByTheCircleLineWidth)
{
    struct Case {
        const char *what;
        int width, height, margin, extra;
        juce::Point<int> size;
    };
    // The line adds 3 pixels on each side, so even an empty bubble is 6 x 6. A margin is added
    // once per direction and not once per side: 40 + 16 + 6 = 62. The extra height goes to the
    // body alone: 20 + 7 + 6 = 33.
    const Case cases[] = {
        {"nothing at all", 0, 0, 0, 0, {6, 6}},
        {"content and margins", 40, 20, 16, 0, {62, 42}},
        {"extra body height", 40, 20, 0, 7, {46, 33}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FixedBubble b;
        b.width = c.width;
        b.height = c.height;
        b.setMargins(c.margin, c.margin, c.extra);
        b.setPosition(juce::Rectangle<int>(500, 300, 20, 20));
        EXPECT_EQ(b.getBounds().getWidth(), c.size.x);
        EXPECT_EQ(b.getBounds().getHeight(), c.size.y);
        // The content area starts right inside the line whatever the margins are, so margins widen
        // it and do not move it.
        EXPECT_EQ(b.getContentArea().getPosition(), juce::Point<int>(3, 3));
    }
}

TEST_F(Bubbles, AMinimumWidthWidensNarrowContent)
{
    FixedBubble b;
    b.setMargins(0, 0, 0);
    // The minimum is a floor and not a fixed width: content of 40 grows to 120, and content of 200
    // keeps its width.
    b.setMinimumWidth(120);
    b.setPosition(juce::Rectangle<int>(500, 300, 20, 20));
    EXPECT_EQ(b.getContentArea().getWidth(), 120);
    b.width = 200;
    // A changed content size takes effect only when the bubble is placed again.
    b.setPosition(juce::Rectangle<int>(500, 300, 20, 20));
    EXPECT_EQ(b.getContentArea().getWidth(), 200);
}

TEST_F(Bubbles, FadesStepByTimerCallbacks)
{
    /* The fade step interval is 33 ms; the clock moves one interval per callback. */
    struct Case {
        const char *what;
        int fadeIn;
        std::vector<double> opacities; /* after each callback, the last one ending the fade */
    };
    // For 100 ms the callbacks come 33, 66, 99 and 132 ms after showing. The opacity is full at
    // the second, but the fade is over only with the last, the first one past 100 ms. For 50 ms
    // they come at 33 and 66.
    const Case cases[] = {
        {"100 ms: halfway, then the rest", 100, {0.5, 1.0, 1.0, 1.0}},
        {"50 ms: the last interval is one whole step", 50, {1.0, 1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::Component::SafePointer<ClockedBubble> b(shownBubble(c.fadeIn, 0));
        // Showing only starts the fade: the bubble stays fully transparent until the first
        // callback.
        EXPECT_EQ(b->getOpacity(), 0.0);
        EXPECT_TRUE(b->isTimerRunning(MyBubbleMessageComponent::fadeTimer));
        for (double expected : c.opacities) {
            b->clock += 33;
            // Called directly, without the message loop, so real time has no influence on the
            // steps.
            b->timerCallback(MyBubbleMessageComponent::fadeTimer);
            EXPECT_DOUBLE_EQ(b->getOpacity(), expected);
        }
        EXPECT_FALSE(b->isTimerRunning(MyBubbleMessageComponent::fadeTimer));
        delete b.getComponent();
    }
}

TEST_F(Bubbles, WithoutFadeTimesShowsAtOnceAndVanishesAtOnce)
{
    juce::Component::SafePointer<ClockedBubble> b(shownBubble(0, 0));
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->getOpacity(), 1.0);
    EXPECT_FALSE(b->isTimerRunning(MyBubbleMessageComponent::fadeTimer));
    // The end of the message duration takes the bubble away. Without a fade-out it is deleted
    // inside this call, so only the SafePointer may be looked at afterwards.
    b->timerCallback(MyBubbleMessageComponent::durationTimer);
    EXPECT_EQ(b.getComponent(), nullptr);
}

TEST_F(Bubbles, FadesOutFromItsOpacityThenDeletesItself)
{
    juce::Component::SafePointer<ClockedBubble> b(shownBubble(0, 66));
    // With a fade-out time set, deleteMe only starts the fade and the object lives on.
    b->deleteMe();
    ASSERT_NE(b.getComponent(), nullptr);
    EXPECT_EQ(b->getTargetOpacity(), 0.0);
    b->clock += 33;
    b->timerCallback(MyBubbleMessageComponent::fadeTimer);
    ASSERT_NE(b.getComponent(), nullptr);
    // 66 ms are two intervals. The opacity already reaches 0 at the first, but the bubble is
    // deleted only by the callback at the end of the full time.
    EXPECT_DOUBLE_EQ(b->getOpacity(), 0.0);
    /* A second deleteMe during the fade changes nothing. */
    b->deleteMe();
    ASSERT_NE(b.getComponent(), nullptr);
    b->clock += 33;
    b->timerCallback(MyBubbleMessageComponent::fadeTimer);
    EXPECT_EQ(b.getComponent(), nullptr);
}

TEST_F(Bubbles, ShowingAgainDuringAFadeOutFadesBackIn)
{
    juce::Component::SafePointer<ClockedBubble> b(shownBubble(0, 200));
    b->deleteMe();
    b->clock += 33;
    b->timerCallback(MyBubbleMessageComponent::fadeTimer);
    EXPECT_LT(b->getOpacity(), 1.0);
    // Showing again must also call off the pending deletion. With no fade-in time the opacity
    // returns to 1 at once.
    b->showAt(juce::Rectangle<int>(400, 300, 40, 20), "again");
    EXPECT_EQ(b->getOpacity(), 1.0);
    // Ten steps are 330 ms, well past the 200 ms of the fade-out, so a deletion still pending
    // would have happened by the end of the loop.
    for (int i = 0; i < 10; ++i) {
        b->clock += 33;
        b->timerCallback(MyBubbleMessageComponent::fadeTimer);
    }
    ASSERT_NE(b.getComponent(), nullptr);
    EXPECT_EQ(b->getOpacity(), 1.0);
    delete b.getComponent();
}

TEST_F(Bubbles, FollowsItsTargetAndGoesWithItWithoutAFade)
{
    TargetWindow window({200, 200, 60, 30});
    // The window must really be on the screen first, because a bubble whose target cannot be seen
    // stays hidden.
    ASSERT_TRUE(pumpUntil([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    juce::Component::SafePointer<ClockedBubble> b(new ClockedBubble);
    b->setFadeTimes(0, 250);
    b->setMessageDuration(1500);
    b->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    b->showAt(&window, "following");
    ASSERT_TRUE(b->isVisible());
    EXPECT_TRUE(b->isTimerRunning(MyBubbleMessageComponent::durationTimer));
    // Position and size are kept from before the changes, as the checks below compare against
    // them.
    const juce::Point<int> tip = b->getTipPosition();
    const juce::Rectangle<int> size = b->getBounds();

    /* A new text keeps the bubble's size until the target moves. */
    b->setText("a much longer text than the one before, on two lines at least");
    EXPECT_EQ(b->getBounds(), size);
    // The window moves by (60, 20) and the tip by the same amount. This move is also when the
    // bubble takes the size of its new text.
    window.setTopLeftPosition(260, 220);
    EXPECT_EQ(b->getTipPosition(), tip + juce::Point<int>(60, 20));
    EXPECT_NE(b->getBounds().getWidth(), size.getWidth());

    // Hiding the target deletes the bubble at once, although a fade-out of 250 ms is set: no timer
    // callback runs between these two lines.
    window.setVisible(false);
    EXPECT_EQ(b.getComponent(), nullptr);
}

TEST_F(Bubbles, GoesWhenItsTargetIsDeleted)
{
    auto window = std::make_unique<TargetWindow>(juce::Rectangle<int>(200, 200, 60, 30));
    ASSERT_TRUE(pumpUntil([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    juce::Component::SafePointer<ClockedBubble> b(new ClockedBubble);
    b->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    b->showAt(window.get(), "x");
    // Deleting the target takes the bubble with it within the same call, so it is never left
    // pointing at a dead component.
    window.reset();
    EXPECT_EQ(b.getComponent(), nullptr);
}

TEST_F(Bubbles, HoveringHoldsTheMessageAndLeavingRestartsItsWholeDuration)
{
    TargetWindow window({200, 200, 60, 30});
    ASSERT_TRUE(pumpUntil([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    juce::Component::SafePointer<ClockedBubble> b(new ClockedBubble);
    b->setMessageDuration(1500);
    b->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    b->showAt(&window, "held");
    ASSERT_TRUE(b->isTimerRunning(MyBubbleMessageComponent::durationTimer));
    // While the mouse is over the bubble its duration timer stands still, so the message cannot
    // vanish under a reader.
    b->mouseEnter(bubbleMouseEvent(*b));
    EXPECT_TRUE(b->isMouseOverBubble());
    EXPECT_FALSE(b->isTimerRunning(MyBubbleMessageComponent::durationTimer));
    b->mouseExit(bubbleMouseEvent(*b));
    EXPECT_TRUE(b->isTimerRunning(MyBubbleMessageComponent::durationTimer));
    // The whole 1500 ms start again on leaving; the time that passed before the mouse came is not
    // taken off.
    EXPECT_EQ(b->getTimerInterval(MyBubbleMessageComponent::durationTimer), 1500);
    delete b.getComponent();
}

TEST_F(Bubbles, ACoveredOrMissingTargetLeavesTheBubbleHidden)
{
    TargetWindow window({200, 200, 60, 30});
    // The cover lies over x 230 to 260 of the window, its right half, which includes the window's
    // centre at (230, 215).
    TargetWindow cover({230, 190, 60, 60});
    ASSERT_TRUE(pumpUntil([&] { return cover.isShowing() && cover.getPeer() != nullptr && window.getPeer() != nullptr; }));
    // The stacking order decides which window covers the other, so it is set explicitly; false
    // leaves the keyboard focus alone.
    cover.toFront(false);
    juce::Component::SafePointer<ClockedBubble> covered(new ClockedBubble);
    covered->showAt(&window, "covered");
    EXPECT_FALSE(covered->isVisible());
    // The bubble stays hidden but still remembers its target.
    EXPECT_EQ(covered->getTarget(), &window);
    juce::Component::SafePointer<ClockedBubble> none(new ClockedBubble);
    // The cast selects the showAt that takes a component instead of the one that takes a
    // rectangle.
    none->showAt(static_cast<juce::Component *>(nullptr), "none");
    EXPECT_FALSE(none->isVisible());
    delete covered.getComponent();
    delete none.getComponent();
}

TEST_F(Bubbles, ActivityIndicatorLightsOnEachTextAndWidensTheContent)
{
    ClockedBubble b;
    b.setText("dot");
    int plainWidth = 0, height = 0;
    // Measured before the indicator is switched on, to have the plain width for comparison.
    b.getContentSize(plainWidth, height);
    b.setUseActivityIndicator(true, juce::Colour(255, 230, 128), juce::Colour(153, 153, 153), false);
    int width = 0;
    b.getContentSize(width, height);
    // The indicator takes 11 pixels beside the text.
    EXPECT_EQ(width, plainWidth + 11);
    // A new text lights the indicator, and a timer of 175 ms puts it out again. The test calls
    // that timer's callback itself and does not wait.
    b.setText("dot again");
    ASSERT_NE(b.getActivityIndicator(), nullptr);
    EXPECT_TRUE(b.getActivityIndicator()->isLit());
    EXPECT_EQ(b.getActivityIndicator()->getTimerInterval(), 175);
    b.getActivityIndicator()->timerCallback();
    EXPECT_FALSE(b.getActivityIndicator()->isLit());
    // Switching the indicator off removes the object, so pointers to it must not be kept across
    // this call.
    b.setUseActivityIndicator(false, {}, {}, false);
    EXPECT_EQ(b.getActivityIndicator(), nullptr);
}

TEST_F(Bubbles, PaintsADarkBodyWithItsTextInside)
{
    ClockedBubble b;
    b.setShowArrow(true);
    b.showAt(juce::Rectangle<int>(400, 300, 40, 20), "MMMM");
    // At scale 1 a pixel of the image has the same coordinates as in the component, so the content
    // area can be used to pick pixels.
    const juce::Image shot = b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f);
    const juce::Rectangle<int> content = b.getContentArea();
    /* Inside the outline the body is mid grey at its top and near black at its bottom; the
       white text shows in the middle. */
    const juce::Colour low = shot.getPixelAt(content.getX() + 2, content.getBottom() - 3);
    const juce::Colour high = shot.getPixelAt(content.getX() + 2, content.getY() + 3);
    EXPECT_LT(low.getBrightness(), 0.15f);
    EXPECT_GT(high.getBrightness(), 0.5f);
    bool white = false;
    // Scans the middle row from the left and stops at the first nearly white pixel, which can only
    // come from the text.
    for (int x = content.getX(); x < content.getRight() && !white; ++x)
        white = shot.getPixelAt(x, content.getCentreY()).getBrightness() > 0.9f;
    EXPECT_TRUE(white);
    /* Outside the outline nothing is painted. */
    EXPECT_EQ(shot.getPixelAt(0, 0).getAlpha(), 0);
}

TEST_F(Bubbles, LongTextsAreCutAndTakeAFiniteBubble)
{
    ClockedBubble b;
    // 100 KiB of seven-letter words: the spaces give the layout places to break lines, so the
    // width limit is put to the test by wrapping text.
    std::string huge(100 * 1024, 'w');
    for (std::size_t i = 7; i < huge.size(); i += 8)
        huge[i] = ' ';
    b.showAt(juce::Rectangle<int>(400, 300, 40, 20), juce::String(huge));
    EXPECT_LE(b.getText().length(), MyBubbleMessageComponent::maximumTextLength + 1);
    // 6 is what the line adds around the body, as in the bounds test above; the text may not push
    // the bubble wider, however long it is.
    EXPECT_LE(b.getWidth(), 250 + 16 + 6 + 1);
    EXPECT_GT(b.getHeight(), 0);
}

} // namespace

/* The patched Component's fades on the process's own Xvfb. The fades' clock is injected and each
   step is made by hand at a chosen time, so nothing here waits on wall-clock time: a fade turned
   round goes on from the opacity it had reached, through the same proxy, and the proxy's end
   shows the component after a fade-in and leaves it hidden after a fade-out. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "xserver.h"

using namespace zovtest;

namespace componentfadestest {

// The tests fade a red box inside a window, or a window of its own, and look at the proxy that
// stands in for it. A fade advances when a test moves this clock forward and calls the proxy's
// tick(); the proxy reads the time through the function installed in SetUp. The value is never set
// back between tests, so they rely on differences in time. One test runs a table of fades and
// reversals, and the others check the proxy's place, drawing, movement and lifetime.
juce::uint32 fadeClockNow = 5000;
juce::uint32 fadeClock() { return fadeClockNow; }

// A solid, opaque fill, so that the alpha of a drawn pixel shows the proxy's opacity while its hue
// stays red.
struct RedBox : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
};

class ComponentFades : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startOwnXServer());
        // Installed before any fade begins, so each fade takes its times from the test's clock
        // from the start.
        juce::FadeInOutProxyComponent::setMillisecondCounter(&fadeClock);
        window = std::make_unique<juce::Component>();
        window->setBounds(60, 60, 300, 200);
        box = std::make_unique<RedBox>();
        window->addAndMakeVisible(*box);
        box->setBounds(100, 50, 80, 40);
        window->addToDesktop(0);
        window->setVisible(true);
        pumpIdle();
    }
    void TearDown() override
    {
        // The box goes first and takes the proxy of an unfinished fade with it, so no fade is left
        // when the clock is taken away.
        box.reset();
        window.reset();
        juce::FadeInOutProxyComponent::setMillisecondCounter(nullptr);
    }

    // Null when no fade is running. A tick can end the fade and remove the proxy, so callers ask
    // again after each step instead of keeping the pointer.
    juce::FadeInOutProxyComponent *proxy() const { return box->getFadeInOutProxy(); }
    /* One step of the running fade at this many ms after the clock's present value. */
    void stepAfter(juce::uint32 ms)
    {
        fadeClockNow += ms;
        if (auto *p = proxy())
            p->tick();
    }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<RedBox> box;
};

struct FadeStep {
    enum Op { out, in, step } op;
    int ms;           // the fade's time for out and in, the clock's advance for a step
    float alpha;      // the proxy's opacity afterwards (NaN: no proxy is left)
    // The box stays hidden as long as the proxy stands in for it, during a fade-in too, and is
    // shown when that fade ends.
    bool boxVisible;
};

struct FadeCase {
    std::string name;
    bool startsShown;
    std::vector<FadeStep> steps;
};

TEST_F(ComponentFades, AFadeTurnedRoundGoesOnFromItsOpacityThroughTheSameProxy)
{
    const float none = std::nanf("");
    // In the first case 100 of 300 ms bring the opacity from 1 to 2/3. The reversal then has its
    // full 300 ms for the remaining third, so 150 ms later it is 2/3 + 1/6 = 5/6, and 301 ms after
    // the turn the fade is over. A fade turned round before its first step is still at 1, has no
    // way to go, and ends at the next step.
    const std::vector<FadeCase> cases = {
        {"out, then in at two thirds",
         true,
         {{FadeStep::out, 300, 1.0f, false},
          {FadeStep::step, 0, 1.0f, false},
          {FadeStep::step, 100, 2.0f / 3.0f, false},
          {FadeStep::in, 300, 2.0f / 3.0f, false},
          {FadeStep::step, 150, 2.0f / 3.0f + (1.0f / 3.0f) * 0.5f, false},
          {FadeStep::step, 149, 2.0f / 3.0f + (1.0f / 3.0f) * 299.0f / 300.0f, false},
          {FadeStep::step, 2, none, true}}},
        {"out to the end",
         true,
         {{FadeStep::out, 300, 1.0f, false},
          {FadeStep::step, 0, 1.0f, false},
          {FadeStep::step, 150, 0.5f, false},
          {FadeStep::step, 151, none, false}}},
        {"in, then out at a half, then in again",
         false,
         {{FadeStep::in, 200, 0.0f, false},
          {FadeStep::step, 0, 0.0f, false},
          {FadeStep::step, 100, 0.5f, false},
          {FadeStep::out, 100, 0.5f, false},
          {FadeStep::step, 50, 0.25f, false},
          {FadeStep::in, 300, 0.25f, false},
          {FadeStep::step, 301, none, true}}},
        {"turned round before its first step", true,
         {{FadeStep::out, 300, 1.0f, false}, {FadeStep::in, 300, 1.0f, false}, {FadeStep::step, 0, none, true}}},
        {"out in no time", true, {{FadeStep::out, 0, none, false}}},
        {"in while shown", true, {{FadeStep::in, 200, none, true}}},
        {"out while hidden", false, {{FadeStep::out, 200, none, false}}},
        {"in in no time", false, {{FadeStep::in, 0, none, true}}},
    };

    for (const FadeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The box is shared by the cases, so its visibility is set anew for each of them.
        box->setVisible(c.startsShown);
        const juce::FadeInOutProxyComponent *first = nullptr;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const FadeStep &s = c.steps[i];
            if (s.op == FadeStep::out)
                box->fadeOutComponent(s.ms);
            else if (s.op == FadeStep::in)
                box->fadeInComponent(s.ms);
            else
                stepAfter(static_cast<juce::uint32>(s.ms));
            // NaN does not compare equal even to itself, so the mark for "no proxy" has to be
            // found with isnan.
            if (std::isnan(s.alpha)) {
                EXPECT_EQ(proxy(), nullptr);
            } else {
                ASSERT_NE(proxy(), nullptr);
                // Remembers the first proxy of the case; later steps must find the same address,
                // even after a change of direction.
                if (first == nullptr)
                    first = proxy();
                EXPECT_EQ(proxy(), first) << "a running fade is turned round, not replaced";
                EXPECT_NEAR(proxy()->getAlpha(), s.alpha, 1e-4f);
            }
            EXPECT_EQ(box->isVisible(), s.boxVisible);
        }
        // Fatal, because a proxy left over here would be picked up by the next case.
        ASSERT_EQ(proxy(), nullptr) << "each case runs its fade to the end";
    }
}

TEST_F(ComponentFades, TheProxyStandsBehindItsComponentIgnoresTheMouseAndDrawsTheSnapshotAtItsOpacity)
{
    box->fadeOutComponent(300);
    auto *p = proxy();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParentComponent(), window.get());
    // Children are stacked in index order, so the proxy sits directly below the box.
    EXPECT_EQ(window->getIndexOfChildComponent(p) + 1, window->getIndexOfChildComponent(box.get()));
    EXPECT_EQ(p->getBounds(), box->getBounds());
    // Both start as true, so the false results below must have been written by the call.
    bool clicksSelf = true, clicksChildren = true;
    p->getInterceptsMouseClicks(clicksSelf, clicksChildren);
    EXPECT_FALSE(clicksSelf);
    EXPECT_FALSE(clicksChildren);

    stepAfter(0);
    // Half of the 300 ms gives an opacity of 0.5, which is about 128 of 255 when drawn onto the
    // transparent image.
    stepAfter(150);
    juce::Image drawn(juce::Image::ARGB, p->getWidth(), p->getHeight(), true);
    {
        juce::Graphics g(drawn);
        // The false keeps the component's own alpha in effect while painting; ignoring it would
        // draw the snapshot fully opaque.
        p->paintEntireComponent(g, false);
    }
    const juce::Colour middle = drawn.getPixelAt(p->getWidth() / 2, p->getHeight() / 2);
    EXPECT_NEAR(middle.getAlpha(), 128, 3);
    EXPECT_GT(middle.getRed(), 250);
    EXPECT_EQ(middle.getGreen(), 0);
}

TEST_F(ComponentFades, AMovingFadeJumpsToItsCentreAtTheFirstStepThenMovesAndScales)
{
    // The fade moves by (40, -20) while shrinking to half size. Until its first step the proxy is
    // offset by the opposite amount. The box's centre is (140, 70), and half of the move is (20,
    // -10).
    box->fadeOutComponent(100, 40, -20, 0.5f);
    ASSERT_NE(proxy(), nullptr);
    EXPECT_EQ(proxy()->getBounds(), box->getBounds().translated(-40, 20));

    stepAfter(0);
    EXPECT_EQ(proxy()->getBounds(), box->getBounds());

    stepAfter(50); // half way: centre (160, 60), scale 0.75 of 80 x 40
    EXPECT_EQ(proxy()->getBounds(), juce::Rectangle<int>(160 - 30, 60 - 15, 60, 30));
    EXPECT_NEAR(proxy()->getScale(), 0.75f, 1e-5f);
}

TEST_F(ComponentFades, AWindowFadesThroughAProxyOnTheDesktopWithItsStyle)
{
    auto other = std::make_unique<RedBox>();
    other->setBounds(400, 80, 120, 60);
    const int style = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;
    other->addToDesktop(style);
    other->setVisible(true);
    pumpIdle();

    ASSERT_NE(other->getPeer(), nullptr);
    // Read back from the window itself, which may carry more flags than were asked for; the proxy
    // has to match all of them.
    const int windowStyle = other->getPeer()->getStyleFlags();
    ASSERT_EQ(windowStyle & style, style);
    other->fadeOutComponent(200);
    auto *p = other->getFadeInOutProxy();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->isOnDesktop());
    EXPECT_EQ(p->getPeer()->getStyleFlags(), windowStyle);
    EXPECT_FALSE(other->isVisible());
    // stepAfter() works on the fixture's box, so this proxy is stepped by hand. The second tick
    // comes 201 ms after the first, past the 200 ms of the fade, and p must not be used after it.
    fadeClockNow += 1;
    p->tick();
    fadeClockNow += 201;
    p->tick();
    EXPECT_EQ(other->getFadeInOutProxy(), nullptr);
}

TEST_F(ComponentFades, AComponentFreedWhileItFadesTakesItsProxyWithIt)
{
    box->fadeOutComponent(300);
    // Becomes null when the component it points to is deleted, so the check below never touches
    // freed memory.
    juce::Component::SafePointer<juce::Component> p(proxy());
    ASSERT_NE(p.getComponent(), nullptr);
    box.reset();
    EXPECT_EQ(p.getComponent(), nullptr);
    EXPECT_EQ(window->getNumChildComponents(), 0);
}

TEST_F(ComponentFades, AProxyFreedByItsParentLetsTheComponentFadeAgain)
{
    auto *first = new RedBox();
    window->addAndMakeVisible(first);
    first->setBounds(10, 10, 30, 30);
    first->fadeOutComponent(300);
    ASSERT_NE(first->getFadeInOutProxy(), nullptr);

    // A parent deleting every child it holds meets the proxy and its component in either order.
    window->removeChildComponent(box.get());
    // The window deletes the raw-allocated box and its proxy here. The fixture's box had to be
    // taken out before this, since its unique_ptr would otherwise delete it a second time.
    window->deleteAllChildren();
    EXPECT_EQ(window->getNumChildComponents(), 0);
    window->addAndMakeVisible(*box);

    box->fadeOutComponent(300);
    ASSERT_NE(proxy(), nullptr);
    window->removeChildComponent(proxy());
    delete proxy();
    EXPECT_EQ(proxy(), nullptr) << "the component forgets a proxy deleted by someone else";
    // The fade had hidden the box, and fading out a hidden component creates no proxy, so it has
    // to be shown before the next fade.
    box->setVisible(true);
    box->fadeOutComponent(300);
    EXPECT_NE(proxy(), nullptr);
    stepAfter(0);
    stepAfter(301);
    EXPECT_EQ(proxy(), nullptr);
}

} // namespace componentfadestest

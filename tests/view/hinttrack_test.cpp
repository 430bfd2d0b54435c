/* A box's hint as its tooltip, and a "hinttrack" box's tip following the mouse: tracking from
   the mouse's entry to its exit, in locked views only. */
#include <gtest/gtest.h>

#include <limits>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "toolkit/trackingtooltipwindow.h"
#include "view/boxcomponent.h"
#include "view/patcherview.h"
#include "view/viewtoolkit.h"
#include "viewtest.h"

namespace {

using zov::toolkit::TrackingTooltipWindow;
using zovtest::ViewTest;

// Builds an event at (5, 5) of c with no buttons held and no clicks, c being both the event's
// component and its originator. The tests pass it straight to the component's handlers, so nothing
// depends on where the real pointer is.
juce::MouseEvent hintMouseEvent(juce::Component &c)
{
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                            {5.0f, 5.0f}, juce::Time::getCurrentTime(), 0, false);
}

class HintTracking : public ViewTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since makeAt and newView below work on what it prepares.
        // The box exists before the view, so its component can be looked up as soon as the canvas
        // is there.
        ViewTest::SetUp();
        box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
        jbox_set_hintstring(&box->b_ob, "value 42");
        view = newView();
        c = canvas(view);
        c->setBounds(100, 100, 300, 200);
        c->addToDesktop(0);
        c->setVisible(true);
        component = c->boxComponentFromBox(&box->b_ob);
        ASSERT_NE(component, nullptr);
        ASSERT_NE(TrackingTooltipWindow::instance(), nullptr) << "the views' start makes the tooltip window";
    }
    void TearDown() override
    {
        // Tracking is stopped through a call that takes no view, so it is not tied to this
        // fixture's canvas. A test that ended between mouseEnter and mouseExit would otherwise
        // leave it running for the next one.
        patcherview_stop_tooltip_tracking();
        c->removeFromDesktop();
        ViewTest::TearDown();
    }
    t_jbox *box = nullptr;
    t_object *view = nullptr;
    zov::view::PatcherComponent *c = nullptr;
    zov::view::BoxComponent *component = nullptr;
};

TEST_F(HintTracking, TheHintIsTheTipInLockedViewsOnly)
{
    EXPECT_EQ(component->getTooltip(), "");
    patcherview_set_locked(view, 1);
    EXPECT_EQ(component->getTooltip(), "value 42");
    // The byte ff can't occur in UTF-8, so the tip shows U+FFFD (ef bf bd) in its place and keeps
    // the rest. The space after each escape matters: the b of "bytes" would be read as another hex
    // digit.
    jbox_set_hintstring(&box->b_ob, "bad \xff bytes");
    EXPECT_EQ(component->getTooltip(), juce::String::fromUTF8("bad \xef\xbf\xbd bytes"));
}

TEST_F(HintTracking, AHintTrackBoxTracksFromTheMousesEntryToItsExit)
{
    // Tracking needs both conditions: the second and third rows each drop one of them and expect
    // no tip.
    struct Case {
        const char *what;
        bool locked;
        char hinttrack;
        bool tracks;
    } cases[] = {
        {"locked, tracking hint", true, 1, true},
        {"unlocked", false, 1, false},
        {"locked, plain hint", true, 0, false},
    };
    TrackingTooltipWindow *tips = TrackingTooltipWindow::instance();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        patcherview_set_locked(view, k.locked);
        box->b_hinttrack = k.hinttrack;
        component->mouseEnter(hintMouseEvent(*component));
        EXPECT_EQ(patcherview_get_tooltip_tracking(), k.tracks ? 1 : 0);
        EXPECT_EQ(tips->isVisible(), k.tracks) << "the tip shows at once";
        component->mouseDrag(hintMouseEvent(*component));
        EXPECT_EQ(tips->isVisible(), k.tracks) << "and stays through a drag";
        component->mouseExit(hintMouseEvent(*component));
        // Holds for all three rows, and it also leaves the shared component untracked before the
        // next row starts.
        EXPECT_EQ(patcherview_get_tooltip_tracking(), 0);
        EXPECT_FALSE(tips->isVisible());
    }
}

TEST_F(HintTracking, TheBoxesAnswerEveryHitWhileTheTipWindowLooks)
{
    patcherview_set_locked(view, 1);
    // With clicks switched off the box refuses even its own centre, which gives the special mode
    // below a refusal to override.
    component->setInterceptsMouseClicks(false, false);
    const juce::Point<int> inside = component->getLocalBounds().getCentre();
    EXPECT_FALSE(component->hitTest(inside.x, inside.y));
    // The mode is a static switch and not a property of this component, so it has to be turned off
    // again before the test ends.
    zov::view::BoxComponent::setSpecialHitTestMode(true);
    EXPECT_TRUE(component->hitTest(inside.x, inside.y));
    // The mode does not widen the box: x = -1 lies outside its bounds and is still refused.
    EXPECT_FALSE(component->hitTest(-1, inside.y));
    zov::view::BoxComponent::setSpecialHitTestMode(false);
    EXPECT_FALSE(component->hitTest(inside.x, inside.y));
}

/* What the test class's "gethintdelay" writes. */
long g_hintDelayWritten = 0;
void hintDelayOfTestBox(t_jbox *, long *delay) { *delay = g_hintDelayWritten; }

TEST_F(HintTracking, TheTipWaitsTheObjectsOwnDelayAndStandsCentredUnderTheBox)
{
    EXPECT_EQ(component->getDelayBeforeTipAppears(), 0) << "a class with no delay of its own takes the window's";
    // The method is added to the class itself and stays there after this test, so the check
    // without a delay has to come before it.
    class_addmethod(class_findbyname(gensym("box"), gensym(zovtest::kPlainBox)), zov::asMethod(&hintDelayOfTestBox),
                    "gethintdelay", ATOM_NOTCALLABLE, 0);
    // In each row delay is what the component reports and shown is what the window then waits. The
    // last row writes 2 to the power 40, whose low 32 bits are all zero: a plain cast to int would
    // give 0 and fall back to 700, so the value has to be clamped.
    struct Case {
        long written;
        int delay;
        int shown;
    } cases[] = {
        {100, 100, 100},      /* its own, although the window waits 700 ms */
        {0, 0, 700},          /* none: the window's */
        {-5, 0, 700},         /* nonsense: the window's */
        {1L << 40, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
    };
    TrackingTooltipWindow *tips = TrackingTooltipWindow::instance();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.written);
        g_hintDelayWritten = k.written;
        EXPECT_EQ(component->getDelayBeforeTipAppears(), k.delay);
        EXPECT_EQ(tips->getMillisecondsBeforeTipAppears(component), k.shown);
    }
    // The class keeps its method, so writing 0 again makes it answer as a class with no delay
    // would.
    g_hintDelayWritten = 0;

    const juce::Rectangle<int> s = component->getScreenBounds();
    juce::Rectangle<int> tip(0, 0, 61, 21);
    // The rectangle is passed in with its size set and only its position is changed. The x is the
    // box's middle less 61 / 2 = 30: for a component at screen x 100 and 54 wide, 100 + 27 - 30 =
    // 97.
    component->setTooltipBounds(tip);
    EXPECT_EQ(tip, juce::Rectangle<int>(s.getX() + s.getWidth() / 2 - 30, s.getBottom() + 10, 61, 21));
}

} // namespace

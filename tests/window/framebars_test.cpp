/* The frame's small components: the edge-following positioner, the sliding bar container, the
   divider's drag, the message bar (its message, "Don't show again", close button, link) and the
   check box it draws. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "window/framebars.h"
#include "window/messagebar.h"
#include "windowtest.h"

namespace {

using zov::window::ComponentPositioner;
using zov::window::MessageBarComponent;
using zovtest::WindowTest;

/* A mouse event on c at p (a press at `down`). */
juce::MouseEvent mouseAt(juce::Component &c, juce::Point<int> p, juce::Point<int> down,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // The last argument marks the event as a drag when p differs from the press point, so a
    // release on the spot still reads as a click. Both points are local to c, which is event
    // component and originator at once, and a handler's drag distance is p minus down.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                            juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, p != down);
}

using FrameBars = WindowTest;

// Attach moves the component whole and keeps its size; follow moves just the edge facing the
// reference and leaves the opposite one, so the size changes. The reference spans x 100 to 300:
// left attach puts the right edge at 100, so x is 100 - 300 = -200, while left follow keeps x at
// 20 and gives a width of 100 - 20 = 80. Right follow takes the left edge to 300 with the right
// edge still at 320, which leaves 20.
TEST_F(FrameBars, APositionerPutsOneEdgeOnTheReferencesEdge)
{
    struct Case {
        ComponentPositioner::ReferenceEdge edge;
        ComponentPositioner::PositioningMode mode;
        int offset;
        // Expected bounds in the parent's coordinates. In the last row the top edge goes to 50 +
        // 40 = 90, below the old bottom of 40, so the height stops at 0 instead of turning
        // negative.
        juce::Rectangle<int> want;
    };
    // Reference (100, 50, 200, 40); the positioned component starts at (20, 10, 300, 30).
    const Case cases[] = {
        {ComponentPositioner::left, ComponentPositioner::attach, 0, {-200, 10, 300, 30}},
        {ComponentPositioner::left, ComponentPositioner::follow, 0, {20, 10, 80, 30}},
        {ComponentPositioner::right, ComponentPositioner::attach, 0, {300, 10, 300, 30}},
        {ComponentPositioner::right, ComponentPositioner::follow, 0, {300, 10, 20, 30}},
        {ComponentPositioner::top, ComponentPositioner::attach, 0, {20, 20, 300, 30}},
        {ComponentPositioner::top, ComponentPositioner::follow, 0, {20, 10, 300, 40}},
        {ComponentPositioner::bottom, ComponentPositioner::attach, 0, {20, 90, 300, 30}},
        {ComponentPositioner::bottom, ComponentPositioner::attach, -30, {20, 60, 300, 30}},
        {ComponentPositioner::bottom, ComponentPositioner::follow, 0, {20, 90, 300, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " mode " << c.mode << " offset " << c.offset);
        // Declared before the positioner, so they are destroyed after it and outlive the
        // references it was given.
        juce::Component parent, reference, positioned;
        parent.addAndMakeVisible(reference);
        parent.addAndMakeVisible(positioned);
        reference.setBounds(100, 50, 200, 40);
        positioned.setBounds(20, 10, 300, 30);
        ComponentPositioner positioner(reference, positioned, c.edge, c.mode);
        // The offset shifts the target edge: bottom attach with -30 gives y = 90 - 30 = 60. It has
        // to be set before updateBounds for the result to include it.
        positioner.setOffset(c.offset);
        positioner.updateBounds();
        EXPECT_EQ(positioned.getBounds(), c.want);
    }
    // It follows every move of the reference.
    juce::Component reference, positioned;
    reference.setBounds(0, 0, 100, 20);
    // Nothing calls updateBounds on this one and there is no parent: the change of the reference's
    // bounds alone has to move the component. The reference's bottom goes from 20 to 45, so a y of
    // 20 would mean the resize went unnoticed.
    ComponentPositioner under(reference, positioned, ComponentPositioner::bottom, ComponentPositioner::attach);
    reference.setBounds(0, 0, 100, 45);
    EXPECT_EQ(positioned.getY(), 45);
}

// A 400 by 300 frame with a 30 wide toolbar on each side and a 40 high one across the top. That
// leaves a bar x from 30 to 370, a width of 340, and a resting y of 40.
struct Bars : juce::Component {
    Bars()
    {
        // The toolbars are members, so the frame shows them as children without owning them
        // through the component tree.
        for (juce::Component *c : {&left, &top, &right})
            addAndMakeVisible(c);
        setBounds(0, 0, 400, 300);
        left.setBounds(0, 0, 30, 300);
        right.setBounds(370, 0, 30, 300);
        top.setBounds(0, 0, 400, 40);
    }
    juce::Component left, top, right;
};

// The height of 26 is what the container takes as its own, and the solid red makes the bar
// recognisable in a picture of the container.
struct RedBar : juce::Component {
    RedBar() { setSize(100, 26); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
};

// The container's y tells the state: 40 - 26 = 14 is hidden behind the top toolbar and 40 is fully
// out. Reversing a running slide has to start from the y reached so far, not from either end.
TEST_F(FrameBars, ABarSlidesUnderTheComponentAboveAndBackFromWhereItIs)
{
    Bars frame;
    RedBar bar;
    // The container gets a plain pointer to the bar and is declared after both bar and frame, so
    // it is destroyed first.
    zov::window::PatcherFrameBarContainerComponent container(frame.left, frame.top, frame.right, &bar);
    frame.addAndMakeVisible(container);
    container.updatePositions();
    // Between the side toolbars, tucked under the top one while hidden.
    EXPECT_EQ(container.getBounds(), juce::Rectangle<int>(30, 40 - 26, 340, 26));
    EXPECT_FALSE(container.isBarShown());
    // A duration of 0 puts the bar in place within the call, which is why the bounds are checked
    // without running the message loop.
    container.animateBar(true, 0);
    EXPECT_EQ(container.getBounds(), juce::Rectangle<int>(30, 40, 340, 26));
    EXPECT_EQ(bar.getBounds(), container.getLocalBounds());

    auto &animator = juce::Desktop::getInstance().getAnimator();
    container.animateBar(false, 400);
    // Both ends are excluded, so the wait succeeds just while the slide is really under way
    // between 14 and 40. A slide finished before a poll sees it would fail here.
    ASSERT_TRUE(pumpUntil([&] { return container.getY() < 40 && container.getY() > 14; })) << "part way out";
    const int partWay = container.getY();
    // No messages are pumped between reading partWay and the check below, so a difference can come
    // only from this call itself.
    container.animateBar(true, 400);
    EXPECT_EQ(container.getY(), partWay) << "it turns back where it is, without a jump";
    // The final y is checked after the desktop's animator has let go of the container; before that
    // it may still be a step short of 40.
    ASSERT_TRUE(pumpUntil([&] { return !animator.isAnimating(&container); }));
    EXPECT_EQ(container.getY(), 40);
    EXPECT_TRUE(container.isBarShown());
}

// Taking the bar away while the container is out must leave something to draw for the slide back,
// so the container keeps an image of it. The bar lives on the test's stack, so the container may
// detach it but must not delete it.
TEST_F(FrameBars, ARemovedBarLeavesItsPictureToSlideAway)
{
    Bars frame;
    RedBar bar;
    zov::window::PatcherFrameBarContainerComponent container(frame.left, frame.top, frame.right, &bar);
    frame.addAndMakeVisible(container);
    container.animateBar(true, 0);
    container.setBarComponent(nullptr);
    EXPECT_EQ(bar.getParentComponent(), nullptr) << "removed, not deleted";
    ASSERT_TRUE(container.hasSnapshot());
    // Drawn after the bar has left, so red at half the height of 26 can come only from the kept
    // picture.
    juce::Image shown = container.createComponentSnapshot(container.getLocalBounds());
    EXPECT_EQ(shown.getPixelAt(50, 13), juce::Colours::red);
    // A real bar replaces the picture; keeping both would leave a stale image in the container.
    container.setBarComponent(&bar);
    EXPECT_FALSE(container.hasSnapshot());
}

// Counts the two ends of a drag, so a notice sent twice shows up as well as one left out.
struct DragCounts : zov::window::DividerComponentListener {
    void dividerBarDragStart() override { ++starts; }
    void dividerBarDragStop() override { ++stops; }
    int starts = 0, stops = 0;
};

// The drawer lies right of the divider, so its width is 200 minus the distance dragged, held
// between 0 and 500 - 6 = 494. Dragging by -50 gives 250, by 400 gives -200 and so 0, by -900
// gives 1100 and so 494.
TEST_F(FrameBars, TheDividerKeepsTheDrawerBetweenNothingAndTheFrameLessItself)
{
    struct Case {
        const char *name;
        int dragBy;
        int width;
        // In the last case the drag stops at -30, which would give 230, but the button goes up at
        // -50 and 250 is expected: the release position counts too.
        int releasedBy; /* where the button goes up */
    };
    // A 500-wide frame with a 200-wide drawer.
    for (const Case &c : {Case{"left widens", -50, 250, -50}, Case{"right narrows", 80, 120, 80},
                          Case{"right past the drawer", 400, 0, 400}, Case{"left past the frame", -900, 494, -900},
                          Case{"released further than the last move", -30, 250, -50}}) {
        SCOPED_TRACE(c.name);
        juce::Component frame, drawer;
        DragCounts counts;
        zov::window::DividerComponent divider(&drawer, &counts);
        frame.setBounds(0, 0, 500, 300);
        frame.addAndMakeVisible(divider);
        frame.addAndMakeVisible(drawer);
        // The 6 wide divider ends at x 300, exactly where the drawer begins, and 294 + 6 + 200
        // fills the frame.
        divider.setBounds(294, 0, 6, 300);
        drawer.setBounds(300, 0, 200, 300);
        // The press is at the divider's middle, x 3, and the later points add the drag to it, so 3
        // cancels out of the distance.
        divider.mouseDown(mouseAt(divider, {3, 100}, {3, 100}));
        divider.mouseDrag(mouseAt(divider, {3 + c.dragBy, 100}, {3, 100}));
        divider.mouseUp(mouseAt(divider, {3 + c.releasedBy, 100}, {3, 100}));
        EXPECT_EQ(drawer.getWidth(), c.width);
        EXPECT_EQ(drawer.getHeight(), 300);
        // One press and release make one start and one stop, also in the cases where the width
        // hits a limit.
        EXPECT_EQ(counts.starts, 1);
        EXPECT_EQ(counts.stops, 1);
    }
}

// Records the callbacks in order as words, so one comparison checks which were heard, how often,
// and that no other came along.
struct Heard : zov::window::MessageBarComponentListener {
    void messageBarClicked(MessageBarComponent *) override { words.push_back("clicked"); }
    void messageBarClearButtonClicked(MessageBarComponent *) override { words.push_back("clear"); }
    void messageBarLinkButtonClicked(MessageBarComponent *, juce::Button *) override { words.push_back("link"); }
    std::vector<std::string> words;
};

// The hooks below are plain function pointers and carry no context, so what they read and write
// has to live at namespace level. SetUp renews both for each test.
t_dictionary *g_prefs = nullptr;
t_dictionary *testPrefs() { return g_prefs; }
std::vector<std::string> g_opened;
// Takes the place of opening an address for real, so no test starts a browser.
int recordOpen(const char *address)
{
    g_opened.push_back(address);
    return 0;
}

// A bar 800 wide with a fresh preferences dictionary, a recording opener and a listener. The hooks
// are global to the window layer, so whatever SetUp installs TearDown has to take out again.
class MessageBar : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        g_prefs = dictionary_new();
        g_opened.clear();
        zov::window::setSimplePrefs(&testPrefs);
        zov::window::setAddressOpener(&recordOpen);
        bar.setSize(800, MessageBarComponent::kHeight);
        bar.addListener(&heard);
    }
    void TearDown() override
    {
        bar.removeListener(&heard);
        // The hook is cleared before the dictionary is freed, so nothing can reach the freed
        // dictionary through it.
        zov::window::setSimplePrefs(nullptr);
        zov::window::setAddressOpener(nullptr);
        object_free(g_prefs);
        g_prefs = nullptr;
        WindowTest::TearDown();
    }
    // heard is declared after bar and so destroyed before it, which is why TearDown removes the
    // listener while both still exist.
    MessageBarComponent bar;
    Heard heard;
};

// setMessage answers true when there is nothing to show and the bar should hide, false when it
// should be out. The first call gives the bar a key and a link, so the null checks after the empty
// one prove they were dropped and not merely never made.
TEST_F(MessageBar, AnEmptyMessageHidesTheBarAndDropsItsBoxAndLink)
{
    EXPECT_FALSE(bar.setMessage("toggle", "no such file", "help", "https://example.org", gensym("k1")));
    EXPECT_NE(bar.getCheckBox(), nullptr);
    EXPECT_NE(bar.getLinkButton(), nullptr);
    EXPECT_TRUE(bar.setMessage("", "", "", "", nullptr));
    EXPECT_EQ(bar.getCheckBox(), nullptr);
    EXPECT_EQ(bar.getLinkButton(), nullptr);
    EXPECT_EQ(bar.getDontShowKey(), nullptr);
}

TEST_F(MessageBar, DontShowAgainTickedSuppressesTheNextMessageWithItsKey)
{
    // A key of 1024 characters has to be stored and found whole; one cut short on either side
    // would leave stored at 0 or fail to suppress.
    const std::string longKey(1024, 'k');
    for (const std::string &key : {std::string("missing-file"), longKey}) {
        SCOPED_TRACE(key.size());
        ASSERT_FALSE(bar.setMessage("", "first", "", "", gensym(key.c_str())));
        ASSERT_NE(bar.getCheckBox(), nullptr);
        EXPECT_EQ(bar.getCheckBox()->getButtonText(), "Don't show again");
        // The synchronous notification runs the button's handlers inside the call, so the
        // preference is already written when it is read below.
        bar.getCheckBox()->setToggleState(true, juce::sendNotificationSync);
        // Starts at 0, so a missing entry fails the check instead of passing on a leftover value.
        t_atom_long stored = 0;
        dictionary_getlong(g_prefs, gensym(key.c_str()), &stored);
        EXPECT_EQ(stored, 1);
        EXPECT_TRUE(bar.setMessage("", "again", "", "", gensym(key.c_str()))) << "suppressed";
        // Suppression belongs to the one key: a message with another key still shows.
        EXPECT_FALSE(bar.setMessage("", "other", "", "", gensym("another-key")));
    }
    // An empty key is no key: no box, nothing stored.
    EXPECT_FALSE(bar.setMessage("", "plain", "", "", gensym("")));
    EXPECT_EQ(bar.getCheckBox(), nullptr);
}

// A press on the close button arms it and the release decides. The dragged-out sequence must
// report nothing at all, and the second one just "clear", so pressing the button does not count as
// a click on the bar either.
TEST_F(MessageBar, TheCloseButtonClearsOnlyWhenReleasedInsideIt)
{
    ASSERT_FALSE(bar.setMessage("", "trouble", "", "", nullptr));
    // Ten pixels in from the right edge, x 790, and half way down the bar.
    const juce::Point<int> close(bar.getWidth() - 10, 13);
    bar.mouseDown(mouseAt(bar, close, close));
    bar.mouseDrag(mouseAt(bar, {300, 13}, close));
    bar.mouseUp(mouseAt(bar, {300, 13}, close));
    EXPECT_TRUE(heard.words.empty()) << "dragged out before the release";
    bar.mouseDown(mouseAt(bar, close, close));
    bar.mouseUp(mouseAt(bar, close, close));
    EXPECT_EQ(heard.words, std::vector<std::string>{"clear"});
    heard.words.clear();
    // Elsewhere on the bar the press alone reports "clicked"; no release is sent.
    bar.mouseDown(mouseAt(bar, {100, 13}, {100, 13}));
    EXPECT_EQ(heard.words, std::vector<std::string>{"clicked"});
}

// Opening and reporting are separate: a refused address leaves g_opened empty, yet the listener
// still hears "link" once. The scheme is compared without regard to case, and "httpx" shows that
// starting with "http" is not enough.
TEST_F(MessageBar, OnlyHttpLinksOpenAndEveryLinkReachesTheListener)
{
    struct Case {
        const char *url;
        bool opens;
    };
    const Case cases[] = {{"http://example.org/a", true},   {"https://example.org/b", true},
                          {"HTTPS://example.org/c", true},  {"httpx://example.org", false},
                          {"zov:showpreferences", false},   {"javascript:alert(1)", false},
                          {"file:///etc/passwd", false},    {"-x", false},
                          {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        g_opened.clear();
        heard.words.clear();
        ASSERT_FALSE(bar.setMessage("", "see the link", "more", c.url, nullptr));
        ASSERT_NE(bar.getLinkButton(), nullptr);
        EXPECT_TRUE(bar.getLocalBounds().contains(bar.getLinkButton()->getBounds()));
        bar.getLinkButton()->triggerClick();
        // triggerClick posts a message instead of calling the handler, so the loop has to run
        // before anything can be checked.
        pump(20);
        EXPECT_EQ(g_opened.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            // The address arrives as it was given, capital "HTTPS" included.
            EXPECT_EQ(g_opened[0], c.url);
        }
        EXPECT_EQ(heard.words, std::vector<std::string>{"link"});
    }
}

TEST_F(MessageBar, ABarNarrowerThanItsTextsHidesTheCheckBox)
{
    ASSERT_FALSE(bar.setMessage("someclass", "a message of some length", "", "", gensym("key")));
    ASSERT_NE(bar.getCheckBox(), nullptr);
    EXPECT_TRUE(bar.getCheckBox()->isVisible());
    // Resizing alone has to redo the layout; no new message is set between the two checks.
    bar.setSize(200, MessageBarComponent::kHeight);
    EXPECT_FALSE(bar.getCheckBox()->isVisible());
    // Texts of any size and bytes paint.
    ASSERT_FALSE(bar.setMessage(juce::String::fromUTF8("\xc3\xa9t\xc3\xa9"), juce::String::repeatedString("x", 100000),
                                "", "", nullptr));
    // The image starts cleared, so the colours read below come from the paint. The first text
    // holds two-byte UTF-8 characters and the second is 100000 characters long in a bar 200 wide.
    juce::Image image(juce::Image::ARGB, 200, MessageBarComponent::kHeight, true);
    juce::Graphics g(image);
    bar.paintEntireComponent(g, false);
    EXPECT_GE(image.getPixelAt(2, 2).getGreen(), 238) << "the bar's yellow, lightest at the top";
    EXPECT_EQ(image.getPixelAt(2, MessageBarComponent::kHeight - 1), juce::Colour(182, 186, 192)) << "its bottom line";
}

TEST_F(MessageBar, TheCheckBoxDrawsItsSquareAndACrossWhenTicked)
{
    zov::window::CheckBoxToggleButton box("Don't show again");
    box.setFont(juce::Font(14.0f));
    box.setColour(juce::ToggleButton::textColourId, juce::Colours::black);
    box.setSize(160, 20);
    // Paints the box on a cleared image, so alpha tells drawn from untouched pixels. The state is
    // set without a notification because just the drawing matters here.
    auto pixels = [&](bool ticked) {
        box.setToggleState(ticked, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, 160, 20, true);
        juce::Graphics g(image);
        box.paintEntireComponent(g, false);
        return image;
    };
    // Font height 14: an 11-pixel square at (4, 4), a cross from (7, 7) to (12, 12) inside it.
    const juce::Image off = pixels(false), on = pixels(true);
    // Eleven pixels from x 4 end at 14, so columns 4 and 14 are the square's sides and 9 is its
    // middle column.
    EXPECT_GT(off.getPixelAt(4, 9).getAlpha(), 200) << "the square's left side";
    EXPECT_GT(off.getPixelAt(14, 9).getAlpha(), 200) << "its right side";
    EXPECT_EQ(off.getPixelAt(9, 9).getAlpha(), 0) << "empty inside";
    // The limit is lower than for the sides because a diagonal stroke is smoothed and may cover
    // the pixel only in part.
    EXPECT_GT(on.getPixelAt(9, 9).getAlpha(), 100) << "the cross's middle";
    box.setEnabled(false);
    const juce::Image disabled = pixels(false);
    // The same pixel was above 200 while enabled, so below 160 shows a fainter colour without
    // tying the test to an exact value.
    EXPECT_LT(disabled.getPixelAt(4, 9).getAlpha(), 160) << "half the colour while disabled";
}

} // namespace

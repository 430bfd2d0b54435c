/* Event-context brackets from real X input: each test drives a window of the toolkit on the
   process's own Xvfb through XTest and pumps the message loop until what it waits for has
   happened; begins and ends are then counted. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/juceadditions.h"
#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using zov::toolkit::Desktop;
using zov::toolkit::EventContextListener;

namespace {

// Keeps begins and ends in one list, so nesting can be read from their order, and counts them
// separately for the check that they balance.
struct Recorder : EventContextListener {
    struct Entry {
        int type; /* -1 for an end */
        void *param;
    };
    void eventContextBegin(EventContextType type, void *param) override
    {
        entries.push_back({type, param});
        ++begins;
    }
    void eventContextEnd() override
    {
        entries.push_back({-1, nullptr});
        ++ends;
    }
    // Ends are not counted, since they carry type -1. The param tells windows apart when more than
    // one is open.
    int beginsOf(int type, void *param) const
    {
        int n = 0;
        // The comparison is worth 1 or 0, so adding it counts the matches.
        for (const Entry &e : entries)
            n += e.type == type && e.param == param;
        return n;
    }
    std::vector<Entry> entries;
    int begins = 0;
    int ends = 0;
};

// Counts its callbacks, so a test can pump the loop until the event it caused has arrived instead
// of waiting for a fixed time.
struct TestWindow : juce::Component {
    TestWindow(int x, int y)
    {
        // Without this a click would not give the window the keyboard focus, and the key tests
        // would receive nothing.
        setWantsKeyboardFocus(true);
        setOpaque(true);
        setBounds(x, y, 200, 150);
        addToDesktop(0);
        setVisible(true);
        // The peer exists once addToDesktop has run, so this must come after it. The window itself
        // is the parameter, which lets beginsOf() pick out its brackets.
        getPeer()->eventContextParam = this;
    }
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::white);
        ++paints;
    }
    void mouseMove(const juce::MouseEvent &) override { ++moves; }
    void mouseDown(const juce::MouseEvent &) override
    {
        // Counted before onDown runs, because onDown may delete this window and no member may be
        // used after that.
        ++downs;
        if (onDown)
            onDown();
    }
    void mouseUp(const juce::MouseEvent &) override { ++ups; }
    void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &) override { ++wheels; }
    bool keyPressed(const juce::KeyPress &) override
    {
        ++keys;
        // Reports the key as handled, which handleKeyPress then returns to its caller.
        return true;
    }
    void modifierKeysChanged(const juce::ModifierKeys &) override { ++modifierChanges; }
    void focusGained(FocusChangeType) override { ++focusGains; }
    void focusLost(FocusChangeType) override { ++focusLosses; }
    void resized() override { ++resizes; }
    int paints = 0, moves = 0, downs = 0, ups = 0, wheels = 0, keys = 0, modifierChanges = 0;
    int focusGains = 0, focusLosses = 0, resizes = 0;
    std::function<void()> onDown;
};

class EventBrackets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startOwnXServer());
        // Puts in the hooks that send the brackets; the X server has to be up before the toolkit
        // opens windows on it.
        zov::toolkit::start();
    }
    void SetUp() override { Desktop::addEventContextListener(&recorder); }
    void TearDown() override
    {
        // The window goes while the recorder is still listening, and the loop is pumped so that
        // late events are dealt with. The recorder is then taken off the list before it is
        // destroyed.
        window.reset();
        pumpIdle();
        Desktop::removeEventContextListener(&recorder);
    }
    /* Shows the window and waits for its first paint. */
    TestWindow &show(int x = 100, int y = 100)
    {
        window = std::make_unique<TestWindow>(x, y);
        TestWindow *w = window.get();
        // A painted window is on the screen, so the input sent next has something to land on.
        EXPECT_TRUE(pumpUntil([w] { return w->paints > 0; }));
        return *w;
    }
    /* Gives the window the keyboard focus by clicking it. */
    void focus(TestWindow &w)
    {
        // A point 20 pixels inside the window's corner, so the click hits it wherever it was
        // placed.
        click(w.getScreenX() + 20, w.getScreenY() + 20);
        EXPECT_TRUE(pumpUntil([&w] { return w.hasKeyboardFocus(true); }));
    }
    void click(int x, int y)
    {
        xinput::moveTo(x, y);
        xinput::button(1, true);
        xinput::button(1, false);
    }
    /* Waits until the loop is quiet, then checks every begin has had its end. */
    void expectBalanced()
    {
        // Events may still be queued when a test's last wait ends, and counting in between could
        // see a begin without its end.
        pumpIdle();
        EXPECT_EQ(recorder.begins, recorder.ends);
    }
    Recorder recorder;
    std::unique_ptr<TestWindow> window;
};

} // namespace

TEST_F(EventBrackets, ExposeAndMapAreBracketedAsPaint)
{
    TestWindow &w = show();
    // The number of expose events is not fixed, so at least one is asked for.
    EXPECT_GE(recorder.beginsOf(EventContextListener::paintContext, &w), 1);
    expectBalanced();
}

TEST_F(EventBrackets, MoveClickAndWheelAreBracketedAsMouse)
{
    TestWindow &w = show();
    // The window covers 100 to 300 across and 100 to 250 down, so this point and the click below
    // lie inside it.
    xinput::moveTo(150, 150);
    ASSERT_TRUE(pumpUntil([&w] { return w.moves > 0; }));
    click(160, 160);
    ASSERT_TRUE(pumpUntil([&w] { return w.ups > 0; }));
    // X reports a turn of the wheel as a press and release of button 4.
    xinput::button(4, true);
    xinput::button(4, false);
    ASSERT_TRUE(pumpUntil([&w] { return w.wheels > 0; }));
    /* A move, a press, a release and a wheel press at least. */
    EXPECT_GE(recorder.beginsOf(EventContextListener::mouseContext, &w), 4);
    expectBalanced();
}

TEST_F(EventBrackets, KeysAndShiftAreBracketedAsKey)
{
    TestWindow &w = show();
    focus(w);
    // Taken after the focusing click, so the comparison below sees just what the key press added.
    const int keyBegins = recorder.beginsOf(EventContextListener::keyContext, &w);
    xinput::key("a", true);
    xinput::key("a", false);
    ASSERT_TRUE(pumpUntil([&w] { return w.keys > 0; }));
    const int afterKey = recorder.beginsOf(EventContextListener::keyContext, &w);
    EXPECT_GT(afterKey, keyBegins);
    const int changes = w.modifierChanges;
    xinput::key("Shift_L", true);
    ASSERT_TRUE(pumpUntil([&w, changes] { return w.modifierChanges > changes; }));
    // Released again so that Shift is not still held when later tests send input.
    xinput::key("Shift_L", false);
    EXPECT_GT(recorder.beginsOf(EventContextListener::keyContext, &w), afterKey);
    expectBalanced();
}

TEST_F(EventBrackets, ResizeIsBracketedAsWindow)
{
    TestWindow &w = show();
    const int before = recorder.beginsOf(EventContextListener::windowContext, &w);
    const int resizes = w.resizes;
    // The new size is set through the peer, not the component, so it goes to the real X window.
    w.getPeer()->setBounds(juce::Rectangle<int>(100, 100, 260, 190), false);
    // The width is checked as well, so a resize callback with some other size does not end the
    // wait.
    ASSERT_TRUE(pumpUntil([&w, resizes] { return w.resizes > resizes && w.getWidth() == 260; }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.beginsOf(EventContextListener::windowContext, &w) > before; }));
    expectBalanced();
}

/* The first window loses the focus inside the toolkit (the click makes the second grab it),
   so by the time its X focus-out arrives it holds no focus and sends no bracket; the second
   window's focus gain is bracketed with its own parameter. */
TEST_F(EventBrackets, FocusMovingToASecondWindowIsBracketedWithItsParameter)
{
    TestWindow &first = show();
    // Placed at x 400, clear of the first window, which ends at 300, so the click at 420 reaches
    // this one.
    TestWindow second(400, 100);
    ASSERT_TRUE(pumpUntil([&second] { return second.paints > 0; }));
    focus(first);
    pumpIdle();
    // Showing the second window may have caused window brackets too, so the count is taken after
    // the loop has gone quiet.
    const int secondBefore = recorder.beginsOf(EventContextListener::windowContext, &second);
    click(420, 120);
    ASSERT_TRUE(pumpUntil([&] { return second.hasKeyboardFocus(true) && first.focusLosses > 0; }));
    ASSERT_TRUE(pumpUntil(
        [&] { return recorder.beginsOf(EventContextListener::windowContext, &second) > secondBefore; }));
    expectBalanced();
}

TEST_F(EventBrackets, AWindowDeletedInItsOwnMouseDownStillEndsTheBracket)
{
    TestWindow &w = show();
    // The window deletes itself through the fixture's pointer in the middle of its own event.
    // After that w refers to nothing, so the wait below looks at window instead.
    w.onDown = [this] { window.reset(); };
    click(150, 150);
    ASSERT_TRUE(pumpUntil([this] { return window == nullptr; }));
    expectBalanced();
    ASSERT_FALSE(recorder.entries.empty());
}

TEST_F(EventBrackets, AKeyConsumedByAKeyListenerStillEndsTheBracket)
{
    struct Consumer : juce::KeyListener {
        // Counts the call and returns true in one step, since the raised count is above 0. True
        // stops the key from going further.
        bool keyPressed(const juce::KeyPress &, juce::Component *) override { return ++used > 0; }
        int used = 0;
    } consumer;
    TestWindow &w = show();
    w.addKeyListener(&consumer);
    focus(w);
    const int begins = recorder.begins;
    // Calls the peer directly, so the bracket has begun and ended by the time this returns and the
    // counts can be exact without pumping.
    EXPECT_TRUE(w.getPeer()->handleKeyPress(juce::KeyPress('x')));
    EXPECT_EQ(consumer.used, 1);
    // The listener took the key, so the component's own keyPressed did not run.
    EXPECT_EQ(w.keys, 0);
    EXPECT_EQ(recorder.begins, begins + 1);
    EXPECT_EQ(recorder.ends, recorder.begins);
    // The consumer is a local and is gone before TearDown destroys the window, so it must not stay
    // registered.
    w.removeKeyListener(&consumer);
}

TEST_F(EventBrackets, FocusLossWithoutTheFocusSendsNothing)
{
    TestWindow &w = show();
    // The case under test needs a window without focus, and showing one is not expected to give it
    // any.
    ASSERT_FALSE(w.hasKeyboardFocus(true));
    pumpIdle();
    const size_t entries = recorder.entries.size();
    w.getPeer()->handleFocusLoss();
    EXPECT_EQ(recorder.entries.size(), entries);
}

TEST_F(EventBrackets, AScreenSizeChangeNestsAMoveOrResize)
{
    TestWindow &w = show();
    pumpIdle();
    const size_t first = recorder.entries.size();
    w.getPeer()->handleScreenSizeChange();
    // Two begins and two ends. Both begins come before the first end, so the second bracket lies
    // inside the first.
    ASSERT_EQ(recorder.entries.size(), first + 4);
    EXPECT_EQ(recorder.entries[first].type, EventContextListener::windowContext);
    EXPECT_EQ(recorder.entries[first + 1].type, EventContextListener::windowContext);
    EXPECT_EQ(recorder.entries[first + 2].type, -1);
    EXPECT_EQ(recorder.entries[first + 3].type, -1);
}

/* The activation change is told inside a window bracket that carries the window's peer's
   parameter. */
TEST_F(EventBrackets, ActivatingATopLevelWindowIsBracketedWithItsPeersParameter)
{
    struct Top : juce::DocumentWindow {
        Top(Recorder &r) : juce::DocumentWindow("top", juce::Colours::white, 0, true), recorder(r) {}
        /* Also called when the look and feel changes: only activation changes count. */
        void activeWindowStatusChanged() override
        {
            // Repeated calls with the same state are dropped, so changes and enclosed count real
            // switches.
            if (isActiveWindow() == seenActive)
                return;
            seenActive = isActiveWindow();
            ++changes;
            // When the newest entry is a window begin, its end has not come yet, so this callback
            // runs inside that bracket.
            const bool inside = !recorder.entries.empty() &&
                                recorder.entries.back().type == EventContextListener::windowContext &&
                                recorder.entries.back().param == getPeer()->eventContextParam;
            enclosed += inside;
        }
        Recorder &recorder;
        bool seenActive = false;
        int changes = 0;
        int enclosed = 0;
    } top(recorder);
    top.setBounds(100, 300, 200, 150);
    top.setVisible(true);
    ASSERT_NE(top.getPeer(), nullptr);
    // Just the address matters: it differs from any window's, so a match must come from this peer.
    int param = 0;
    top.getPeer()->eventContextParam = &param;
    top.toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return top.isActiveWindow() && top.changes > 0; }));
    // Equal counts mean no activation change was told outside a bracket.
    EXPECT_EQ(top.enclosed, top.changes);
    expectBalanced();
}

TEST_F(EventBrackets, WithoutTheHooksNothingIsSent)
{
    TestWindow &w = show();
    // The recorder stays registered, so the unchanged count below is due to the missing hooks and
    // not to a missing listener.
    zov::toolkit::stop();
    pumpIdle();
    const int begins = recorder.begins;
    w.getPeer()->handleScreenSizeChange();
    // The key still reaches the window and is handled; the hooks add brackets and are not needed
    // for delivery.
    EXPECT_TRUE(w.getPeer()->handleKeyPress(juce::KeyPress('y')));
    EXPECT_EQ(recorder.begins, begins);
    zov::toolkit::start();
    w.getPeer()->handleScreenSizeChange();
    // One screen size change sends two nested begins, hence 2. Starting again also leaves the
    // hooks in place for whatever test runs next.
    EXPECT_EQ(recorder.begins, begins + 2);
}

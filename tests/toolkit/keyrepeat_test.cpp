/* Key repeat and native key codes on the toolkit's key presses: the values a KeyPress carries
   and how it compares, the peer's four-argument entry, and a key held down on the process's
   own Xvfb with server auto-repeat. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using juce::KeyPress;
using juce::ModifierKeys;

namespace {

struct KeyWindow : juce::Component {
    KeyWindow()
    {
        setWantsKeyboardFocus(true);
        setOpaque(true);
        setBounds(100, 100, 200, 150);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::white);
        ++paints;
    }
    bool keyPressed(const KeyPress &key) override
    {
        presses.push_back(key);
        return true;
    }
    std::vector<KeyPress> presses;
    int paints = 0;
};

class KeyRepeat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    void TearDown() override
    {
        /* X's own defaults, so that other suites' short presses never repeat. */
        xinput::setAutoRepeat(660, 40);
        window.reset();
        pumpIdle();
    }
    /* Shows the window, waits for its first paint and gives it the keyboard focus. */
    KeyWindow &showFocused()
    {
        window = std::make_unique<KeyWindow>();
        KeyWindow *w = window.get();
        EXPECT_TRUE(pumpUntil([w] { return w->paints > 0; }));
        xinput::moveTo(150, 150);
        xinput::button(1, true);
        xinput::button(1, false);
        EXPECT_TRUE(pumpUntil([w] { return w->hasKeyboardFocus(true); }));
        pumpIdle();
        return *w;
    }
    std::unique_ptr<KeyWindow> window;
};

} // namespace

TEST(KeyPressValues, CarryRepeatAndNativeCodeOnlyWhenGiven)
{
    const ModifierKeys ctrl(ModifierKeys::ctrlModifier);
    struct Case {
        KeyPress key;
        bool repeat;
        int native;
    } cases[] = {
        {KeyPress('z', ctrl, 'z', true, 52), true, 52},
        {KeyPress('z', ctrl, 'z', false, 52), false, 52},
        {KeyPress('z', ctrl, 'z'), false, 0},
        {KeyPress(KeyPress::escapeKey), false, 0},
        {KeyPress(), false, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.key.isKeyRepeat(), c.repeat) << c.key.getTextDescription();
        EXPECT_EQ(c.key.getNativeKeyCode(), c.native) << c.key.getTextDescription();
    }
    const KeyPress copied = cases[0].key;
    EXPECT_TRUE(copied.isKeyRepeat());
    EXPECT_EQ(copied.getNativeKeyCode(), 52);
}

/* A held Ctrl+Z still matches the shortcut it was registered as. */
TEST(KeyPressValues, ComparisonIgnoresRepeatAndNativeCode)
{
    const ModifierKeys ctrl(ModifierKeys::ctrlModifier);
    const KeyPress registered('z', ctrl, 0);
    EXPECT_EQ(KeyPress('z', ctrl, 'z', true, 52), registered);
    EXPECT_EQ(KeyPress('z', ctrl, 'z', false, 99), KeyPress('z', ctrl, 'z', true, 52));
    EXPECT_NE(KeyPress('y', ctrl, 'y', true, 52), registered);
    EXPECT_NE(KeyPress('z', ModifierKeys(), 'z', true, 52), registered);
}

TEST_F(KeyRepeat, ThePeersFourArgumentFormReachesTheComponent)
{
    KeyWindow &w = showFocused();
    ASSERT_TRUE(w.getPeer()->handleKeyPress('q', 'q', true, 24));
    ASSERT_TRUE(w.getPeer()->handleKeyPress('r', 'r'));
    ASSERT_EQ(w.presses.size(), 2u);
    EXPECT_EQ(w.presses[0].getKeyCode(), 'q');
    EXPECT_TRUE(w.presses[0].isKeyRepeat());
    EXPECT_EQ(w.presses[0].getNativeKeyCode(), 24);
    EXPECT_FALSE(w.presses[1].isKeyRepeat());
    EXPECT_EQ(w.presses[1].getNativeKeyCode(), 0);
}

/* X repeats a held key as release and press pairs; the first press is the key going down,
   every later one a repeat, and all carry the key's X keycode. A new press after the key is
   let go is a first press again. */
TEST_F(KeyRepeat, AHeldKeyRepeatsAfterItsFirstPress)
{
    KeyWindow &w = showFocused();
    ASSERT_TRUE(xinput::setAutoRepeat(100, 20));
    const int keycodeOfA = xinput::keycodeOf("a");
    ASSERT_GT(keycodeOfA, 0);

    xinput::key("a", true);
    ASSERT_TRUE(pumpUntil([&w] { return w.presses.size() >= 5; }));
    xinput::key("a", false);
    pumpIdle();
    const size_t held = w.presses.size();

    for (size_t i = 0; i < held; ++i) {
        EXPECT_EQ(w.presses[i].getKeyCode(), 'a') << "press " << i;
        EXPECT_EQ(w.presses[i].isKeyRepeat(), i > 0) << "press " << i;
        EXPECT_EQ(w.presses[i].getNativeKeyCode(), keycodeOfA) << "press " << i;
    }

    xinput::key("a", true);
    xinput::key("a", false);
    ASSERT_TRUE(pumpUntil([&w, held] { return w.presses.size() > held; }));
    EXPECT_FALSE(w.presses[held].isKeyRepeat());
    EXPECT_EQ(w.presses[held].getNativeKeyCode(), keycodeOfA);
}

/* X events that Xlib has already read into its own queue (while it waited for the reply of a
   round trip) reach the toolkit's components at once, on the process's own Xvfb: no later
   event has to make the connection readable first. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace {

/* A window that takes the keyboard and counts its paints and the keys it is given. */
struct KeyCounter : juce::Component {
    KeyCounter()
    {
        setWantsKeyboardFocus(true);
        setOpaque(true);
        setBounds(60, 60, 160, 120);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::grey);
        ++paints;
    }
    bool keyPressed(const juce::KeyPress &) override
    {
        ++presses;
        return true;
    }
    int paints = 0;
    int presses = 0;
};

} // namespace

TEST(QueuedEvents, AKeyPressReadDuringAPointerQueryArrivesWithNothingAfterIt)
{
    ASSERT_TRUE(startOwnXServer());
    auto window = std::make_unique<KeyCounter>();
    KeyCounter *w = window.get();
    ASSERT_TRUE(pumpUntil([w] { return w->paints > 0; }));
    xinput::moveTo(100, 100);
    xinput::button(1, true);
    xinput::button(1, false);
    ASSERT_TRUE(pumpUntil([w] { return w->hasKeyboardFocus(true); }));
    /* Whatever the click and the mapping sent is handled: afterwards the server sends this
       connection nothing but the key's press and release. */
    pumpIdle();
    pumpIdle();
    const int before = w->presses;

    xinput::key("x", true);
    xinput::key("x", false);
    /* The server has sent both; the pointer query's reply comes after them, so Xlib reads them
       into its queue while it waits, and the socket is left empty. */
    juce::Desktop::getMousePosition();
    EXPECT_TRUE(pumpUntil([w, before] { return w->presses > before; }))
        << "the key press stayed in Xlib's queue until another event arrived";
    window.reset();
    pumpIdle();
}

/* The queries (CmdKeyDown, CmdPeriodDown...) read the toolkit's real-time modifier state; caps
   lock is never reported as held (the toolkit does not track it). While the application has no
   window, no key reads as held. */

#include "time/inputstate.h"

#include <atomic>
#include <mutex>

#include "kernel/seamdefaults.h"
#include "platform/ticks.h"
#include "time/keycodes.h"

#include <juce_gui_basics/juce_gui_basics.h>

using zov::time::InputSource;

namespace {

/* Keys are only tracked while the application has windows; without any there is no display
   to ask, and nothing is held. */
bool haveWindows() { return juce::ComponentPeer::getNumPeers() > 0; }

// Answers false without asking the toolkit when there is no window.
bool toolkitKeyDown(long keycode) { return haveWindows() && juce::KeyPress::isKeyCurrentlyDown(static_cast<int>(keycode)); }

bool superDown() { return toolkitKeyDown(zov::time::keySuperLeft) || toolkitKeyDown(zov::time::keySuperRight); }

// Translates the toolkit's modifiers into the MODIFIER_ bits: Ctrl counts as command, Alt as
// option and Super as control. Ctrl and Shift together give MODIFIER_COMMAND | MODIFIER_SHIFT.
// Super is asked for by key code, through superDown.
long toolkitModifiers()
{
    juce::ModifierKeys m = juce::ModifierKeys::getCurrentModifiersRealtime();
    long bits = 0;
    if (m.isCtrlDown())
        bits |= MODIFIER_COMMAND;
    if (m.isShiftDown())
        bits |= MODIFIER_SHIFT;
    if (m.isAltDown())
        bits |= MODIFIER_OPTION;
    if (superDown())
        bits |= MODIFIER_CONTROL;
    return bits;
}

bool toolkitLeftMouseDown() { return juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown(); }

bool toolkitAppInFront() { return juce::Process::isForegroundProcess(); }

void toolkitMoveMouse(int x, int y)
{
    if (haveWindows())
        juce::Desktop::setMousePosition({x, y});
}

std::mutex g_sourceLock; /* guards g_source */
InputSource g_source = zov::time::toolkitInputSource();

// Answers a copy, so the lock is released before any of the source's functions is called. A
// function that itself calls setInputSource therefore does not deadlock.
InputSource source()
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    return g_source;
}

std::atomic<uint32_t> g_lastTick{0};

// Callers pass masked bits, which become a bool first; the answer is 1 whichever bit was set.
short answer(bool held) { return held ? 1 : 0; }

} // namespace

namespace zov::time {

InputSource toolkitInputSource()
{
    return {&toolkitModifiers, &toolkitKeyDown, &toolkitLeftMouseDown, &toolkitAppInFront, &toolkitMoveMouse};
}

InputSource setInputSource(const InputSource &replacement)
{
    InputSource toolkit = toolkitInputSource();
    InputSource s = replacement;
    // Gaps are filled before the source is installed, so the queries can call its members without
    // testing for null. The source answered is complete too and can be passed back to restore it.
    keepDefaultWhenNull(s.modifiers, toolkit.modifiers);
    keepDefaultWhenNull(s.keyDown, toolkit.keyDown);
    keepDefaultWhenNull(s.leftMouseDown, toolkit.leftMouseDown);
    keepDefaultWhenNull(s.appInFront, toolkit.appInFront);
    keepDefaultWhenNull(s.moveMouse, toolkit.moveMouse);
    std::lock_guard<std::mutex> guard(g_sourceLock);
    InputSource previous = g_source;
    g_source = s;
    return previous;
}

} // namespace zov::time

extern "C" {

short CmdKeyDown(void) { return answer(source().modifiers() & MODIFIER_COMMAND); }

short OptionKeyDown(void) { return answer(source().modifiers() & MODIFIER_OPTION); }

short ShiftKeyDown(void) { return answer(source().modifiers() & MODIFIER_SHIFT); }

short CtrlKeyDown(void) { return answer(source().modifiers() & MODIFIER_CONTROL); }

short CmdPeriodDown(void)
{
    // One copy serves all three questions, so a replacement made meanwhile cannot mix two sources
    // in one answer.
    InputSource s = source();
    return answer((s.modifiers() & MODIFIER_COMMAND) && s.keyDown('.') && s.appInFront());
}

short IsKeyDown(long keycode) { return answer(source().keyDown(keycode)); }

short IsLeftMouseButtonDown(void) { return answer(source().leftMouseDown()); }

short AnyKeyDown(void) { return 0; }

long CurrentOptionKeysDown(void) { return source().modifiers(); }

/* Successive answers strictly increase, whichever threads ask. */
uint32_t UniqueTickCount(void)
{
    uint32_t tick = zov::platform::tickCount();
    uint32_t last = g_lastTick.load();
    uint32_t next;
    // A failed exchange reloads last, so the next value is worked out again from what another
    // thread stored. If the last answer was 500 and the clock still reads 500, the answer is 501;
    // once the clock reads 510, it is 510.
    do {
        next = tick > last ? tick : last + 1;
    } while (!g_lastTick.compare_exchange_weak(last, next));
    return next;
}

void movecursor(long position)
{
    // The high 16 bits are x and the low 16 bits are y, both signed so that negative coordinates
    // survive: 0x0064FFF6 moves to x 100, y -10.
    auto x = static_cast<int16_t>((position >> 16) & 0xFFFF);
    auto y = static_cast<int16_t>(position & 0xFFFF);
    source().moveMouse(x, y);
}

} // extern "C"

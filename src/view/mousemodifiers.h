/* The program's modifier keys on this machine's keyboard: Command is Ctrl, Option is Alt, and
   the context modifier (Control) is Super. The toolkit does not report Super, so it is read
   from the X server's pointer state, and only while a mouse button is down (presses and drags,
   where a contextual press is decided): a round trip per hover step would be wasted. A
   contextual press is the right button or a press with Super held. */
#ifndef ZOV_VIEW_MOUSEMODIFIERS_H
#define ZOV_VIEW_MOUSEMODIFIERS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/modifiers.h"

namespace zov::view {

inline bool commandHeld(const juce::ModifierKeys &m) { return m.isCtrlDown(); }
inline bool optionHeld(const juce::ModifierKeys &m) { return m.isAltDown(); }
inline bool shiftHeld(const juce::ModifierKeys &m) { return m.isShiftDown(); }
/* Super held with a mouse button down (false without a display). */
inline bool controlHeld(const juce::ModifierKeys &m) { return graphics::controlHeld(m); }
inline bool contextClick(const juce::ModifierKeys &m) { return m.isRightButtonDown() || controlHeld(m); }

} // namespace zov::view

#endif

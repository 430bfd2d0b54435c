/* The program's modifier keys on this machine's keyboard: Command is Ctrl, Option is Alt, and
   the context modifier (Control) would be Super, which the toolkit does not report; a
   contextual press is therefore the right button. */
#ifndef ZOV_VIEW_MOUSEMODIFIERS_H
#define ZOV_VIEW_MOUSEMODIFIERS_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::view {

inline bool commandHeld(const juce::ModifierKeys &m) { return m.isCtrlDown(); }
inline bool optionHeld(const juce::ModifierKeys &m) { return m.isAltDown(); }
inline bool shiftHeld(const juce::ModifierKeys &m) { return m.isShiftDown(); }
inline bool contextClick(const juce::ModifierKeys &m) { return m.isRightButtonDown(); }

} // namespace zov::view

/* The program's bits: 1 Command, 2 Shift, 4 Control, 8 Option, 16 left, 32 right and 64 middle
   button, 128 a contextual press. */
long zov_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m);

#endif

/* The program's encodings of mouse and key state and their conversions to and from the
   toolkit's: the modifier bit set (1 Command, 2 Shift, 4 Control, 8 Option, 16, 32 and 64 the
   left, right and middle buttons, 128 a contextual press, 256 caps lock, 512 a key repeat),
   key codes (letters as lower case, special keys negative: space -2 ... rewind -54) and
   characters (arrows 28 to 31, home 1, end 4, page keys 11 and 12, forward delete 127,
   function keys 16). On this keyboard Command is Ctrl, Option is Alt and Control is Super,
   which the toolkit does not report: Super and caps lock come from the X modifier mask, read
   while a mouse button is down (one round trip, where a contextual press is decided) and
   from the key event for key presses. The conversions are pure otherwise. */
#ifndef ZOV_GRAPHICS_MODIFIERS_H
#define ZOV_GRAPHICS_MODIFIERS_H

#include <juce_gui_basics/juce_gui_basics.h>

/* 512 is added when extra is not 0 (key handlers pass the key press's repeat flag). */
long zov_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m, long extra);
juce::ModifierKeys juce_modifiers_from_zov_modifiers(long bits);
long zov_keycode_from_juce_keycode(int code);
int juce_keycode_from_zov_keycode(long code);
long zov_character_from_juce_keypress(const juce::KeyPress &key);
juce::juce_wchar juce_textcharacter_from_zov_character(long character);

namespace zov::graphics {

/* The X modifier mask bits the conversions read beyond the toolkit's. */
constexpr unsigned kXLockMask = 1u << 1;
constexpr unsigned kXSuperMask = 1u << 6;

/* The bit set for the toolkit's modifiers and the X mask of the same moment. */
long modifiersFor(const juce::ModifierKeys &m, unsigned xMask, long extra);
/* The character of a key press with the program's Control (Super) held or not. */
long characterFor(const juce::KeyPress &key, bool control);
/* The X mask behind the toolkit's modifiers: read with a mouse button down, else 0. */
unsigned heldXMask(const juce::ModifierKeys &m);
/* Super held with a mouse button down (false without a display). */
bool controlHeld(const juce::ModifierKeys &m);

} // namespace zov::graphics

#endif

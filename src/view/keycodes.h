/* The program's key codes and characters for the toolkit's key presses, as key messages carry
   them: letters as lower case, the special keys as negative codes (space -2 ... rewind -54),
   and the characters of keys that type nothing (arrows 28 to 31, home 1, end 4, page keys 11
   and 12, forward delete 127, function keys 16). */
#ifndef ZOV_VIEW_KEYCODES_H
#define ZOV_VIEW_KEYCODES_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/modifiers.h"

/* The program's modifier bits of a key press; 512 is added when repeat is set. Key messages
   never carry the mouse buttons. */
long zov_modifiers_from_juce_keypress(const juce::KeyPress &key, bool repeat);

#endif

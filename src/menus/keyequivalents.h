/* Key equivalents: a key press no component of a window used is matched against the key
   equivalents of the menu-bar model's items. The toolkit sees no Super key here and its Ctrl is
   its command bit, so the model matches keys itself: Ctrl for the command every character
   shortcut needs, Alt for option, Super (from the key event's X modifier mask) for control. */
#ifndef ZOV_MENUS_KEYEQUIVALENTS_H
#define ZOV_MENUS_KEYEQUIVALENTS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

struct ZovMenuKey;

namespace zov::menus {

/* Whether the key press (with Super held or not) types the key equivalent. */
bool keyMatches(const ZovMenuKey &key, const juce::KeyPress &press, bool super);

/* Matches the key press for window w: the item of the matching id is refreshed as its menu
   would be and run for w when enabled. True when an equivalent matched, run or not. */
bool runKeyEquivalent(t_object *w, const juce::KeyPress &press);

} // namespace zov::menus

#endif

/* "rolodex", a narrow strip of 28 index tabs ("*", A to Z, "-") for jumping through an
   alphabetical list: a click or drag selects the tab under the mouse and sets the box's
   "selectedtab", which listeners hear once per new index. "int" selects a tab. Main thread
   only. */
#ifndef ZOV_BROWSERUI_EXPLORER_ROLODEX_H
#define ZOV_BROWSERUI_EXPLORER_ROLODEX_H

#include "kernel/types.h"

namespace juce {
class Component;
}

namespace zov::browserui {

void rolodex_initclass();

/* The tab characters, top to bottom. */
inline constexpr char kRolodexTabs[] = "*ABCDEFGHIJKLMNOPQRSTUVWXYZ-";

/* The first component a view holds of the box, null for none or another class. */
juce::Component *rolodexComponent(t_object *box);

} // namespace zov::browserui

#endif

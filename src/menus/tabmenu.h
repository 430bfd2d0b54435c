/* The "?" tab's menu, built from the interface file's "tab_actionmenu" (view/tabmenu.h). */
#ifndef ZOV_MENUS_TABMENU_H
#define ZOV_MENUS_TABMENU_H

#include <string>

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::menus {

/* Shows the menu at the screen point for the view and sends the view the chosen command's
   message (with the record of a list entry as its one argument). */
void tabmenu_popup(t_object *view, const char *name, long x, long y);

/* A list entry's text: the record's "displayname" (else "name"); with a "detail", " name -
   detail" for a record of "kind" "object", else the detail alone. */
std::string tabMenuRecordText(t_dictionary *record);

/* Fills the view's call with tabmenu_popup. */
void installTabMenu();

} // namespace zov::menus

#endif

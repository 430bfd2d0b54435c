/* Popup menus of the drawing interface made from menu models: every item of a "menu" in
   order, its text and check mark read from the menu's platform menu, a section header where
   the platform item is one, and the process-wide item text colour. */
#ifndef ZOV_MENUS_POPUPFROMMENU_H
#define ZOV_MENUS_POPUPFROMMENU_H

#include "graphics/jpopupmenu.h"
#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

t_jpopupmenu *jpopupmenu_makefromjmenu(t_jmenu *menu, t_jrgba itemtextcolor, t_jrgba headercolor);
void jpopupmenu_addjmenuitem(t_jmenuitem *item, t_jpopupmenu *popup);

#ifdef __cplusplus
}
#endif

#endif

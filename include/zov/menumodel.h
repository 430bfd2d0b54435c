/* The menu-bar model: the menus inserted into the bar, the key equivalents defined for their
   command ids, and the toolkit menus built from the item lists each time one opens. */
#ifndef ZOV_MENUMODEL_H
#define ZOV_MENUMODEL_H

#include "zov/menulayer.h"

#ifdef __cplusplus
extern "C" {
#endif

void sysmenu_insertsubmenu(t_jm *menu);
long sysmenu_popup(t_jm *menu, long a, long b, long defaultitem);
long sysmenu_cmdid_popup(t_jm *menu, long a, long b, long defaultitem);

#ifdef __cplusplus
}
#endif

#endif

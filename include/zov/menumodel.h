/* The menu-bar model: the menus inserted into the bar, the key equivalents defined for their
   command ids, and the toolkit menus built from the item lists each time one opens. */
#ifndef ZOV_MENUMODEL_H
#define ZOV_MENUMODEL_H

#include "zov/menulayer.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void sysmenu_insertsubmenu(t_jm *menu);
long sysmenu_popup(t_jm *menu, long a, long b, long defaultitem);
long sysmenu_cmdid_popup(t_jm *menu, long a, long b, long defaultitem);

void sysmenu_setshortcut(t_jm *menu, t_atom_long id, long position, long kind, long key, long modifiers, long fkey,
                         long glyph);
void sysmenu_insert(t_jm *menu, long position);

#ifdef __cplusplus
}
#endif

#endif

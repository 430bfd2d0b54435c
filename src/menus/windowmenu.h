/* Menus prepared for the window the user works in, before they open: window and owner commands
   enabled as that window allows, "close" as it answers "canclose". */
#ifndef ZOV_MENUS_WINDOWMENU_H
#define ZOV_MENUS_WINDOWMENU_H

#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

void interface_setmenus_default(void);
void interface_setmenus_forwindow(t_object *window, t_jm *platformmenu);
void interface_editmenuoverride_enable(long flag);

#ifdef __cplusplus
}
#endif

#endif

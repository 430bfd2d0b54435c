/* Menus prepared for the window the user works in, before they open: window and owner commands
   enabled as that window allows, "close" as it answers "canclose"; a patcher context menu's
   paste-from list built again after the file database changed. */
#ifndef ZOV_MENUS_WINDOWMENU_H
#define ZOV_MENUS_WINDOWMENU_H

#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

void interface_setmenus_default(void);
void interface_setmenus_forwindow(t_object *window, t_jm *platformmenu);
void interface_editmenuoverride_enable(long flag);
/* The paste-from list a patcher context menu shows, built again (with the application object
   as its target) when it was not built since the file database last changed. */
void interface_update_enuerated_menus(t_jmenu *menu);

#ifdef __cplusplus
}

namespace zov::menus {

/* The file database changed ("dbupdated"): each paste-from list is built again the next time
   its menu is prepared. */
void forgetPasteFromLists();

} // namespace zov::menus
#endif

#endif

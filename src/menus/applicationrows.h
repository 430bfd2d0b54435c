/* The application object's messages that belong to the menus: the services the menu layer
   asks of it while it builds and updates menus ("updatemenu", "updatecommand", the window
   list, the colour list) and the Window menu's commands. Registered on "zov" through the
   application's seam (app/zovobject.h). */
#ifndef ZOV_MENUS_APPLICATIONROWS_H
#define ZOV_MENUS_APPLICATIONROWS_H

#include "app/zovobject.h"
#include "menus/menulayer.h"

#ifdef __cplusplus
extern "C" {
#endif

void zov_updatemenu(t_object *x, t_jm *menu);
t_atom_long zov_updatecommand(t_object *x, t_symbol *command, void *word);
/* Whether "reference" can run: the answer of the application object's "activewindow" to
   "reference_enable", 1 without an active window. */
t_atom_long zov_reference_enable(t_symbol *command);

#ifdef __cplusplus
}

namespace zov::menus {

zov::app::ZovMessageRows applicationRows();

} // namespace zov::menus
#endif

#endif

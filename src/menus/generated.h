/* Generated menus: enumerating commands fill menus through their enumeration target, one
   generated item at a time. */
#ifndef ZOV_MENUS_GENERATED_H
#define ZOV_MENUS_GENERATED_H

#include "menus/jmenu.h"
#include "zov/generated.h"

#ifdef __cplusplus
extern "C" {
#endif

void jmenu_enumerate(t_jmenu *menu, t_jcommand *command);
t_atom_long jmenu_addenum2(t_jmenu *menu, t_symbol *command, const char *text, t_jmenuitem **item);
t_atom_long jmenu_addenum3(t_jmenu *menu, t_symbol *command, const char *text, t_jmenuitem **item, long enabled);
void jmenu_invalidate(t_jmenu *menu, t_object *target);

#ifdef __cplusplus
}

namespace zov::menus {

/* Removes the command's generated items: from the menu, or without one from every menu the
   command enumerates into. */
void clearEnumerated(t_jmenu *menu, t_jcommand *command);

} // namespace zov::menus
#endif

#endif

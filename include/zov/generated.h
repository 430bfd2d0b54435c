/* Generated menus: enumerating commands fill menus through their enumeration target, one
   generated item at a time. */
#ifndef ZOV_GENERATED_H
#define ZOV_GENERATED_H

#include "zov/jmenu.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void jmenu_command_invalidate(t_symbol *name, t_jmenu *menu, t_object *target);

#ifdef __cplusplus
}
#endif

#endif

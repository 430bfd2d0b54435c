/* A menu shown as a pop-up at the mouse, prepared for a window, the chosen item run for it. */
#ifndef ZOV_MENUS_POPUP_H
#define ZOV_MENUS_POPUP_H

#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The result of running the chosen item; 0 when nothing is chosen. */
t_atom_long jmenu_popup(t_jmenu *menu, t_object *window, long x, long y, t_symbol *name);

#ifdef __cplusplus
}
#endif

#endif

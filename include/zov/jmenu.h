/* Menus ("menu" in "nobox"), their items ("jmenuitem") and the application menu bar ("jmenubar").
   */
#ifndef ZOV_JMENU_H
#define ZOV_JMENU_H

#include "zov/interface.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the calls that build and refresh menus; both types stay incomplete here, so callers
   work through pointers alone. A menu obtained from jmenu_new or jmenu_lookup is the first
   argument of the calls that add to it. */
struct _jmenuitem;
struct _jmenu;
typedef struct _jmenu t_jmenu;
typedef struct _jmenuitem t_jmenuitem;

/* count gives the number of entries in atoms, so the two must agree. */
t_jmenu *jmenu_new(t_symbol *name, t_symbol *label, t_symbol *enabler, t_symbol *icon, t_symbol *downicon,
                   t_symbol *caption, t_symbol *downcaption, t_symbol *defaultcommand, char navkey, long flags,
                   long count, t_atom *atoms);
t_jmenu *jmenu_lookup(t_symbol *name);
t_jmenuitem *jmenu_addsubmenu(t_jmenu *x, t_jmenu *submenu, t_jcommand *command);
void jmenu_addseparator(t_jmenu *x);
void jmenu_appenditem(t_jmenu *x, t_jmenuitem *item, const char *text);
void jmenu_update(t_jmenu *x, t_object *target);

#ifdef __cplusplus
}
#endif

#endif

/* Generated menus filled from folders (each folder's files as items, subfolders as submenus, or
   the file database's listing of each folder) and from a function, one item a call; and the file
   layer's menu services (files/menuservices.h) on them. */
#ifndef ZOV_FOLDERENUM_H
#define ZOV_FOLDERENUM_H

#include "zov/hashtab.h"
#include "zov/jmenu.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One item of jmenu_enumerate_data: nonzero when it wrote the text of item index (into a
   buffer of MAX_PATH_CHARS) and perhaps a value; 0 ends the list. */
typedef long (*t_jmenu_datafunction)(long index, void *argument, char *text, t_atom_long *value);

void jmenu_enumerate_data(t_jmenu *menu, t_symbol *command, void *ignored, t_jmenu_datafunction function,
                          void *argument, t_hashtab *table);

#ifdef __cplusplus
}
#endif

#endif

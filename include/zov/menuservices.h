/* What the file layer's menus (recent files, Extras, templates) and the layers above it up to the
   menus need of the menu layer: generated items of a command, menus filled from a folder, folders
   a command watches, and the application object's "refreshmenu". */
#ifndef ZOV_MENUSERVICES_H
#define ZOV_MENUSERVICES_H

#include "zov/hashtab.h"
#include "zov/menufiles.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Removes the command's generated items from the menu, or from every menu it fills. */
long jmenu_clearenums(t_object *menu, t_symbol *command);
void jmenu_enumerate_path(t_object *menu, t_symbol *command, short path, long flags, t_jmenu_filefilter filter,
                          long typemask, t_hashtab *table, const char *tag);

#ifdef __cplusplus
}
#endif

#endif

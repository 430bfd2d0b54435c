/* Generated menus filled from folders (each folder's files as items, subfolders as submenus,
   or the file database's listing of each folder) and from a function, one item a call; and the
   file layer's menu services (files/menuservices.h) on them. */
#ifndef ZOV_MENUS_FOLDERENUM_H
#define ZOV_MENUS_FOLDERENUM_H

#include "browser/filedatabase.h"
#include "files/menufiles.h"
#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One item of jmenu_enumerate_data: nonzero when it wrote the text of item index (into a
   buffer of MAX_PATH_CHARS) and perhaps a value; 0 ends the list. */
typedef long (*t_jmenu_datafunction)(long index, void *argument, char *text, t_atom_long *value);

/* The walk under both folder forms: filter is a t_jmenu_filefilter without the database, the
   database's condition (t_zovdb_condition) with it; folderfilter leaves subfolders out. */
void jmenu_enumerate_path_ext(t_jmenu *menu, t_symbol *command, short path, long flags, method filter,
                              t_jmenu_filefilter folderfilter, long typemask, t_hashtab *table, long database,
                              const char *tag);
void jmenu_enumerate_path_db(t_jmenu *menu, t_symbol *command, short path, long flags, t_zovdb_condition filter,
                             long typemask, t_hashtab *table, const char *tag);
void jmenu_enumerate_data(t_jmenu *menu, t_symbol *command, void *ignored, t_jmenu_datafunction function,
                          void *argument, t_hashtab *table);

#ifdef __cplusplus
}

namespace zov::menus {

/* Puts the menu layer behind the file layer's menu services. */
void installMenuServices();

} // namespace zov::menus
#endif

#endif

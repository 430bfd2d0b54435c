/* Generated menus filled from folders (each folder's files as items, subfolders as submenus,
   or the file database's listing of each folder) and from a function, one item a call; and the
   file layer's menu services (files/menuservices.h) on them. */
#ifndef ZOV_MENUS_FOLDERENUM_H
#define ZOV_MENUS_FOLDERENUM_H

#include "browser/filedatabase.h"
#include "files/menufiles.h"
#include "menus/jmenu.h"
#include "zov/folderenum.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The walk under both folder forms: filter is a t_jmenu_filefilter without the database, the
   database's condition (t_zovdb_condition) with it; folderfilter leaves subfolders out. */
void jmenu_enumerate_path_ext(t_jmenu *menu, t_symbol *command, short path, long flags, method filter,
                              t_jmenu_filefilter folderfilter, long typemask, t_hashtab *table, long database,
                              const char *tag);
void jmenu_enumerate_path_db(t_jmenu *menu, t_symbol *command, short path, long flags, t_zovdb_condition filter,
                             long typemask, t_hashtab *table, const char *tag);

#ifdef __cplusplus
}

namespace zov::menus {

/* Puts the menu layer behind the file layer's menu services. */
void installMenuServices();

} // namespace zov::menus
#endif

#endif

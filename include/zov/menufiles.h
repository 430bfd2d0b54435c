/* The files behind generated menus: a "jenum" record per item (kept by the caller in a hash table
   keyed by item id), their look-ups by id and by name, and a folder's entries as a generated menu
   lists them. */
#ifndef ZOV_MENUFILES_H
#define ZOV_MENUFILES_H

#include "zov/hashtab.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A file filter of a folder listing: nonzero leaves the file out. */
typedef long (*t_jmenu_filefilter)(uint32_t type, const char *name, short path);

/* The item's file: 0 and the record copied out (name into a buffer of MAX_PATH_CHARS, the
   value only when asked), else the table's look-up error and nothing written. */
t_zov_err jmenu_enumerate_getfile(t_hashtab *table, t_atom_long id, uint32_t *type, char *name, short *path,
                                  t_atom_long *value);

#ifdef __cplusplus
}
#endif

#endif

/* Table access by name for expressions and external code, and the old-format "picture". The
   table and picture classes ("tabledata", "picture") come from code loaded by name; without
   them tables are missing and a picture is whatever object_new makes of an unknown class. */
#ifndef ZOV_OBJECTS_TABLES_H
#define ZOV_OBJECTS_TABLES_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The data handle and the size of the table bound to name: 0, or -1 (the pointers left
   unchanged) when the name is bound to nothing or to an object of another class. */
t_zov_err table_get(t_symbol *name, t_atom_long ***handle, long *size);
/* Tells the table's clients that its data changed ("modified"): 0, or -1 as table_get. */
t_zov_err table_dirty(t_symbol *name);
/* Tables are no longer made from handles: answers 0 and does nothing. */
long tabfromhandle(t_atom_long **handle, long count);
/* The "nobox" object "picture", made with no arguments. */
void *qpicture_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

/* Table access by name for expressions and external code, and the old-format "picture". */
#ifndef ZOV_TABLES_H
#define ZOV_TABLES_H

#include "zov/types.h"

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

#ifdef __cplusplus
}
#endif

#endif

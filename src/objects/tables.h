/* Table access by name for expressions and external code, and the old-format "picture". The
   table and picture classes ("tabledata", "picture") come from code loaded by name; without
   them tables are missing and a picture is whatever object_new makes of an unknown class. */
#ifndef ZOV_OBJECTS_TABLES_H
#define ZOV_OBJECTS_TABLES_H

#include "kernel/types.h"
#include "zov/tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The "nobox" object "picture", made with no arguments. */
void *qpicture_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

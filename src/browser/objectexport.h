/* The object classes the file database knows, one comma-separated line each. */
#ifndef ZOV_BROWSER_OBJECTEXPORT_H
#define ZOV_BROWSER_OBJECTEXPORT_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "name,reffile,digest,package,tags" per object class in name order, into the file of that
   name in the default folder, or posted to the console when the name is null or empty. Does
   nothing without a file database. */
void zov_exportobjects(t_object *x, t_symbol *file);

#ifdef __cplusplus
}
#endif

#endif

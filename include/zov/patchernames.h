/* Box names and path resolution: the named-box table's listeners, unique and forced names, boxes
   by class and ordinal, name paths and their resolution, and the patcher's own names. */
#ifndef ZOV_PATCHERNAMES_H
#define ZOV_PATCHERNAMES_H

#include "zov/patcher.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_symbol *jpatcher_uniqueboxname(t_jpatcher *x, char **name);
t_object *jpatcher_resolvebox(t_jpatcher *x, t_symbol *path, t_symbol **attribute);
t_object *jpatcher_resolvebox_ex(t_jpatcher *x, t_symbol *path, t_symbol **attribute, t_jpatcher **owner);
t_object *jpatcher_resolveobj(t_jpatcher *x, t_symbol *path, t_symbol **attribute);
t_jpatcher *jpatcher_resolvepatcher(t_jpatcher *x, t_symbol *path);

#ifdef __cplusplus
}
#endif

#endif

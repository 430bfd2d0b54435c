/* Id paths: the path of box ids from the top-level patcher down to a box ("outer::inner::box", a
   poly~ instance as "id.N"), written by jbox_get_boxpath and resolved back to the box. */
#ifndef ZOV_BOXPATHS_H
#define ZOV_BOXPATHS_H

#include "zov/patcher.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_symbol *jbox_get_boxpath(t_object *box);
t_object *jpatcher_resolvebox_boxpath(t_jpatcher *x, t_symbol *path);
t_object *jpatcher_resolveobj_boxpath(t_jpatcher *x, t_symbol *path);

#ifdef __cplusplus
}
#endif

#endif

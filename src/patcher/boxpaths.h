/* Id paths: the path of box ids from the top-level patcher down to a box ("outer::inner::box",
   a poly~ instance as "id.N"), written by jbox_get_boxpath and resolved back to the box. */
#ifndef ZOV_PATCHER_BOXPATHS_H
#define ZOV_PATCHER_BOXPATHS_H

#include "kernel/types.h"
#include "zov/boxpaths.h"

struct t_jpatcher;

extern "C" {
t_symbol *jpatcher_get_boxpath(t_jpatcher *x);
/* The box with that id; "id.N" is the box "id" with its N-th instance (from 1). */
t_object *jpatcher_getboxfromid_ex(t_jpatcher *x, t_symbol *id, t_jpatcher **instance);
t_object *jpatcher_resolvebox_boxpath_symarray(t_jpatcher *x, t_symbol **path);
}

#endif

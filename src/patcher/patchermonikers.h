/* Monikers (small read-only dictionaries naming a box, the object a box holds, or a cord by
   ids, so that they outlive what they name), the new-object log and the paste offset. */
#ifndef ZOV_PATCHER_PATCHERMONIKERS_H
#define ZOV_PATCHER_PATCHERMONIKERS_H

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"

extern "C" {
t_object *jpatcher_monikerforobject(t_jpatcher *x, t_object *obj);
t_object *jpatcher_objectformoniker(t_jpatcher *x, t_object *obj);
long jpatcher_beginlognewobjects(t_jpatcher *x);
long jpatcher_getnewobjects(t_jpatcher *x, long *count, t_atom **boxes);
long jpatcher_endlognewobjects(t_jpatcher *x);
long jpatcher_getnewobjectssize(t_jpatcher *x);
void jpatcher_setoffset(t_jpatcher *x, double px, double py);
void jpatcher_getoffset(t_jpatcher *x, t_pt *out);
}

namespace zov::patcher {

/* Whether the object is a cord in the patcher's cord list now. */
bool isLiveLine(t_jpatcher *x, t_object *obj);

} // namespace zov::patcher

#endif

/* Monikers (small read-only dictionaries naming a box, the object a box holds, or a cord by
   ids, so that they outlive what they name), the new-object log and the paste offset. */
#ifndef ZOV_PATCHER_PATCHERMONIKERS_H
#define ZOV_PATCHER_PATCHERMONIKERS_H

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"

/* Where entries of a "boxes" or "lines" array are gathered: each entry is {key: {...}} with
   the dictionary the box or cord writes of itself. The caller owns the atoms; an entry past
   the capacity is dropped with a console line. */
typedef struct _jpatcher_entryarray {
    t_jpatcher *patcher;
    t_symbol *key; /* "box" or "patchline" */
    long count;
    t_atom *atoms;
    long capacity;
} t_jpatcher_entryarray;

extern "C" {
t_object *jpatcher_monikerforobject(t_jpatcher *x, t_object *obj);
t_object *jpatcher_objectformoniker(t_jpatcher *x, t_object *obj);
long jpatcher_beginlognewobjects(t_jpatcher *x);
long jpatcher_getnewobjects(t_jpatcher *x, long *count, t_atom **boxes);
long jpatcher_endlognewobjects(t_jpatcher *x);
long jpatcher_getnewobjectssize(t_jpatcher *x);
void jpatcher_setoffset(t_jpatcher *x, double px, double py);
void jpatcher_getoffset(t_jpatcher *x, t_pt *out);
/* Writes one entry; the two filtered forms take only a box carrying the patcher's current
   temporary mark, or a cord whose mark flag is set. Usable as list callbacks. */
void jpatcher_appendobjtoatomarray(t_object *obj, t_jpatcher_entryarray *context);
void jpatcher_appendmarkedboxtoatomarray(t_object *item, t_jpatcher_entryarray *context);
void jpatcher_appendmarkedlinetoatomarray(t_object *item, t_jpatcher_entryarray *context);
}

namespace zov::patcher {

/* Whether the object is a cord in the patcher's cord list now. */
bool isLiveLine(t_jpatcher *x, t_object *obj);

} // namespace zov::patcher

#endif

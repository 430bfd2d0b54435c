/* The patcher's services for its boxes: box ids with an id -> box map, the box of an object,
   the box under a scripting name, and walking the cords. */
#ifndef ZOV_PATCHER_PATCHERBOXES_H
#define ZOV_PATCHER_PATCHERBOXES_H

#include "kernel/types.h"
#include "patcher/patcher.h"

#ifdef __cplusplus
extern "C" {
#endif

t_symbol *jpatcher_newobjid(t_jpatcher *x);
t_object *jpatcher_getboxfromid(t_jpatcher *x, t_symbol *id);
t_object *jpatcher_getjboxfromobj(void *ignored, t_object *o);
t_object *jpatcher_getnamedbox(t_jpatcher *x, t_symbol *name);
/* The box at 0-based position n of the box list (0 the newest), or null. */
t_object *jpatcher_getnthobject(t_jpatcher *x, t_atom_long n);
void jpatcher_applytolines(t_jpatcher *x, method fn, void *a, void *b, void *c);

#ifdef __cplusplus
}

namespace zov::patcher {

/* The id -> box map: a box enters it when it takes its id and leaves it when it is freed. */
void rememberBoxId(t_jpatcher *x, t_symbol *id, t_object *box);
void forgetBoxId(t_jpatcher *x, t_symbol *id, t_object *box);
/* The scripting-name table: a box enters it under its name and leaves it when it loses it. */
void rememberBoxName(t_jpatcher *x, t_symbol *name, t_object *box);
void forgetBoxName(t_jpatcher *x, t_symbol *name, t_object *box);
/* rememberBoxName for a name no box holds, in one step with the look-up that tells: null once
   the box holds it (or when the patcher keeps no names, as rememberBoxName would do nothing),
   else the box that holds it already, left as it was. */
t_object *claimBoxName(t_jpatcher *x, t_symbol *name, t_object *box);
/* A count that moves whenever any patcher's name table may have changed (a name taken or let
   go, a table freed): a box found by name stays the answer while the count stands. Never 0. */
uint64_t boxNamesStamp();
void boxNamesChanged();

} // namespace zov::patcher
#endif

#endif

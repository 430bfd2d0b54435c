/* The objects through which a patch acts on patchers, boxes and files: pvar (a stand-in for a
   named box), eventreporter, thispatcher, pcontrol, opened, and spawned tasks (a function run on
   the main thread's low-priority queue until it says stop). */
#ifndef ZOV_PATCHEROBJECTS_H
#define ZOV_PATCHEROBJECTS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct spawn;

/* Spawned tasks: function(object, value, count, atoms) runs on the main thread's low-priority
   queue; below 0 ends the task, 0 runs it again at once, n > 0 after n milliseconds. */
typedef struct spawn t_spawn;

typedef void (*t_spawn_freefn)(t_spawn *task, void *value, long argc, t_atom *argv);

typedef long (*t_spawn_fn)(t_object *object, void *value, long argc, t_atom *argv);

t_spawn *spawn_new(t_object *object, t_spawn_fn fn, t_spawn_freefn freefn, void *value, long argc, t_atom *argv,
                   long front);
void spawn_kill(t_spawn *task);

#ifdef __cplusplus
}
#endif

#endif

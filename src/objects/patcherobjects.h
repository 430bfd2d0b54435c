/* The objects through which a patch acts on patchers, boxes and files: pvar (a stand-in for a
   named box), eventreporter, thispatcher, pcontrol, opened, and spawned tasks (a function run
   on the main thread's low-priority queue until it says stop). */
#ifndef ZOV_OBJECTS_PATCHEROBJECTS_H
#define ZOV_OBJECTS_PATCHEROBJECTS_H

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "zov/patcherobjects.h"

#ifdef __cplusplus
extern "C" {
#endif

/* pvar */
typedef struct pvar t_pvar;
void pvar_initclass(void);
void *pvar_new(t_symbol *s, long argc, t_atom *argv);
void pvar_free(t_pvar *x);
t_object *pvar_lookup(t_pvar *x);
void pvar_connect(t_pvar *x, t_object *target);
void pvar_disconnect(t_pvar *x);
void pvar_connectsym(t_pvar *x, t_symbol *name);
void pvar_disconnectsym(t_pvar *x, t_symbol *name);

/* eventreporter */
void eventreporter_init(void);
void eventreporter_anything(t_object *x, t_symbol *s, long argc, t_atom *argv);

/* thispatcher, pcontrol */
void thispatcher_initclass(void);
void *thispatcher_new(void);
void pcontrol_initclass(void);
void *pcontrol_new(void);

/* opened: made by the object maker's "opened"; opened_load answers 1 when an object took the
   file. The list of opened objects is locked: any thread may make, free or offer. */
void *opened_new(t_symbol *type, t_symbol *file);
long opened_load(const char *name, short path, uint32_t type);

/* Spawned tasks: function(object, value, count, atoms) runs on the main thread's low-priority
   queue; below 0 ends the task, 0 runs it again at once, n > 0 after n milliseconds. */
typedef struct spawn t_spawn;

#ifdef __cplusplus
}

namespace zov::objects {

/* Fills the empty steps of pvar, thispatcher and pcontrol, the maker's "opened", the loader's
   opened_load and the patcher's name listeners. Part of startup(). */
void installPatcherObjects();

/* The outlets of the thispatcher whose message the patcher is handling now, or null. */
t_outlet *thispatcherOutlet(int which);

} // namespace zov::objects
#endif

#endif

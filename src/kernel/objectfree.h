/* The release sequence through which every object is destroyed (freeobject, declared with
   the other memory functions in kernel/memory.h), and the seams through which the layers it
   consults take part: registration, the console, the per-object store, class records, the
   scheduler, inlets and outlets, and event contexts. Until a layer installs its hooks, the
   default answers as if it had nothing to say: not retained, not registered, no store, no
   class, no scheduler. */
#ifndef ZOV_KERNEL_OBJECTFREE_H
#define ZOV_KERNEL_OBJECTFREE_H

#include "kernel/memory.h"
#include "kernel/threads.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the per-object store that the release sequence reads. */
enum {
    OBJECT_STORE_PURGE_CLOCKS = 0x10,   /* the object has clocks to purge when freed */
    OBJECT_STORE_PURGE_QELEMS = 0x20,   /* the object has queue elements to purge when freed */
    OBJECT_STORE_PURGE_CONSOLE = 0x40   /* the object has console entries to purge when freed */
};

#ifdef __cplusplus
}

namespace zov {

struct FreeObjectHooks {
    /* Registration: true when no client retains the object any more (object_release_canfree). */
    bool (*releaseCanFree)(t_object *x);
    /* Registration: 0 when the registration ended or there was none, -1 while references
       remain and the object stays (object_unregister). */
    long (*unregister)(t_object *x);
    /* Registration: notifies the object's clients, without data (object_notify). */
    void (*notify)(t_object *x, t_symbol *message);
    /* Console: drops the object's pending console entries (object_consolepurge). */
    void (*consolePurge)(t_object *x);
    /* Per-object store: its flags (0 without a store), and freeing it. */
    t_atom_long (*storeFlags)(t_object *x);
    void (*freeStore)(t_object *x);
    /* Class records: the object's class (null when unknown), whether it is a box class, its
       free function (or null), its superclass (or null) and its header kind (0 full). */
    void *(*classOf)(t_object *x);
    bool (*classIsBox)(void *cls);
    method (*classFreeFunction)(void *cls);
    void *(*superclassOf)(void *cls);
    long (*headerKind)(void *cls);
    /* Scheduler: the global one, the one the object runs in (scheduler_fromobject), its timer
       critical region, purging an object's clocks from a scheduler, purging its queue elements
       (sched_purgeqelems), a scheduler's owner, and freeing a scheduler (object_free). */
    void *(*globalScheduler)();
    void *(*schedulerOf)(t_object *x);
    t_critical (*timerCritical)(void *scheduler);
    void (*purgeClocks)(void *scheduler, t_object *x);
    void (*purgeQueueElements)(t_object *x);
    t_object *(*schedulerOwner)(void *scheduler);
    void (*freeScheduler)(void *scheduler);
    /* Inlets and outlets of an object with a full header: the default releases the first
       outlet until there is none, then the first inlet, each release unlinking itself. */
    void (*freeOutletsAndInlets)(t_object *x);
    /* Event contexts: clears the calling thread's subject when it is this object. */
    void (*clearEventSubject)(t_object *x);
    /* The object's memory is released next: registries that keep its address drop it. */
    void (*forgetObject)(t_object *x);
    /* False when the object has nothing the release sequence looks up by object: no store
       (so no retains, registration, clients, clocks, queue elements, console entries or
       scheduler of its own) and no timer region (not a box class). Most objects freed are
       such plain data (lists, tables, dictionary members); their release skips those
       look-ups. The default answers true: the whole sequence. */
    bool (*hasSideRecords)(t_object *x);
    /* Box frees: entered before the box's timer region and left after it. A layer whose lock a
       box's free function may take (freeing a patcher the box holds takes the construction
       lock) takes it here, so that it always comes before the timer region, as it does where
       that layer holds it while boxes are made and freed. The default does nothing. */
    void (*enterBoxRelease)();
    void (*leaveBoxRelease)();
    /* Box frees: called inside the box's timer region just before its free functions, once
       the box is certain to go. A layer that reads boxes on another thread under that region
       learns here that the box must not be read again. The default does nothing. */
    void (*boxFreeing)(t_object *x);
    /* True when a layer takes over the release of the object's memory (it calls
       sysmem_freeptr itself later); the object is already invalid and forgotten by then. The
       default answers false: the memory goes at once. */
    bool (*keepMemory)(t_object *x);
};

/* The hooks that answer "nothing to say". */
FreeObjectHooks defaultFreeObjectHooks();
/* The hooks in use. A layer installs its own by changing its members of a copy and setting
   it back, at start-up, before other threads release objects; a null member keeps the
   default. */
FreeObjectHooks freeObjectHooks();
void setFreeObjectHooks(const FreeObjectHooks &hooks);

/* The timer critical region of the scheduler an object runs on (the global scheduler's for
   none): connections to its outlets change inside it, and freeing a box holds it. Null
   before the time layer installs its hooks. Lock order: this region before the global one. */
t_critical timerCriticalOf(t_object *owner);

/* Interns "willfree", the notification sent before an object is released (from utils_init). */
void freeobject_init();

/* Frees an object that the object being freed owns (a container's element, a dictionary's
   value). While one such free runs on a thread, further owned objects are queued and freed
   one after the other by the outermost call, so a document nested 100,000 levels deep is
   freed without one stack frame per level. */
void freeOwnedObject(t_object *x);

/* Releases the memory of an object that nothing can reach and that has no side records (no
   store, not a box), whose contents the caller has already freed: it is marked invalid, as
   the release sequence would mark it, and goes without that sequence's look-ups. */
inline void freeUnreachedObject(t_object *x)
{
    x->o_magic = 0;
    freeraw(x, nullptr);
}

} // namespace zov
#endif

#endif

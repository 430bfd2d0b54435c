/*
 * Brings up the scheduling layer once and connects it to the object system below. The registration
 * steps are added before start_object_system is called; the deferred calls, the hooks and the
 * scheduler's own start follow it, and itm_initclass comes last. The hooks are captureless lambdas
 * and plain functions, so they hold no state and look up the scheduler at each call.
 */
#include "time/timestartup.h"

#include <mutex>

#include "kernel/objectfree.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/globalsymbol.h"
#include "object/objectseams.h"
#include "object/quickmap.h"
#include "time/clocklist.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timemaps.h"

namespace {

void installFreeHooks()
{
    // Starts from the hooks already set and replaces some of them, so that a hook filled elsewhere
    // is kept.
    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    hooks.globalScheduler = []() -> void * { return scheduler_getglobal(); };
    hooks.schedulerOf = [](t_object *x) -> void * { return scheduler_fromobject(x); };
    hooks.timerCritical = [](void *s) { return scheduler_get_timer_critical(static_cast<t_scheduler *>(s)); };
    hooks.purgeClocks = [](void *s, t_object *x) { scheduler_purgeclocks(static_cast<t_scheduler *>(s), x); };
    hooks.purgeQueueElements = &sched_purgeqelems;
    hooks.schedulerOwner = [](void *s) { return static_cast<t_scheduler *>(s)->s_owner; };
    // The global scheduler is passed over here, because scheduler_getglobal() goes on handing it
    // out.
    hooks.freeScheduler = [](void *s) {
        if (s != scheduler_getglobal())
            object_free(s);
    };
    zov::setFreeObjectHooks(hooks);
}

void installLowPriorityCall()
{
    zov::ObjectSeams seams = zov::objectSeams();
    seams.deferLow = [](method fn, void *x, t_symbol *s) { defer_low(x, fn, s, 0, nullptr); };
    zov::setObjectSeams(seams);
}

} // namespace

namespace zov::time {

void startScheduling()
{
    static std::once_flag once;
    std::call_once(once, [] {
        obex_add_registration_step(ObexStep::Schedulers, &scheduler_init);
        obex_add_registration_step(ObexStep::QuickMaps, &quickmap_initclass);
        obex_add_registration_step(ObexStep::QuickMaps, &symobject_initclass);
        start_object_system();
        defer_init();
        installFreeHooks();
        installLowPriorityCall();
        sched_init();
        globalsymbol_initclass();
        itm_initclass();
    });
}

} // namespace zov::time

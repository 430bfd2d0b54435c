/* freeobject and its companions.

   FreeObjectHooks::hasSideRecords (filled by the object layer's store) lets objects without a
   store, registration or timer region skip the look-ups of the sequence; a layer that keeps
   records of its own keyed on objects takes part through notify ("willfree") or forgetObject,
   which every release calls. */
#include "kernel/objectfree.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"

namespace {

using zov::FreeObjectHooks;

/* The release counter, kept as one count per thread and summed when asked. Every object
   freed raises and lowers it; a shared atomic counter took two locked instructions per
   object, each waiting for the object's cache misses to settle before the next object could
   begin. A thread's own count is written by that thread alone, with plain atomic stores; a
   reader adds every thread's count under the registry's lock. Slots are never freed: a
   thread that ends leaves its slot (at 0) for the next thread. */
struct alignas(64) ReleaseCount {
    std::atomic<int32_t> releasing{0};
    ReleaseCount *next = nullptr; /* guarded by g_countsLock */
    bool taken = false;           /* guarded by g_countsLock */
};

std::mutex g_countsLock;
ReleaseCount *g_counts = nullptr; /* guarded by g_countsLock */

/* Releases on a thread that has no count: one that is ending, or whose count could not be
   made. */
std::atomic<int32_t> g_unslottedReleasing{0};

enum class CountState : unsigned char { None, Live, Ended };
constinit thread_local ReleaseCount *t_count __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local CountState t_countState __attribute__((tls_model("initial-exec"))) = CountState::None;

void leaveCount(void *count)
{
    std::lock_guard<std::mutex> guard(g_countsLock);
    static_cast<ReleaseCount *>(count)->taken = false;
    t_count = nullptr;
    t_countState = CountState::Ended;
}

ReleaseCount *takeCount()
{
    static const pthread_key_t key = [] {
        pthread_key_t made;
        if (pthread_key_create(&made, leaveCount) != 0)
            std::abort();
        return made;
    }();
    ReleaseCount *count = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_countsLock);
        for (ReleaseCount *c = g_counts; c && !count; c = c->next)
            if (!c->taken)
                count = c;
        if (!count) {
            count = new (std::nothrow) ReleaseCount;
            if (!count)
                return nullptr;
            count->next = g_counts;
            g_counts = count;
        }
        count->taken = true;
    }
    t_count = count;
    t_countState = CountState::Live;
    pthread_setspecific(key, count);
    return count;
}

ReleaseCount *ownCount()
{
    if (ReleaseCount *count = t_count)
        return count;
    return t_countState == CountState::None ? takeCount() : nullptr;
}

/* Raises the calling thread's count; answers what lowerReleasing must be given. */
ReleaseCount *raiseReleasing()
{
    ReleaseCount *count = ownCount();
    if (count)
        count->releasing.store(count->releasing.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    else
        g_unslottedReleasing.fetch_add(1);
    return count;
}

void lowerReleasing(ReleaseCount *count)
{
    if (count)
        count->releasing.store(count->releasing.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    else
        g_unslottedReleasing.fetch_sub(1);
}

long releasesUnderway()
{
    long total = g_unslottedReleasing.load();
    std::lock_guard<std::mutex> guard(g_countsLock);
    for (ReleaseCount *c = g_counts; c; c = c->next)
        total += c->releasing.load(std::memory_order_acquire);
    return total;
}

std::atomic<t_symbol *> g_willfree{nullptr};

template <typename Link>
void releaseEach(t_object *x, Link *t_object::*first)
{
    while (Link *link = x->*first) {
        freeobject(reinterpret_cast<t_object *>(link));
        /* A release that does not unlink itself would be met again for ever. */
        if (x->*first == link) {
            cpost("freeobject: %lx: %p was not unlinked", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(x)),
                  static_cast<void *>(link));
            return;
        }
    }
}

FreeObjectHooks makeDefaultHooks()
{
    FreeObjectHooks hooks;
    hooks.releaseCanFree = [](t_object *) { return true; };
    hooks.unregister = [](t_object *) -> long { return 0; };
    hooks.notify = [](t_object *, t_symbol *) {};
    hooks.consolePurge = &object_consolepurge;
    hooks.storeFlags = [](t_object *) -> t_atom_long { return 0; };
    hooks.freeStore = [](t_object *) {};
    hooks.classOf = [](t_object *) -> void * { return nullptr; };
    hooks.classIsBox = [](void *) { return false; };
    hooks.classFreeFunction = [](void *) -> method { return nullptr; };
    hooks.superclassOf = [](void *) -> void * { return nullptr; };
    hooks.headerKind = [](void *) -> long { return 0; };
    hooks.globalScheduler = []() -> void * { return nullptr; };
    hooks.schedulerOf = [](t_object *) -> void * { return nullptr; };
    hooks.timerCritical = [](void *) -> t_critical { return nullptr; };
    hooks.purgeClocks = [](void *, t_object *) {};
    hooks.purgeQueueElements = [](t_object *) {};
    hooks.schedulerOwner = [](void *) -> t_object * { return nullptr; };
    hooks.freeScheduler = [](void *) {};
    hooks.freeOutletsAndInlets = [](t_object *x) {
        releaseEach(x, &t_object::o_outlet);
        releaseEach(x, &t_object::o_inlet);
    };
    hooks.clearEventSubject = [](t_object *) {};
    hooks.forgetObject = [](t_object *) {};
    hooks.hasSideRecords = [](t_object *) { return true; };
    hooks.enterBoxRelease = [] {};
    hooks.leaveBoxRelease = [] {};
    hooks.boxFreeing = [](t_object *) {};
    hooks.keepMemory = [](t_object *) { return false; };
    return hooks;
}

FreeObjectHooks g_hooks = makeDefaultHooks();

/* The class's free function, then each superclass's, up to the root. */
void callFreeFunctions(const FreeObjectHooks &hooks, t_object *x, void *cls)
{
    for (void *c = cls; c; c = hooks.superclassOf(c)) {
        if (method freeFunction = hooks.classFreeFunction(c))
            freeFunction(x);
    }
}

void purgeClocksAndQueueElements(const FreeObjectHooks &hooks, t_object *x, void *scheduler, void *global)
{
    t_atom_long flags = hooks.storeFlags(x);
    if (flags & OBJECT_STORE_PURGE_CLOCKS) {
        if (scheduler)
            hooks.purgeClocks(scheduler, x);
        if (global && global != scheduler)
            hooks.purgeClocks(global, x);
    }
    if (flags & OBJECT_STORE_PURGE_QELEMS)
        hooks.purgeQueueElements(x);
}

/* The scheduler's timer region, entered; null when there is none. */
t_critical enterTimerRegion(const FreeObjectHooks &hooks, void *scheduler)
{
    t_critical region = scheduler ? hooks.timerCritical(scheduler) : nullptr;
    if (region)
        critical_enter(region);
    return region;
}

void leaveRegion(t_critical region)
{
    if (region)
        critical_exit(region);
}

/* The steps after the scheduler and store are done with: outlets and inlets, then the
   memory. */
void releaseHeaderAndMemory(const FreeObjectHooks &hooks, t_object *x, bool fullHeader)
{
    if (fullHeader)
        hooks.freeOutletsAndInlets(x);
    x->o_magic = 0;
    hooks.clearEventSubject(x);
    hooks.forgetObject(x);
    if (hooks.keepMemory(x))
        return;
    sysmem_freeptr(x);
}

/* The release sequence of an object without side records: nobody can retain it, it is not
   registered and has no clients, no clocks or queue elements, no store to free and no timer
   region, so those steps would all answer "nothing" after a look-up each. The notification
   still goes out, since layers keep records of their own keyed on the object (background
   tasks), and a store that a free function made after all is freed as usual. */
void freePlainObject(const FreeObjectHooks &hooks, t_object *x)
{
    hooks.notify(x, g_willfree.load());
    void *cls = hooks.classOf(x);
    ReleaseCount *count = raiseReleasing();
    callFreeFunctions(hooks, x, cls);
    bool fullHeader = cls && hooks.headerKind(cls) == 0;
    if (fullHeader && hooks.hasSideRecords(x)) {
        purgeClocksAndQueueElements(hooks, x, hooks.schedulerOf(x), hooks.globalScheduler());
        hooks.freeStore(x);
    }
    lowerReleasing(count);
    releaseHeaderAndMemory(hooks, x, fullHeader);
}

} // namespace

namespace zov {

FreeObjectHooks defaultFreeObjectHooks() { return makeDefaultHooks(); }

FreeObjectHooks freeObjectHooks() { return g_hooks; }

t_critical timerCriticalOf(t_object *owner)
{
    const FreeObjectHooks &hooks = g_hooks;
    return hooks.timerCritical(owner ? hooks.schedulerOf(owner) : hooks.globalScheduler());
}

void setFreeObjectHooks(const FreeObjectHooks &hooks)
{
    FreeObjectHooks fallback = makeDefaultHooks();
    FreeObjectHooks installed = hooks;
    keepDefaultWhenNull(installed.releaseCanFree, fallback.releaseCanFree);
    keepDefaultWhenNull(installed.unregister, fallback.unregister);
    keepDefaultWhenNull(installed.notify, fallback.notify);
    keepDefaultWhenNull(installed.consolePurge, fallback.consolePurge);
    keepDefaultWhenNull(installed.storeFlags, fallback.storeFlags);
    keepDefaultWhenNull(installed.freeStore, fallback.freeStore);
    keepDefaultWhenNull(installed.classOf, fallback.classOf);
    keepDefaultWhenNull(installed.classIsBox, fallback.classIsBox);
    keepDefaultWhenNull(installed.classFreeFunction, fallback.classFreeFunction);
    keepDefaultWhenNull(installed.superclassOf, fallback.superclassOf);
    keepDefaultWhenNull(installed.headerKind, fallback.headerKind);
    keepDefaultWhenNull(installed.globalScheduler, fallback.globalScheduler);
    keepDefaultWhenNull(installed.schedulerOf, fallback.schedulerOf);
    keepDefaultWhenNull(installed.timerCritical, fallback.timerCritical);
    keepDefaultWhenNull(installed.purgeClocks, fallback.purgeClocks);
    keepDefaultWhenNull(installed.purgeQueueElements, fallback.purgeQueueElements);
    keepDefaultWhenNull(installed.schedulerOwner, fallback.schedulerOwner);
    keepDefaultWhenNull(installed.freeScheduler, fallback.freeScheduler);
    keepDefaultWhenNull(installed.freeOutletsAndInlets, fallback.freeOutletsAndInlets);
    keepDefaultWhenNull(installed.clearEventSubject, fallback.clearEventSubject);
    keepDefaultWhenNull(installed.forgetObject, fallback.forgetObject);
    keepDefaultWhenNull(installed.hasSideRecords, fallback.hasSideRecords);
    keepDefaultWhenNull(installed.enterBoxRelease, fallback.enterBoxRelease);
    keepDefaultWhenNull(installed.leaveBoxRelease, fallback.leaveBoxRelease);
    keepDefaultWhenNull(installed.boxFreeing, fallback.boxFreeing);
    keepDefaultWhenNull(installed.keepMemory, fallback.keepMemory);
    g_hooks = installed;
}

void freeobject_init() { g_willfree.store(gensym("willfree")); }

/* The owned objects waiting for the outermost freeOwnedObject of this thread; null when none
   runs. */
thread_local std::vector<t_object *> *t_ownedPending = nullptr;

void freeOwnedObject(t_object *x)
{
    if (!x)
        return;
    if (t_ownedPending) {
        t_ownedPending->push_back(x);
        return;
    }
    std::vector<t_object *> pending;
    t_ownedPending = &pending;
    freeobject(x);
    while (!pending.empty()) {
        t_object *next = pending.back();
        pending.pop_back();
        freeobject(next);
    }
    t_ownedPending = nullptr;
}

} // namespace zov

extern "C" {

void freeobject(t_object *x)
{
    const FreeObjectHooks &hooks = g_hooks;
    if (!x || x->o_magic != OBJECT_VALIDITY) {
        post("freeobject: %lx: bad object", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(x)));
        return;
    }
    if (!hooks.hasSideRecords(x)) {
        freePlainObject(hooks, x);
        return;
    }
    void *global = hooks.globalScheduler();
    if (!hooks.releaseCanFree(x))
        return;
    if (hooks.storeFlags(x) & OBJECT_STORE_PURGE_CONSOLE)
        hooks.consolePurge(x);
    hooks.notify(x, g_willfree.load());

    void *cls = hooks.classOf(x);
    const bool box = cls && hooks.classIsBox(cls);
    void *scheduler = hooks.schedulerOf(x);
    if (box)
        hooks.enterBoxRelease();
    // What freeobject_lock_enter does, with the class and the scheduler already in hand.
    t_critical region = box ? enterTimerRegion(hooks, scheduler) : nullptr;
    ReleaseCount *count = raiseReleasing();
    if (hooks.unregister(x) != 0) {
        lowerReleasing(count);
        leaveRegion(region);
        if (box)
            hooks.leaveBoxRelease();
        return;
    }
    if (box)
        hooks.boxFreeing(x);
    callFreeFunctions(hooks, x, cls);
    purgeClocksAndQueueElements(hooks, x, scheduler, global);
    /* Only classes with full headers have a store, inlets and outlets in their header. */
    bool fullHeader = cls && hooks.headerKind(cls) == 0;
    if (fullHeader)
        hooks.freeStore(x);
    lowerReleasing(count);
    leaveRegion(region);
    if (box)
        hooks.leaveBoxRelease();

    if (scheduler && hooks.schedulerOwner(scheduler) == x)
        hooks.freeScheduler(scheduler);
    releaseHeaderAndMemory(hooks, x, fullHeader);
}

struct critical_rec *freeobject_lock_enter(t_object *x)
{
    const FreeObjectHooks &hooks = g_hooks;
    void *cls = x ? hooks.classOf(x) : nullptr;
    if (!cls || !hooks.classIsBox(cls))
        return nullptr;
    return enterTimerRegion(hooks, hooks.schedulerOf(x));
}

long within_freeobject(void) { return releasesUnderway(); }

void freeraw(t_object *x, void *cls)
{
    if (cls) {
        if (method freeFunction = g_hooks.classFreeFunction(cls))
            freeFunction(x);
    }
    if (x)
        g_hooks.forgetObject(x);
    sysmem_freeptr(x);
}

} // extern "C"

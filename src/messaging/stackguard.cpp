/* The per-thread stack guard of sends: the send record of each thread, the overflow counter,
   and the disabling of a top patcher's outlets until the user dismisses the error.

   The guard compares the stack pointer (read directly on x86-64 and aarch64) with a cached
   limit. */
#include <mutex>
#include <unordered_set>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "messaging/inlets.h"
#include "kernel/memory.h"
#include "messaging/outletsinternal.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"

namespace zov::outlets {

constinit thread_local SendRecord t_send __attribute__((tls_model("initial-exec")));
std::atomic<int32_t> g_overflowCount{0};

} // namespace zov::outlets

namespace {

using zov::outlets::SendRecord;
using zov::outlets::g_overflowCount;

/* The overflow counter changes with the senders' watch word in step: raised together, and
   lowered together, so that a send seeing the counter nonzero sees the watch nonzero. */
void countOverflow()
{
    zov::trace::sendWatch.fetch_add(1, std::memory_order_relaxed);
    g_overflowCount.fetch_add(1, std::memory_order_relaxed);
}

void uncountOverflow()
{
    g_overflowCount.fetch_sub(1, std::memory_order_relaxed);
    zov::trace::sendWatch.fetch_sub(1, std::memory_order_relaxed);
}

std::once_flag g_threadDestroyOnce;

/* Default stand-ins for the patcher model: every patcher is its own top, and the
   outlets-disabled flags of top patchers are kept here. g_disabledGuard guards g_disabled. */
std::mutex g_disabledGuard;
std::unordered_set<t_object *> g_disabled;

t_object *ownTop(t_object *patcher) { return patcher; }

bool tableDisabled(t_object *top)
{
    std::lock_guard<std::mutex> lock(g_disabledGuard);
    return g_disabled.count(top) != 0;
}

void setTableDisabled(t_object *top, bool disabled)
{
    std::lock_guard<std::mutex> lock(g_disabledGuard);
    if (disabled)
        g_disabled.insert(top);
    else
        g_disabled.erase(top);
}

/* g_servicesGuard guards g_services; it is read only off the fast path of sends. */
std::mutex g_servicesGuard;
zov::OutletPatcherServices g_services{ownTop, tableDisabled, setTableDisabled};

zov::OutletPatcherServices services()
{
    std::lock_guard<std::mutex> lock(g_servicesGuard);
    return g_services;
}

bool isValidObject(const t_object *x)
{
    return x && x->o_magic == OBJECT_VALIDITY;
}

bool hasFullHeader(t_object *x)
{
    t_class *c = object_class(x);
    return c && !c->c_tiny;
}

t_object *ownerOfRecord(t_object *x)
{
    if (zov::inlets::isInlet(x))
        return reinterpret_cast<t_inlet *>(x)->i_owner;
    if (zov::outlets::isOutlet(x))
        return reinterpret_cast<t_outlet *>(x)->o_owner;
    return nullptr;
}

/* The outlet error listener: holds the disabled top patcher until the error is dismissed. */
struct ErrorListener {
    t_object ob;
    t_object *patcher;
    t_object *object;
};

t_class *g_listenerClass = nullptr;
std::once_flag g_listenerClassOnce;
/* Listeners alive, so that a report deferred past its listener's end does nothing.
   g_listenersGuard guards g_listeners. */
std::mutex g_listenersGuard;
std::unordered_set<void *> g_listeners;

void listenerFree(ErrorListener *x)
{
    {
        std::lock_guard<std::mutex> lock(g_listenersGuard);
        g_listeners.erase(x);
    }
    services().setOutletsDisabled(x->patcher, false);
    uncountOverflow();
}

void listenerDismissed(ErrorListener *x)
{
    object_free(x);
}

void showReport(ErrorListener *x, t_symbol *)
{
    t_object *patcher = nullptr;
    t_object *object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_listenersGuard);
        if (!g_listeners.count(x))
            return;
        patcher = x->patcher;
        object = x->object;
    }
    zov::app::reportInPatcher(patcher, object, OUTLET_STACK_OVERFLOW_TEXT, &x->ob, 0);
}

void makeListenerClass()
{
    t_class *c = class_new("outlet_error_listener", nullptr, zov::asMethod(&listenerFree), sizeof(ErrorListener),
                           nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&listenerDismissed), "errordismissed", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_listenerClass = c;
}

void startListener(t_object *patcher, t_object *object)
{
    std::call_once(g_listenerClassOnce, makeListenerClass);
    auto *x = g_listenerClass ? static_cast<ErrorListener *>(object_alloc(g_listenerClass)) : nullptr;
    if (!x) {
        object_error(object, "%s", OUTLET_STACK_OVERFLOW_TEXT);
        return;
    }
    x->patcher = patcher;
    x->object = object;
    {
        std::lock_guard<std::mutex> lock(g_listenersGuard);
        g_listeners.insert(x);
    }
    // The report belongs to the main thread, whichever thread overflowed.
    zov::objectSeams().deferLow(zov::asMethod(&showReport), x, nullptr);
}

} // namespace

namespace zov::outlets {

void startThread(SendRecord *r)
{
    std::call_once(g_threadDestroyOnce, [] { zov::setOutletThreadDestroy(outlet_thread_destroy); });
    r->stackLimit = reinterpret_cast<std::uintptr_t>(systhread_getstackbase());
    if (r->depth > 0)
        r->limit = r->stackLimit;
}

bool sendRefused(const SendRecord *r, const t_outlet *x)
{
    if (r->overflowing)
        return true;
    t_object *top = object_top_patcher_with_fallback(x->o_owner);
    return top && services().outletsDisabled(top);
}

long overflowAt(SendRecord *r, t_outlet *x)
{
    r->overflowOwner = x->o_owner;
    if (!r->overflowing) {
        r->overflowing = true;
        countOverflow();
    }
    if (giveBackDepth(r))
        finishOutermost(r);
    return 0;
}

void finishOutermost(SendRecord *r)
{
    if (r->overflowing) {
        object_patcher_disableoutlets(r->overflowOwner);
        r->overflowing = false;
        r->overflowOwner = nullptr;
        uncountOverflow();
    }
    while (t_dll *c = r->pendingFree) {
        r->pendingFree = c->d_prev;
        c->d_prev = nullptr;
        c->d_next = nullptr;
        freeobject(reinterpret_cast<t_object *>(c));
    }
}

void releaseConnection(t_dll *c)
{
    c->d_x1 = nullptr;
    c->d_flags |= CONNECTION_REMOVED;
    SendRecord *r = sendRecord();
    if (r->depth > 0) {
        c->d_prev = r->pendingFree;
        r->pendingFree = c;
        return;
    }
    c->d_prev = nullptr;
    c->d_next = nullptr;
    freeobject(reinterpret_cast<t_object *>(c));
}

} // namespace zov::outlets

void zov::setOutletPatcherServices(const OutletPatcherServices &s)
{
    std::lock_guard<std::mutex> lock(g_servicesGuard);
    g_services.topPatcher = s.topPatcher ? s.topPatcher : ownTop;
    g_services.outletsDisabled = s.outletsDisabled ? s.outletsDisabled : tableDisabled;
    g_services.setOutletsDisabled = s.setOutletsDisabled ? s.setOutletsDisabled : setTableDisabled;
}

int32_t zov::outletOverflowCount()
{
    return g_overflowCount.load();
}

t_object *object_top_patcher(t_object *x)
{
    if (!isValidObject(x))
        return nullptr;
    t_object *patcher = nullptr;
    if (object_obex_lookup(x, gensym("#P"), &patcher) != ZOV_ERR_NONE || !patcher) {
        if (object_classname(x) != gensym("jpatcher"))
            return nullptr;
        patcher = x;
    }
    return services().topPatcher(patcher);
}

t_object *object_top_patcher_with_fallback(t_object *x)
{
    if (t_object *top = object_top_patcher(x))
        return top;
    if (!isValidObject(x) || !hasFullHeader(x) || !x->o_outlet)
        return nullptr;
    t_dll *first = x->o_outlet->o_connections;
    if (!first || !first->d_x1)
        return nullptr;
    auto *receiver = static_cast<t_object *>(first->d_x1);
    if (t_object *owner = ownerOfRecord(receiver))
        return object_top_patcher(owner);
    return object_top_patcher(receiver);
}

void object_patcher_disableoutlets(t_object *x)
{
    t_object *top = object_top_patcher_with_fallback(x);
    zov::OutletPatcherServices s = services();
    if (!top || s.outletsDisabled(top))
        return;
    s.setOutletsDisabled(top, true);
    countOverflow();
    startListener(top, x);
}

/* The record lives in the thread's own storage, so nothing is freed: it is set back to a
   thread that never sent (the next send takes the limit again). */
void outlet_thread_destroy(void)
{
    SendRecord *r = zov::outlets::sendRecord();
    r->depth = 0;
    r->overflowing = false;
    zov::outlets::finishOutermost(r);
    *r = SendRecord{};
}

/* Queue elements (qelem_set...), the main queue and its service (sched_dequeue, at most the
   queue throttle a service), and the purge of an object's elements. An owner's deferred-call
   records are released after the main queue's lock, never under it. */

#include "time/mainqueue.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/classicutilities.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/eventcontext.h"
#include "object/objectutilities.h"
#include "time/clocklist.h"
#include "time/deferred.h"
#include "time/inputstate.h"
#include "time/scheduler.h"

using namespace zov::time;

namespace {

/* The queue: a stub whose first word is the first element, and the last element (the stub
   itself when empty). Recursive, because code inside qelem_critical_enter may set and unset
   elements. Guards the stub, the tail and every element's link
   and set flag. */
std::recursive_mutex g_queueLock;
struct {
    t_qelem *first;
} g_stub{nullptr};
t_qelem *g_tail = reinterpret_cast<t_qelem *>(&g_stub);

std::atomic<long> g_mainThrottle{10};
std::atomic<long> g_disabled{0};
std::atomic<bool> g_inQueue{false};
std::atomic<t_atom_long> g_serial{1};
std::once_flag g_ownerSymbolOnce;

t_qelem *stub() { return reinterpret_cast<t_qelem *>(&g_stub); }

/* Unlinks a set element (the caller holds the lock). */
void unlinkElement(t_qelem *q)
{
    t_qelem *previous = stub();
    while (previous->q_next && previous->q_next != q)
        previous = previous->q_next;
    if (previous->q_next != q)
        return;
    previous->q_next = q->q_next;
    if (g_tail == q)
        g_tail = previous;
    q->q_next = nullptr;
    q->q_set = 0;
}

void checkCancelKey()
{
    if (schedulerSuspended() || schedStopDisabled() || cancelKeyIgnored() || !CmdPeriodDown())
        return;
    ouchstring("Choose Resume to restart the scheduler.");
    stopScheduler();
}

} // namespace

namespace zov::time {

void advanceSerial() { g_serial.fetch_add(1); }

} // namespace zov::time

extern "C" {

t_qelem *qelem_new(void *arg, method fn)
{
    std::call_once(g_ownerSymbolOnce, [] { gensym("qelem_setowner")->s_thing = reinterpret_cast<void *>(&qelem_setowner); });
    auto *q = reinterpret_cast<t_qelem *>(sysmem_newptrclear(sizeof(t_qelem)));
    if (!q)
        return nullptr;
    q->q_arg = arg;
    q->q_fn = fn;
    return q;
}

void qelem_set(t_qelem *q)
{
    if (!q)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(g_queueLock);
        if (q->q_set)
            return;
        q->q_set = 1;
        q->q_next = nullptr;
        g_tail->q_next = q;
        g_tail = q;
    }
    zovapplication_triggerscheddequeue();
}

void qelem_front(t_qelem *q)
{
    if (!q)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(g_queueLock);
        if (q->q_set)
            unlinkElement(q);
        q->q_set = 1;
        q->q_next = g_stub.first;
        g_stub.first = q;
        if (g_tail == stub())
            g_tail = q;
    }
    zovapplication_triggerscheddequeue();
}

void qelem_unset(t_qelem *q)
{
    if (!q)
        return;
    std::lock_guard<std::recursive_mutex> guard(g_queueLock);
    if (q->q_set)
        unlinkElement(q);
}

void qelem_free(t_qelem *q)
{
    if (!q)
        return;
    qelem_unset(q);
    freeraw(reinterpret_cast<t_object *>(q), nullptr);
}

void qelem_setowner(t_qelem *q, t_object *owner)
{
    if (!q)
        return;
    q->q_owner = owner;
    if (owner)
        object_obex_needsqueuepurge_set(owner, 1);
}

void qelem_idleset(t_qelem *q) { qelem_set(q); }
void qelem_idlefront(t_qelem *q) { qelem_front(q); }
void qelem_idleunset(t_qelem *q) { qelem_unset(q); }
void qelem_idlefree(t_qelem *q) { qelem_free(q); }

void qelem_critical_enter(void) { g_queueLock.lock(); }
void qelem_critical_exit(void) { g_queueLock.unlock(); }

void sched_dequeue(void)
{
    if (!g_disabled.load()) {
        advanceSerial();
        checkCancelKey();
        g_inQueue.store(true);
        evnum_incr();
        std::unique_lock<std::recursive_mutex> lock(g_queueLock);
        long batch = 0;
        const long throttle = g_mainThrottle.load();
        for (t_qelem *q = g_stub.first; q && batch < throttle; q = q->q_next)
            ++batch;
        for (long i = 0; i < batch; ++i) {
            t_qelem *q = g_stub.first;
            if (!q)
                break;
            g_stub.first = q->q_next;
            if (g_tail == q)
                g_tail = stub();
            q->q_next = nullptr;
            q->q_set = 0;
            void *arg = q->q_arg;
            method fn = q->q_fn;
            lock.unlock();
            eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, static_cast<t_object *>(arg));
            callWithObject(fn, arg);
            eventcontext_end();
            lock.lock();
        }
        lock.unlock();
        g_inQueue.store(false);
    }
    bool pending;
    {
        std::lock_guard<std::recursive_mutex> guard(g_queueLock);
        pending = g_stub.first != nullptr;
    }
    if (pending)
        zovapplication_triggerscheddequeue();
}

/* No operation of this system fills the idle queue, so a service finds it empty. */
short sched_idledequeue(void) { return 1; }

/* The owner's deferred-call records are released after the queue's lock: a release may enter
   the default region, which a poll holds while its clocks queue elements. */
void sched_purgeqelems(t_object *owner)
{
    if (!owner)
        return;
    std::vector<t_object *> records;
    {
        std::lock_guard<std::recursive_mutex> guard(g_queueLock);
        for (t_qelem *q = g_stub.first; q;) {
            t_qelem *next = q->q_next;
            if (q->q_owner == owner) {
                unlinkElement(q);
                if (isDeferRecord(q->q_arg))
                    records.push_back(static_cast<t_object *>(q->q_arg));
            }
            q = next;
        }
    }
    for (t_object *record : records)
        freeobject(record);
}

short sched_isinqueue(void) { return g_inQueue.load() && systhread_ismainthread(); }

void sched_setqueuethrottle(long value, long *old)
{
    if (old)
        *old = g_mainThrottle.load();
    if (value != -1)
        g_mainThrottle.store(value);
}

long sched_disablequeue(long flag) { return g_disabled.exchange(flag); }

void sched_printqueue(void)
{
    std::lock_guard<std::recursive_mutex> guard(g_queueLock);
    long position = 0;
    for (t_qelem *q = g_stub.first; q; q = q->q_next)
        post("%ld: %lx", position++, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)));
}

t_atom_long serialno(void) { return g_serial.load(); }

} // extern "C"

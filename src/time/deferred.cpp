/* Deferred calls (defer, defer_low, defer_front, defer_sys_low), scheduled calls (schedule,
   schedule_delay...) and scheduled call queues. A scheduled call queue's run that leaves values
   in its ring sets its clock again. */

#include "time/deferred.h"

#include <cstring>
#include <mutex>

#include "kernel/console.h"
#include "kernel/lockfreequeue.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "time/clocklist.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"

using namespace zov::time;

// Carries a function call to another thread or a later time by packing the target, selector and a
// copy of the atoms into a record. A deferred record travels on a queue element and ends in
// defer_exec; a scheduled record travels on a clock and ends in schedule_exec or in
// schedule_execdefer, which hands the call on to defer. A record serves one call, then is freed
// together with its atoms and its element or clock. Targets are looked up in the registry just
// before the call, as they may be gone by then. A schedule_queue instead keeps one clock and one
// ring for many values until schedule_queue_free.
struct schedule_queue {
    struct messlist *q_messlist;
    t_ptr_int q_magic;
    void *q_obj;
    t_lockfreequeue *q_ring;
    t_clock *q_clock;
    // May be null; values are then taken from the ring and dropped.
    method q_fn;
    std::mutex *q_pushLock; /* the ring takes one producer at a time */
};

namespace {

using CallFunction = void (*)(void *obj, t_symbol *s, long argc, t_atom *argv);

/* A deferred call: fields after the short header in the order external code expects. */
struct DeferRecord {
    struct messlist *d_messlist;
    t_ptr_int d_magic;
    void *d_obj;
    t_symbol *d_sym;
    method d_fn;
    short d_argc;
    t_atom *d_argv;
    void *d_element; /* a t_qelem, or a t_sysqelem for the low-priority queue */
    char d_idle;
    // Tells defer_free how to release d_element: 1 means freeobject, 0 means qelem_free.
    char d_syslow;
};

/* A scheduled call; full header, because its store names the scheduler its clock runs in. */
struct ScheduleRecord {
    t_object s_ob;
    void *s_obj;
    t_symbol *s_sym;
    method s_fn;
    short s_argc;
    t_atom *s_argv;
    // Owned by the record. schedulePurgeFree clears it before freeing the record, so that
    // schedule_free does not free the clock a second time.
    t_clock *s_clock;
};

constexpr long queueSlots = 32;
// Limits what one clock callback hands over, so a producer that keeps pushing cannot hold the
// scheduler in a single run.
constexpr long queueRunLimit = 32;

t_class *g_deferClass = nullptr;
t_class *g_scheduleClass = nullptr;
t_class *g_queueClass = nullptr;
std::once_flag g_classesOnce;
t_symbol *g_idlepriority = nullptr;

t_class *tinyClass(const char *name, method freeFunction, long size)
{
    t_class *c = class_new(name, nullptr, freeFunction, size, nullptr, 0);
    if (c)
        c->c_tiny = 1;
    return c;
}

void makeClasses()
{
    std::call_once(g_classesOnce, [] {
        g_deferClass = tinyClass("deferredcall", zov::asMethod(&defer_free), sizeof(DeferRecord));
        g_scheduleClass = class_new("scheduledcall", nullptr, zov::asMethod(&schedule_free), sizeof(ScheduleRecord),
                                    nullptr, 0);
        // Has no free function: schedule_queue_free must release the clock, ring and lock itself
        // before it calls freeobject.
        g_queueClass = tinyClass("schedulequeue", nullptr, sizeof(t_schedule_queue));
        if (!g_idlepriority)
            g_idlepriority = gensym("idlepriority");
    });
}

// The order of the tests matters: object_class is asked only after isValidObject has accepted the
// pointer. Until makeClasses has run, nothing matches.
bool isOf(const void *x, t_class *c) { return c && isValidObject(x) && object_class(const_cast<void *>(x)) == c; }

/* A private copy of the caller's atoms: the caller may reuse its array at once. */
t_atom *copyAtoms(short argc, const t_atom *argv)
{
    if (argc <= 0 || !argv)
        return nullptr;
    auto *copy = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * argc));
    if (copy)
        std::memcpy(copy, argv, sizeof(t_atom) * argc);
    return copy;
}

// Is 0 whenever there is no copied array, so a record never pairs a count with a null array. With
// argc 3 and a failed copy, the call is still made, with 0 atoms.
short savedCount(short argc, const t_atom *argv, const t_atom *copy) { return argc > 0 && argv && copy ? argc : 0; }

void call(method fn, void *obj, t_symbol *s, long argc, t_atom *argv)
{
    if (fn)
        asFunction<CallFunction>(fn)(obj, s, argc, argv);
}

// Leaves d_element for the caller to fill. The record is in no queue yet, so a caller that fails
// afterwards must free it.
DeferRecord *newDeferRecord(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    makeClasses();
    auto *r = g_deferClass ? static_cast<DeferRecord *>(object_alloc(g_deferClass)) : nullptr;
    if (!r)
        return nullptr;
    r->d_obj = ob;
    r->d_sym = sym;
    r->d_fn = fn;
    r->d_argv = copyAtoms(argc, argv);
    r->d_argc = savedCount(argc, argv, r->d_argv);
    return r;
}

bool idle(t_symbol *sym) { return sym && sym == g_idlepriority; }

/* The main-queue form of a deferred call; the element's owner is the object, so the call is
   dropped when the object is released first. */
DeferRecord *queueDeferred(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv, bool front)
{
    DeferRecord *r = newDeferRecord(ob, fn, sym, argc, argv);
    if (!r)
        return nullptr;
    t_qelem *q = qelem_new(r, zov::asMethod(&defer_exec));
    if (!q) {
        freeobject(reinterpret_cast<t_object *>(r));
        return nullptr;
    }
    r->d_element = q;
    // Idle-priority calls get no owner, so sched_purgeqelems leaves them queued; a released target
    // is then caught by the test in defer_exec.
    if (idle(sym))
        r->d_idle = front ? 1 : 0;
    else if (isValidObject(ob))
        qelem_setowner(q, static_cast<t_object *>(ob));
    // Queuing comes last: once the element is set, the main thread may run and free the record, so
    // r must not be written after this.
    if (front)
        qelem_front(q);
    else
        qelem_set(q);
    return r;
}

// The low-priority queue passes the argument and the element; the element is ignored here because
// defer_exec frees it through the record.
void runFromLowQueue(void *record, void *) { defer_exec(record); }

void setupClock(ScheduleRecord *r, void *ob, bool deferred)
{
    method run = deferred ? zov::asMethod(&schedule_execdefer) : zov::asMethod(&schedule_exec);
    r->s_clock = clock_new(r, run);
    if (r->s_clock)
        clock_setowner(r->s_clock, isValidObject(ob) ? static_cast<t_object *>(ob) : nullptr);
}

// Builds a record whose clock exists but is not yet set; the caller sets it, and the clock's
// callback then frees the record. Null means nothing was scheduled and nothing is left to free.
ScheduleRecord *scheduleSetup(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv, bool deferred)
{
    makeClasses();
    auto *r = g_scheduleClass ? static_cast<ScheduleRecord *>(object_alloc(g_scheduleClass)) : nullptr;
    if (!r)
        return nullptr;
    t_scheduler *s = scheduler_fromobject(static_cast<t_object *>(ob));
    // Must come before setupClock: clock_new is given only the record, whose store names the
    // scheduler to run in.
    object_obex_storeflags(r, gensym("#S"), reinterpret_cast<t_object *>(s), 2);
    r->s_argv = copyAtoms(argc, argv);
    r->s_argc = savedCount(argc, argv, r->s_argv);
    r->s_obj = ob;
    r->s_sym = sym;
    r->s_fn = fn;
    if (isValidObject(ob))
        object_obex_needsschedpurge_set(ob, 1);
    setupClock(r, ob, deferred);
    if (!r->s_clock) {
        freeobject(reinterpret_cast<t_object *>(r));
        return nullptr;
    }
    return r;
}

// Turns an absolute time into a delay from now. With now at 1200, a when of 1500 gives a delay of
// 300, while 1000 gives -200, which is raised to 0 so that a late call runs as soon as it can.
void scheduleAt(void *ob, method fn, double when, t_symbol *sym, short argc, t_atom *argv, bool deferred)
{
    if (ScheduleRecord *r = scheduleSetup(ob, fn, sym, argc, argv, deferred)) {
        double now = 0.0;
        clock_getftime(&now);
        double delay = when - now;
        clock_fdelay(r->s_clock, delay > 0.0 ? delay : 0.0);
    }
}

void scheduleAfter(void *ob, method fn, t_atom_long delay, t_symbol *sym, short argc, t_atom *argv, bool deferred)
{
    if (ScheduleRecord *r = scheduleSetup(ob, fn, sym, argc, argv, deferred))
        clock_delay(r->s_clock, delay);
}

void scheduleAfterF(void *ob, method fn, double delay, t_symbol *sym, short argc, t_atom *argv, bool deferred)
{
    if (ScheduleRecord *r = scheduleSetup(ob, fn, sym, argc, argv, deferred))
        clock_fdelay(r->s_clock, delay);
}

void postLine(void *x, t_symbol *s, bool isError)
{
    const char *text = s ? s->s_name : "";
    if (isError)
        object_error(static_cast<t_object *>(x), "%s", text);
    else
        object_post(static_cast<t_object *>(x), "%s", text);
}

} // namespace

namespace zov::time {

bool isDeferRecord(const void *x) { return isOf(x, g_deferClass); }

bool isScheduleRecord(const void *x) { return isOf(x, g_scheduleClass); }

// The purge has already unlinked the clock, so its memory is released directly instead of through
// clock_free. Clearing s_clock first matters because freeobject runs schedule_free, which would
// otherwise free the clock again.
void schedulePurgeFree(void *record)
{
    if (!isScheduleRecord(record))
        return;
    auto *r = static_cast<ScheduleRecord *>(record);
    if (t_clock *c = r->s_clock) {
        r->s_clock = nullptr;
        freeraw(reinterpret_cast<t_object *>(c), nullptr);
    }
    freeobject(&r->s_ob);
}

} // namespace zov::time

extern "C" {

void defer_init(void)
{
    g_idlepriority = gensym("idlepriority");
    makeClasses();
}

// On the main thread the call happens before this returns, with the caller's own atoms, and the
// answer is null. On other threads the atoms are copied and the record is answered, so null there
// means the call could not be queued.
void *defer(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    if (systhread_ismainthread()) {
        call(fn, ob, sym, argc, argv);
        return nullptr;
    }
    return defer_low(ob, fn, sym, argc, argv);
}

void *defer_medium(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    return defer(ob, fn, sym, argc, argv);
}

void *defer_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    return queueDeferred(ob, fn, sym, argc, argv, false);
}

void *defer_front(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    return queueDeferred(ob, fn, sym, argc, argv, true);
}

/* The low-priority element has no owner: a released object is caught when the call runs. */
void *defer_sys_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv)
{
    DeferRecord *r = newDeferRecord(ob, fn, sym, argc, argv);
    if (!r)
        return nullptr;
    auto *element = static_cast<t_sysqelem *>(sysqelem_new(r, zov::asMethod(&runFromLowQueue)));
    if (!element) {
        freeobject(reinterpret_cast<t_object *>(r));
        return nullptr;
    }
    // Both fields must be in place before sysqelem_set, because the main thread may run the record
    // at once and defer_free reads them.
    r->d_element = element;
    r->d_syslow = 1;
    sysqelem_set(element);
    return r;
}

// Frees the record whether or not the call was made, and with it the very element being serviced.
// This works because sched_dequeue and sysqelem_dequeue do not touch an element after calling its
// function.
void defer_exec(void *record)
{
    if (!isDeferRecord(record))
        return;
    auto *r = static_cast<DeferRecord *>(record);
    /* A released object is never called; the registry is asked before its header is read. */
    if (r->d_fn && (!r->d_obj || isValidObject(r->d_obj))) {
        // sched_dequeue opens the event context with the element's argument, which is this record.
        // The target takes its place, so that the called function finds its own object there.
        t_eventcontext *context = eventcontext_get();
        if (context && context->ec_object == record)
            context->ec_object = static_cast<t_object *>(r->d_obj);
        call(r->d_fn, r->d_obj, r->d_sym, r->d_argc, r->d_argv);
    }
    freeobject(reinterpret_cast<t_object *>(r));
}

// Also runs for records that were never called, as when sched_purgeqelems drops them. The element
// may still be queued then: qelem_free unsets it first, and freeobject on a t_sysqelem runs
// sysqelem_unset.
void defer_free(void *record)
{
    auto *r = static_cast<DeferRecord *>(record);
    if (r->d_argv) {
        sysmem_freeptr(r->d_argv);
        r->d_argv = nullptr;
    }
    if (void *element = r->d_element) {
        r->d_element = nullptr;
        if (r->d_syslow)
            freeobject(static_cast<t_object *>(element));
        else
            qelem_free(static_cast<t_qelem *>(element));
    }
}

void schedule(void *ob, method fun, long when, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAt(ob, fun, static_cast<double>(when), sym, argc, argv, false);
}

void schedulef(void *ob, method fun, double when, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAt(ob, fun, when, sym, argc, argv, false);
}

void schedule_delay(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAfter(ob, fun, delay, sym, argc, argv, false);
}

void schedule_fdelay(void *ob, method fun, double delay, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAfterF(ob, fun, delay, sym, argc, argv, false);
}

// The delay passes in the scheduler; the call moves to the main thread only when the clock fires.
void schedule_defer(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAfter(ob, fun, delay, sym, argc, argv, true);
}

void schedule_fdefer(void *ob, method fun, double delay, t_symbol *sym, short argc, t_atom *argv)
{
    scheduleAfterF(ob, fun, delay, sym, argc, argv, true);
}

void schedule_exec(void *record)
{
    auto *r = static_cast<ScheduleRecord *>(record);
    if (!r->s_obj || isValidObject(r->s_obj))
        call(r->s_fn, r->s_obj, r->s_sym, static_cast<int32_t>(r->s_argc), r->s_argv);
    freeobject(&r->s_ob);
}

// The record can go right after defer: either the call has already been made, or the deferred
// record holds its own copy of the atoms.
void schedule_execdefer(void *record)
{
    auto *r = static_cast<ScheduleRecord *>(record);
    if (!r->s_obj || isValidObject(r->s_obj))
        defer(r->s_obj, r->s_fn, r->s_sym, r->s_argc, r->s_argv);
    freeobject(&r->s_ob);
}

void schedule_free(void *record)
{
    auto *r = static_cast<ScheduleRecord *>(record);
    if (r->s_argv) {
        sysmem_freeptr(r->s_argv);
        r->s_argv = nullptr;
    }
    if (t_clock *c = r->s_clock) {
        r->s_clock = nullptr;
        clock_free(c);
    }
}

void schedule_purgefree(void *record) { schedulePurgeFree(record); }

t_schedule_queue *schedule_queue_new(void *obj, method fn)
{
    makeClasses();
    auto *x = g_queueClass ? static_cast<t_schedule_queue *>(object_alloc(g_queueClass)) : nullptr;
    if (!x)
        return nullptr;
    x->q_obj = obj;
    x->q_fn = fn;
    x->q_ring = lockfreequeue_new(queueSlots, sizeof(void *));
    x->q_pushLock = new std::mutex;
    x->q_clock = clock_new_withscheduler(x, zov::asMethod(&schedule_queue_exec),
                                         scheduler_fromobject(static_cast<t_object *>(obj)));
    // schedule_queue_free accepts a half-built queue, so whichever of the two was made is released
    // there.
    if (!x->q_ring || !x->q_clock) {
        schedule_queue_free(x);
        return nullptr;
    }
    clock_setowner(x->q_clock, isValidObject(obj) ? static_cast<t_object *>(obj) : nullptr);
    return x;
}

// Answers 0 when the value is in the ring and -1 when it was not taken, in which case the caller
// still has it. The pointer itself is stored, so what it refers to must outlive the wait.
long schedule_queue(t_schedule_queue *x, void *value)
{
    if (!x || !x->q_ring)
        return -1;
    long result;
    {
        std::lock_guard<std::mutex> guard(*x->q_pushLock);
        /* busy: the consumer is copying this very slot out; it is done in a moment */
        while ((result = lockfreequeue_push(x->q_ring, &value)) == LOCKFREEQUEUE_BUSY)
            systhread_sleep(0);
    }
    if (result != LOCKFREEQUEUE_DONE)
        return -1;
    // Set after the push, so that the run it causes finds the value.
    clock_fdelay(x->q_clock, 0.0);
    return 0;
}

/* Values left in the ring after a run would wait for the next push: the clock is set again
   so that none is stranded. */
void schedule_queue_exec(t_schedule_queue *x)
{
    if (!x || !x->q_ring)
        return;
    long result = LOCKFREEQUEUE_EMPTY;
    for (long i = 0; i < queueRunLimit; ++i) {
        void *value = nullptr;
        result = lockfreequeue_pop(x->q_ring, &value);
        if (result != LOCKFREEQUEUE_DONE)
            break;
        if (x->q_fn)
            asFunction<void (*)(void *, void *)>(x->q_fn)(x->q_obj, value);
    }
    // After 32 values the last result is still done, so the clock is set again even if the ring
    // has just become empty; that extra run pops nothing and stops. A busy pop also leads here,
    // and is tried again in the next run.
    if (result != LOCKFREEQUEUE_EMPTY && x->q_clock)
        clock_fdelay(x->q_clock, 0.0);
}

// The clock goes first so that no further run is started while the ring is emptied. Values still
// waiting are not lost: they are handed to q_fn here, on the calling thread, so q_obj must still
// be usable.
void schedule_queue_free(t_schedule_queue *x)
{
    if (!x)
        return;
    if (x->q_clock) {
        clock_free(x->q_clock);
        x->q_clock = nullptr;
    }
    if (x->q_ring) {
        void *value = nullptr;
        while (lockfreequeue_pop(x->q_ring, &value) == LOCKFREEQUEUE_DONE) {
            if (x->q_fn)
                asFunction<void (*)(void *, void *)>(x->q_fn)(x->q_obj, value);
        }
        lockfreequeue_free(x->q_ring);
        sysmem_freeptr(x->q_ring);
        x->q_ring = nullptr;
    }
    delete x->q_pushLock;
    freeobject(reinterpret_cast<t_object *>(x));
}

// The text travels as the symbol, with no atoms, so nothing needs copying while the line waits for
// the main thread.
void error_sym(void *x, t_symbol *s)
{
    if (systhread_ismainthread())
        postLine(x, s, true);
    else
        defer_medium(x, zov::asMethod(&error_dosym), s, 0, nullptr);
}

void post_sym(void *x, t_symbol *s)
{
    if (systhread_ismainthread())
        postLine(x, s, false);
    else
        defer_medium(x, zov::asMethod(&post_dosym), s, 0, nullptr);
}

void error_dosym(void *x, t_symbol *s, long, t_atom *) { postLine(x, s, true); }

void post_dosym(void *x, t_symbol *s, long, t_atom *) { postLine(x, s, false); }

} // extern "C"

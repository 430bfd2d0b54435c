/* Scheduler objects: the global one, one per patcher, chained to the global list or run from
   outside with scheduler_run; the poll (sched_takepoll), the settings (poll throttle, slop),
   the cancel key's stopped state, suspend and resume, overdrive and takeover, the dump, and the
   hand-over of MIDI packets. A poll throttle below 1 is refused (it would stop every poll).
   Lock order: the global list's mutex before a scheduler's own (chaining holds both). */

#include "time/scheduler.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "kernel/classicutilities.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "time/clocklist.h"
#include "time/deferred.h"
#include "time/lowqueue.h"
#include "time/timerthread.h"

// A plain long because its address is handed out in the takeover record (t_overdrive). The
// takeover code reads it to decide whether the system timer has to be stopped or started.
long g_zov_preempt = 0;

using namespace zov::time;

namespace {

constexpr double midiStampLimit = 1000.0; /* older packets are handed on at the poll time */
constexpr double publishStep = 2.0;       /* outside polls the time advances in larger steps */

// Stays null when the class could not be made; makeScheduler then answers null and isScheduler
// false.
t_class *g_schedulerClass = nullptr;
std::once_flag g_schedulerClassOnce;
/* Published once at start-up; read from any thread, watcher and worker threads included. */
std::atomic<t_scheduler *> g_global{nullptr};
// The scheduler whose clocks this thread is running, or null when none was set; scheduler_get then
// answers the global one.
thread_local t_scheduler *t_current = nullptr;

// The acquire pairs with the release in scheduler_init: a thread that sees the pointer also sees
// the fields built before it was published.
t_scheduler *global() { return g_global.load(std::memory_order_acquire); }

// Counts the global scheduler too, so scheduler_any_threads_possible takes it off again.
std::atomic<long> g_schedulers{0};
std::atomic<long> g_chainedSchedulers{0}; /* the global scheduler is not counted */

std::atomic<long> g_pollThrottle{20};
std::atomic<double> g_slop{25.0};

// While this is set, polls and runs empty their list instead of firing clocks; sched_restart
// clears it.
std::atomic<bool> g_stopped{false};
std::atomic<bool> g_ignoreCancel{false};
std::atomic<bool> g_inAdvise{false};
std::atomic<bool> g_suspended{false};
std::atomic<bool> g_stopDisabled{false};
std::atomic<bool> g_inPoll{false};
std::atomic<char> g_takeover{0};

double g_spareTime = 0.0;
t_takeover g_takeoverRecord{};
t_object *g_suspendOutlet = nullptr; /* the cell bound to "##suspend##" */

std::mutex g_midiLock; /* guards g_midi */
MidiServices g_midi;

bool isScheduler(const void *x)
{
    return isValidObject(x) && g_schedulerClass && object_class(const_cast<void *>(x)) == g_schedulerClass;
}

bool chained(t_scheduler *x) { return x->s_chained.load(std::memory_order_relaxed) != 0; }

// A chained scheduler keeps its clocks in the global list and so uses the global mutex, critical
// region and times; an unchained one uses its own. Code that touches clocks has to go through this
// choice.
t_scheduler *base(t_scheduler *x) { return chained(x) ? global() : x; }

// The scheduler takes over the critical region, which scheduler_free releases. The members with
// constructors are built in place in the object's memory, which is why scheduler_free calls the
// list's destructor by hand.
t_scheduler *makeScheduler(t_critical region)
{
    scheduler_initclass();
    if (!g_schedulerClass)
        return nullptr;
    auto *x = static_cast<t_scheduler *>(object_alloc(g_schedulerClass));
    if (!x)
        return nullptr;
    new (&x->s_clocks) ClockList();
    new (&x->s_time) std::atomic<double>(0.0);
    new (&x->s_audiotime) std::atomic<double>(0.0);
    new (&x->s_lastpoll) std::atomic<double>(0.0);
    new (&x->s_published) std::atomic<double>(0.0);
    new (&x->s_chained) std::atomic<long>(0);
    new (&x->s_pluginterface) std::atomic<char>(0);
    systhread_mutex_new(&x->s_clockmutex, SYSTHREAD_MUTEX_NORMAL);
    x->s_timercritical = region;
    g_schedulers.fetch_add(1);
    return x;
}

// Lock and unlock each look up the mutex afresh, so the chained state must not change between the
// two calls.
void lockList(t_scheduler *x) { systhread_mutex_lock(scheduler_get_clock_mutex(x)); }
void unlockList(t_scheduler *x) { systhread_mutex_unlock(scheduler_get_clock_mutex(x)); }

t_zov_err getOwner(t_scheduler *x, void *, long *ac, t_atom **av)
{
    if (!ac || !av)
        return ZOV_ERR_GENERIC;
    // With no atom supplied, one is allocated and left to the caller; otherwise the first atom of
    // the caller's array is overwritten.
    if (!*ac || !*av) {
        *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*av)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    atom_setobj(*av, x->s_owner);
    return ZOV_ERR_NONE;
}

// Runs from the low-priority queue, after the suspend or resume call has gone by, so the outlet is
// tested at this point and not when the notice was queued.
void notifySuspend(t_object *, t_symbol *, long, t_atom *argv)
{
    if (g_suspendOutlet && isValidObject(g_suspendOutlet))
        object_method(g_suspendOutlet, gensym("int"), reinterpret_cast<void *>(argv ? atom_getlong(argv) : 0));
}

void queueSuspendNotice(long value)
{
    t_atom a;
    atom_setlong(&a, value);
    defer_low(nullptr, zov::asMethod(&notifySuspend), nullptr, 1, &a);
}

void resetCancelLater(t_object *, t_symbol *, long, t_atom *) { sched_resetcancel(); }

/* Data bytes of a channel message by kind: program change and channel pressure carry one. */
long channelDataBytes(int64_t kind) { return kind == 4 || kind == 5 ? 1 : 2; }

// Services that do nothing, so callers can invoke each one without a null test. usingDriver
// answers false, which keeps sched_takepoll from asking for packets.
MidiServices makeDefaultMidi()
{
    MidiServices m;
    m.start = [] {};
    m.stop = [] {};
    m.usingDriver = [] { return false; };
    m.hasPacket = [] { return false; };
    m.receivePacket = [](MidiPacket *) { return false; };
    m.sendInput = [](long, t_scheduler *, t_midiport *, unsigned char *, long) {};
    m.sendParsed = [](t_scheduler *, t_midiport *) {};
    return m;
}

/* The clock a poll or run takes next, taken off its list; the logical time it presents is
   its own when it is less than the slop late, otherwise the given late time. */
t_clock *takeDue(ClockList *list, t_scheduler *timeOf, double reference, double late, bool due)
{
    // Call with the list's mutex held, since the head is read and unlinked here.
    t_clock *c = list->first;
    if (!c || !due)
        return nullptr;
    // With a slop of 25 and a reference of 1000, a clock due at 990 is 10 late and keeps its own
    // logical time; one due at 960 is 40 late and gets the late time.
    double logical = (reference - c->c_due) < g_slop.load() ? c->c_logical : late;
    // Stored before the clock's function runs, so a function that asks for the time gets the
    // logical time and not the moment it was called.
    timeOf->s_time.store(logical);
    if (systhread_isaudiothread())
        timeOf->s_audiotime.store(logical);
    unlinkClock(c);
    return c;
}

} // namespace

namespace zov::time {

bool isValidObject(const void *x)
{
    // The order matters: the magic is read only once the pointer has been found among the live
    // objects, so an unknown pointer is never dereferenced.
    return x && zov::live_object_contains(x) && static_cast<const t_object *>(x)->o_magic == OBJECT_VALIDITY;
}

t_atom_long truncatedTime(double time)
{
    // Just below 2^63 (about 9.223e18). Converting a double outside the integer's range is
    // undefined, so larger times saturate, NaN gives 0, and the rest drop their fraction: -3.7
    // becomes -3.
    constexpr double limit = 9.2e18;
    if (std::isnan(time))
        return 0;
    if (time >= limit)
        return std::numeric_limits<t_atom_long>::max();
    if (time <= -limit)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(time);
}

// The global list mixes clocks of several schedulers, so a walk on behalf of one scheduler has to
// test c_scheduler as well.
ClockList *listInUse(t_scheduler *x) { return &base(x)->s_clocks; }

// Writes *due only when it answers true.
bool firstDueTime(double *due)
{
    t_scheduler *g = global();
    if (!g || !g->s_clocks.first)
        return false;
    *due = g->s_clocks.first->c_due;
    return true;
}

void setSchedulerOwner(t_scheduler *x, t_object *owner)
{
    if (x)
        x->s_owner = owner;
}

bool schedulerStopped() { return g_stopped.load(); }

void stopScheduler()
{
    // The flag is set before the list is emptied, so a poll that starts in between drops the
    // clocks too. Only the global list is emptied here; an unchained scheduler empties its own at
    // its next run.
    g_stopped.store(true);
    t_scheduler *g = global();
    if (!g)
        return;
    lockList(g);
    dropClocks(&g->s_clocks);
    unlockList(g);
}

bool cancelKeyIgnored() { return g_ignoreCancel.load(); }
bool schedulerSuspended() { return g_suspended.load(); }
void setSchedStopDisabled(bool disabled) { g_stopDisabled.store(disabled); }
bool schedStopDisabled() { return g_stopDisabled.load(); }
// Zeroing the published time lets scheduler_gettime_nocache accept a lower time than before; the
// new last-poll time makes the elapsed part start from zero. Global and current may be the same
// scheduler, which is then merely reset twice.
void resetPublishedTimes()
{
    for (t_scheduler *s : {global(), t_current}) {
        if (!s)
            continue;
        s->s_published.store(0.0);
        s->s_lastpoll.store(systimer_gettime());
    }
}

t_takeover *takeoverRecord() { return &g_takeoverRecord; }

MidiServices defaultMidiServices() { return makeDefaultMidi(); }

void setMidiServices(const MidiServices &services)
{
    // Each member is filled in by itself, so a caller may supply just some services. The merge is
    // done on a copy, and the lock is held only for the final assignment.
    MidiServices d = makeDefaultMidi();
    MidiServices s = services;
    keepDefaultWhenNull(s.start, d.start);
    keepDefaultWhenNull(s.stop, d.stop);
    keepDefaultWhenNull(s.usingDriver, d.usingDriver);
    keepDefaultWhenNull(s.hasPacket, d.hasPacket);
    keepDefaultWhenNull(s.receivePacket, d.receivePacket);
    keepDefaultWhenNull(s.sendInput, d.sendInput);
    keepDefaultWhenNull(s.sendParsed, d.sendParsed);
    std::lock_guard<std::mutex> guard(g_midiLock);
    g_midi = s;
}

MidiServices midiServices()
{
    std::lock_guard<std::mutex> guard(g_midiLock);
    // An empty usingDriver shows that no services were installed yet. The result is a copy, so
    // callers run the services without holding g_midiLock.
    if (!g_midi.usingDriver)
        g_midi = makeDefaultMidi();
    return g_midi;
}

} // namespace zov::time

extern "C" {

void scheduler_initclass(void)
{
    std::call_once(g_schedulerClassOnce, [] {
        t_class *c = class_new("scheduler", nullptr, zov::asMethod(&scheduler_free), sizeof(t_scheduler), nullptr, 0);
        // The once flag counts this as done, so a failed class_new is not tried again by later
        // calls.
        if (!c)
            return;
        t_symbol *objectType = gensym("object");
        t_symbol *longType = gensym("long");
        class_addattr(c, attribute_new("owner", objectType, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                       zov::asMethod(&getOwner), nullptr));
        class_addattr(c, attribute_new("chaintoglobal", longType, 0, zov::asMethod(&scheduler_attrgetchaintoglobal),
                                       zov::asMethod(&scheduler_attrsetchaintoglobal)));
        class_register(gensym("nobox"), c);
        // Set last, after registration, so the class is not used half made.
        g_schedulerClass = c;
    });
}

void scheduler_init(void)
{
    if (global())
        return;
    scheduler_initclass();
    clockClass();
    gensym("#S");
    t_scheduler *x = makeScheduler(zov::defaultCriticalRegion());
    if (!x)
        return;
    // Makes the chaintoglobal attribute answer 1 for the global scheduler. g_chainedSchedulers is
    // left alone, since the global one is not counted there.
    x->s_chained.store(1);
    g_global.store(x, std::memory_order_release);
}

// Starts unchained: its clocks fire only through scheduler_run until it is chained. Its own
// critical region lets it run while the global poll is busy.
t_scheduler *scheduler_new(void)
{
    t_critical region = nullptr;
    critical_new(&region);
    return makeScheduler(region);
}

void scheduler_free(t_scheduler *x)
{
    if (!x)
        return;
    // Clears the current scheduler of the calling thread only; another thread must not still have
    // x set.
    if (t_current == x)
        t_current = nullptr;
    // The global scheduler is never torn down, as base and the chained schedulers go on using it.
    if (x == global())
        return;
    lockList(x);
    ClockList *list = listInUse(x);
    // When x is chained this is the global list, so only x's own clocks are taken out. The next
    // pointer is read first because unlinking changes the links.
    for (t_clock *c = list->first; c;) {
        t_clock *next = c->c_next;
        if (c->c_scheduler == x)
            unlinkClock(c);
        c = next;
    }
    unlockList(x);
    if (chained(x))
        g_chainedSchedulers.fetch_sub(1);
    dropClocks(&x->s_clocks);
    x->s_clocks.~ClockList();
    systhread_mutex_free(x->s_clockmutex);
    critical_free(x->s_timercritical);
    g_schedulers.fetch_sub(1);
}

t_scheduler *scheduler_get(void) { return t_current ? t_current : global(); }

// Never answers null once the global scheduler exists. A caller restores the returned value when
// it is done, as scheduler_run_flags does.
t_scheduler *scheduler_set(t_scheduler *x)
{
    t_scheduler *previous = t_current ? t_current : global();
    t_current = x;
    return previous;
}

t_scheduler *scheduler_getglobal(void) { return global(); }

// Looks for a scheduler on the object itself, then on its patcher, and falls back to the global
// one.
t_scheduler *scheduler_fromobject(t_object *o)
{
    static t_symbol *const poundS = gensym("#S");
    static t_symbol *const poundP = gensym("#P");
    if (!isValidObject(o))
        return global();
    t_object *found = nullptr;
    if (object_obex_lookup(o, poundS, &found) == ZOV_ERR_NONE && isScheduler(found))
        return reinterpret_cast<t_scheduler *>(found);
    t_object *patcher = nullptr;
    if (object_obex_lookup(o, poundP, &patcher) == ZOV_ERR_NONE && isValidObject(patcher) &&
        object_obex_lookup(patcher, poundS, &found) == ZOV_ERR_NONE && isScheduler(found)) {
        // Stored on the object, so the next lookup succeeds at the first test without going
        // through the patcher.
        object_obex_store(o, poundS, found);
        return reinterpret_cast<t_scheduler *>(found);
    }
    return global();
}

/* Both lists change, so both mutexes are held, always the global one first: chaining and
   unchaining then never wait for each other in opposite orders. */
void scheduler_chaintoglobal(t_scheduler *x, long flag)
{
    t_scheduler *g = global();
    // A request for the state x already has must end here, or g_chainedSchedulers would be counted
    // twice. The global scheduler is refused because its one mutex would be locked twice below.
    if (!x || !g || x == g || (flag != 0) == chained(x))
        return;
    systhread_mutex_lock(g->s_clockmutex);
    systhread_mutex_lock(x->s_clockmutex);
    // listInUse depends on the chained flag, so the old list has to be fetched before the flag
    // changes and the new one after it.
    ClockList *before = listInUse(x);
    g_chainedSchedulers.fetch_add(flag ? 1 : -1);
    x->s_chained.store(flag != 0);
    ClockList *after = listInUse(x);
    for (t_clock *c = before->first; c;) {
        t_clock *next = c->c_next;
        if (c->c_scheduler == x) {
            unlinkClock(c);
            linkClock(c, after, c->c_logical, c->c_logical);
        }
        c = next;
    }
    // The global list may now begin with an earlier clock than the timer is waiting for.
    if (flag)
        systimer_signal();
    systhread_mutex_unlock(x->s_clockmutex);
    systhread_mutex_unlock(g->s_clockmutex);
}

void scheduler_is_run_by_pluginterface(t_scheduler *x)
{
    if (x)
        x->s_pluginterface.store(1);
}

// Nonzero when clocks may run off the main thread: with overdrive on, or with an unchained
// scheduler, which its owner may run from another thread. Four schedulers with the global one and
// two chained give 4 - 1 - 2 = 1, so the answer is 1.
long scheduler_any_threads_possible(void)
{
    if (zov::time::overdriveOn())
        return 1;
    long others = g_schedulers.load() - (global() ? 1 : 0);
    return others - g_chainedSchedulers.load() > 0;
}

t_clock **scheduler_getclkset(t_scheduler *x) { return x ? &listInUse(x)->first : nullptr; }

// The mutex that goes with the list of scheduler_getclkset; chaining or unchaining x changes both.
t_systhread_mutex scheduler_get_clock_mutex(t_scheduler *x) { return x ? base(x)->s_clockmutex : nullptr; }

t_critical scheduler_get_timer_critical(t_scheduler *x) { return x ? base(x)->s_timercritical : nullptr; }

void scheduler_settime(t_scheduler *x, double time)
{
    // Without a scheduler the time is meant for the global one, and the takeover record follows so
    // that the timer can later resume from it.
    if (!x) {
        g_takeoverRecord.t_time = time;
        if (t_scheduler *g = global())
            g->s_time.store(time);
        return;
    }
    x->s_time.store(time);
}

void scheduler_gettime(t_scheduler *x, double *time)
{
    if (!time)
        return;
    // The audio thread has its own copy of the time, so a poll on another thread does not move the
    // time under it.
    if (x && systhread_isaudiothread()) {
        *time = base(x)->s_audiotime.load();
        return;
    }
    scheduler_gettime_nocache(x, time);
}

void scheduler_gettime_nocache(t_scheduler *x, double *time)
{
    if (!time)
        return;
    if (!x) {
        t_scheduler *g = global();
        *time = g ? g->s_time.load() : 0.0;
        return;
    }
    t_scheduler *b = base(x);
    // During a poll, or when a plug-in interface runs x, time stands still at the value last
    // stored, so a clock function sees its logical time throughout.
    if (sched_isinpoll() || x->s_pluginterface.load()) {
        t_scheduler *g = global();
        // A time of exactly 0 counts as not set yet and is taken from the global scheduler.
        if (x->s_time.load() == 0.0 && g)
            x->s_time.store(g->s_time.load());
        *time = b->s_time.load();
        return;
    }
    // Outside polls the time is the last poll's time plus what has elapsed since. If a poll stored
    // 500 and 3 have passed, t is 503; with 500 published, the step of 3 exceeds 2 and 503 is
    // published. At 504 the answer is still 503.
    double t = systimer_gettime() - b->s_lastpoll.load() + b->s_time.load();
    double published = x->s_published.load();
    if (t - published > publishStep) {
        x->s_published.store(t);
        *time = t;
        return;
    }
    *time = published;
}

void scheduler_setaudioschedulertime(t_scheduler *x, double time)
{
    if (x)
        base(x)->s_audiotime.store(time);
}

void scheduler_getaudioschedulertime(t_scheduler *x, double *time)
{
    if (!time)
        return;
    double audio = x ? base(x)->s_audiotime.load() : 0.0;
    // An audio time of 0 counts as not set, and the ordinary time is answered.
    if (audio == 0.0) {
        scheduler_gettime(x, time);
        return;
    }
    *time = audio;
}

void scheduler_shift(t_scheduler *x, double delta)
{
    // A NaN would spread to the due times and leave the list and its index without an order.
    if (!x || std::isnan(delta))
        return;
    lockList(x);
    x->s_time.store(x->s_time.load() + delta);
    ClockList &own = x->s_clocks;
    // The index is keyed by due time, so its keys go stale as soon as the clocks shift. Clearing
    // it also invalidates the c_indexed iterators, which are renewed one by one in the loop.
    own.index.clear();
    for (t_clock *c = own.first; c; c = c->c_next) {
        if (c->c_scheduler == x) {
            c->c_due += delta;
            c->c_logical += delta;
        }
        /* a shift moves every clock alike, so the order stands: the index is rebuilt in it */
        c->c_indexed = own.index.emplace_hint(own.index.end(), c->c_due, c);
    }
    unlockList(x);
}

void scheduler_purgeclocks(t_scheduler *x, t_object *owner)
{
    if (!x || !owner)
        return;
    std::vector<void *> records;
    lockList(x);
    ClockList *list = listInUse(x);
    for (t_clock *c = list->first; c;) {
        t_clock *next = c->c_next;
        // Both tests are needed: the list can hold other schedulers' clocks, and the owner's
        // clocks on another scheduler are to stay.
        if (c->c_owner == owner && c->c_scheduler == x) {
            unlinkClock(c);
            if (isScheduleRecord(c->c_obj))
                records.push_back(c->c_obj);
        }
        c = next;
    }
    unlockList(x);
    /* Released outside the mutex: a record's own release purges again. */
    for (void *record : records)
        schedulePurgeFree(record);
}

void scheduler_run(t_scheduler *x, double until) { scheduler_run_flags(x, 0, until); }

void scheduler_run_flags(t_scheduler *x, long flags, double until)
{
    if (!x)
        return;
    // With SCHEDULER_RUN_NO_LOCKS neither the mutex nor the critical region is taken, so the
    // caller must keep other threads away from x for the whole run.
    const bool locking = !(flags & SCHEDULER_RUN_NO_LOCKS);
    // Kept because takeDue overwrites the audio time on the audio thread; it is put back after the
    // loop.
    double audio = x->s_audiotime.load();
    x->s_lastpoll.store(systimer_gettime());
    if (g_stopped.load()) {
        if (locking)
            systhread_mutex_lock(x->s_clockmutex);
        dropClocks(&x->s_clocks);
        if (locking)
            systhread_mutex_unlock(x->s_clockmutex);
        return;
    }
    if (!(flags & SCHEDULER_RUN_NOT_TIMER_THREAD))
        systhread_timerstacksetup();
    // A busy region means x is already being run. This run is given up with s_time unchanged, and
    // the clocks stay for a later one.
    if (locking && critical_tryenter(x->s_timercritical) != 0)
        return;
    evnum_incr();
    // Makes scheduler_get answer x inside the clock functions; the previous scheduler is put back
    // at the end.
    t_scheduler *previous = scheduler_set(x);
    if (locking)
        systhread_mutex_lock(x->s_clockmutex);
    const long throttle = g_pollThrottle.load();
    // Clocks beyond the throttle stay in the list for the next run, which keeps a clock that sets
    // itself again with no delay from looping forever.
    for (long step = 0; step < throttle; ++step) {
        t_clock *first = x->s_clocks.first;
        // The end is inclusive: with until at 100, a clock at 100 runs and one at 100.5 waits.
        bool due = first && !(until < first->c_logical);
        // Lateness is measured from x's time, not from until. With time 100, until 164 and slop
        // 25, a clock at 120 keeps 120, while one left over from 60 is 40 late and gets 164.
        t_clock *c = takeDue(&x->s_clocks, x, x->s_time.load(), until, due);
        if (!c)
            break;
        // The mutex is free while the function runs, as the function may call back into code that
        // locks it, such as scheduler_purgeclocks. The head is read afresh in the next step
        // because the list may have changed.
        if (locking)
            systhread_mutex_unlock(x->s_clockmutex);
        clock_execute(c);
        if (locking)
            systhread_mutex_lock(x->s_clockmutex);
    }
    if (locking)
        systhread_mutex_unlock(x->s_clockmutex);
    // Time moves to until even when the throttle ended the loop early, so clocks left behind count
    // as late in the next run.
    x->s_time.store(until);
    if (systhread_isaudiothread())
        x->s_audiotime.store(audio);
    if (locking)
        critical_exit(x->s_timercritical);
    scheduler_set(previous);
}

t_zov_err scheduler_attrsetchaintoglobal(t_scheduler *x, void *, long ac, t_atom *av)
{
    if (!x || ac < 1 || !av)
        return ZOV_ERR_GENERIC;
    scheduler_chaintoglobal(x, atom_getlong(av) != 0);
    return ZOV_ERR_NONE;
}

t_zov_err scheduler_attrgetchaintoglobal(t_scheduler *x, void *, long *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return ZOV_ERR_GENERIC;
    if (!*ac || !*av) {
        *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*av)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    atom_setlong(*av, chained(x) ? 1 : 0);
    return ZOV_ERR_NONE;
}

// Fills the takeover record once and binds functions and data to symbols, so that other code can
// find them through s_thing by name alone.
void sched_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_takeoverRecord.t_takeaction = zov::asMethod(&systimer_takeaction);
        g_takeoverRecord.t_settakeover = zov::asMethod(&sched_set_takeover);
        g_takeoverRecord.t_time = 0.0;
        g_takeoverRecord.t_rate1 = g_takeoverRecord.t_rate2 = 44.1;
        // The reciprocal of the rate: 1 / 44.1 is about 0.0226757.
        g_takeoverRecord.t_period1 = g_takeoverRecord.t_period2 = 0.022675736961451247;
        g_takeoverRecord.t_spare = &g_spareTime;
        g_takeoverRecord.t_zero = 0;
        g_takeoverRecord.t_overdrive = &g_zov_preempt;
        // Binds the address of the cell, not an object: whoever stores an object in the cell
        // receives the suspend notices.
        gensym("##suspend##")->s_thing = &g_suspendOutlet;
        gensym("##_initialenable_##")->s_thing = reinterpret_cast<void *>(1);
        gensym("sched_start")->s_thing = reinterpret_cast<void *>(&systimer_start);
        gensym("__takeover")->s_thing = &g_takeoverRecord;
        gensym("sched_midipacket_scheduler")->s_thing = reinterpret_cast<void *>(&sched_midipacket_scheduler);
        gensym("sched_disablequeue")->s_thing = reinterpret_cast<void *>(&sched_disablequeue);
        sysqelem_initclass();
    });
}

void sched_start(void) { systimer_start(); }

void sched_close(void)
{
    // The timer goes first, as its polls draw on the MIDI services stopped next.
    systimer_stop();
    midiServices().stop();
}

void sched_midiinit(void) { midiServices().start(); }

void sched_poll(long from_main)
{
    double pollTime = zov::timerCurrentTime();
    sched_takepoll(from_main, &pollTime);
}

void sched_takepoll(long from_main, double *polltime)
{
    t_scheduler *g = global();
    if (!g || !polltime)
        return;
    // Nothing fires while stopped, and clocks set since the stop are thrown away here, so a
    // restart does not release a backlog.
    if (g_stopped.load()) {
        lockList(g);
        dropClocks(&g->s_clocks);
        unlockList(g);
        return;
    }
    if (!from_main)
        systhread_timerstacksetup();
    // Only one poll at a time runs the global clocks; a second one leaves at once and its work
    // waits for a later poll.
    if (critical_tryenter(g->s_timercritical) != 0)
        return;
    const double pollTime = *polltime;
    const bool audio = systhread_isaudiothread();
    g->s_time.store(pollTime);
    if (audio)
        g->s_audiotime.store(pollTime);
    // Pairs with the poll time just stored: scheduler_gettime_nocache adds the time elapsed since
    // this moment.
    g->s_lastpoll.store(systimer_gettime());
    evnum_incr();
    g_inPoll.store(true);
    // One copy serves the whole poll, so a change of services takes effect at the next poll.
    const MidiServices midi = midiServices();
    const bool usingMidi = midi.usingDriver();
    const long throttle = g_pollThrottle.load();
    // Each step takes at most one packet and one clock, so neither can starve the other: a
    // throttle of 20 allows up to 20 of each.
    for (long step = 0; step < throttle; ++step) {
        // The clock of the previous step left its logical time behind, so the poll time is set
        // again.
        g->s_time.store(pollTime);
        if (audio)
            g->s_audiotime.store(pollTime);
        MidiPacket packet{};
        bool tookPacket = usingMidi && midi.receivePacket(&packet);
        if (tookPacket) {
            // At a poll time of 5000 a stamp of 3900 is replaced by 5000, while 4200 is kept.
            double stamp = packet.stamp < pollTime - midiStampLimit ? pollTime : packet.stamp;
            sched_midipacket_scheduler(packet.port, packet.bytes, packet.count, nullptr, stamp);
            // sched_midipacket_scheduler set the time to the packet's stamp.
            g->s_time.store(pollTime);
        }
        lockList(g);
        t_clock *first = g->s_clocks.first;
        // The test is on c_due, not on the logical time as in scheduler_run_flags, and lateness is
        // measured from the poll time.
        t_clock *c = takeDue(&g->s_clocks, g, pollTime, pollTime, first && pollTime >= first->c_due);
        unlockList(g);
        if (c)
            clock_execute(c);
        if (!c && !tookPacket)
            break;
    }
    g->s_time.store(pollTime);
    g_inPoll.store(false);
    // A poll on the main thread wakes the timer when clocks are left, whether they are not due yet
    // or the throttle cut them off.
    if (from_main) {
        lockList(g);
        bool remain = g->s_clocks.first != nullptr;
        unlockList(g);
        if (remain)
            systimer_signal();
    }
    critical_exit(g->s_timercritical);
}

short isr(void) { return systhread_istimerthread(); }

short sched_isinpoll(void)
{
    // With no other thread possible, the poll runs on the main thread and the flag tells;
    // otherwise the question is whether this is the timer thread.
    if (!scheduler_any_threads_possible())
        return systhread_ismainthread() && !zov::time::overdriveOn() && g_inPoll.load();
    return systhread_istimerthread();
}

void sched_setpollthrottle(long value, long *old)
{
    if (old)
        *old = g_pollThrottle.load();
    /* a throttle below 1 would stop every poll for good */
    if (value >= 1)
        g_pollThrottle.store(value);
}

void sched_setslop(double *old, double value)
{
    if (old)
        *old = g_slop.load();
    // A value of -1 reads the slop without changing it. NaN is refused because each comparison
    // with it fails, and every clock would then count as late.
    if (value != -1.0 && !std::isnan(value))
        g_slop.store(value);
}

// Answers the previous flag. A zero flag does not end the ignoring at once: it goes on until the
// scheduled reset after 1000, while a nonzero one lasts until sched_resetcancel.
long sched_ignorecancel(long flag)
{
    g_ignoreCancel.store(true);
    if (!flag)
        schedule_delay(nullptr, zov::asMethod(&resetCancelLater), 1000, nullptr, 0, nullptr);
    return g_inAdvise.exchange(flag != 0) ? 1 : 0;
}

void sched_resetcancel(void) { g_ignoreCancel.store(false); }

void sched_restart(void) { g_stopped.store(false); }

// Sets the flag and queues a 0 for the outlet; sched_takepoll does not test the flag.
void sched_suspend(void)
{
    g_suspended.store(true);
    if (g_zov_debug)
        post("sched_suspend");
    queueSuspendNotice(0);
}

void sched_resume(void)
{
    g_suspended.store(false);
    if (g_zov_debug)
        post("sched_resume");
    queueSuspendNotice(1);
}

// Only a change of state acts, so a repeated request does not overwrite the recorded time.
void sched_set_takeover(long flag)
{
    bool on = flag != 0;
    if (on && !g_takeover.load()) {
        if (g_zov_preempt)
            systimer_stop();
        g_takeoverRecord.t_time = systimer_gettime();
        g_takeover.store(1);
    } else if (!on && g_takeover.load()) {
        if (g_zov_preempt) {
            // The timer is given the recorded time before it starts, so it carries on from where
            // the takeover left the time.
            systimer_settime(g_takeoverRecord.t_time);
            systimer_start();
        }
        g_takeover.store(0);
    }
}

// Matters only during a takeover: when overdrive goes off the timer resumes from the recorded
// time, and when it comes on the timer stops and its time is recorded.
void sched_preempt(long old_overdrive, long new_overdrive)
{
    if (!g_takeover.load())
        return;
    if (old_overdrive && !new_overdrive) {
        systimer_settime(g_takeoverRecord.t_time);
        systimer_start();
    } else if (!old_overdrive && new_overdrive) {
        systimer_stop();
        g_takeoverRecord.t_time = systimer_gettime();
    }
}

void sched_midipacket_scheduler(t_midiport *port, unsigned char *bytes, long count, t_scheduler *scheduler, double time)
{
    if (!port || !bytes || count < 1)
        return;
    t_scheduler *s = scheduler ? scheduler : global();
    const MidiServices midi = midiServices();
    evnum_incr();
    if (s)
        s->s_time.store(time);
    const unsigned char status = bytes[0];
    // A real-time byte may arrive in the midst of other messages, so it is passed on by itself and
    // leaves the port's running status and open system-exclusive state alone.
    if (status >= 0xF8) {
        midi.sendInput(1, s, port, bytes, 1);
        return;
    }
    midi.sendInput(2, s, port, bytes, count);
    unsigned char *data = bytes;
    long n = count;
    // Without a status byte the packet uses running status: the kind and channel of the last
    // status byte still stand, and the data starts at the first byte.
    if (status & 0x80) {
        // For 0x92 the kind is 9 & 7 = 1 and the channel nibble 2, so a port offset of 16 gives
        // channel 18.
        port->p_kind = (status >> 4) & 7;
        port->p_channel = port->p_offset + (status & 15);
        // The status byte stays in the data here, so the receiver gets the message with its 0xF0,
        // and a lone 0xF7 is found by the search below and closes the message again.
        if (status == 0xF0 || status == 0xF7) {
            port->p_insysex = 1;
        } else {
            data = bytes + 1;
            n = count - 1;
        }
    }
    port->p_data = data;
    port->p_count = n;
    /* A channel message cut short reaches no channel object: nothing past the count is read. */
    if (port->p_kind != 7 && n >= channelDataBytes(port->p_kind))
        midi.sendParsed(s, port);
    // Later packets of an open message start with a data byte and arrive here through the kept
    // state, until one holds 0xF7. That packet is still delivered before the message closes.
    if (port->p_insysex) {
        midi.sendInput(3, s, port, data, n);
        if (std::memchr(data, 0xF7, static_cast<size_t>(n)))
            port->p_insysex = 0;
    }
}

void sched_takedump(void)
{
    t_scheduler *g = global();
    if (!g)
        return;
    post("time %.4f", g->s_time.load());
    // The times are copied under the mutex and posted after it is released, so console output does
    // not hold up the clocks.
    std::vector<std::pair<double, double>> pending;
    lockList(g);
    for (t_clock *c = g->s_clocks.first; c; c = c->c_next)
        pending.emplace_back(c->c_due, c->c_logical);
    unlockList(g);
    long number = 0;
    for (const auto &[due, logical] : pending)
        post("%3ld: t %8.2f %8.2f", ++number, due, logical);
}

// Prints nothing; callers may still call it.
void sched_printthreads(void) {}

} // extern "C"

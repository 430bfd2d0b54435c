/* Timed callbacks (clock_new, clock_fdelay, clock_unset...) and the classic time conveniences
   (clock_xdelay, gettime...). The scheduler's time reader with no arguments, clock_gettime(),
   has C++ linkage: the C library's clock_gettime keeps its symbol. */

#include "time/clocks.h"

#include <cmath>
#include <mutex>

#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "time/clocklist.h"
#include "time/setclock.h"
#include "time/mainqueue.h"
#include "time/timerthread.h"

using namespace zov::time;

namespace {

std::once_flag g_clockClassOnce;
t_class *g_clockClass = nullptr;


/* The main-thread half of a clock's run. */
void clock_doexecute(t_clock *x)
{
    callWithObject(x->c_fn, x->c_obj);
}

void clock_dofree(t_clock *x)
{
    /* A clock taken off its list to run may still be running on the timer thread, which holds
       the global scheduler's timer region (the default region) through each poll: the free
       waits for the run there and unsets the clock inside, where no poll takes it again (nor
       finds it set anew by that run). The region is recursive: a clock freed by its own run goes
       on. The clock's own scheduler is not asked: a patcher frees its scheduler before the
       clocks of its boxes. A run by a plug interface's own scheduler (not chained, its own
       region) is not waited for. */
    const t_critical region = zov::defaultCriticalRegion();
    critical_enter(region);
    clock_unset(x);
    critical_exit(region);
    if (t_qelem *q = x->c_qelem) {
        x->c_qelem = nullptr;
        qelem_free(q);
    }
}

void c_clock()
{
    t_class *c = class_new("clock", nullptr, zov::asMethod(&clock_dofree), sizeof(t_clock), nullptr, 0);
    if (!c)
        return;
    c->c_tiny = 1;
    class_register(gensym("nobox"), c);
    gensym("clock_setowner")->s_thing = reinterpret_cast<void *>(&clock_setowner);
    g_clockClass = c;
}

/* A time that is not a number would break the list's order: it means now. */
double saneTime(t_scheduler *s, double time)
{
    if (!std::isnan(time))
        return time;
    double now = 0.0;
    scheduler_gettime(s, &now);
    return now;
}

double now(t_clock *x)
{
    double t = 0.0;
    scheduler_gettime(x->c_scheduler, &t);
    return t;
}

} // namespace

namespace zov::time {

void *clockClass()
{
    std::call_once(g_clockClassOnce, c_clock);
    return g_clockClass;
}

void linkClock(t_clock *x, ClockList *list, double time, double due)
{
    auto position = list->index.emplace(due, x);
    t_clock **link = position == list->index.begin() ? &list->first : &std::prev(position)->second->c_next;
    x->c_next = *link;
    *link = x;
    x->c_indexed = position;
    x->c_list.store(list, std::memory_order_relaxed);
    x->c_logical = time;
    x->c_due = due;
}

void unlinkClock(t_clock *x)
{
    ClockList *list = x->c_list.load(std::memory_order_relaxed);
    if (!list)
        return;
    auto position = x->c_indexed;
    t_clock **link = position == list->index.begin() ? &list->first : &std::prev(position)->second->c_next;
    *link = x->c_next;
    list->index.erase(position);
    x->c_next = nullptr;
    x->c_list.store(nullptr, std::memory_order_relaxed);
}

void dropClocks(ClockList *list)
{
    for (t_clock *c = list->first; c;) {
        t_clock *next = c->c_next;
        c->c_next = nullptr;
        c->c_list.store(nullptr, std::memory_order_relaxed);
        c = next;
    }
    list->first = nullptr;
    list->index.clear();
}

} // namespace zov::time

extern "C" {

t_clock *clock_new(void *obj, method fn)
{
    return clock_new_withscheduler(obj, fn, scheduler_fromobject(static_cast<t_object *>(obj)));
}

t_clock *clock_new_withscheduler(void *obj, method fn, t_scheduler *scheduler)
{
    auto *c = static_cast<t_class *>(clockClass());
    if (!c)
        return nullptr;
    auto *x = static_cast<t_clock *>(object_alloc(c));
    if (!x)
        return nullptr;
    new (&x->c_list) std::atomic<ClockList *>(nullptr);
    new (&x->c_indexed) ClockIndex::iterator();
    x->c_obj = obj;
    x->c_fn = fn;
    x->c_scheduler = scheduler ? scheduler : scheduler_getglobal();
    if (isValidObject(obj) && obj != x) {
        x->c_owner = static_cast<t_object *>(obj);
        object_obex_needsschedpurge_set(obj, 1);
    }
    return x;
}

void clock_set(t_clock *x, t_atom_long time) { clock_insert2(x, static_cast<double>(time), 0.0); }

void clock_fset(t_clock *x, double time) { clock_insert2(x, time, 0.0); }

void clock_fset2(t_clock *x, double time, double offset) { clock_insert2(x, time, offset); }

void clock_insert(t_clock *x, double time) { clock_insert2(x, time, 0.0); }

void clock_insert2(t_clock *x, double time, double offset)
{
    if (!x)
        return;
    t_scheduler *s = x->c_scheduler;
    if (!s)
        return;
    time = saneTime(s, time);
    if (std::isnan(offset))
        offset = 0.0;
    double due = time + offset;
    if (std::isnan(due)) /* an infinite time with the opposite infinite offset */
        due = time;
    t_systhread_mutex mutex = scheduler_get_clock_mutex(s);
    systhread_mutex_lock(mutex);
    unlinkClock(x);
    ClockList *list = listInUse(s);
    double firstBefore = list->first ? list->first->c_due : 0.0;
    linkClock(x, list, time, due);
    if (s->s_chained.load(std::memory_order_relaxed) && list->first->c_due != firstBefore)
        systimer_signal();
    systhread_mutex_unlock(mutex);
}

void clock_delay(t_clock *x, t_atom_long delay)
{
    if (!x)
        return;
    clock_insert2(x, now(x) + static_cast<double>(delay < 0 ? 0 : delay), 0.0);
}

void clock_fdelay(t_clock *x, double delay) { clock_fdelay2(x, delay, 0.0); }

void clock_fdelay2(t_clock *x, double delay, double offset)
{
    if (!x)
        return;
    clock_insert2(x, now(x) + (std::isnan(delay) ? 0.0 : delay), offset);
}

void clock_unset(t_clock *x)
{
    if (!x)
        return;
    if (x->c_list.load(std::memory_order_relaxed)) {
        t_systhread_mutex mutex = scheduler_get_clock_mutex(x->c_scheduler);
        systhread_mutex_lock(mutex);
        unlinkClock(x);
        systhread_mutex_unlock(mutex);
    }
    if (x->c_qelem)
        qelem_unset(x->c_qelem);
}

void clock_unset_nolock(t_clock *x)
{
    if (!x)
        return;
    unlinkClock(x);
    if (x->c_qelem)
        qelem_unset(x->c_qelem);
}

void clock_free(t_clock *x)
{
    if (x)
        freeobject(reinterpret_cast<t_object *>(x));
}

void clock_setowner(t_clock *x, t_object *owner)
{
    if (x)
        x->c_owner = owner;
}

void clock_set_mainthread(t_clock *x, long flag)
{
    if (!x)
        return;
    if (flag && !x->c_qelem) {
        x->c_qelem = qelem_new(x, zov::asMethod(&clock_doexecute));
    } else if (!flag && x->c_qelem) {
        t_qelem *q = x->c_qelem;
        x->c_qelem = nullptr;
        qelem_free(q);
    }
}

void clock_execute(t_clock *x)
{
    if (!x)
        return;
    if (x->c_qelem) {
        qelem_set(x->c_qelem);
        return;
    }
    eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, static_cast<t_object *>(x->c_obj));
    clock_doexecute(x);
    eventcontext_end();
}

void clock_getftime(double *time)
{
    if (time)
        *time = clock_gettime();
}

void clock_getftime_nocache(double *time)
{
    if (time)
        scheduler_gettime_nocache(scheduler_get(), time);
}

void object_getftime(t_object *x, double *time)
{
    if (time)
        scheduler_gettime(scheduler_fromobject(x), time);
}

void clock_xdelay(t_clock *x, t_atom_long delay) { clock_delay(x, delay); }

void clock_xset(t_clock *x, t_atom_long time) { clock_set(x, time); }

void clock_xunset(t_clock *x) { clock_unset(x); }

t_atom_long getschedtime(void) { return truncatedTime(clock_gettime()); }

t_atom_long gettime(void) { return getschedtime(); }

/* External synchronisation never sets its time in this system (0); tests set it. */
t_atom_long getexttime(void) { return truncatedTime(zov::time::externalTime()); }

double gettime_forobject(t_object *x)
{
    double t = 0.0;
    object_getftime(x, &t);
    return t;
}

long clock_getextfmt(void) { return 0; }

} // extern "C"

double clock_gettime()
{
    if (t_scheduler *s = scheduler_get()) {
        double t = 0.0;
        scheduler_gettime(s, &t);
        return t;
    }
    return zov::time::takeoverRecord()->t_time;
}

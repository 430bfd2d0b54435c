/* setclock's time, its client list and its update timer.

   Clients are clocks linked on the setclock's own ClockList (due times in the setclock's
   units) under the clock mutex of the setclock's scheduler, the mutex clock_unset takes, so a
   client may be unset from any thread. A dequeue fires only clients set before it began (each
   carries the serial it was set with), so a client re-setting itself with delay 0 fires at
   the next update instead of looping. A setclock freed by a client or inside its own tick is
   noticed after each call, and the tick ends without touching it. Numbers that are not
   finite are ignored. */
#include "time/setclock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "time/scheduler.h"

using zov::time::ClockList;

namespace {

// Gives each named setclock its own time and fires the clocks waiting on it. Messages and the
// external times move that time, at once or step by step in tick, and dequeue then runs the
// clients that have come due. In the updating modes tick sets its timer again, on the scheduler or
// on another setclock that drives this one. The first setclock of a name owns it, later ones are
// shadows, and setclockFree hands the name on.
std::mutex g_cloxLock; /* guards the list of all setclocks (head bound to "_clox") */
std::atomic<double> g_extTime{0.0};
std::atomic<double> g_smpteTime{0.0};

t_symbol *cloxSymbol() { return gensym("_clox"); }

t_setclock *cloxHead() { return static_cast<t_setclock *>(cloxSymbol()->s_thing); }

// A symbol may be bound to anything, so the pointer must prove to be a live object before its
// class name is asked for.
bool isSetclock(const void *o)
{
    return o && zov::time::isValidObject(o) && object_classname(const_cast<void *>(o)) == gensym("setclock");
}

t_systhread_mutex listMutex(t_setclock *x) { return scheduler_get_clock_mutex(x->scheduler); }

// Pass and add are left out because their time moves only when a message arrives, so tick does not
// re-arm a timer for them.
bool updates(long mode)
{
    return mode == SETCLOCK_EXT || mode == SETCLOCK_INTERP || mode == SETCLOCK_MUL || mode == SETCLOCK_SMPTE;
}

// One step is enough: setclockInit stores the owner of the name as master, not another shadow.
t_setclock *owner(t_setclock *x) { return x->master ? x->master : x; }

// A missing or empty name means pass. An unknown one gives SETCLOCK_NONE, in which numbers and
// bang do nothing.
long modeNamed(t_setclock *x, t_symbol *name)
{
    const char *s = name ? name->s_name : "";
    static const struct {
        const char *name;
        long mode;
    } modes[] = {{"", SETCLOCK_PASS},  {"pass", SETCLOCK_PASS},     {"add", SETCLOCK_ADD}, {"ext", SETCLOCK_EXT},
                 {"interp", SETCLOCK_INTERP}, {"mul", SETCLOCK_MUL}, {"smpte", SETCLOCK_SMPTE}};
    for (const auto &m : modes)
        if (std::strcmp(m.name, s) == 0)
            return m.mode;
    object_error(&x->ob, "setclock: no mode %s", s);
    return SETCLOCK_NONE;
}

void restartTimer(t_setclock *x)
{
    if (!x->timer)
        return;
    if (x->driver) {
        setclock_unset(&x->driver->ob, x->timer);
        setclock_fdelay(&x->driver->ob, x->timer, 0.0);
    } else {
        clock_unset(x->timer);
        clock_fdelay(x->timer, 0.0);
    }
}

/* Fires the clients due at or before target that were set before this dequeue began. False
   when the setclock was freed by one of them. */
bool dequeue(t_setclock *x, double target)
{
    // While a client runs, time equals its due time, so the updated time is kept here and put back
    // at the end. With target 100 and clients due at 40 and 90, time reads 40, then 90, then the
    // updated value.
    double updated = x->time;
    double started;
    {
        t_systhread_mutex m = listMutex(x);
        systhread_mutex_lock(m);
        started = x->serial;
        systhread_mutex_unlock(m);
    }
    for (;;) {
        t_systhread_mutex m = listMutex(x);
        systhread_mutex_lock(m);
        t_clock *c = x->clients.first;
        // Passes over clients that are due but were set during this dequeue. Stopping at the first
        // one due after target relies on the list being in due order.
        while (c && c->c_due <= target && c->c_logical >= started)
            c = c->c_next;
        if (!c || c->c_due > target) {
            systhread_mutex_unlock(m);
            break;
        }
        zov::time::unlinkClock(c);
        method fn = c->c_fn;
        void *obj = c->c_obj;
        x->time = c->c_due;
        // The client runs with the mutex released, so it can set or unset clocks itself. The list
        // may change meanwhile, so the next round searches from the head again.
        systhread_mutex_unlock(m);
        zov::time::callWithObject(fn, obj);
        if (!zov::time::isValidObject(x))
            return false;
    }
    x->time = updated;
    return true;
}

void tick(t_setclock *x)
{
    double t = setclock_fgettime(&x->ob);
    switch (x->mode) {
    case SETCLOCK_EXT:
    case SETCLOCK_SMPTE: {
        // For a small step the clients stay put and dequeue fires those passed over. More than 500
        // either way is a relocation: going from 1000 to 5000 moves a client due at 1200 to 5200,
        // still 200 ahead.
        double jump = t - x->time;
        if (std::fabs(jump) > 500.0) {
            /* The pending clients move by the jump, keeping their distance to the time. */
            t_systhread_mutex m = listMutex(x);
            systhread_mutex_lock(m);
            // Moved clients wait on a second list, because relinking them into the list being
            // walked could bring the same clock up again and shift it twice.
            ClockList moved;
            for (t_clock *c = x->clients.first; c;) {
                t_clock *next = c->c_next;
                double due = c->c_due + jump, serial = c->c_logical;
                zov::time::unlinkClock(c);
                zov::time::linkClock(c, &moved, serial, due);
                c = next;
            }
            for (t_clock *c = moved.first; c;) {
                t_clock *next = c->c_next;
                double due = c->c_due, serial = c->c_logical;
                zov::time::unlinkClock(c);
                zov::time::linkClock(c, &x->clients, serial, due);
                c = next;
            }
            systhread_mutex_unlock(m);
        }
        x->time = t;
        break;
    }
    case SETCLOCK_INTERP:
        x->accum += x->increment;
        // accum counts in 1024ths of a unit. The cap holds the time one unit short of the end of
        // the step until the next number comes: with prevTarget 0 and lastInput 10 it stops at 9.
        x->time = std::min(x->accum / 1024.0, x->prevTarget + x->lastInput - 1.0);
        break;
    case SETCLOCK_MUL:
        x->time += x->increment;
        x->reftime = t;
        break;
    default:
        break;
    }
    // False means a client freed x, so neither its mode nor its timer may be read any more.
    if (!dequeue(x, x->time))
        return;
    if (updates(x->mode) && x->timer) {
        if (x->driver)
            setclock_fdelay(&x->driver->ob, x->timer, x->interval);
        else
            clock_fdelay(x->timer, x->interval);
    }
}

/* Set-up of an owner: at creation, or when it takes over from a freed owner. */
void setUpOwner(t_setclock *x)
{
    x->master = nullptr;
    if (!x->timer)
        x->timer = clock_new(x, zov::asMethod(&tick));
    x->name->s_thing = x;
    x->mode = modeNamed(x, x->modeName);
    // The first tick reads the external time and starts the chain of updates. Interp is left idle
    // here until a message such as a number starts its timer.
    if (x->mode == SETCLOCK_EXT || x->mode == SETCLOCK_SMPTE) {
        x->time = x->reftime = 0.0;
        tick(x);
    } else if (x->mode == SETCLOCK_MUL) {
        x->time = x->reftime = clock_gettime();
        if (x->factor == 0.0)
            x->factor = 1.0;
        // The time gained per update: interval 5 and factor 2 give 2.5, half the speed of the
        // source.
        x->increment = x->interval / x->factor;
        x->accum = 0.0;
        tick(x);
    }
}

void link(t_setclock *x)
{
    std::lock_guard<std::mutex> hold(g_cloxLock);
    x->next = cloxHead();
    cloxSymbol()->s_thing = x;
}

void unlink(t_setclock *x)
{
    std::lock_guard<std::mutex> hold(g_cloxLock);
    // p points at the link leading to x, first the symbol's s_thing and then a next field, so
    // removing the head needs no case of its own.
    t_setclock **p = reinterpret_cast<t_setclock **>(&cloxSymbol()->s_thing);
    while (*p && *p != x)
        p = &(*p)->next;
    if (*p)
        *p = x->next;
    x->next = nullptr;
}

} // namespace

namespace zov::time {

bool setclockInit(t_setclock *x, t_symbol *name, t_symbol *mode, double factor)
{
    new (&x->clients) ClockList();
    x->scheduler = scheduler_fromobject(&x->ob);
    if (!x->scheduler)
        x->scheduler = scheduler_getglobal();
    x->name = name;
    x->modeName = mode ? mode : gensym("");
    x->factor = factor;
    x->interval = 5.0;
    x->mode = SETCLOCK_NONE;
    void *bound = name->s_thing;
    link(x);
    if (bound && isSetclock(bound)) {
        x->master = owner(static_cast<t_setclock *>(bound));
        return true;
    }
    // The object still exists and is listed, but stays in SETCLOCK_NONE without the name.
    if (bound) {
        object_error(&x->ob, "%s in use", name->s_name);
        return true;
    }
    setUpOwner(x);
    return true;
}

void setclockFree(t_setclock *x)
{
    {
        t_systhread_mutex m = listMutex(x);
        systhread_mutex_lock(m);
        zov::time::dropClocks(&x->clients);
        systhread_mutex_unlock(m);
    }
    if (x->timer) {
        if (x->driver)
            setclock_unset(&x->driver->ob, x->timer);
        clock_free(x->timer);
        x->timer = nullptr;
    }
    unlink(x);
    /* Setclocks this one drove go back to the scheduler; a shadow takes over the name. */
    t_setclock *heir = nullptr;
    std::vector<t_setclock *> driven;
    {
        std::lock_guard<std::mutex> hold(g_cloxLock);
        for (t_setclock *s = cloxHead(); s; s = s->next) {
            if (s->driver == x)
                driven.push_back(s);
            // The first shadow found becomes the heir and the others are pointed at it. As link
            // adds at the head, that is the newest shadow.
            if (!x->master && s->master == x) {
                if (!heir)
                    heir = s;
                else
                    s->master = heir;
            }
        }
    }
    // These timers waited on x's client list, dropped above, so an updating setclock would stand
    // still without a restart. The driver is cleared first because restartTimer takes its time
    // source from it.
    for (t_setclock *s : driven) {
        s->driver = nullptr;
        if (updates(s->mode))
            restartTimer(s);
    }
    if (!x->master && x->name && x->name->s_thing == x) {
        x->name->s_thing = nullptr;
        if (heir)
            setUpOwner(heir);
    }
    x->clients.~ClockList();
}

void setclockNumber(t_setclock *x, double f)
{
    x = owner(x);
    if (!std::isfinite(f))
        return;
    switch (x->mode) {
    case SETCLOCK_PASS:
        x->time = f;
        tick(x);
        break;
    case SETCLOCK_ADD:
        x->time += f;
        tick(x);
        break;
    case SETCLOCK_MUL:
        if (f != 0.0) {
            x->factor = f;
            x->increment = x->interval / x->factor;
            x->accum = 0.0;
        }
        restartTimer(x);
        break;
    case SETCLOCK_INTERP: {
        // Completes the step in progress before the next begins: clients up to its cap fire now,
        // even if the updates had not got that far.
        double target = x->prevTarget + x->lastInput - 1.0;
        if (!dequeue(x, target))
            return;
        x->time = target + 1.0;
        x->lastInput = f;
        double now = clock_gettime();
        double dt = now - x->reftime;
        // Two numbers at the same scheduler time would otherwise divide by zero.
        if (!(dt > 0.0))
            dt = 1.0;
        // Spreads f over the time the last number took to arrive. With f 10, interval 5 and dt 100
        // the increment is 512, half a unit per update, so the step takes about 20 updates.
        x->increment = f * x->interval * 1024.0 / dt;
        x->accum = 1024.0 * x->time;
        x->reftime = now;
        x->prevTarget = x->time;
        restartTimer(x);
        break;
    }
    default:
        break;
    }
}

void setclockInterval(t_setclock *x, double ms)
{
    x = owner(x);
    // NaN would pass both comparisons below and be stored; infinities are simply clamped.
    if (std::isnan(ms))
        return;
    x->interval = ms < 0.001 ? 0.001 : ms > 50000.0 ? 50000.0 : ms;
    if (x->mode == SETCLOCK_MUL) {
        if (x->factor == 0.0)
            x->factor = 1.0;
        // Rescaled to keep the speed: at factor 2, an interval going from 5 to 10 takes the
        // increment from 2.5 to 5.
        x->increment = x->interval / x->factor;
        x->accum = 0.0;
    }
}

void setclockSet(t_setclock *x, double v)
{
    x = owner(x);
    if (!std::isfinite(v))
        return;
    if (x->mode == SETCLOCK_PASS || x->mode == SETCLOCK_ADD)
        x->time = v;
    else
        x->time += v;
    tick(x);
}

void setclockReset(t_setclock *x, double v)
{
    x = owner(x);
    if (x->mode != SETCLOCK_INTERP || !std::isfinite(v))
        return;
    x->time = x->reftime = x->accum = x->prevTarget = v;
}

void setclockClock(t_setclock *x, t_symbol *name)
{
    if (x->master || x->mode == SETCLOCK_NONE)
        return;
    // Stays null for a missing or empty name, which puts the timer back on the scheduler.
    t_setclock *driver = nullptr;
    if (name && *name->s_name) {
        void *bound = name->s_thing;
        if (!isSetclock(bound)) {
            object_error(&x->ob, "%s not a setclock", name->s_name);
            return;
        }
        driver = static_cast<t_setclock *>(bound);
        // A setclock driving itself would wait on a time that only its own timer moves.
        if (driver == x) {
            object_error(&x->ob, "%s not a setclock", name->s_name);
            return;
        }
    }
    if (updates(x->mode) && x->timer) {
        if (x->driver)
            setclock_unset(&x->driver->ob, x->timer);
        else
            clock_unset(x->timer);
    }
    x->driver = driver;
    if (updates(x->mode))
        restartTimer(x);
}

void setclockDblclick(t_setclock *x)
{
    post("setclock %s at %.4f:", x->name ? x->name->s_name : "", x->time);
    t_systhread_mutex m = listMutex(x);
    systhread_mutex_lock(m);
    long n = 0;
    for (t_clock *c = x->clients.first; c; c = c->c_next, ++n) {
        t_symbol *cls = c->c_obj && isValidObject(c->c_obj) ? object_classname(c->c_obj) : gensym("");
        post(" %ld time %.4f fun %lx owner %s", n, c->c_due, reinterpret_cast<unsigned long>(c->c_fn),
             cls ? cls->s_name : "");
    }
    systhread_mutex_unlock(m);
}

bool setclockBangTime(t_setclock *x, double *time)
{
    // A shadow answers with its owner's time.
    t_setclock *o = owner(x);
    if (o->mode == SETCLOCK_NONE)
        return false;
    *time = o->time;
    return true;
}

void setExternalTimes(double ext, double smpte)
{
    g_extTime.store(ext);
    g_smpteTime.store(smpte);
}

double externalTime() { return g_extTime.load(); }

} // namespace zov::time

extern "C" {

void setclock_delay(t_object *s, t_clock *c, t_atom_long delay) { setclock_fdelay(s, c, static_cast<double>(delay)); }

void setclock_fdelay(t_object *s, t_clock *c, double delay)
{
    if (!c)
        return;
    if (!s) {
        clock_fdelay(c, delay);
        return;
    }
    auto *x = reinterpret_cast<t_setclock *>(s);
    // The clock must leave its old list before it is linked here.
    clock_unset(c);
    t_systhread_mutex m = listMutex(x);
    systhread_mutex_lock(m);
    // Inside a client's call x->time is that client's due time, so one due at 40 that asks for 10
    // more lands on 50, however far the update went.
    zov::time::linkClock(c, &x->clients, x->serial, x->time + delay);
    // A client stamped 7 leaves the serial at 8. A dequeue beginning then fires it, while a client
    // set during that dequeue is stamped 8 or higher and waits.
    x->serial += 1.0;
    systhread_mutex_unlock(m);
}

void setclock_unset(t_object *, t_clock *c) { clock_unset(c); }

double setclock_fgettime(t_object *s)
{
    auto *x = reinterpret_cast<t_setclock *>(s);
    if (!x)
        return clock_gettime();
    switch (x->mode) {
    case SETCLOCK_PASS:
    case SETCLOCK_ADD:
    case SETCLOCK_MUL:
        return x->time;
    // Ext and smpte bypass x->time, which follows only at a tick; the difference is the jump that
    // tick measures.
    case SETCLOCK_EXT:
        return g_extTime.load();
    case SETCLOCK_SMPTE:
        return g_smpteTime.load();
    default:
        return clock_gettime();
    }
}

void setclock_getftime(t_object *s, double *time)
{
    if (time)
        *time = setclock_fgettime(s);
}

t_atom_long setclock_gettime(t_object *s) { return zov::time::truncatedTime(setclock_fgettime(s)); }

} // extern "C"

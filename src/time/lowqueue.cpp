/* The service is sysqelem_dequeue. A negative flush period keeps low-priority services apart; a
   timer re-based to an earlier time does not hold them back. */

#include "time/lowqueue.h"

#include <atomic>
#include <list>
#include <mutex>

#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/clocklist.h"
#include "time/mainqueue.h"

double g_zov_flushrate = 1000.0 / 30.0;

namespace {

t_class *g_class = nullptr;
std::once_flag g_classOnce;

std::mutex g_lock;                   /* guards g_pending and each element's s_set */
std::list<t_sysqelem *> g_pending;   /* set elements, in setting order */
std::atomic<long> g_throttle{1000};
std::atomic<double> g_lastServiceEnd{0.0};

bool pending()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return !g_pending.empty();
}

} // namespace

extern "C" {

void sysqelem_initclass(void)
{
    std::call_once(g_classOnce, [] {
        t_class *c = class_new("sysqelem", zov::asMethod(&sysqelem_new), zov::asMethod(&sysqelem_unset),
                               sizeof(t_sysqelem), nullptr, ATOM_NOTCALLABLE, 0);
        if (!c)
            return;
        class_addmethod(c, zov::asMethod(&sysqelem_set), "set", 0);
        class_addmethod(c, zov::asMethod(&sysqelem_unset), "unset", 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

void *sysqelem_new(void *arg, method fn)
{
    sysqelem_initclass();
    if (!g_class)
        return nullptr;
    auto *x = static_cast<t_sysqelem *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->s_arg = arg;
    x->s_fn = fn;
    x->s_set = 0;
    return x;
}

void sysqelem_set(t_sysqelem *x)
{
    if (!x)
        return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (x->s_set)
            return;
        x->s_set = 1;
        g_pending.push_back(x);
    }
    zovapplication_triggersysqelemdequeue();
}

void sysqelem_unset(t_sysqelem *x)
{
    if (!x)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!x->s_set)
        return;
    x->s_set = 0;
    g_pending.remove(x);
}

void sysqelem_dequeue(void)
{
    double now = systimer_gettime();
    /* "refreshrate" may change it from the timer thread */
    double period = 0;
    __atomic_load(&g_zov_flushrate, &period, __ATOMIC_RELAXED);
    zov::time::advanceSerial();
    /* a timer re-based to an earlier time must not hold the queue back until it catches up */
    double elapsed = now - g_lastServiceEnd.load();
    if (period < 0.0 && elapsed >= 0.0 && elapsed < -period) {
        if (pending())
            zovapplication_triggersysqelemdequeue();
        return;
    }
    const long throttle = g_throttle.load();
    for (long i = 0; i < throttle; ++i) {
        t_sysqelem *x;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_pending.empty())
                break;
            x = g_pending.front();
            g_pending.pop_front();
            x->s_set = 0;
        }
        if (x->s_fn)
            zov::time::asFunction<void (*)(void *, void *)>(x->s_fn)(x->s_arg, x);
    }
    g_lastServiceEnd.store(systimer_gettime());
    if (pending())
        zovapplication_triggersysqelemdequeue();
}

void sysqelem_setthrottle(long value, long *old)
{
    if (old)
        *old = g_throttle.load();
    if (value != -1)
        g_throttle.store(value);
}

} // extern "C"

/* systimer_start, systimer_stop, systimer_signal and the takeover sync. The thread's condition
   lives as long as the process, so a late signal never meets a freed one. The thread asks for
   SCHED_FIFO and, without the right to it, runs at normal priority after a line on the debug
   output. Its timed waits have 1 ns of timer slack (not 50 us), and at normal priority it asks
   for the shortest time slice (100 us), so that on a busy machine its wake-up preempts sooner;
   neither needs any right, and kernels without slice requests ignore it. */

#include "time/timerthread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "kernel/threads.h"
#include "time/clocklist.h"
#include "time/scheduler.h"

namespace {

constexpr double minimumInterval = 1.0;

/* Made once and kept for the life of the process: a thread that signals it never meets a
   freed condition, whenever the timer stops. */
std::atomic<t_systhread_cond> g_cond{nullptr};
std::once_flag g_condOnce;

std::mutex g_startLock; /* guards g_thread, g_started and g_running across start and stop */
t_systhread g_thread = nullptr;
bool g_started = false;
std::atomic<bool> g_running{false};
std::atomic<bool> g_exit{false};
std::atomic<double> g_interval{0.0};

t_systhread_mutex globalClockMutex() { return scheduler_get_clock_mutex(scheduler_getglobal()); }

void timerWaitOn(t_systhread_mutex mutex, double ms)
{
    if (t_systhread_cond cond = g_cond.load())
        systhread_cond_timedwait(cond, mutex, ms / 1000.0);
}

/* The kernel's scheduling attributes (sched_setattr), which the C library does not declare. */
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
    uint32_t utilisationMin;
    uint32_t utilisationMax;
};

/* The shortest time slice the kernel grants a normal thread, in ns. */
constexpr uint64_t shortSlice = 100000;

/* A timed wait ends when it is due, not up to the default 50 µs of timer slack later. Without
   real-time scheduling the thread asks for the shortest time slice of normal scheduling: on a
   busy machine a thread woken with a short slice preempts the running one sooner, instead of
   waiting for that one's slice (several ms) to end. Kernels without the request ignore it;
   neither needs any right. */
void tightenWakeUps()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0 || policy != SCHED_OTHER)
        return;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    attributes.nice = errno == 0 ? nice : 0;
    attributes.runtime = shortSlice;
    syscall(SYS_sched_setattr, 0, &attributes, 0U);
}

} // namespace

namespace zov::time {

double timerWait(bool midiWaiting, bool clockPending, double firstDue, double now)
{
    if (midiWaiting)
        return 0.0;
    double wait = clockPending ? firstDue - now : timerLongestWait;
    return std::min(timerLongestWait, wait);
}

bool timerThreadRunning() { return g_running.load(); }

} // namespace zov::time

extern "C" {

void systimer_start(void)
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_started)
        return;
    gensym("systimer_notifystartiovector")->s_thing = reinterpret_cast<void *>(&systimer_notifystartiovector);
    g_started = true;
    mactimer_start();
}

void systimer_stop(void)
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (!g_started)
        return;
    mactimer_stop();
    g_started = false;
}

void systimer_signal(void) { mactimer_signal(); }

void systimer_pollaction(void) { sched_poll(0); }

void systimer_setinterval(double ms) { g_interval.store(std::max(ms, minimumInterval)); }

double systimer_getinterval(void) { return g_interval.load(); }

void systimer_dosynctakeovertime(double tolerance)
{
    double takeover = zov::time::takeoverRecord()->t_time;
    double now = systimer_gettime();
    if (now - takeover > tolerance || takeover - now > tolerance)
        systimer_settime(takeover);
}

void systimer_notifystartiovector(void) { systimer_dosynctakeovertime(1.0); }

void systimer_takeaction(void)
{
    if (!zov::time::overdriveOn())
        return;
    systimer_dosynctakeovertime(100.0);
    double time = zov::time::takeoverRecord()->t_time;
    sched_takepoll(0, &time);
}

long isr_set(void *, ...)
{
    post("isr_set: not supported!");
    return 0;
}

long inisr_set(void *, ...)
{
    post("inisr_set: not supported!");
    return 0;
}

void mactimer_signal(void)
{
    if (t_systhread_cond cond = g_cond.load())
        systhread_cond_signal(cond);
}

/* The caller holds g_startLock. */
void mactimer_start(void)
{
    if (g_running.load())
        return;
    mactimer_init();
    std::call_once(g_condOnce, [] {
        t_systhread_cond cond = nullptr;
        systhread_cond_new(&cond, 0);
        g_cond.store(cond);
    });
    if (g_interval.load() == 0.0)
        g_interval.store(1.0);
    g_exit.store(false);
    long result = systhread_create(&mactimer_isr, nullptr, 0, 0, 0, &g_thread);
    if (result != 0)
        error("mactimer thread could not be created: %ld", result);
    g_running.store(true);
}

/* The caller holds g_startLock. */
void mactimer_stop(void)
{
    g_running.store(false);
    g_exit.store(true);
    t_systhread_mutex mutex = globalClockMutex();
    /* under the mutex, so that the signal cannot fall between the thread's check and its wait */
    systhread_mutex_lock(mutex);
    mactimer_signal();
    systhread_mutex_unlock(mutex);
    if (g_thread) {
        systhread_join(g_thread, nullptr);
        g_thread = nullptr;
    }
    g_exit.store(false);
}

void *mactimer_isr(void *)
{
    move_pthread_to_realtime_scheduling_class();
    tightenWakeUps();
    zov::setTimerCurrentTime(systimer_gettime());
    t_systhread_mutex mutex = globalClockMutex();
    systhread_mutex_lock(mutex);
    while (!g_exit.load()) {
        bool midi = zov::time::midiServices().hasPacket();
        double now = systimer_gettime();
        double due = 0.0;
        bool pending = zov::time::firstDueTime(&due);
        double wait = zov::time::timerWait(midi, pending, due, now);
        if (wait > 0.0) {
            timerWaitOn(mutex, wait);
            continue;
        }
        zov::setTimerCurrentTime(now);
        if (zov::time::overdriveOn()) {
            systhread_mutex_unlock(mutex);
            systimer_pollaction();
            systhread_mutex_lock(mutex);
        } else {
            zovapplication_triggerschedpoll();
            timerWaitOn(mutex, zov::time::timerMainThreadWait);
        }
    }
    systhread_mutex_unlock(mutex);
    return nullptr;
}

/* The real-time policy of this platform is SCHED_FIFO, which needs the right to use it; without
   it the thread runs on at normal priority. */
void move_pthread_to_realtime_scheduling_class(void)
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) != 0)
        cpost("mactimer: move_pthread_to_realtime_scheduling_class failed!");
}

} // extern "C"

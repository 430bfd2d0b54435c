/* The thread pools of parallel tasks, the scheduling their threads take, and the processor
   count. */
#include <sched.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "tasks/paralleltasks.h"
#include "tasks/taskthreads.h"

namespace {

/* How long a pool thread and a waiting caller spin before they sleep: long enough to catch
   the next fork of a tight loop, short enough not to steal a shared processor for long. */
constexpr auto SPIN_TIME = std::chrono::microseconds(20);

template <typename T>
std::atomic_ref<T> atomically(T &field)
{
    return std::atomic_ref<T>(field);
}

inline void pauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/* Spins until done() holds or the spin time is over; answers whether it held. */
template <typename Done>
bool spinUntil(Done done)
{
    auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            pauseProcessor();
        }
        if (std::chrono::steady_clock::now() >= until)
            return done();
    }
}

/* The time-constraint policy of high-priority pool threads: SCHED_FIFO in the middle of its
   range, decided by the first thread that asks. */
std::once_flag g_policyRead;
std::atomic<bool> g_policyKnown{false};
sched_param g_highParameters{};
std::once_flag g_policyRefusalReported;

void *threadBody(void *slot)
{
    return sysparallel_threadproc(static_cast<t_sysparallel_thread_slot *>(slot));
}

bool startThread(t_sysparallel_thread_slot *slot)
{
    if (slot->thread)
        return true;
    t_systhread thread = nullptr;
    if (zov::tasks::makeThread(&threadBody, slot, &thread) != 0 || !thread)
        return false;
    slot->thread = thread;
    return true;
}

/* Done with a worker: the slot is idle before the busy count drops, so that the execution
   that waits for the count finds every slot free again. No lock: only the slot's thread
   changes a running slot, and the release store hands the slot back to whoever hands out. */
void finishWorker(t_sysparallel_thread_slot *slot)
{
    t_sysparallel_thread_pool *pool = slot->pool;
    slot->worker = nullptr;
    atomically(slot->state).store(SYSPARALLEL_STATE_IDLE, std::memory_order_release);
    if (atomically(pool->busycount).fetch_sub(1) == 1) {
        systhread_mutex_lock(pool->mutex);
        if (pool->callerwaiting)
            systhread_cond_broadcast(pool->cond);
        systhread_mutex_unlock(pool->mutex);
    }
}

} // namespace

extern "C" {

void sysparallel_thread_pool_init(t_sysparallel_thread_pool *pool)
{
    if (!pool)
        return;
    std::memset(pool, 0, sizeof *pool);
    for (t_sysparallel_thread_slot &slot : pool->slots) {
        systhread_mutex_new(&slot.mutex, 0);
        systhread_cond_new(&slot.cond, 0);
        slot.state = SYSPARALLEL_STATE_IDLE;
        slot.pool = pool;
    }
    systhread_mutex_new(&pool->mutex, 0);
    systhread_cond_new(&pool->cond, 0);
}

void sysparallel_thread_pool_free_resources(t_sysparallel_thread_pool *pool)
{
    if (!pool)
        return;
    for (t_sysparallel_thread_slot &slot : pool->slots) {
        if (!slot.thread)
            continue;
        systhread_mutex_lock(slot.mutex);
        atomically(slot.state).store(SYSPARALLEL_STATE_QUIT);
        systhread_cond_signal(slot.cond);
        systhread_mutex_unlock(slot.mutex);
        systhread_join(slot.thread, nullptr);
    }
    for (t_sysparallel_thread_slot &slot : pool->slots) {
        systhread_cond_free(slot.cond);
        systhread_mutex_free(slot.mutex);
    }
    systhread_cond_free(pool->cond);
    systhread_mutex_free(pool->mutex);
    std::memset(pool, 0, sizeof *pool);
}

void *sysparallel_threadproc(t_sysparallel_thread_slot *slot)
{
    if (!slot || !slot->pool)
        return nullptr;
    long priority = slot->pool->priority;
    if (priority & SYSPARALLEL_PRIORITY_HIGH)
        sysparallel_set_threadpolicy_high();
    else if (priority & SYSPARALLEL_PRIORITY_MEDIUM)
        systhread_setpriority(systhread_self(), 15);
    for (;;) {
        /* A worker caught while spinning is taken without the slot's lock: the acquire load
           sees the worker stored before the state. Only a sleeping thread needs the lock and
           the signal. */
        if (!spinUntil([slot] { return atomically(slot->state).load(std::memory_order_acquire) != SYSPARALLEL_STATE_IDLE; })) {
            systhread_mutex_lock(slot->mutex);
            while (atomically(slot->state).load() == SYSPARALLEL_STATE_IDLE) {
                slot->waiting = 1;
                systhread_cond_wait(slot->cond, slot->mutex);
                slot->waiting = 0;
            }
            systhread_mutex_unlock(slot->mutex);
        }
        if (atomically(slot->state).load(std::memory_order_acquire) == SYSPARALLEL_STATE_QUIT)
            return nullptr;
        sysparallel_worker_execute(slot->worker);
        finishWorker(slot);
    }
}

long sysparallel_processorcount(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void sysparallel_get_threadpolicy_high(void)
{
    std::call_once(g_policyRead, [] {
        int policy = 0;
        sched_param current{};
        int result = pthread_getschedparam(pthread_self(), &policy, &current);
        if (result != 0) {
            cpost("get_threadpolicy() time constraint failed. %d", result);
            return;
        }
        int lo = sched_get_priority_min(SCHED_FIFO);
        int hi = sched_get_priority_max(SCHED_FIFO);
        g_highParameters.sched_priority = lo + (hi - lo) / 2;
        g_policyKnown.store(true);
    });
}

void sysparallel_set_threadpolicy_high(void)
{
    if (!g_policyKnown.load())
        sysparallel_get_threadpolicy_high();
    if (!g_policyKnown.load())
        return;
    int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &g_highParameters);
    if (result != 0) {
        /* Without the right to real-time scheduling the thread keeps normal scheduling; the
           refusal is the same every time, so it is said once. */
        std::call_once(g_policyRefusalReported,
                       [result] { cpost("set_threadpolicy() time constraint failed. %d", result); });
    }
}

} // extern "C"

namespace zov::tasks {

long handOutWorkers(t_sysparallel_thread_pool *pool, t_sysparallel_worker **workers, long count,
                    t_sysparallel_worker **leftover)
{
    long left = 0;
    for (long i = 0; i < count; ++i) {
        t_sysparallel_thread_slot *slot = &pool->slots[i];
        systhread_mutex_lock(slot->mutex);
        bool handed = atomically(slot->state).load() == SYSPARALLEL_STATE_IDLE && startThread(slot);
        if (handed) {
            atomically(pool->busycount).fetch_add(1);
            slot->worker = workers[i];
            atomically(slot->state).store(SYSPARALLEL_STATE_RUN, std::memory_order_release);
            if (slot->waiting)
                systhread_cond_signal(slot->cond);
        }
        systhread_mutex_unlock(slot->mutex);
        if (!handed)
            leftover[left++] = workers[i];
    }
    return left;
}

void waitForWorkers(t_sysparallel_thread_pool *pool)
{
    if (spinUntil([pool] { return atomically(pool->busycount).load() == 0; }))
        return;
    systhread_mutex_lock(pool->mutex);
    pool->callerwaiting = 1;
    while (atomically(pool->busycount).load() > 0)
        systhread_cond_wait(pool->cond, pool->mutex);
    pool->callerwaiting = 0;
    systhread_mutex_unlock(pool->mutex);
}

bool claimPool(t_sysparallel_thread_pool *pool)
{
    long expected = 0;
    if (!atomically(pool->claimed).compare_exchange_strong(expected, 1))
        return false;
    /* Workers handed out by sysparallel_task_signalworkers alone may still run. */
    if (atomically(pool->busycount).load() != 0) {
        atomically(pool->claimed).store(0);
        return false;
    }
    return true;
}

void releasePool(t_sysparallel_thread_pool *pool) { atomically(pool->claimed).store(0); }

} // namespace zov::tasks

/* The thread pools of parallel tasks, the scheduling their threads take, and the processor
   count.

   Worker i runs on slot i of the pool, the last one on the caller. Three shared pools (low,
   medium, high) are made at initialisation; medium, high and tasks whose priority has bit 0x20
   or 0x80 get a pool of their own, made on first use. A pool is claimed atomically by one
   execution; a second one answers -1 at once. A worker whose slot is busy or whose thread
   cannot be made runs on the caller. Slots change hands without locks: a hand-out takes an idle
   slot by compare-and-swap, stores the worker, then the run state.

   After each worker a pool thread spins (pause) for the next one for a time it adapts to the
   gaps it sees (60 us, halved after each longer gap, down to 5 us; up to 250 us once it has
   gone 256 waits without losing its processor, so that on a quiet machine a fork slowed by
   waking sleepers does not send the others to sleep before the next fork), then sleeps on the
   pool's wake word (a futex): a fork that finds sleepers wakes them all with one call. A
   spinner whose clock jumps by more than 20 us (it lost its processor: a busy machine) sleeps
   at once and starts again from the shortest spin, since on a busy machine a spinning thread
   waits behind everyone else when a fork needs it while a woken one runs soon. An idle pool
   costs at most its threads' spin (7 threads x 250 us on 8 processors) and then sleeps. The
   joining caller spins 50 us on its workers' slots (250 us once it has joined 256 times without
   losing its processor; it stops when it loses it), then sleeps on the pool's condition. Pools
   ask for SCHED_FIFO as the timer thread does. */
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "tasks/paralleltasks.h"
#include "tasks/taskthreads.h"

namespace {

using Clock = std::chrono::steady_clock;

/* A pool thread spins for its next worker before it sleeps: waking a sleeping thread costs
   tens of microseconds (hundreds on a busy or virtual machine), so a thread whose forks come
   closer than that spins the full time and is found spinning. Each gap longer than that halves
   the spin, down to a short one: a thread whose forks are far apart soon sleeps at once, and
   its processor goes to others. Longer spins lose on a busy machine: a thread that spins uses up
   its share of the processor and then waits behind every other thread when a fork needs it,
   while a thread woken from sleep runs soon. */
constexpr int32_t MIN_SPIN_NS = 5000;
constexpr int32_t MAX_SPIN_NS = 60000;
/* The joining caller spins this long before it sleeps on the pool's condition; on a calm
   machine (see CALM_WAITS) longer: a fork that has to wake sleeping threads takes tens to
   hundreds of microseconds, and a caller that sleeps through it adds a wake-up of its own to
   every such fork. On a busy machine a caller that spins on takes a processor from the workers
   it waits for. */
constexpr auto CALLER_SPIN = std::chrono::microseconds(50);
constexpr auto CALM_CALLER_SPIN = std::chrono::microseconds(250);
/* A spinning thread whose clock jumped this far between two looks lost its processor: the
   machine has more runnable threads than processors, and spinning on only makes it wait its
   turn again. It stops spinning (the pool thread sleeps, the caller sleeps on the condition). */
constexpr auto PREEMPTED = std::chrono::microseconds(20);
/* A thread that has not lost its processor over this many waits in a row finds a quiet machine,
   and may spin longer: there the slowest fork, one that had to wake sleeping threads, ends
   within this spin of its first threads' finishing, so they are still spinning for the next
   fork instead of sleeping and being woken (slowly) again. */
constexpr int CALM_WAITS = 256;
constexpr int32_t CALM_SPIN_NS = 250000;

template <typename T>
std::atomic_ref<T> poolAtomically(T &field)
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

enum class Spun { Done, TimeUp, Preempted };

/* Spins until done() holds, the time is up or the thread finds it lost its processor. */
template <typename Done>
Spun spinUntil(Clock::time_point until, Done done)
{
    Clock::time_point last = Clock::now();
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (done())
                return Spun::Done;
            pauseProcessor();
        }
        const Clock::time_point now = Clock::now();
        if (now >= until || now - last > PREEMPTED)
            return done() ? Spun::Done : (now >= until ? Spun::TimeUp : Spun::Preempted);
        last = now;
    }
}

/* The pool's wake word is a futex: one call wakes every sleeping thread of the pool. */
void waitWhileUnchanged(uint32_t *word, uint32_t seen)
{
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void wakeAll(uint32_t *word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }

/* Tells the pool's sleeping threads that slots changed. The fence puts the slots' new states
   before the count of sleepers is read, and a thread going to sleep counts itself before it
   reads the word and then its state: either this call sees the sleeper, or the sleeper sees
   the new state or the moved word. */
void announce(t_sysparallel_thread_pool *pool)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    poolAtomically(pool->wake).fetch_add(1);
    if (poolAtomically(pool->sleepers).load() != 0)
        wakeAll(&pool->wake);
}

bool hasWork(long state) { return state == SYSPARALLEL_STATE_RUN || state == SYSPARALLEL_STATE_QUIT; }

/* What a pool thread keeps between its workers: how many waits in a row ended without its
   finding it lost its processor. */
struct Idler {
    int calm = 0;
};

/* The spin a thread may grow to: the long one once it has been calm for a while. */
int32_t longestSpin(const Idler &idler) { return idler.calm >= CALM_WAITS ? CALM_SPIN_NS : MAX_SPIN_NS; }

/* The slot's thread between two workers: spins, then sleeps on the pool's wake word. Answers
   the state it found (run or quit). */
long awaitWork(t_sysparallel_thread_slot *slot, Idler &idler)
{
    t_sysparallel_thread_pool *pool = slot->pool;
    std::atomic_ref<long> state = poolAtomically(slot->state);
    const Clock::time_point idleSince = Clock::now();
    const Spun spun = spinUntil(idleSince + std::chrono::nanoseconds(slot->spin),
                                [&] { return hasWork(state.load(std::memory_order_acquire)); });
    if (spun == Spun::Preempted)
        idler.calm = 0;
    else if (idler.calm < CALM_WAITS)
        ++idler.calm;
    const int32_t longest = longestSpin(idler);
    if (spun == Spun::Done) {
        slot->spin = longest;
        return state.load(std::memory_order_acquire);
    }
    poolAtomically(pool->sleepers).fetch_add(1);
    for (;;) {
        uint32_t seen = poolAtomically(pool->wake).load();
        if (hasWork(state.load()))
            break;
        waitWhileUnchanged(&pool->wake, seen);
    }
    poolAtomically(pool->sleepers).fetch_sub(1);
    if (spun == Spun::Preempted) {
        slot->spin = MIN_SPIN_NS;
    } else {
        bool spinWouldHaveCaughtIt = Clock::now() - idleSince <= std::chrono::nanoseconds(longest);
        slot->spin = spinWouldHaveCaughtIt ? longest : std::max(slot->spin / 2, MIN_SPIN_NS);
    }
    return state.load();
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

/* Done with a worker: the idle state gives the slot back (a slot told to quit while it ran
   keeps its quit state). A joined worker is counted off by the execution that waits for it,
   which sees the idle state: no count that every thread of a fork writes in turn. The caller's
   flag is read after the state changes, and the caller sets it before it reads the states: one
   of the two sees the other. */
void finishWorker(t_sysparallel_thread_slot *slot)
{
    t_sysparallel_thread_pool *pool = slot->pool;
    const bool joined = slot->joined;
    slot->worker = nullptr;
    long running = SYSPARALLEL_STATE_RUN;
    poolAtomically(slot->state).compare_exchange_strong(running, SYSPARALLEL_STATE_IDLE);
    if (!joined)
        poolAtomically(pool->busycount).fetch_sub(1);
    if (poolAtomically(pool->callerwaiting).load()) {
        systhread_mutex_lock(pool->mutex);
        systhread_cond_broadcast(pool->cond);
        systhread_mutex_unlock(pool->mutex);
    }
}

/* Whether every joined slot has given its worker back. */
bool joinedDone(t_sysparallel_thread_pool *pool, uint64_t joined)
{
    for (; joined; joined &= joined - 1) {
        int i = __builtin_ctzll(joined);
        if (poolAtomically(pool->slots[i].state).load(std::memory_order_acquire) == SYSPARALLEL_STATE_RUN)
            return false;
    }
    return true;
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
        slot.spin = MIN_SPIN_NS;
    }
    systhread_mutex_new(&pool->mutex, 0);
    systhread_cond_new(&pool->cond, 0);
}

void sysparallel_thread_pool_free_resources(t_sysparallel_thread_pool *pool)
{
    if (!pool)
        return;
    for (t_sysparallel_thread_slot &slot : pool->slots) {
        if (slot.thread)
            poolAtomically(slot.state).store(SYSPARALLEL_STATE_QUIT);
    }
    announce(pool);
    for (t_sysparallel_thread_slot &slot : pool->slots) {
        if (slot.thread)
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
    Idler idler;
    for (;;) {
        /* The acquire load of the run state sees the worker stored before it. */
        if (awaitWork(slot, idler) == SYSPARALLEL_STATE_QUIT)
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
                    t_sysparallel_worker **leftover, uint64_t *joined)
{
    long left = 0;
    long handed = 0;
    /* Only hand-outs, under the pool's mutex, take idle slots: plain stores suffice, and they
       reach the slots' threads together rather than one round trip per slot. The busy count
       grows before a thread can see its worker and count it off again: by every worker at
       once, the slots not taken given back after the loop. One locked add instead of one per
       slot lets the stores to the slots, whose lines the spinning threads hold, overlap. */
    systhread_mutex_lock(pool->mutex);
    if (count > 0)
        poolAtomically(pool->busycount).fetch_add(count);
    for (long i = 0; i < count; ++i) {
        t_sysparallel_thread_slot *slot = &pool->slots[i];
        std::atomic_ref<long> state = poolAtomically(slot->state);
        /* Acquire: the thread was done with the slot's fields when it gave the slot back. */
        if (state.load(std::memory_order_acquire) != SYSPARALLEL_STATE_IDLE || !startThread(slot)) {
            leftover[left++] = workers[i];
            continue;
        }
        slot->joined = joined ? 1 : 0;
        slot->worker = workers[i];
        state.store(SYSPARALLEL_STATE_RUN, std::memory_order_release);
        if (joined)
            *joined |= uint64_t{1} << i;
        ++handed;
    }
    if (left > 0)
        poolAtomically(pool->busycount).fetch_sub(left);
    systhread_mutex_unlock(pool->mutex);
    if (handed)
        announce(pool);
    return left;
}

void waitForWorkers(t_sysparallel_thread_pool *pool, uint64_t joined)
{
    /* The calling thread's waits in a row that it spun through without losing its processor. */
    thread_local int calm = 0;
    const auto spin = calm >= CALM_WAITS ? CALM_CALLER_SPIN : CALLER_SPIN;
    const Spun spun = spinUntil(Clock::now() + spin, [pool, joined] { return joinedDone(pool, joined); });
    if (spun == Spun::Preempted)
        calm = 0;
    else if (calm < CALM_WAITS)
        ++calm;
    if (spun != Spun::Done) {
        systhread_mutex_lock(pool->mutex);
        poolAtomically(pool->callerwaiting).store(1);
        while (!joinedDone(pool, joined))
            systhread_cond_wait(pool->cond, pool->mutex);
        poolAtomically(pool->callerwaiting).store(0);
        systhread_mutex_unlock(pool->mutex);
    }
    poolAtomically(pool->busycount).fetch_sub(__builtin_popcountll(joined));
}

bool claimPool(t_sysparallel_thread_pool *pool)
{
    int32_t expected = 0;
    if (!poolAtomically(pool->claimed).compare_exchange_strong(expected, 1))
        return false;
    /* Workers handed out by sysparallel_task_signalworkers alone may still run. */
    if (poolAtomically(pool->busycount).load() != 0) {
        poolAtomically(pool->claimed).store(0);
        return false;
    }
    return true;
}

void releasePool(t_sysparallel_thread_pool *pool) { poolAtomically(pool->claimed).store(0, std::memory_order_release); }

} // namespace zov::tasks

/*
 * Offers one read-write lock interface over two kinds: a pthread rwlock, and a lock that counts
 * readers and writers and busy-waits. systhread_rwlock_new allocates the chosen struct and puts
 * its operations table in the head; the general functions call through that table, and the
 * functions of each kind check that the table is their own before they cast. Success is 0, failure
 * is -1 or a pthread error code. A read hold must end with rdunlock and a write hold with
 * wrunlock, because the spinning kind keeps separate state for each.
 */
#include "kernel/rwlock.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "kernel/systimer.h"

namespace {

struct SystemLock {
    // Must stay the first member: the address of the head is what callers hold, what systemLock
    // casts back to the whole struct, and what systhread_rwlock_free passes to std::free.
    systhread_rwlock_rec head;
    pthread_rwlock_t lock;
};

/* The counts and the spin time are plain fields changed only through atomic references, with
   full barriers on the counts: a reader counts itself before it looks for a writer and a writer
   before it looks for readers, so at most one of them can see the way clear. */
struct SpinningLock {
    systhread_rwlock_rec head;
    double spinTime; /* milliseconds; not positive: no limit */
    // Readers holding the lock, plus for a moment those that have counted themselves and are about
    // to withdraw.
    std::int32_t readers;
    // 0 or 1 in paired use, since it changes only under writersMutex. It counts a writer still
    // waiting for readers too, which is what keeps new readers out.
    std::int32_t writers;
    pthread_mutex_t writersMutex; /* writers queue here instead of spinning against each other */
};

// The entries are positional, in the field order of the operations struct. The two null ones are
// the spin time calls, which the general functions answer with -1 for this kind.
constexpr t_systhread_rwlock_ops systemOps = {
    systhread_pthread_rwlock_rdlock, systhread_pthread_rwlock_tryrdlock, systhread_pthread_rwlock_rdunlock,
    systhread_pthread_rwlock_wrlock, systhread_pthread_rwlock_trywrlock, systhread_pthread_rwlock_wrunlock,
    systhread_pthread_rwlock_free,   nullptr,                            nullptr,
};

constexpr t_systhread_rwlock_ops spinningOps = {
    systhread_lite_rwlock_rdlock,   systhread_lite_rwlock_tryrdlock,     systhread_lite_rwlock_rdunlock,
    systhread_lite_rwlock_wrlock,   systhread_lite_rwlock_trywrlock,     systhread_lite_rwlock_wrunlock,
    systhread_lite_rwlock_free,     systhread_lite_rwlock_setspintime,   systhread_lite_rwlock_getspintime,
};

// The address of the operations table serves as the type tag, so a lock of the other kind gives
// null instead of a wrong cast.
SystemLock *systemLock(t_systhread_rwlock lock)
{
    if (!lock || lock->ops != &systemOps)
        return nullptr;
    return reinterpret_cast<SystemLock *>(lock);
}

SpinningLock *spinningLock(t_systhread_rwlock lock)
{
    if (!lock || lock->ops != &spinningOps)
        return nullptr;
    return reinterpret_cast<SpinningLock *>(lock);
}

std::atomic_ref<std::int32_t> readersOf(SpinningLock *lock)
{
    return std::atomic_ref<std::int32_t>(lock->readers);
}

std::atomic_ref<std::int32_t> writersOf(SpinningLock *lock)
{
    return std::atomic_ref<std::int32_t>(lock->writers);
}

std::atomic_ref<double> spinTimeOf(SpinningLock *lock)
{
    return std::atomic_ref<double>(lock->spinTime);
}

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/* One busy wait: knows when its spin time has run out. */
class SpinWait {
public:
    // The clock is read only when there is a limit to measure against.
    explicit SpinWait(double limit) : limit_(limit), start_(limit > 0.0 ? systimer_gettime() : 0.0) {}

    // With a limit of 5 and a start at 100, a time of 105 is still in time and 105.1 is not. A
    // limit of 0 or below never expires.
    bool expired() const { return limit_ > 0.0 && systimer_gettime() - start_ > limit_; }

    void pause()
    {
        cpuRelax();
        // Now and then let the holder run, should it share this processor.
        if (++spins_ % 64 == 0)
            sched_yield();
    }

private:
    double limit_;
    double start_;
    unsigned spins_ = 0;
};

long newSystemLock(t_systhread_rwlock *out)
{
    auto *made = static_cast<SystemLock *>(std::calloc(1, sizeof(SystemLock)));
    if (!made)
        return -1;
    made->head.ops = &systemOps;
    int result = pthread_rwlock_init(&made->lock, nullptr);
    if (result != 0) {
        std::free(made);
        return result;
    }
    *out = &made->head;
    return 0;
}

long newSpinningLock(t_systhread_rwlock *out)
{
    // The zeroed memory is the starting state: no readers, no writers, and a spin time of 0, which
    // means waiting without limit.
    auto *made = static_cast<SpinningLock *>(std::calloc(1, sizeof(SpinningLock)));
    if (!made)
        return -1;
    made->head.ops = &spinningOps;
    int result = pthread_mutex_init(&made->writersMutex, nullptr);
    if (result != 0) {
        std::free(made);
        return result;
    }
    *out = &made->head;
    return 0;
}

} // namespace

/* The interface over both kinds */

long systhread_rwlock_new(t_systhread_rwlock *lock, long kind)
{
    if (!lock)
        return -1;
    *lock = nullptr;
    // The caller's pointer is already null here, so an unknown kind or a failed make leaves it
    // null.
    switch (kind) {
    case SYSTHREAD_RWLOCK_SYSTEM:
        return newSystemLock(lock);
    case SYSTHREAD_RWLOCK_SPINNING:
        return newSpinningLock(lock);
    default:
        return -1;
    }
}

long systhread_rwlock_free(t_systhread_rwlock lock)
{
    if (!lock)
        return -1;
    // The kind's own clean-up needs the struct, so it runs before the memory goes. The memory is
    // freed even when that clean-up reports an error, so the lock is gone whatever the result.
    long result = lock->ops->free(lock);
    std::free(lock);
    return result;
}

long systhread_rwlock_rdlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->rdlock(lock) : -1;
}

long systhread_rwlock_tryrdlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->tryrdlock(lock) : -1;
}

long systhread_rwlock_rdunlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->rdunlock(lock) : -1;
}

long systhread_rwlock_wrlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->wrlock(lock) : -1;
}

long systhread_rwlock_trywrlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->trywrlock(lock) : -1;
}

long systhread_rwlock_wrunlock(t_systhread_rwlock lock)
{
    return lock ? lock->ops->wrunlock(lock) : -1;
}

long systhread_rwlock_setspintime(t_systhread_rwlock lock, double ms)
{
    if (!lock || !lock->ops->setspintime)
        return -1;
    return lock->ops->setspintime(lock, ms);
}

long systhread_rwlock_getspintime(t_systhread_rwlock lock, double *ms)
{
    if (!lock || !lock->ops->getspintime)
        return -1;
    return lock->ops->getspintime(lock, ms);
}

/* The system kind */

long systhread_pthread_rwlock_rdlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_rdlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_tryrdlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    // A busy lock gives EBUSY here but -1 in the spinning kind, so callers should test for
    // nonzero, not for one value.
    return x ? pthread_rwlock_tryrdlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_rdunlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_unlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_wrlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_wrlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_trywrlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_trywrlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_wrunlock(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_unlock(&x->lock) : -1;
}

long systhread_pthread_rwlock_free(t_systhread_rwlock lock)
{
    SystemLock *x = systemLock(lock);
    return x ? pthread_rwlock_destroy(&x->lock) : -1;
}

/* The spinning kind */

long systhread_lite_rwlock_rdlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    // Made once, outside the loop, so the limit covers all rounds together. A spin time set later
    // does not affect a wait already begun.
    SpinWait wait(spinTimeOf(x).load(std::memory_order_relaxed));
    for (;;) {
        // Counting comes before looking: with the order reversed, a writer could find no readers
        // and enter between the two steps.
        readersOf(x).fetch_add(1);
        if (writersOf(x).load() == 0)
            return 0;
        // Withdraw before waiting: a writer that waits for the readers to leave must never wait
        // on a reader that is itself waiting for that writer.
        readersOf(x).fetch_sub(1);
        // Only looks at the count while waiting, and then claims again from the top, since another
        // writer may have arrived. The reader has already withdrawn here, so giving up leaves
        // nothing to undo.
        while (writersOf(x).load() != 0) {
            if (wait.expired())
                return -1;
            wait.pause();
        }
    }
}

long systhread_lite_rwlock_tryrdlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    readersOf(x).fetch_add(1);
    // Fails for a writer that is still waiting for readers as well as for one that holds the lock.
    if (writersOf(x).load() == 0)
        return 0;
    readersOf(x).fetch_sub(1);
    return -1;
}

long systhread_lite_rwlock_rdunlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    // Needs a successful read lock before it. Writers wait for exactly 0, so an extra unlock that
    // takes the count below zero would hold them up.
    readersOf(x).fetch_sub(1);
    return 0;
}

long systhread_lite_rwlock_wrlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    int result = pthread_mutex_lock(&x->writersMutex);
    if (result != 0)
        return result;
    // The spin time bounds the spinning for readers, not the queueing behind other writers.
    SpinWait wait(spinTimeOf(x).load(std::memory_order_relaxed));
    // Announced before the wait so that the readers can only drain. With two readers inside, the
    // count goes to 1, a third reader sees it and withdraws, and the writer enters when both have
    // left. A thread that still holds a read lock would wait here for itself.
    writersOf(x).fetch_add(1);
    while (readersOf(x).load() != 0) {
        if (wait.expired()) {
            // Lowered before the mutex is released, so the next writer's count is not added to
            // this one; readers held back by it can go on.
            writersOf(x).fetch_sub(1);
            pthread_mutex_unlock(&x->writersMutex);
            return -1;
        }
        wait.pause();
    }
    // Returns with writersMutex still locked; wrunlock releases it.
    return 0;
}

long systhread_lite_rwlock_trywrlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    // A taken mutex means another writer holds the lock or is waiting for its readers.
    if (pthread_mutex_trylock(&x->writersMutex) != 0)
        return -1;
    writersOf(x).fetch_add(1);
    // A reader in the middle of a failed attempt is counted too, so this can fail although no
    // reader holds the lock.
    if (readersOf(x).load() == 0)
        return 0;
    writersOf(x).fetch_sub(1);
    pthread_mutex_unlock(&x->writersMutex);
    return -1;
}

long systhread_lite_rwlock_wrunlock(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    // Reopens the lock to readers first, then lets the next writer in. A pthread mutex must be
    // unlocked by the thread that locked it, so the thread that took the write lock has to call
    // this.
    writersOf(x).fetch_sub(1);
    return pthread_mutex_unlock(&x->writersMutex);
}

long systhread_lite_rwlock_free(t_systhread_rwlock lock)
{
    SpinningLock *x = spinningLock(lock);
    // Destroys only the mutex; systhread_rwlock_free releases the struct afterwards.
    return x ? pthread_mutex_destroy(&x->writersMutex) : -1;
}

long systhread_lite_rwlock_setspintime(t_systhread_rwlock lock, double ms)
{
    SpinningLock *x = spinningLock(lock);
    if (!x)
        return -1;
    // Relaxed order is enough because no other data depends on this value.
    spinTimeOf(x).store(ms, std::memory_order_relaxed);
    return 0;
}

long systhread_lite_rwlock_getspintime(t_systhread_rwlock lock, double *ms)
{
    SpinningLock *x = spinningLock(lock);
    if (!x || !ms)
        return -1;
    *ms = spinTimeOf(x).load(std::memory_order_relaxed);
    return 0;
}

/* Under Linux's normal scheduling policy a thread has no priority range, so setting a priority
   changes nothing and reading one answers 0. */

#include "kernel/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "kernel/console.h"
#include "kernel/threadkeys.h"
#include "platform/hostclock.h"

struct critical_rec {
    pthread_mutex_t mutex;
};

struct systhread_mutex_rec {
    pthread_mutex_t mutex;
};

struct systhread_cond_rec {
    pthread_cond_t cond;
};

namespace {

constexpr std::size_t fallbackStackSize = 8 * 1024 * 1024;
constexpr std::size_t unreportedThreadStackSize = 512 * 1024;
// Kept free below a thread's stack limit, for the frames of whatever runs after the guard trips.
constexpr std::uintptr_t stackReserve = 65536;
constexpr long oneYearInSeconds = 31536000;

/* Diagnosis only: every lock adds one, every unlock takes one. Counted per thread, because
   one shared counter made every lock and unlock in the process contend for its cache line. */
thread_local long locksTaken = 0;

std::atomic<zov::ThreadCleanup> outletThreadDestroy{nullptr};

/* The thread that called systhread_init, and the stack limit taken there. */
std::once_flag threadsInitialised;
std::atomic<bool> mainThreadKnown{false};
std::atomic<pthread_t> mainThread{};
std::atomic<std::uintptr_t> mainStackLimit{0};

/* The thread marks. Each thread sees only its own. */
thread_local void *timerStackLimit = nullptr; // non-null marks a timer thread
thread_local long audioDepth = 0;

/* Guards the lazy creation of global mutexes in systhread_mutex_newlock. */
std::mutex &creationLock()
{
    static std::mutex lock;
    return lock;
}

t_systhread toHandle(pthread_t thread)
{
    return reinterpret_cast<t_systhread>(thread);
}

pthread_t fromHandle(t_systhread thread)
{
    return reinterpret_cast<pthread_t>(thread);
}

critical_rec *newRecursiveRegion()
{
    auto *region = new (std::nothrow) critical_rec{};
    if (!region)
        return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int result = pthread_mutex_init(&region->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0) {
        delete region;
        return nullptr;
    }
    return region;
}

/* Region 0 and the all-ones value name the default region. */
t_critical resolveRegion(t_critical region)
{
    if (!region || region == reinterpret_cast<t_critical>(~std::uintptr_t{0}))
        return zov::defaultCriticalRegion();
    return region;
}

int mutexType(long flags)
{
    if (flags & SYSTHREAD_MUTEX_RECURSIVE)
        return PTHREAD_MUTEX_RECURSIVE;
    if (flags & SYSTHREAD_MUTEX_ERRORCHECK)
        return PTHREAD_MUTEX_ERRORCHECK;
    return PTHREAD_MUTEX_NORMAL;
}

/* An unlimited, zero or unreadable stack limit counts as 8 MiB, so that the limit below cannot
   wrap. Cached: the limit is read once. */
std::size_t mainThreadStackSize()
{
    static const std::size_t size = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == 0 || limit.rlim_cur == RLIM_INFINITY)
            return fallbackStackSize;
        return static_cast<std::size_t>(limit.rlim_cur);
    }();
    return size;
}

/* The limit for a stack of the given size whose current frame is at the given address. */
std::uintptr_t stackLimitBelow(std::uintptr_t frame, std::size_t size)
{
    std::uintptr_t lowest = size < frame ? frame - size : 0;
    return lowest + stackReserve;
}

std::uintptr_t currentFrame()
{
    // The frame address rather than a local's: a sanitizer may keep locals on a heap stack.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

bool readOwnStack(void **lowest, std::size_t *size)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return false;
    int result = pthread_attr_getstack(&attributes, lowest, size);
    pthread_attr_destroy(&attributes);
    return result == 0;
}

std::size_t ownThreadStackSize()
{
    void *lowest = nullptr;
    std::size_t size = 0;
    if (!readOwnStack(&lowest, &size))
        return fallbackStackSize;
    return size ? size : unreportedThreadStackSize;
}

std::uintptr_t ownThreadStackLimit()
{
    void *lowest = nullptr;
    std::size_t size = 0;
    if (!readOwnStack(&lowest, &size))
        return stackLimitBelow(currentFrame(), fallbackStackSize);
    if (size == 0 || !lowest)
        return stackLimitBelow(currentFrame(), unreportedThreadStackSize);
    return reinterpret_cast<std::uintptr_t>(lowest) + stackReserve;
}

/* Milliseconds for n > 0, microseconds for n <= 0; saturated rather than overflowed. */
std::int64_t sleepNanoseconds(long n)
{
    constexpr std::int64_t longest = INT64_MAX;
    if (n > 0)
        return n > longest / 1000000 ? longest : static_cast<std::int64_t>(n) * 1000000;
    std::uint64_t microseconds = 0 - static_cast<std::uint64_t>(n);
    if (microseconds > static_cast<std::uint64_t>(longest / 1000))
        return longest;
    return static_cast<std::int64_t>(microseconds) * 1000;
}

/* A timed wait's deadline on the monotonic clock, the clock every condition waits on. */
timespec deadlineAfter(double seconds)
{
    double whole = std::floor(seconds);
    long fraction = 0;
    if (whole > INT32_MAX)
        whole = oneYearInSeconds;
    else
        fraction = static_cast<long>((seconds - whole) * 1e9);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += std::clamp(fraction, 0L, 999999999L);
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

struct ThreadStart {
    void *(*function)(void *);
    void *argument;
    long priority;
};

} // namespace

namespace zov {

t_critical defaultCriticalRegion()
{
    // Never freed: static destructors that run late may still enter it.
    static critical_rec *const region = newRecursiveRegion();
    return region;
}

long lockCount()
{
    return locksTaken;
}

void setOutletThreadDestroy(ThreadCleanup cleanup)
{
    outletThreadDestroy.store(cleanup);
}

int platformPriority(long priority, int lo, int hi)
{
    if (lo == hi)
        return lo;
    double p = (std::clamp(priority, -30L, 30L) + 30) / 60.0;
    return static_cast<int>((1.0 - p) * lo + p * hi);
}

long priorityFromPlatform(int platform, int lo, int hi)
{
    if (lo == hi)
        return 0;
    double f = static_cast<double>(platform - lo) / (hi - lo);
    return static_cast<long>((1.0 - f) * -30.0 + f * 30.0);
}

} // namespace zov

/* Critical regions */

void critical_new(t_critical *region)
{
    if (region)
        *region = newRecursiveRegion();
}

void critical_enter(t_critical region)
{
    region = resolveRegion(region);
    if (region && pthread_mutex_lock(&region->mutex) == 0)
        ++locksTaken;
}

short critical_tryenter(t_critical region)
{
    region = resolveRegion(region);
    if (!region)
        return -1;
    int result = pthread_mutex_trylock(&region->mutex);
    if (result == 0)
        ++locksTaken;
    return static_cast<short>(result);
}

void critical_exit(t_critical region)
{
    region = resolveRegion(region);
    if (region && pthread_mutex_unlock(&region->mutex) == 0)
        --locksTaken;
}

void critical_free(t_critical region)
{
    // The default region lives as long as the process, whatever name it is freed under.
    if (!region || resolveRegion(region) == zov::defaultCriticalRegion())
        return;
    pthread_mutex_destroy(&region->mutex);
    delete region;
}

/* Mutexes */

long systhread_mutex_new(t_systhread_mutex *mutex, long flags)
{
    if (!mutex)
        return -1;
    *mutex = nullptr;
    auto *made = new (std::nothrow) systhread_mutex_rec{};
    if (!made)
        return -1;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, mutexType(flags));
    int result = pthread_mutex_init(&made->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0) {
        delete made;
        return result;
    }
    *mutex = made;
    return 0;
}

long systhread_mutex_free(t_systhread_mutex mutex)
{
    if (!mutex)
        return -1;
    pthread_mutex_destroy(&mutex->mutex);
    delete mutex;
    return 0;
}

long systhread_mutex_lock(t_systhread_mutex mutex)
{
    if (!mutex)
        return -1;
    int result = pthread_mutex_lock(&mutex->mutex);
    if (result == 0)
        ++locksTaken;
    return result;
}

long systhread_mutex_unlock(t_systhread_mutex mutex)
{
    if (!mutex)
        return -1;
    int result = pthread_mutex_unlock(&mutex->mutex);
    if (result == 0)
        --locksTaken;
    return result;
}

long systhread_mutex_trylock(t_systhread_mutex mutex)
{
    if (!mutex)
        return -1;
    int result = pthread_mutex_trylock(&mutex->mutex);
    if (result == 0)
        ++locksTaken;
    return result;
}

long systhread_mutex_newlock(t_systhread_mutex *mutex, long flags)
{
    if (!mutex)
        return -1;
    // The handle is read by every caller and written once, under the creation lock.
    std::atomic_ref<t_systhread_mutex> shared(*mutex);
    t_systhread_mutex existing = shared.load(std::memory_order_acquire);
    if (!existing) {
        long created = 0;
        {
            std::lock_guard<std::mutex> guard(creationLock());
            existing = shared.load(std::memory_order_relaxed);
            if (!existing) {
                t_systhread_mutex made = nullptr;
                created = systhread_mutex_new(&made, flags);
                if (made)
                    shared.store(made, std::memory_order_release);
                existing = made;
            }
        }
        if (!existing)
            return created;
    }
    return systhread_mutex_lock(existing);
}

/* Conditions */

long systhread_cond_new(t_systhread_cond *cond, long)
{
    if (!cond)
        return -1;
    *cond = nullptr;
    auto *made = new (std::nothrow) systhread_cond_rec{};
    if (!made)
        return -1;
    // Timed waits measure on the monotonic clock, so a change of the wall clock cannot stretch them.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    int result = pthread_cond_init(&made->cond, &attributes);
    pthread_condattr_destroy(&attributes);
    if (result != 0) {
        delete made;
        return result;
    }
    *cond = made;
    return 0;
}

long systhread_cond_free(t_systhread_cond cond)
{
    if (!cond)
        return -1;
    pthread_cond_destroy(&cond->cond);
    delete cond;
    return 0;
}

long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex)
{
    if (!cond || !mutex)
        return -1;
    return pthread_cond_wait(&cond->cond, &mutex->mutex);
}

long systhread_cond_timedwait(t_systhread_cond cond, t_systhread_mutex mutex, double seconds)
{
    if (!cond || !mutex)
        return -1;
    // Nothing to wait for: a timeout at once, with the mutex still held as after any timed wait.
    if (!(seconds > 0.0))
        return ETIMEDOUT;
    timespec deadline = deadlineAfter(seconds);
    return pthread_cond_timedwait(&cond->cond, &mutex->mutex, &deadline);
}

long systhread_cond_signal(t_systhread_cond cond)
{
    if (!cond)
        return -1;
    return pthread_cond_signal(&cond->cond);
}

long systhread_cond_broadcast(t_systhread_cond cond)
{
    if (!cond)
        return -1;
    return pthread_cond_broadcast(&cond->cond);
}

/* Threads */

void systhread_init(void)
{
    std::call_once(threadsInitialised, [] {
        creationLock();
        zov::defaultCriticalRegion();
        mainThread.store(pthread_self());
        mainStackLimit.store(stackLimitBelow(currentFrame(), mainThreadStackSize()));
        mainThreadKnown.store(true);
    });
}

long systhread_create(void *(*fn)(void *), void *arg, long, long priority, long, t_systhread *thread)
{
    if (!fn)
        return -1;
    auto *start = new (std::nothrow) ThreadStart{fn, arg, priority};
    if (!start)
        return -1;
    pthread_t made;
    int result = pthread_create(&made, nullptr, systhread_threadproc, start);
    if (result != 0) {
        delete start;
        return result;
    }
    if (thread)
        *thread = toHandle(made);
    else
        pthread_detach(made); // nobody can join it, so let it release itself
    return 0;
}

void *systhread_threadproc(void *start)
{
    if (!start)
        return nullptr;
    auto *record = static_cast<ThreadStart *>(start);
    void *(*function)(void *) = record->function;
    void *argument = record->argument;
    long priority = record->priority;
    delete record;

    if (priority != 0)
        systhread_setpriority(systhread_self(), priority);
    systhread_eliminatedenormals();
    void *result = function(argument);
    if (systhread_istimerthread()) {
        zov::ThreadCleanup cleanup = outletThreadDestroy.load();
        if (cleanup)
            cleanup();
    }
    return result;
}

void systhread_exit(long status)
{
    pthread_exit(reinterpret_cast<void *>(status));
}

long systhread_join(t_systhread thread, unsigned int *status)
{
    if (!thread)
        return -1;
    void *result = nullptr;
    int joined = pthread_join(fromHandle(thread), &result);
    if (joined == 0 && status)
        *status = static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(result));
    return joined;
}

long systhread_detach(t_systhread thread)
{
    if (!thread)
        return -1;
    return pthread_detach(fromHandle(thread));
}

long systhread_terminate(t_systhread)
{
    return 0;
}

t_systhread systhread_self(void)
{
    return toHandle(pthread_self());
}

void systhread_sleep(long n)
{
    zov::platform::hostSleep(sleepNanoseconds(n));
}

long systhread_setpriority(t_systhread thread, long priority)
{
    if (!thread)
        return -1;
    int policy = 0;
    sched_param parameters{};
    int result = pthread_getschedparam(fromHandle(thread), &policy, &parameters);
    if (result != 0)
        return result;
    int lo = sched_get_priority_min(policy);
    int hi = sched_get_priority_max(policy);
    // A policy without a range (the normal one) has nothing to set.
    if (lo < 0 || hi < 0 || lo == hi)
        return 0;
    parameters.sched_priority = zov::platformPriority(priority, lo, hi);
    return pthread_setschedparam(fromHandle(thread), policy, &parameters);
}

long systhread_getpriority(t_systhread thread)
{
    if (!thread)
        return 0;
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(fromHandle(thread), &policy, &parameters) != 0)
        return 0;
    int lo = sched_get_priority_min(policy);
    int hi = sched_get_priority_max(policy);
    if (lo < 0 || hi < 0)
        return 0;
    return zov::priorityFromPlatform(parameters.sched_priority, lo, hi);
}

void systhread_eliminatedenormals(void)
{
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned flushToZero = 0x8000;
    constexpr unsigned denormalsAreZero = 0x0040;
    _mm_setcsr(_mm_getcsr() | flushToZero | denormalsAreZero);
#elif defined(__aarch64__)
    constexpr std::uint64_t flushToZero = std::uint64_t{1} << 24;
    std::uint64_t control;
    asm volatile("mrs %0, fpcr" : "=r"(control));
    asm volatile("msr fpcr, %0" : : "r"(control | flushToZero));
#endif
}

short systhread_ismainthread(void)
{
    return mainThreadKnown.load() && pthread_equal(pthread_self(), mainThread.load());
}

short systhread_istimerthread(void)
{
    return timerStackLimit != nullptr;
}

void systhread_timerstacksetup(void)
{
    if (systhread_ismainthread())
        return;
    timerStackLimit = reinterpret_cast<void *>(ownThreadStackLimit());
}

t_ptr_uint systhread_getstacksize(void)
{
    if (systhread_ismainthread())
        return mainThreadStackSize();
    return ownThreadStackSize();
}

void *systhread_getstackbase(void)
{
    if (systhread_ismainthread())
        return reinterpret_cast<void *>(mainStackLimit.load());
    return reinterpret_cast<void *>(ownThreadStackLimit());
}

short systhread_isaudiothread(void)
{
    return audioDepth != 0;
}

void systhread_markasaudiothread_begin(void)
{
    ++audioDepth;
}

void systhread_markasaudiothread_end(void)
{
    // An unmatched end must not leave the thread marked for good.
    if (audioDepth > 0)
        --audioDepth;
}

/* Thread-specific keys */

long systhread_key_create(t_systhread_key *key, void (*destructor)(void *))
{
    if (destructor) {
        error("systhread_key_create: destructor must be NULL!");
        return -1;
    }
    if (!key)
        return -1;
    return zov::threadkeys::create(key);
}

long systhread_key_delete(t_systhread_key key) { return zov::threadkeys::remove(key); }

long systhread_setspecific(t_systhread_key key, const void *value) { return zov::threadkeys::set(key, value); }

void *systhread_getspecific(t_systhread_key key) { return zov::threadkeys::get(key); }

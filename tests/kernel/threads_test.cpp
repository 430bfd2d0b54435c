/*
 * Exercises the systhread and critical-region calls: locks, condition waits, thread creation and
 * marks, stack limits, per-thread keys, priorities and sleeping. A typical test changes something
 * on one thread and looks at it from a second one, since a holder's own view of a recursive lock
 * or a per-thread mark proves little. Helper threads are joined before their results are read, so
 * those results can be plain locals. Result variables mostly start at a value the test would
 * reject, so a call that writes nothing fails. Tests that touch shared state, such as the console
 * sink or the outlet cleanup hook, set it back before they end.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/threads.h"
#include "platform/hostclock.h"

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start)
{
    // The result keeps its fraction, which the comparison with 0.5 ms in the sleeping test depends
    // on.
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

/* While alive, signals the condition once a time far above any wait these tests expect to end
   by itself has passed: a timed wait that should have ended then answers 0 instead of
   ETIMEDOUT, and the test fails instead of hanging. It signals without the mutex, which the
   waiting thread may hold when its wait ends. */
class WakeWhenStuck {
public:
    explicit WakeWhenStuck(t_systhread_cond cond)
        : thread_([this, cond] {
              std::unique_lock<std::mutex> hold(lock_);
              // The predicate covers a guard that ends before this thread has begun to wait:
              // ended_ is already true, so the wait returns at once. It gives false only when 60
              // seconds went by with the guard still alive, and then the signal is sent.
              if (!changed_.wait_for(hold, std::chrono::seconds(60), [this] { return ended_; }))
                  systhread_cond_signal(cond);
          })
    {
    }
    // Joining here means that no signal can be sent once the guard is gone, so the condition may
    // be freed afterwards. A caller may still hold the mutex of the condition while this runs,
    // because the helper thread takes only lock_.
    ~WakeWhenStuck()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false; // guarded by lock_
    // Declared last because members are built in order of declaration: the thread starts running
    // in the initialiser list and uses the three members above at once.
    std::thread thread_;
};

// Returns after the function has finished on a new thread. The join orders its writes before the
// caller's next reads, so captured locals need no lock. The function must not block on a lock the
// caller holds, as neither thread would then go on; the tests probe with try calls for that
// reason.
template <class Function> void onOtherThread(Function function)
{
    std::thread thread(function);
    thread.join();
}

// A handle with all its bits set, used here as one more name for the default region.
const t_critical allOnesRegion = reinterpret_cast<t_critical>(~std::uintptr_t{0});

// Answers 0 when another thread could enter the region and nonzero when it could not. The probe
// has to run elsewhere because a region is recursive and would let its holder in again. A
// successful entry is undone on the same thread that made it, so the region is left as it was
// found.
short tryEnterElsewhere(t_critical region)
{
    short result = -1;
    onOtherThread([&] {
        result = critical_tryenter(region);
        if (result == 0)
            critical_exit(region);
    });
    return result;
}

TEST(CriticalRegions, AreRecursiveAndExcludeOtherThreads)
{
    t_critical region = nullptr;
    critical_new(&region);
    ASSERT_NE(region, nullptr);

    critical_enter(region);
    critical_enter(region);
    EXPECT_NE(tryEnterElsewhere(region), 0);
    critical_exit(region);
    // One exit after two entries leaves the depth at 1, so the region must still shut out other
    // threads; the second exit opens it.
    EXPECT_NE(tryEnterElsewhere(region), 0);
    critical_exit(region);
    EXPECT_EQ(tryEnterElsewhere(region), 0);

    critical_free(region);
}

// Null, all ones and the pointer from defaultCriticalRegion() must reach the same lock, while a
// region made by critical_new stays independent of it. Holding the lock under one name and probing
// under the others shows both.
TEST(CriticalRegions, ZeroAllOnesAndTheDefaultRegionAreOneLock)
{
    t_critical other = nullptr;
    critical_new(&other);

    critical_enter(nullptr);
    EXPECT_NE(tryEnterElsewhere(zov::defaultCriticalRegion()), 0);
    EXPECT_NE(tryEnterElsewhere(allOnesRegion), 0);
    EXPECT_EQ(tryEnterElsewhere(other), 0);
    critical_exit(nullptr);

    critical_enter(zov::defaultCriticalRegion());
    EXPECT_NE(tryEnterElsewhere(nullptr), 0);
    // Entered under one name and left under another: the probe through null that follows gets 0
    // only if this exit released the very lock taken above.
    critical_exit(allOnesRegion);
    EXPECT_EQ(tryEnterElsewhere(nullptr), 0);

    critical_free(other);
}

TEST(CriticalRegions, FreeingTheDefaultRegionUnderAnyNameKeepsIt)
{
    critical_free(nullptr);
    critical_free(allOnesRegion);
    critical_free(zov::defaultCriticalRegion());
    // With null there is no place to store a handle, so the call has to return without writing
    // one.
    critical_new(nullptr);

    // The default region must still work after the three frees: it can be entered here, and it
    // still keeps another thread out.
    ASSERT_EQ(critical_tryenter(nullptr), 0);
    EXPECT_NE(tryEnterElsewhere(zov::defaultCriticalRegion()), 0);
    critical_exit(nullptr);
}

TEST(Mutexes, FlagsSelectTheKind)
{
    struct Case {
        long flags;
        long relockByTry; // trylock by the holder
    };
    const Case cases[] = {
        {SYSTHREAD_MUTEX_NORMAL, EBUSY},
        {SYSTHREAD_MUTEX_ERRORCHECK, EBUSY},
        {SYSTHREAD_MUTEX_RECURSIVE, 0},
        {SYSTHREAD_MUTEX_RECURSIVE | SYSTHREAD_MUTEX_ERRORCHECK, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        t_systhread_mutex mutex = nullptr;
        ASSERT_EQ(systhread_mutex_new(&mutex, c.flags), 0);
        ASSERT_EQ(systhread_mutex_lock(mutex), 0);
        // A try is used because a plain second lock of a normal mutex by its holder would block
        // for good.
        long relocked = systhread_mutex_trylock(mutex);
        EXPECT_EQ(relocked, c.relockByTry);
        // A successful relock of a recursive mutex adds a level that needs its own unlock. Without
        // it the unlock below would bring the depth from 2 to 1, and the mutex would be freed
        // while held.
        if (relocked == 0)
            systhread_mutex_unlock(mutex);
        EXPECT_EQ(systhread_mutex_unlock(mutex), 0);
        EXPECT_EQ(systhread_mutex_free(mutex), 0);
    }
}

TEST(Mutexes, ErrorCheckingMutexRefusesARelockByItsHolder)
{
    t_systhread_mutex mutex = nullptr;
    ASSERT_EQ(systhread_mutex_new(&mutex, SYSTHREAD_MUTEX_ERRORCHECK), 0);
    ASSERT_EQ(systhread_mutex_lock(mutex), 0);
    // The refused lock adds no level, so the single unlock that follows releases the mutex.
    EXPECT_EQ(systhread_mutex_lock(mutex), EDEADLK);
    EXPECT_EQ(systhread_mutex_unlock(mutex), 0);
    systhread_mutex_free(mutex);
}

// Eight threads race to create the mutex through one shared handle that starts as null. The
// counter is a plain long, so it reliably reaches 8 * 500 = 4000 only when every increment was
// made under the same mutex; two mutexes made by a lost race could let increments overlap.
TEST(Mutexes, NewlockMakesOneMutexForRacingThreadsAndLocksIt)
{
    t_systhread_mutex shared = nullptr;
    long counter = 0; // guarded by shared
    constexpr int threadCount = 8;
    constexpr int rounds = 500;
    std::atomic<bool> go{false};
    std::vector<t_systhread_mutex> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            // Threads spin here until the whole group has been started, so that their first calls,
            // the ones that may create the mutex, fall close together.
            while (!go.load()) {
            }
            for (int round = 0; round < rounds; ++round) {
                // A failure ends this thread early, which leaves the counter short of 4000 and
                // fails the test below.
                if (systhread_mutex_newlock(&shared, SYSTHREAD_MUTEX_NORMAL) != 0)
                    return;
                ++counter;
                // The handle is read atomically because other threads may be working on the same
                // variable inside newlock at this moment. Each thread writes its own element of
                // seen, so the vector needs no lock.
                seen[i] = std::atomic_ref<t_systhread_mutex>(shared).load();
                systhread_mutex_unlock(seen[i]);
            }
        });
    }
    go.store(true);
    for (std::thread &thread : threads)
        thread.join();

    ASSERT_NE(shared, nullptr);
    for (t_systhread_mutex mutex : seen)
        EXPECT_EQ(mutex, shared);
    EXPECT_EQ(counter, threadCount * rounds);
    systhread_mutex_free(shared);
}

// Null handles answer -1, which keeps them apart from the positive errno values such as EBUSY,
// EDEADLK and ETIMEDOUT that the same family of calls gives for other outcomes.
TEST(Mutexes, NullHandlesAreRefused)
{
    EXPECT_EQ(systhread_mutex_new(nullptr, 0), -1);
    EXPECT_EQ(systhread_mutex_newlock(nullptr, 0), -1);
    EXPECT_EQ(systhread_mutex_lock(nullptr), -1);
    EXPECT_EQ(systhread_mutex_trylock(nullptr), -1);
    EXPECT_EQ(systhread_mutex_unlock(nullptr), -1);
    EXPECT_EQ(systhread_mutex_free(nullptr), -1);
    EXPECT_EQ(systhread_cond_new(nullptr, 0), -1);
    EXPECT_EQ(systhread_cond_wait(nullptr, nullptr), -1);
    EXPECT_EQ(systhread_cond_timedwait(nullptr, nullptr, 1.0), -1);
    EXPECT_EQ(systhread_cond_signal(nullptr), -1);
    EXPECT_EQ(systhread_cond_broadcast(nullptr), -1);
    EXPECT_EQ(systhread_cond_free(nullptr), -1);
}

// Gives a test its own normal mutex and condition. GoogleTest builds a new fixture object for each
// test, so no signal or lock state carries over from one to the next.
class Conditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(systhread_mutex_new(&mutex, SYSTHREAD_MUTEX_NORMAL), 0);
        ASSERT_EQ(systhread_cond_new(&cond, 0), 0);
    }
    void TearDown() override
    {
        systhread_cond_free(cond);
        systhread_mutex_free(mutex);
    }

    t_systhread_mutex mutex = nullptr;
    t_systhread_cond cond = nullptr;
};

TEST_F(Conditions, TimedWaitEndsAfterItsTimeWhenNothingSignals)
{
    systhread_mutex_lock(mutex);
    Steady::time_point start = Steady::now();
    {
        // The inner block ends the guard right after the wait, so its thread is joined before the
        // mutex is released and the fixture frees the condition.
        WakeWhenStuck guard(cond);
        EXPECT_EQ(systhread_cond_timedwait(cond, mutex, 0.25), ETIMEDOUT);
    }
    double elapsed = millisecondsSince(start);
    systhread_mutex_unlock(mutex);
    // Only the lower bound is checked, 0.25 s being 250 ms, because a busy machine may wake the
    // thread much later.
    EXPECT_GE(elapsed, 250.0);
}

// Zero, negative, minus infinity and NaN all count as no time left. The wait must still keep its
// contract and return with the mutex held, which is why another thread's trylock has to answer
// EBUSY.
TEST_F(Conditions, NoTimeToWaitIsATimeoutAtOnceWithTheMutexStillHeld)
{
    const double cases[] = {0.0, -1.0, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double seconds : cases) {
        SCOPED_TRACE(seconds);
        systhread_mutex_lock(mutex);
        {
            WakeWhenStuck guard(cond);
            EXPECT_EQ(systhread_cond_timedwait(cond, mutex, seconds), ETIMEDOUT);
        }
        long triedElsewhere = 0;
        onOtherThread([&] { triedElsewhere = systhread_mutex_trylock(mutex); });
        EXPECT_EQ(triedElsewhere, EBUSY);
        systhread_mutex_unlock(mutex);
    }
}

// The lengths run from 10 seconds to infinity; 3e9 is already past 2147483647, the largest signed
// 32-bit number. A length that wrapped into the past would answer ETIMEDOUT at once, so a result
// of 0 shows that the signal ended the wait.
TEST_F(Conditions, SignalEndsALongWait)
{
    // Waits past the 32-bit range of seconds are capped at a year, not wrapped into the past.
    const double cases[] = {10.0, 3e9, 1e12, std::numeric_limits<double>::infinity()};
    for (double seconds : cases) {
        SCOPED_TRACE(seconds);
        bool waiting = false; // guarded by mutex
        long result = -1;
        std::thread waiter([&] {
            systhread_mutex_lock(mutex);
            // Set under the mutex, which the waiter gives up only inside the timed wait. Whoever
            // holds the mutex and sees true therefore knows that the waiter is already waiting,
            // and the signal cannot come too early and be lost.
            waiting = true;
            result = systhread_cond_timedwait(cond, mutex, seconds);
            systhread_mutex_unlock(mutex);
        });
        for (;;) {
            systhread_mutex_lock(mutex);
            // The flag is copied while the mutex is held, so the decision to leave the loop needs
            // no unguarded read of it.
            bool ready = waiting;
            if (ready)
                systhread_cond_signal(cond);
            systhread_mutex_unlock(mutex);
            if (ready)
                break;
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_EQ(result, 0);
    }
}

// Returns 2^32 + 7 as a pointer, which needs 64-bit pointers. The low 32 bits are 7, and the bit
// above them must not reach the status.
void *answerWide(void *)
{
    return reinterpret_cast<void *>(std::uintptr_t{0x100000007});
}

TEST(Threads, JoinStoresTheLow32BitsOfTheResult)
{
    t_systhread thread = nullptr;
    ASSERT_EQ(systhread_create(answerWide, nullptr, 0, 0, 0, &thread), 0);
    unsigned int status = 0;
    EXPECT_EQ(systhread_join(thread, &status), 0);
    EXPECT_EQ(status, 7u);
}

// Reading the priority of a null thread answers 0, where the other calls here answer -1: a
// priority can itself be negative, so -1 would look like a real one.
TEST(Threads, NullArgumentsAreRefused)
{
    t_systhread thread = nullptr;
    unsigned int status = 0;
    EXPECT_EQ(systhread_create(nullptr, nullptr, 0, 0, 0, &thread), -1);
    EXPECT_EQ(systhread_join(nullptr, &status), -1);
    EXPECT_EQ(systhread_detach(nullptr), -1);
    EXPECT_EQ(systhread_setpriority(nullptr, 10), -1);
    EXPECT_EQ(systhread_getpriority(nullptr), 0);
}

void *quarterOfSmallestNormal(void *out)
{
    // DBL_MIN is the smallest normal double, so a quarter of it is a denormal. The volatile keeps
    // the division at run time, where the floating-point mode of the calling thread decides
    // between a tiny number and 0.
    volatile double smallest = DBL_MIN;
    *static_cast<double *>(out) = smallest / 4.0;
    return nullptr;
}

// The same division runs on a plain std::thread first as a control: it must give a nonzero result
// there, or a 0 from the created thread would prove nothing.
TEST(Threads, CreatedThreadsFlushDenormalsToZero)
{
    double plain = 0.0;
    onOtherThread([&] { quarterOfSmallestNormal(&plain); });
    ASSERT_NE(plain, 0.0) << "the test needs a thread that keeps denormals";

    // Starts at 1.0 so that a thread which never stored its result cannot pass for one that
    // flushed to zero.
    double flushed = 1.0;
    t_systhread thread = nullptr;
    ASSERT_EQ(systhread_create(quarterOfSmallestNormal, &flushed, 0, 0, 0, &thread), 0);
    systhread_join(thread, nullptr);
    EXPECT_EQ(flushed, 0.0);
}

// Atomic because the cleanup runs on the ending thread while the test reads the count on its own.
std::atomic<int> cleanupCalls{0};

void countCleanup()
{
    cleanupCalls.fetch_add(1);
}

// Marks the calling thread as a timer thread and then ends it, which is the moment the cleanup is
// due.
void *markAsTimerThread(void *)
{
    systhread_timerstacksetup();
    return nullptr;
}

void *doNothing(void *)
{
    return nullptr;
}

// Compares an unmarked thread, which must leave the count at 0, with a marked one, which must
// bring it to 1. The counts are read after the joins, when the threads have ended.
TEST(ThreadMarks, TimerThreadsRunTheOutletCleanupAsTheyEnd)
{
    cleanupCalls.store(0);
    zov::setOutletThreadDestroy(countCleanup);
    t_systhread thread = nullptr;

    ASSERT_EQ(systhread_create(doNothing, nullptr, 0, 0, 0, &thread), 0);
    systhread_join(thread, nullptr);
    EXPECT_EQ(cleanupCalls.load(), 0);

    ASSERT_EQ(systhread_create(markAsTimerThread, nullptr, 0, 0, 0, &thread), 0);
    systhread_join(thread, nullptr);
    EXPECT_EQ(cleanupCalls.load(), 1);

    // Takes the hook away again, so that timer threads ended by later tests do not call it.
    zov::setOutletThreadDestroy(nullptr);
}

// Calling systhread_init from a second thread must not make that thread the main one. The test
// relies on running on the thread that did the program's first initialisation.
TEST(ThreadMarks, MainThreadIsTheOneThatInitialised)
{
    systhread_init(); // already done by the program's start-up; a second call changes nothing
    EXPECT_TRUE(systhread_ismainthread());
    short elsewhere = 1;
    onOtherThread([&] {
        systhread_init();
        elsewhere = systhread_ismainthread();
    });
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(systhread_ismainthread());
}

// The mark is refused on the main thread and kept per thread elsewhere: after one thread has
// marked itself, a new one still reads as unmarked. The three starting values are the opposite of
// what is expected.
TEST(ThreadMarks, OnlyThreadsOtherThanTheMainOneBecomeTimerThreads)
{
    systhread_timerstacksetup();
    EXPECT_FALSE(systhread_istimerthread());

    short before = 1, after = 0, fresh = 1;
    onOtherThread([&] {
        before = systhread_istimerthread();
        systhread_timerstacksetup();
        after = systhread_istimerthread();
    });
    onOtherThread([&] { fresh = systhread_istimerthread(); });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_FALSE(fresh);
}

// The depth goes 0, 1, 2, 1, so the second reading is still 1, and the next end brings it to 0.
// The extra end must leave it at 0: had it gone to -1, the last begin would only reach 0 and the
// final reading would be 0 instead of 1.
TEST(ThreadMarks, AudioMarksNestAndAnUnmatchedEndIsHarmless)
{
    std::vector<short> seen;
    onOtherThread([&] {
        seen.push_back(systhread_isaudiothread());
        systhread_markasaudiothread_begin();
        systhread_markasaudiothread_begin();
        systhread_markasaudiothread_end();
        seen.push_back(systhread_isaudiothread());
        systhread_markasaudiothread_end();
        seen.push_back(systhread_isaudiothread());
        systhread_markasaudiothread_end();
        systhread_markasaudiothread_begin();
        seen.push_back(systhread_isaudiothread());
    });
    EXPECT_EQ(seen, (std::vector<short>{0, 1, 0, 1}));
    EXPECT_FALSE(systhread_isaudiothread());
}

// What one thread sees of its own stack: frame is an address in use, limit and size come from
// systhread, and lowest and platformSize from pthread for comparison. The last two stay 0 when
// pthread gives no attributes.
struct StackReport {
    std::uintptr_t frame = 0;
    std::uintptr_t limit = 0;
    std::size_t size = 0;
    std::uintptr_t lowest = 0;
    std::size_t platformSize = 0;
};

// Fills the report for the thread it runs on. Its signature fits systhread_create, and the
// main-thread test calls it directly.
void *reportStack(void *out)
{
    auto *report = static_cast<StackReport *>(out);
    report->frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    report->limit = reinterpret_cast<std::uintptr_t>(systhread_getstackbase());
    report->size = systhread_getstacksize();
    pthread_attr_t attributes;
    // pthread_getattr_np describes the running thread, including the stack it really got, and the
    // attributes it fills must be destroyed afterwards.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *lowest = nullptr;
        pthread_attr_getstack(&attributes, &lowest, &report->platformSize);
        report->lowest = reinterpret_cast<std::uintptr_t>(lowest);
        pthread_attr_destroy(&attributes);
    }
    return nullptr;
}

// The stack grows downwards, so lowest is its far end and the limit lies 65536 bytes before a
// thread would reach it. The size stays that of the whole stack, with the reserve not taken off.
TEST(Stacks, ThreadLimitKeeps64KiBAboveTheLowestAddress)
{
    StackReport report;
    t_systhread thread = nullptr;
    ASSERT_EQ(systhread_create(reportStack, &report, 0, 0, 0, &thread), 0);
    systhread_join(thread, nullptr);

    // Stops here when pthread could not describe the stack, since the comparisons below would have
    // nothing to compare with.
    ASSERT_NE(report.lowest, 0u);
    EXPECT_EQ(report.limit, report.lowest + 65536);
    EXPECT_EQ(report.size, report.platformSize);
    EXPECT_LT(report.limit, report.frame);
}

TEST(Stacks, MainThreadLimitFollowsTheStackResourceLimit)
{
    StackReport report;
    reportStack(&report);

    rlimit limit{};
    // The size expected when the resource limit cannot be read, is zero or is unlimited: 8 MiB, or
    // 8388608 bytes.
    std::size_t expected = 8 * 1024 * 1024;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != 0 && limit.rlim_cur != RLIM_INFINITY)
        expected = limit.rlim_cur;
    EXPECT_EQ(report.size, expected);
    // Taken at start-up, a few frames above this one, so the distance to the limit is just
    // under the whole stack.
    EXPECT_LT(report.limit, report.frame);
    EXPECT_LT(report.frame - report.limit, expected);
    // Allows for the 64 KiB reserve and up to 1 MiB of stack used between start-up and this test.
    // With 8 MiB the distance must lie above 8388608 - 65536 - 1048576 = 7274496 bytes.
    EXPECT_GT(report.frame - report.limit, expected - 65536 - 1024 * 1024);
}

TEST(Keys, DestructorIsRefusedWithAMessage)
{
    zov::ConsoleSink &sink = zov::ConsoleSink::instance();
    // The sink is shared by the program: echo is switched off to keep the expected message out of
    // the output, and older lines are cleared so that the batch holds just what this call posts.
    // Echo comes back before the first ASSERT, which could leave the test early.
    sink.setEcho(false);
    sink.clear();
    t_systhread_key key = 0;
    EXPECT_EQ(systhread_key_create(&key, [](void *) {}), -1);
    zov::ConsoleSink::Batch batch = sink.take();
    sink.setEcho(true);
    ASSERT_EQ(batch.lines.size(), 1u);
    EXPECT_EQ(batch.lines[0].kind, 1);
    EXPECT_EQ(batch.lines[0].text, "systhread_key_create: destructor must be NULL!");
}

TEST(Keys, ValuesArePerThread)
{
    EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);

    t_systhread_key key = 0;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    int mine = 0, theirs = 0;
    ASSERT_EQ(systhread_setspecific(key, &mine), 0);
    // Starts as a non-null address, so that null afterwards shows the other thread really read an
    // empty slot.
    void *seenBefore = &mine, *seenAfter = nullptr;
    onOtherThread([&] {
        seenBefore = systhread_getspecific(key);
        systhread_setspecific(key, &theirs);
        seenAfter = systhread_getspecific(key);
    });
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(seenAfter, &theirs);
    EXPECT_EQ(systhread_getspecific(key), &mine);
    EXPECT_EQ(systhread_key_delete(key), 0);
}

// On Linux a process gets 1024 pthread keys, so 5000 cannot each have a platform key of their own.
// The values are read back after every key has been set, so two keys sharing a slot would show up
// as a wrong pointer.
TEST(Keys, ManyMoreThanThePlatformsThousandKeysCanExistAtOnce)
{
    std::vector<t_systhread_key> keys(5000);
    // Sized once and not grown, because the addresses of its elements are the values stored under
    // the keys.
    std::vector<int> values(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(systhread_key_create(&keys[i], nullptr), 0) << "key " << i;
        ASSERT_EQ(systhread_setspecific(keys[i], &values[i]), 0);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        wrong += systhread_getspecific(keys[i]) != &values[i];
    EXPECT_EQ(wrong, 0u);
    for (t_systhread_key key : keys)
        EXPECT_EQ(systhread_key_delete(key), 0);
}

// Step orders the two threads: the other one stores its value and sets 1, this one deletes the
// key, makes a new one and sets 2, and then the other one reads. It has to stay alive throughout,
// as a value left behind in its own storage is what the test is after.
TEST(Keys, AKeyMadeAfterADeleteNeverShowsTheOldValue)
{
    t_systhread_key key = 0;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    int mine = 0, theirs = 0;
    ASSERT_EQ(systhread_setspecific(key, &mine), 0);
    std::atomic<int> step{0};
    void *theirsAfterReuse = &theirs;
    std::thread other([&] {
        systhread_setspecific(key, &theirs);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        theirsAfterReuse = systhread_getspecific(key);
    });
    while (step.load() != 1)
        std::this_thread::yield();
    ASSERT_EQ(systhread_key_delete(key), 0);
    EXPECT_EQ(systhread_getspecific(key), nullptr);
    EXPECT_NE(systhread_setspecific(key, &mine), 0) << "a deleted key takes no value";
    EXPECT_NE(systhread_key_delete(key), 0);

    t_systhread_key again = 0;
    ASSERT_EQ(systhread_key_create(&again, nullptr), 0);
    // Reuse is what gives the test its point: the other thread reads through the old number, which
    // now names the new key, and must still get null.
    EXPECT_EQ(again, key) << "the slot is reused";
    EXPECT_EQ(systhread_getspecific(again), nullptr);
    step = 2;
    other.join();
    EXPECT_EQ(theirsAfterReuse, nullptr);
    EXPECT_EQ(systhread_key_delete(again), 0);
}

TEST(Priorities, MapOntoThePolicyRangeAndBack)
{
    struct Case {
        long priority;
        int lo, hi;
        int platform;
    };
    // Priorities from -30 to 30 spread over the policy's range with 0 in the middle, and larger
    // ones are held at the ends: 90 gives 99. For 1 to 99, priority 15 lies halfway between 50 and
    // 99, at 74.5, and 74 is expected. A policy whose range is 0 to 0 gives 0 for whatever is
    // asked.
    const Case forward[] = {
        {0, 1, 99, 50}, {30, 1, 99, 99}, {-30, 1, 99, 1},  {15, 1, 99, 74},
        {90, 1, 99, 99}, {-90, 1, 99, 1}, {0, 0, 0, 0},    {30, 0, 0, 0},
    };
    for (const Case &c : forward)
        EXPECT_EQ(zov::platformPriority(c.priority, c.lo, c.hi), c.platform) << c.priority;

    // The way back can lose a step: 15 maps to 74, but 74 lies 24/49 of the way from 50 to 99,
    // which is 14.69 of 30, and reads as 14. The ends and the middle come back exactly.
    const Case backward[] = {
        {30, 1, 99, 99}, {-30, 1, 99, 1}, {0, 1, 99, 50}, {14, 1, 99, 74}, {0, 0, 0, 0},
    };
    for (const Case &c : backward)
        EXPECT_EQ(zov::priorityFromPlatform(c.platform, c.lo, c.hi), c.priority) << c.platform;
}

// SCHED_OTHER on Linux has the range 0 to 0, so a request for 20 succeeds without moving anything.
// It runs on a thread of its own to leave the scheduling of the test's main thread alone.
TEST(Priorities, PolicyWithoutARangeAnswersZeroAndChangesNothing)
{
    long set = -1, read = -1;
    int policy = -1;
    sched_param after{};
    onOtherThread([&] {
        set = systhread_setpriority(systhread_self(), 20);
        read = systhread_getpriority(systhread_self());
        pthread_getschedparam(pthread_self(), &policy, &after);
    });
    EXPECT_EQ(set, 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(after.sched_priority, 0);
}

TEST(Priorities, RealTimePolicyRangeIsUsed)
{
    int lo = sched_get_priority_min(SCHED_FIFO);
    int hi = sched_get_priority_max(SCHED_FIFO);
    bool permitted = true;
    long set = -1, readAtTop = 0;
    sched_param middle{};
    onOtherThread([&] {
        sched_param start{};
        start.sched_priority = lo;
        // Real-time scheduling needs a privilege that many machines withhold. The refusal is
        // passed out through a flag because GTEST_SKIP returns from the function it stands in,
        // which here would be the lambda and not the test.
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &start) != 0) {
            permitted = false;
            return;
        }
        set = systhread_setpriority(systhread_self(), 0);
        int policy = 0;
        pthread_getschedparam(pthread_self(), &policy, &middle);
        sched_param top{};
        top.sched_priority = hi;
        // The top is set through pthread itself, so the reading of 30 checks the way back
        // independently of systhread_setpriority.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &top);
        readAtTop = systhread_getpriority(systhread_self());
    });
    if (!permitted)
        GTEST_SKIP() << "real-time scheduling is not permitted here";
    EXPECT_EQ(set, 0);
    // With the usual range of 1 to 99 the middle is 0.5 + 49.5 = 50. The thread started at lo, so
    // this value shows that the call moved it.
    EXPECT_EQ(middle.sched_priority, static_cast<int>(0.5 * lo + 0.5 * hi));
    EXPECT_EQ(readAtTop, 30);
}

// Positive numbers are milliseconds and negative ones microseconds: 5 gives 5000000 ns and -500
// gives 500000 ns. Both extremes are too long for 64-bit nanoseconds and must stop at INT64_MAX
// instead of wrapping; LONG_MIN moreover has no positive counterpart in a long.
TEST(Sleeping, MillisecondsOrMicrosecondsOnTheHostClock)
{
    struct Case {
        long n;
        std::int64_t nanoseconds;
    };
    const Case cases[] = {
        {5, 5000000},
        {-500, 500000},
        {0, 0},
        {1, 1000000},
        {LONG_MAX, INT64_MAX},
        {LONG_MIN, INT64_MAX},
    };
    for (const Case &c : cases) {
        // A fresh manual clock per case makes its reading the length of that one sleep, with no
        // real waiting. It is declared before the object that installs it, and so outlives it.
        zov::platform::ManualHostClock clock;
        zov::platform::ScopedHostClock installed(clock);
        systhread_sleep(c.n);
        EXPECT_EQ(clock.nanoseconds(), c.nanoseconds) << c.n;
    }
}

// Runs on the real clock, where a sleep may overrun but must not fall short; -500 microseconds are
// 0.5 ms.
TEST(Sleeping, RealSleepLastsAtLeastItsTime)
{
    Steady::time_point start = Steady::now();
    systhread_sleep(5);
    EXPECT_GE(millisecondsSince(start), 5.0);
    start = Steady::now();
    systhread_sleep(-500);
    EXPECT_GE(millisecondsSince(start), 0.5);
}

} // namespace

/*
 * Checks the reader-writer lock calls on both kinds, system and spinning, with real threads
 * contending for one lock. One parameterized fixture runs the sharing and exclusion tests on each
 * kind, a second one covers giving up after a spin time, and plain tests cover refused arguments
 * and mixed-up kinds. Contention is set up two ways: the test thread holds the lock while a
 * short-lived thread tries it, or a helper object holds it on its own thread while the test thread
 * waits. Threads give back what they hold before the fixture frees the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/rwlock.h"
#include "kernel/systimer.h"
#include "kernel/threads.h"
#include "platform/hostclock.h"

namespace {

using Steady = std::chrono::steady_clock;

double millisecondsSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Asking from the thread that already holds the lock would test re-entry, not contention, so the
// call is made on a fresh thread. The join orders the write of the result before the read, so a
// plain long is enough.
template <class Function> long onOtherThread(Function function)
{
    long result = 0;
    std::thread thread([&] { result = function(); });
    thread.join();
    return result;
}

/* Holds a lock on its own thread until it is destroyed, so the test thread can contend with it. */
class Holder {
public:
    // Returns once run() is past its lock call, so the caller can contend at once. The wait ends
    // immediately if the flag is already true, so a notification sent early is not lost.
    Holder(t_systhread_rwlock lock, bool write) : thread_([this, lock, write] { run(lock, write); })
    {
        holding_.wait(false);
    }
    // The join means the lock has been given back by the time the scope ends, and it keeps both
    // flags alive while the thread still uses them.
    ~Holder()
    {
        released_.store(true);
        released_.notify_one();
        thread_.join();
    }

private:
    // Locking and unlocking stay on one thread, as a pthread lock requires.
    void run(t_systhread_rwlock lock, bool write)
    {
        write ? systhread_rwlock_wrlock(lock) : systhread_rwlock_rdlock(lock);
        holding_.store(true);
        holding_.notify_one();
        released_.wait(false);
        write ? systhread_rwlock_wrunlock(lock) : systhread_rwlock_rdunlock(lock);
    }

    std::atomic<bool> holding_{false};
    std::atomic<bool> released_{false};
    // Declared last because members are initialized in declaration order: the thread starts at
    // once and uses both flags.
    std::thread thread_;
};

class RwLocks : public ::testing::TestWithParam<long> {
protected:
    // A fatal failure here keeps the test body from running without a lock.
    void SetUp() override { ASSERT_EQ(systhread_rwlock_new(&lock, GetParam()), 0); }
    void TearDown() override { EXPECT_EQ(systhread_rwlock_free(lock), 0); }

    t_systhread_rwlock lock = nullptr;
};

TEST_P(RwLocks, ReadersShareAndWritersExclude)
{
    ASSERT_EQ(systhread_rwlock_rdlock(lock), 0);
    // The second reader must give its own hold back, or the blocking write lock further down would
    // wait for a count nobody returns.
    EXPECT_EQ(onOtherThread([&] {
                  long result = systhread_rwlock_tryrdlock(lock);
                  if (result == 0)
                      systhread_rwlock_rdunlock(lock);
                  return result;
              }),
              0);
    EXPECT_NE(onOtherThread([&] { return systhread_rwlock_trywrlock(lock); }), 0);
    EXPECT_EQ(systhread_rwlock_rdunlock(lock), 0);

    ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);
    EXPECT_NE(onOtherThread([&] { return systhread_rwlock_tryrdlock(lock); }), 0);
    EXPECT_NE(onOtherThread([&] { return systhread_rwlock_trywrlock(lock); }), 0);
    EXPECT_EQ(systhread_rwlock_wrunlock(lock), 0);

    // Succeeds only if the reads and the write above left nothing held.
    EXPECT_EQ(onOtherThread([&] {
                  long result = systhread_rwlock_trywrlock(lock);
                  if (result == 0)
                      systhread_rwlock_wrunlock(lock);
                  return result;
              }),
              0);
}

// Both kinds run this body, so the spin time call's answer is left unchecked: the system kind
// refuses it with -1.
TEST_P(RwLocks, ReadersNeverSeeAWriteHalfDone)
{
    // Spinning locks: a spin time far above any wait a loaded machine makes here, so that only
    // a reader that kept its count while waiting for a writer, and met a writer waiting for it,
    // gives up (both do) instead of hanging.
    systhread_rwlock_setspintime(lock, 20000.0);
    // Plain variables on purpose: writers raise both under the write lock, so a reader that finds
    // them different was let in during a write.
    long first = 0, second = 0; // guarded by lock
    constexpr int rounds = 20000;
    std::atomic<bool> go{false};
    std::atomic<int> failures{0}, tornReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            // Holds the threads back until all five exist, so their rounds overlap instead of
            // running one after another.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                if (systhread_rwlock_wrlock(lock) != 0) {
                    failures.fetch_add(1);
                    // Without the lock, neither the counters nor the unlock may be touched.
                    continue;
                }
                ++first;
                ++second;
                systhread_rwlock_wrunlock(lock);
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                if (systhread_rwlock_rdlock(lock) != 0) {
                    failures.fetch_add(1);
                    continue;
                }
                if (first != second)
                    tornReads.fetch_add(1);
                systhread_rwlock_rdunlock(lock);
            }
        });
    }
    go.store(true);
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tornReads.load(), 0);
    // Two writers of 20000 rounds give 40000; a lost increment would leave less. The joins make
    // the unlocked read sound.
    EXPECT_EQ(first, 2 * rounds);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RwLocks, ::testing::Values(SYSTHREAD_RWLOCK_SYSTEM, SYSTHREAD_RWLOCK_SPINNING),
                         [](const ::testing::TestParamInfo<long> &info) {
                             return info.param == SYSTHREAD_RWLOCK_SYSTEM ? std::string("System")
                                                                          : std::string("Spinning");
                         });

TEST(RwLockInterface, UnknownKindsAndNullsAreRefused)
{
    for (long kind : {-1L, 2L, 99L}) {
        // Starts as some non-null value, so the check for nullptr proves that a refused call
        // clears the result.
        t_systhread_rwlock lock = reinterpret_cast<t_systhread_rwlock>(&kind);
        EXPECT_EQ(systhread_rwlock_new(&lock, kind), -1) << kind;
        EXPECT_EQ(lock, nullptr) << kind;
    }
    EXPECT_EQ(systhread_rwlock_new(nullptr, SYSTHREAD_RWLOCK_SYSTEM), -1);

    double ms = 0.0;
    EXPECT_EQ(systhread_rwlock_rdlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_tryrdlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_rdunlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_wrlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_trywrlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_wrunlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_free(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_setspintime(nullptr, 1.0), -1);
    EXPECT_EQ(systhread_rwlock_getspintime(nullptr, &ms), -1);
}

TEST(RwLockInterface, SpinTimeBelongsToTheSpinningKindOnly)
{
    t_systhread_rwlock system = nullptr, spinning = nullptr;
    ASSERT_EQ(systhread_rwlock_new(&system, SYSTHREAD_RWLOCK_SYSTEM), 0);
    ASSERT_EQ(systhread_rwlock_new(&spinning, SYSTHREAD_RWLOCK_SPINNING), 0);

    // 7.0 is a marker: a refused query must leave the caller's variable as it was.
    double ms = 7.0;
    EXPECT_EQ(systhread_rwlock_setspintime(system, 5.0), -1);
    EXPECT_EQ(systhread_rwlock_getspintime(system, &ms), -1);
    EXPECT_EQ(ms, 7.0);

    EXPECT_EQ(systhread_rwlock_getspintime(spinning, &ms), 0);
    EXPECT_EQ(ms, 0.0);
    EXPECT_EQ(systhread_rwlock_setspintime(spinning, 5.0), 0);
    EXPECT_EQ(systhread_rwlock_getspintime(spinning, &ms), 0);
    EXPECT_EQ(ms, 5.0);
    EXPECT_EQ(systhread_rwlock_getspintime(spinning, nullptr), -1);

    // A kind's operations refuse a lock of the other kind instead of misreading it.
    EXPECT_EQ(systhread_lite_rwlock_rdlock(system), -1);
    // A refused free must leave the lock whole, since the matching frees at the end still expect
    // 0.
    EXPECT_EQ(systhread_lite_rwlock_free(system), -1);
    EXPECT_EQ(systhread_pthread_rwlock_wrlock(spinning), -1);
    EXPECT_EQ(systhread_pthread_rwlock_free(spinning), -1);

    EXPECT_EQ(systhread_rwlock_free(system), 0);
    EXPECT_EQ(systhread_rwlock_free(spinning), 0);
}

class SpinningLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_SPINNING), 0); }
    void TearDown() override { systhread_rwlock_free(lock); }

    t_systhread_rwlock lock = nullptr;
};

TEST_F(SpinningLock, ReaderGivesUpAfterItsSpinTimeWhileAWriterHolds)
{
    systhread_rwlock_setspintime(lock, 5.0);
    {
        // The inner scope ends the writer's hold before the try-lock that follows it. Only a lower
        // bound on the wait is checked, because a busy machine may stretch it.
        Holder writer(lock, true);
        Steady::time_point start = Steady::now();
        EXPECT_EQ(systhread_rwlock_rdlock(lock), -1);
        EXPECT_GE(millisecondsSince(start), 5.0);
    }
    // The reader's count was withdrawn: a writer gets in at once.
    ASSERT_EQ(systhread_rwlock_trywrlock(lock), 0);
    systhread_rwlock_wrunlock(lock);
}

TEST_F(SpinningLock, WriterGivesUpWhileAReaderStaysAndGetsInOnceItLeaves)
{
    systhread_rwlock_setspintime(lock, 5.0);
    {
        Holder reader(lock, false);
        Steady::time_point start = Steady::now();
        EXPECT_EQ(systhread_rwlock_wrlock(lock), -1);
        EXPECT_GE(millisecondsSince(start), 5.0);
        // The writer's count and mutex were given back: readers are not shut out.
        EXPECT_EQ(systhread_rwlock_tryrdlock(lock), 0);
        systhread_rwlock_rdunlock(lock);
    }
    EXPECT_EQ(systhread_rwlock_wrlock(lock), 0);
    systhread_rwlock_wrunlock(lock);
}

TEST_F(SpinningLock, SpinTimeIsMeasuredOnTheSystemTimer)
{
    zov::platform::ManualHostClock clock;
    // Declared after the clock, so it is destroyed first, while the clock still exists.
    zov::platform::ScopedHostClock installed(clock);
    systhread_rwlock_setspintime(lock, 5.0);
    ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);

    std::atomic<bool> done{false};
    // 1 is neither of the answers expected from the lock, 0 or -1.
    long readResult = 1;
    std::thread reader([&] {
        readResult = systhread_rwlock_rdlock(lock);
        done.store(true);
    });
    // Virtual time moves 1 ms per 20 ms of real time: a reader that counted real time would
    // give up before a single virtual millisecond had passed. One that never gives up is
    // stopped by the hang guard.
    int advanced = 0;
    const Steady::time_point guard = Steady::now() + std::chrono::seconds(60);
    for (; !done.load() && Steady::now() < guard; ++advanced) {
        // Five steps of 1 ms reach the 5 ms spin time, so the count of steps must be at least 5
        // when the reader gives up.
        clock.advance(1000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read before the unlock, because afterwards a reader that never gave up could get in and set
    // the flag as well.
    const bool gaveUp = done.load();
    // Must precede the join, which would otherwise hang on a reader still spinning.
    systhread_rwlock_wrunlock(lock);
    reader.join();
    if (readResult == 0)
        systhread_rwlock_rdunlock(lock);

    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(readResult, -1);
    EXPECT_GE(advanced, 5);
}

} // namespace

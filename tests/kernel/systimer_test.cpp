/*
 * Checks the millisecond timer against a host clock moved by hand, and once against the machine's
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/systimer.h"
#include "kernel/threads.h"
#include "platform/hostclock.h"

namespace {

using zov::platform::ManualHostClock;
using zov::platform::ScopedHostClock;

constexpr std::int64_t nanosPerMillisecond = 1000000;

class SystemTimer : public ::testing::Test {
protected:
    // Declared before installed, so it is destroyed after it and outlives its use as the host
    // clock.
    ManualHostClock clock{123456789};
    ScopedHostClock installed{clock};
};

TEST_F(SystemTimer, ReadsTheHostClockInMilliseconds)
{
    systimer_settime(0.0);
    EXPECT_EQ(systimer_gettime(), 0.0);
    // 1500000 ns is 1.5 ms, which a double holds exactly, so plain equality works.
    clock.advance(1500000);
    EXPECT_EQ(systimer_gettime(), 1.5);
    EXPECT_EQ(mactimer_gettime(), 1.5);
}

TEST_F(SystemTimer, SetTimeIsReadBackAtOnceAndBecomesTheCurrentTime)
{
    const double times[] = {1000.0, -50.0, 0.25, 86400000.0};
    for (double time : times) {
        // The clock moves between settings, so each must count from the clock's present reading.
        clock.advance(7 * nanosPerMillisecond);
        systimer_settime(time);
        EXPECT_EQ(systimer_gettime(), time);
        EXPECT_EQ(zov::timerCurrentTime(), time);
        clock.advance(2 * nanosPerMillisecond);
        EXPECT_EQ(systimer_gettime(), time + 2.0);
    }
}

TEST_F(SystemTimer, NotANumberChangesNothing)
{
    systimer_settime(40.0);
    systimer_settime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(systimer_gettime(), 40.0);
    EXPECT_EQ(zov::timerCurrentTime(), 40.0);
}

TEST_F(SystemTimer, AbsurdTimesSaturateInsteadOfWrapping)
{
    systimer_settime(1e300);
    double far = systimer_gettime();
    EXPECT_TRUE(std::isfinite(far));
    // A signed 64-bit count of nanoseconds ends near 9.22e18, which is 9.22e12 ms, just above this
    // bound.
    EXPECT_GT(far, 9e12);
    clock.advance(nanosPerMillisecond);
    EXPECT_GE(systimer_gettime(), far);

    systimer_settime(-1e300);
    EXPECT_LT(systimer_gettime(), -9e12);
}

TEST_F(SystemTimer, SleepingAdvancesVirtualTimeOnly)
{
    systimer_settime(0.0);
    systhread_sleep(250);
    // A negative time counts microseconds: -500 adds 0.5 ms to the 250.
    systhread_sleep(-500);
    EXPECT_EQ(systimer_gettime(), 250.5);
}

TEST(SystemTimerOnTheMachineClock, FollowsRealSleeps)
{
    double before = systimer_gettime();
    systhread_sleep(5);
    // The small allowance takes up rounding in the difference of two doubles.
    EXPECT_GE(systimer_gettime() - before, 5.0 - 1e-6);
}

} // namespace

#include "kernel/systimer.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform/hostclock.h"

namespace {

/* Host nanoseconds at which the timer reads 0. Taken once, moved only by re-basing; read
   without a lock by every caller of the timer. */
std::atomic<std::int64_t> timerBase{0};
std::once_flag timerBaseTaken;

/* Atomic: the timer thread writes it, the scheduler reads it. */
std::atomic<double> currentTime{0.0};

double millisecondsSince(std::int64_t base, std::int64_t now)
{
    // 128 bits, because a base re-based far into the past or future must not wrap; a division
    // rather than a multiplication by 1e-6, so whole microseconds read back exactly.
    return static_cast<double>(static_cast<__int128>(now) - base) / 1e6;
}

/* Truncates toward zero like the integer conversion, but clamped, so an absurd time
   cannot make the conversion undefined. */
std::int64_t clampedNanoseconds(double nanoseconds)
{
    constexpr double limit = 9.2e18;
    if (nanoseconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (nanoseconds <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(nanoseconds);
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b)
{
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace

void mactimer_init(void)
{
    std::call_once(timerBaseTaken, [] { timerBase.store(zov::platform::hostNanoseconds()); });
}

double mactimer_gettime(void)
{
    mactimer_init();
    return millisecondsSince(timerBase.load(), zov::platform::hostNanoseconds());
}

void mactimer_settime(double time)
{
    if (std::isnan(time))
        return;
    mactimer_init();
    // The same move as base += (now - time) x 1e6 with now read from this base, written so
    // that now never takes a rounding trip through a double: the timer then reads time exactly.
    timerBase.store(saturatingSubtract(zov::platform::hostNanoseconds(), clampedNanoseconds(time * 1e6)));
    zov::setTimerCurrentTime(time);
}

double systimer_gettime(void)
{
    return mactimer_gettime();
}

void systimer_settime(double time)
{
    mactimer_settime(time);
}

namespace zov {

double timerCurrentTime()
{
    return currentTime.load(std::memory_order_relaxed);
}

void setTimerCurrentTime(double time)
{
    currentTime.store(time, std::memory_order_relaxed);
}

} // namespace zov

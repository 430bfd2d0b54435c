#include "platform/hostclock.h"

#include <cerrno>
#include <ctime>
#include <limits>

namespace zov::platform {

namespace {

constexpr std::int64_t nanosPerSecond = 1000000000;

/* Never destroyed: the timer thread may still read the time while the process exits. */
SystemHostClock &systemClock()
{
    static SystemHostClock *const clock = new SystemHostClock;
    return *clock;
}

std::atomic<HostClock *> &installedClock()
{
    static std::atomic<HostClock *> clock{nullptr};
    return clock;
}

/* Adds without wrapping past the largest count, so a huge sleep cannot make time run backwards. */
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<std::int64_t>::max();
    return sum;
}

} // namespace

std::int64_t SystemHostClock::nanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosPerSecond + now.tv_nsec;
}

void SystemHostClock::sleep(std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Whole seconds and the rest separately: tv_sec cannot overflow for any 64-bit count.
    deadline.tv_sec += static_cast<time_t>(nanoseconds / nanosPerSecond);
    deadline.tv_nsec += static_cast<long>(nanoseconds % nanosPerSecond);
    if (deadline.tv_nsec >= nanosPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= nanosPerSecond;
    }
    // An absolute deadline keeps the total right when a signal interrupts the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::int64_t ManualHostClock::nanoseconds()
{
    return now_.load();
}

void ManualHostClock::sleep(std::int64_t nanoseconds)
{
    advance(nanoseconds);
}

void ManualHostClock::advance(std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    std::int64_t current = now_.load();
    while (!now_.compare_exchange_weak(current, saturatingAdd(current, nanoseconds))) {
    }
}

HostClock &hostClock()
{
    HostClock *clock = installedClock().load(std::memory_order_acquire);
    return clock ? *clock : systemClock();
}

HostClock *installHostClock(HostClock *clock)
{
    return installedClock().exchange(clock, std::memory_order_acq_rel);
}

std::int64_t hostNanoseconds()
{
    return hostClock().nanoseconds();
}

void hostSleep(std::int64_t nanoseconds)
{
    hostClock().sleep(nanoseconds);
}

} // namespace zov::platform

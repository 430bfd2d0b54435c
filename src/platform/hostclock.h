/* The host clock: monotonic nanoseconds and sleeping, standing in for the audio host clock
   that the system timer and thread sleeps read on the original platform.

   The source can be replaced, so that timing tests run on virtual time instead of sleeping:
   a ManualHostClock only moves when told to, and sleeping on it moves it. Condition waits
   do not go through this clock; they always wait in real time. */
#ifndef ZOV_PLATFORM_HOSTCLOCK_H
#define ZOV_PLATFORM_HOSTCLOCK_H

#include <atomic>
#include <cstdint>

namespace zov::platform {

class HostClock {
public:
    virtual ~HostClock() = default;
    /* Nanoseconds since an arbitrary start; never decreases. */
    virtual std::int64_t nanoseconds() = 0;
    /* Returns once the clock has advanced by at least this many nanoseconds (<= 0: at once). */
    virtual void sleep(std::int64_t nanoseconds) = 0;
};

/* The machine's monotonic clock (CLOCK_MONOTONIC). */
class SystemHostClock final : public HostClock {
public:
    std::int64_t nanoseconds() override;
    void sleep(std::int64_t nanoseconds) override;
};

/* Virtual time for tests: starts where it is told and moves only through advance() and sleep(),
   from any thread. */
class ManualHostClock final : public HostClock {
public:
    explicit ManualHostClock(std::int64_t start = 0) : now_(start) {}
    std::int64_t nanoseconds() override;
    void sleep(std::int64_t nanoseconds) override;
    void advance(std::int64_t nanoseconds);

private:
    std::atomic<std::int64_t> now_;
};

/* The clock in use; the system clock unless another one is installed. */
HostClock &hostClock();
/* Installs a clock (null: the system clock again) and answers the one it replaces. The caller
   keeps the installed clock alive until it is replaced and no thread is still reading it. */
HostClock *installHostClock(HostClock *clock);

std::int64_t hostNanoseconds();
void hostSleep(std::int64_t nanoseconds);

/* Installs a clock for the life of a scope, then puts the previous one back. */
class ScopedHostClock {
public:
    explicit ScopedHostClock(HostClock &clock) : previous_(installHostClock(&clock)) {}
    ~ScopedHostClock() { installHostClock(previous_); }
    ScopedHostClock(const ScopedHostClock &) = delete;
    ScopedHostClock &operator=(const ScopedHostClock &) = delete;

private:
    HostClock *previous_;
};

} // namespace zov::platform

#endif

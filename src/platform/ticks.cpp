#include "platform/ticks.h"

#include "platform/hostclock.h"

namespace zov::platform {

std::uint32_t tickCount()
{
    constexpr std::int64_t nanosPerSecond = 1000000000;
    constexpr std::int64_t ticksPerSecond = 60;
    const std::int64_t now = hostNanoseconds();
    /* Whole seconds and the fraction apart, so that the product cannot overflow. */
    const std::int64_t ticks =
        now / nanosPerSecond * ticksPerSecond + now % nanosPerSecond * ticksPerSecond / nanosPerSecond;
    return static_cast<std::uint32_t>(ticks);
}

} // namespace zov::platform

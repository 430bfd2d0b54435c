/* The system tick count: sixtieths of a second since the machine started, standing in for
   the platform's tick counter that seeds the pseudo-random generators and numbers events.
   It reads the host clock, so it follows virtual time while a test installs one. */
#ifndef ZOV_PLATFORM_TICKS_H
#define ZOV_PLATFORM_TICKS_H

#include <cstdint>

namespace zov::platform {

/* Sixtieths of a second on the host clock, in 32 bits (wraps after about 2.27 years). */
std::uint32_t tickCount();

} // namespace zov::platform

#endif

/* Small classic functions kept for older external code, each a thin call of the current
   interface: the lockout and window-move switches, the default folder, the program version,
   event serial numbers and memory handles. */
#ifndef ZOV_KERNEL_CLASSICUTILITIES_H
#define ZOV_KERNEL_CLASSICUTILITIES_H

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/classicutilities.h"

#ifdef __cplusplus
namespace zov {

/* The number zovversion answers for a version text "%d.%d.%d" (missing parts count 0), each
   part clamped to 0..15 so that it keeps to its four bits. */
short versionNumber(const char *text);

/* The program's version text, from the build. */
const char *programVersion();

} // namespace zov
#endif

#endif

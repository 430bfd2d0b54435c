/* The names of the system's named semaphores and shared-memory blocks. */
#ifndef ZOV_KERNEL_SYSIPCNAME_H
#define ZOV_KERNEL_SYSIPCNAME_H

#ifdef __cplusplus
#include <optional>
#include <string>

namespace zov {

/* The system name for a caller's name: a leading "/" is added when missing, and the rest
   must be 1 to 250 of A-Z a-z 0-9 . _ - and neither "." nor "..". Nothing for a null or
   bad name, so that no caller text ever names a path outside the system's own folder. */
std::optional<std::string> ipcObjectName(const char *name);

} // namespace zov
#endif

#endif

/* What the process file system tells about a process: its executable and its state. */
#ifndef ZOV_KERNEL_PROCFS_H
#define ZOV_KERNEL_PROCFS_H

#ifdef __cplusplus
#include <string>

namespace zov::procfs {

/* The path without the " (deleted)" the system appends to the link of an executable
   replaced or removed while it runs. */
std::string withoutDeletedMark(std::string path);

/* The executable of a process ("self" or a process id), without the deleted mark; empty
   when it cannot be read (no such process, a zombie, another user's process). */
std::string executablePath(const std::string &process);

/* Whether the process has ended and waits for its parent (state Z); false when its state
   cannot be read. */
bool isZombie(long pid);

} // namespace zov::procfs
#endif

#endif

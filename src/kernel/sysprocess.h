/* Launching other programs and asking about running processes by id. A process id of 0 or
   below names no process. Every call first collects the programs launched here that have
   ended, so that none stays a zombie and a watcher sees it gone. */
#ifndef ZOV_KERNEL_SYSPROCESS_H
#define ZOV_KERNEL_SYSPROCESS_H

#include "kernel/types.h"
#include "zov/sysprocess.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYSPROCESS_MAX_WORDS = 8,             /* words of the argument string passed on */
    SYSPROCESS_64BIT = 0x1000000          /* sysprocess_fitsarch's answer for a 64-bit process */
};

/* Starts the executable file at path (directly, never through a shell) with the words of
   args, split at spaces, as its arguments after the path: at most 8, the rest reported and
   left out. Its standard input is the null device, it inherits no other descriptor than its
   standard output and error, and its signals start with their default actions, unblocked.
   The new process id, or 0 when path is null or not an executable file, or the start failed. */

/* 1 when one of this application's windows is the active one. */
long sysprocess_isfront(void);

#ifdef __cplusplus
}

namespace zov::process {

/* Collects the processes launched here that have ended. */
void reapEndedChildren();

} // namespace zov::process
#endif

#endif

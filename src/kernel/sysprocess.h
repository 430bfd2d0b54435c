/* Launching other programs and asking about running processes by id. A process id of 0 or
   below names no process. Every call first collects the programs launched here that have
   ended, so that none stays a zombie and a watcher sees it gone. */
#ifndef ZOV_KERNEL_SYSPROCESS_H
#define ZOV_KERNEL_SYSPROCESS_H

#include "kernel/types.h"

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
long sysprocess_launch(const char *path, const char *args);

/* 1 while a process of that id exists and has not ended (a zombie has ended), else 0. */
long sysprocess_isrunning(long pid);

/* Asks the window manager to bring the process's first window to the front: 0, also when
   no display or window can be found; -1 when there is no such process. */
long sysprocess_activate(long pid);

/* The id of the first running process whose executable is the same file as path; 0 when
   none (or path is null). */
long sysprocess_getid(const char *path);

long sysprocess_getcurrentid(void);

/* 1 when one of this application's windows is the active one. */
long sysprocess_isfront(void);

/* A new text (free it with sysmem_freeptr) with the path of the process's executable; -1
   with *path null when there is no such process or its executable cannot be read. */
t_zov_err sysprocess_getpath(long pid, char **path);

/* SYSPROCESS_64BIT for a running 64-bit process, else 0. */
long sysprocess_fitsarch(long pid);

#ifdef __cplusplus
}

namespace zov::process {

/* Collects the processes launched here that have ended. */
void reapEndedChildren();

} // namespace zov::process
#endif

#endif

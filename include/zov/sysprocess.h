/* Launching other programs and asking about running processes by id. */
#ifndef ZOV_SYSPROCESS_H
#define ZOV_SYSPROCESS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* A new text (free it with sysmem_freeptr) with the path of the process's executable; -1
   with *path null when there is no such process or its executable cannot be read. */
t_zov_err sysprocess_getpath(long pid, char **path);

/* SYSPROCESS_64BIT for a running 64-bit process, else 0. */
long sysprocess_fitsarch(long pid);

#ifdef __cplusplus
}
#endif

#endif

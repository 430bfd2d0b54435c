/* Named semaphores, shared between processes by name. The name rules are those of
   sysipcname.h; a semaphore made here is readable and writable by its owner only. */
#ifndef ZOV_KERNEL_SYSSEMAPHORE_H
#define ZOV_KERNEL_SYSSEMAPHORE_H

#include "kernel/types.h"
#include "zov/syssemaphore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* With create set: removes any semaphore of that name, then makes a new one with the
   initial value; without: opens the existing one. mode is not used. 0, or -1 with *x null
   for a null or bad argument (a bad name, a value below 0 or above the system's largest)
   or a failure. */
t_zov_err syssem_new(t_syssem *x, const char *name, long create, long mode, long value);

#ifdef __cplusplus
}
#endif

#endif

/* Named semaphores, shared between processes by name. The name rules are those of
   sysipcname.h; a semaphore made here is readable and writable by its owner only. */
#ifndef ZOV_KERNEL_SYSSEMAPHORE_H
#define ZOV_KERNEL_SYSSEMAPHORE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *t_syssem;

/* syssem_new(x, name, 1, value, value). */
t_zov_err syssem_create(t_syssem *x, const char *name, long flags, long value);

/* With create set: removes any semaphore of that name, then makes a new one with the
   initial value; without: opens the existing one. mode is not used. 0, or -1 with *x null
   for a null or bad argument (a bad name, a value below 0 or above the system's largest)
   or a failure. */
t_zov_err syssem_new(t_syssem *x, const char *name, long create, long mode, long value);

/* Opens an existing semaphore (flags are not used). */
t_zov_err syssem_open(t_syssem *x, const char *name, long flags);

/* Closes this process's handle; the name stays until it is replaced. 0 for null. */
t_zov_err syssem_close(t_syssem x);

/* Take (waiting, through signals), take without waiting, release: 0, or -1 for null or
   failure (trywait: also when the count is 0). */
t_zov_err syssem_wait(t_syssem x);
t_zov_err syssem_trywait(t_syssem x);
t_zov_err syssem_post(t_syssem x);

#ifdef __cplusplus
}
#endif

#endif

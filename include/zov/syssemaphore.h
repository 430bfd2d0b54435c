/* Named semaphores, shared between processes by name. */
#ifndef ZOV_SYSSEMAPHORE_H
#define ZOV_SYSSEMAPHORE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *t_syssem;

/* syssem_new(x, name, 1, value, value). */
t_zov_err syssem_create(t_syssem *x, const char *name, long flags, long value);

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

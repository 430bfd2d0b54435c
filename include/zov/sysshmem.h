/* Named shared-memory blocks, shared between processes by name. */
#ifndef ZOV_SYSSHMEM_H
#define ZOV_SYSSHMEM_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _sysshmem;

typedef struct _sysshmem *t_sysshmem;

t_zov_err sysshmem_alloc(t_sysshmem *x, const char *name, t_ptr_uint size, long readonly);

/* sysshmem_alloc(x, name, 0, readonly). */
t_zov_err sysshmem_open(t_sysshmem *x, const char *name, long readonly);

/* Unmaps, closes and frees the block record; the name stays until it is replaced. -1 when
   unmapping or closing failed (the record is freed all the same) or x is null. */
t_zov_err sysshmem_close(t_sysshmem x);

/* The size in bytes and the mapped address; 0 for null. */
t_ptr_uint sysshmem_getsize(t_sysshmem x);
void *sysshmem_getptr(t_sysshmem x);

#ifdef __cplusplus
}
#endif

#endif

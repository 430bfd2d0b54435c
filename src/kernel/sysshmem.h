/* Named shared-memory blocks, shared between processes by name. The name rules are those of
   sysipcname.h; a block made here is readable and writable by its owner only. */
#ifndef ZOV_KERNEL_SYSSHMEM_H
#define ZOV_KERNEL_SYSSHMEM_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _sysshmem *t_sysshmem;

/* With a non-zero size: removes any block of that name, makes a new one of that size (zeroed)
   and maps it. With size 0: opens and maps the existing block whole. The mapping is shared,
   read-only when readonly is set (a new block is still made writable, for the other
   processes that open it). 0, or -1 with *x null for a null or bad name, a size larger than
   the shared-memory space, an empty or missing block, or a failure; a block made by a
   failed call is removed again. */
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

/* Named shared-memory blocks, shared between processes by name. The name rules are those of
   sysipcname.h; a block made here is readable and writable by its owner only. */
#ifndef ZOV_KERNEL_SYSSHMEM_H
#define ZOV_KERNEL_SYSSHMEM_H

#include "kernel/types.h"
#include "zov/sysshmem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* With a non-zero size: removes any block of that name, makes a new one of that size (zeroed)
   and maps it. With size 0: opens and maps the existing block whole. The mapping is shared,
   read-only when readonly is set (a new block is still made writable, for the other
   processes that open it). 0, or -1 with *x null for a null or bad name, a size larger than
   the shared-memory space, an empty or missing block, or a failure; a block made by a
   failed call is removed again. */

#ifdef __cplusplus
}
#endif

#endif

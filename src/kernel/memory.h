/* Tagged memory blocks, relocatable handles, small-block step heaps, and the release
   sequence through which every object is destroyed. */
#ifndef ZOV_KERNEL_MEMORY_H
#define ZOV_KERNEL_MEMORY_H

#include "kernel/types.h"
#include "zov/memory.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct memoryheap t_memoryheap;
struct critical_rec;

/* Tagged blocks */
char *sysmem_newptr_imp(t_ptr_uint size);
void sysmem_freeptr_imp(void *ptr);

/* Handles */
void sysmem_hlock(t_handle handle);
void sysmem_hunlock(t_handle handle);
long sysmem_appendtextptrtohand(const char *text, t_handle handle);

/* Small blocks */
t_memoryheap *memoryheap_new(t_ptr_uint regionsize, t_ptr_uint step, t_ptr_uint classes, long shift);
void *memoryheap_getbytes(t_memoryheap *heap, t_ptr_uint size);
void memoryheap_freebytes(t_memoryheap *heap, void *ptr, t_ptr_uint size);
void memoryheap_poll(t_memoryheap *heap);
void utils_init(void);
void utils_report(void);
void utils_resetcount(void);

/* The low-memory flag: set when a heap runs past its low-water mark with no spare. */
extern short g_zov_memislow;

/* Objects */
struct critical_rec *freeobject_lock_enter(t_object *x);
long within_freeobject(void);
void freeraw(t_object *x, void *cls);

#ifdef __cplusplus
}
#endif

#endif

/* Tagged memory blocks, relocatable handles, small-block step heaps, and the release
   sequence through which every object is destroyed. */
#ifndef ZOV_KERNEL_MEMORY_H
#define ZOV_KERNEL_MEMORY_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef char **t_handle;
typedef struct memoryheap t_memoryheap;
struct critical_rec;

/* Tagged blocks */
char *sysmem_newptr(t_ptr_uint size);
char *sysmem_newptr_imp(t_ptr_uint size);
char *sysmem_newptrclear(t_ptr_uint size);
t_ptr_uint sysmem_ptrsize(void *ptr);
char *sysmem_resizeptr(void *ptr, t_ptr_uint newsize);
char *sysmem_resizeptrclear(void *ptr, t_ptr_uint newsize);
void sysmem_freeptr(void *ptr);
void sysmem_freeptr_imp(void *ptr);
void sysmem_copyptr(const void *src, void *dst, t_ptr_uint bytes);

/* Handles */
t_handle sysmem_newhandle(t_ptr_uint size);
t_handle sysmem_newhandleclear(t_ptr_uint size);
long sysmem_lockhandle(t_handle handle, long lock);
short sysmem_resizehandle(t_handle handle, t_ptr_uint newsize);
t_ptr_uint sysmem_handlesize(t_handle handle);
void sysmem_freehandle(t_handle handle);
void sysmem_hlock(t_handle handle);
void sysmem_hunlock(t_handle handle);
long sysmem_ptrandhand(void *ptr, t_handle handle, t_ptr_uint size);
long sysmem_ptrbeforehand(void *ptr, t_handle handle, t_ptr_uint size);
long sysmem_appendtextptrtohand(const char *text, t_handle handle);
long sysmem_nullterminatehandle(t_handle handle);

/* Small blocks */
char *getbytes(t_ptr_uint size);
void freebytes(void *ptr, t_ptr_uint size);
char *getbytes16(t_ptr_uint size);
void freebytes16(void *ptr, t_ptr_uint size);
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
void freeobject(t_object *x);
struct critical_rec *freeobject_lock_enter(t_object *x);
long within_freeobject(void);
void freeraw(t_object *x, void *cls);

#ifdef __cplusplus
}
#endif

#endif

/* Tagged memory blocks, relocatable handles, small-block step heaps, and the release sequence
   through which every object is destroyed. */
#ifndef ZOV_MEMORY_H
#define ZOV_MEMORY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Offers tagged blocks, handles and small blocks, and memory goes back through the family it came
   from. A t_handle points to the pointer to its block, so the block can move while the handle
   stays valid. A char * read through the handle earlier may be stale after a resize. */
typedef char **t_handle;
/* Tagged blocks */
char *sysmem_newptr(t_ptr_uint size);
char *sysmem_newptrclear(t_ptr_uint size);
t_ptr_uint sysmem_ptrsize(void *ptr);
char *sysmem_resizeptr(void *ptr, t_ptr_uint newsize);
char *sysmem_resizeptrclear(void *ptr, t_ptr_uint newsize);
void sysmem_freeptr(void *ptr);
/* The source comes first, the reverse of memcpy. */
void sysmem_copyptr(const void *src, void *dst, t_ptr_uint bytes);

/* Handles */
t_handle sysmem_newhandle(t_ptr_uint size);
t_handle sysmem_newhandleclear(t_ptr_uint size);
long sysmem_lockhandle(t_handle handle, long lock);
short sysmem_resizehandle(t_handle handle, t_ptr_uint newsize);
t_ptr_uint sysmem_handlesize(t_handle handle);
void sysmem_freehandle(t_handle handle);
long sysmem_ptrandhand(void *ptr, t_handle handle, t_ptr_uint size);
long sysmem_ptrbeforehand(void *ptr, t_handle handle, t_ptr_uint size);
long sysmem_nullterminatehandle(t_handle handle);

/* Small blocks */
char *getbytes(t_ptr_uint size);
/* The caller supplies the size again, so it must remember what it asked for. */
void freebytes(void *ptr, t_ptr_uint size);
char *getbytes16(t_ptr_uint size);
void freebytes16(void *ptr, t_ptr_uint size);

/* Objects */
void freeobject(t_object *x);

#ifdef __cplusplus
}
#endif

#endif

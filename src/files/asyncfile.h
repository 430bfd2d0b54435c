/* Asynchronous files: reads, writes, size requests and closes queued on one worker thread, in
   the order they were made, each told of its completion through a callback on that thread. */
#ifndef ZOV_FILES_ASYNCFILE_H
#define ZOV_FILES_ASYNCFILE_H

#include <stdint.h>

#include "files/filehandle.h"
#include "kernel/types.h"
#include "zov/asyncfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record external code sees; the worker's own bookkeeping follows it in memory. */
struct _asyncfile {
    t_filehandle af_handle; /* null once closed */
    long af_flags;          /* kept for the caller */
    long af_permission;     /* as opened */
};

struct _asyncfile_params;
/* One request; all zero by default. */
struct _asyncfile_params {
    t_asyncfile *file;
    int32_t kind;
    int32_t flags;
    t_ptr_uint requested;   /* replaced by the count transferred */
    t_ptr_uint transferred;
    void *buffer;
    uint64_t position;      /* the size for the size requests */
    t_asyncfile_callback callback;
    void *refcon;
    t_zov_err result;
};

/* A slot of the request ring: 1 queued, 2 taken by the worker, 0 done. */
typedef struct _asyncfile_slot {
    int32_t state;
    t_asyncfile_params *params;
    uint64_t sequence; /* the request's place in the order of all requests */
} t_asyncfile_slot;

enum { ASYNCFILE_RING_SIZE = 4096 };

t_zov_err asyncfile_makerequest(t_asyncfile_params *params);
t_zov_err asyncfile_getrequest(t_asyncfile_slot *slot);
void asyncfile_threadproc(void);
void asyncfile_terminate(void);

#ifdef __cplusplus
}
#endif

#endif

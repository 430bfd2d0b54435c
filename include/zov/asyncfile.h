/* Asynchronous files: reads, writes, size requests and closes queued on one worker thread, in the
   order they were made, each told of its completion through a callback on that thread. */
#ifndef ZOV_ASYNCFILE_H
#define ZOV_ASYNCFILE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _asyncfile_params t_asyncfile_params;
typedef struct _asyncfile t_asyncfile;

enum {
    ASYNCFILE_READ = 1,
    ASYNCFILE_WRITE = 2,
    ASYNCFILE_CLOSE = 3,
    ASYNCFILE_GETEOF = 4,
    ASYNCFILE_SETEOF = 5,
    ASYNCFILE_STOP = 116
};

enum { ASYNCFILE_FLAG_SYNCHRONOUS = 0x1 };

typedef void (*t_asyncfile_callback)(struct _asyncfile_params *params);

t_zov_err asyncfile_create(const char *name, short path, long permission, uint32_t type, t_asyncfile **file,
                           long flags);
t_zov_err asyncfile_read(t_asyncfile_params *params);
t_zov_err asyncfile_write(t_asyncfile_params *params);
t_zov_err asyncfile_geteof(t_asyncfile *file, t_ptr_uint *size);
t_zov_err asyncfile_seteof(t_asyncfile *file, t_ptr_uint size);
t_zov_err asyncfile_close(t_asyncfile *file);
t_asyncfile_params *asyncfile_params_new(void);
void asyncfile_params_default(t_asyncfile_params *params);
void asyncfile_params_free(t_asyncfile_params *params);
t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback function);
void asyncfile_callback_free(t_asyncfile_callback callback);

void asyncfile_init(void);

#ifdef __cplusplus
}
#endif

#endif

/* File handles: the one type through which files, windows of files and memory blocks are
   read and written. */
#ifndef ZOV_FILES_FILEHANDLE_H
#define ZOV_FILES_FILEHANDLE_H

#include <stdint.h>

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/filehandle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The handle record; external code reaches the fields in this order. */
typedef struct _filestruct {
    t_ptr_int fh_fork;      /* the open descriptor, -1 for memory */
    uint32_t fh_flags;      /* FILEHANDLE_* */
    uint64_t fh_offset;     /* a window's start in the fork; 0 for memory */
    uint64_t fh_length;     /* a window's length, or the end of a memory file */
    uint64_t fh_position;   /* memory only: the position from the offset */
    char **fh_memory;       /* the handle, or a holder of the pointer; null for a fork */
    t_object *fh_object;    /* told "fclose" on close */
} t_filestruct;

t_zov_err sysfile_subfile(t_filehandle f, uint64_t offset, uint64_t length);

t_zov_err sysfile_readnocache(t_filehandle f, t_ptr_uint *count, void *buffer);
t_zov_err sysfile_writenocache(t_filehandle f, t_ptr_uint *count, const void *buffer);

t_zov_err sysfile_geteof_64(t_filehandle f, uint64_t *size);
t_zov_err sysfile_seteof_64(t_filehandle f, uint64_t size);
t_zov_err sysfile_getpos_64(t_filehandle f, uint64_t *position);
t_zov_err sysfile_setpos_64(t_filehandle f, long mode, int64_t offset);
t_zov_err sysfile_getrawpos(t_filehandle f, uint64_t *position);
t_zov_err sysfile_setrawpos(t_filehandle f, uint64_t position);

t_zov_err sysfile_readtextfile_low(t_filehandle f, t_handle h, t_ptr_uint maxlength, long flags);
t_zov_err sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, uint64_t size);

#ifdef __cplusplus
}

namespace zov::files {

/* A handle over an open descriptor, which the handle then owns (closed on close unless
   FILEHANDLE_KEEPFORK is among the flags); the path layer's opening calls sit on this. */
t_zov_err openDescriptorHandle(int descriptor, long flags, t_filehandle *fh);

/* Opens a file by its real path: permission 1 read, 2 write, 3 read and write (0 as 3);
   create makes the file when missing. The platform's code on failure. */
t_zov_err openFileHandle(const char *realPath, long permission, bool create, t_filehandle *fh);

} // namespace zov::files
#endif

#endif

/* File handles: the one type through which files, windows of files and memory blocks are read and
   written. */
#ifndef ZOV_FILEHANDLE_H
#define ZOV_FILEHANDLE_H

#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _filestruct t_filestruct;

/* The values are separate bits, so one flags argument can carry several: FILEHANDLE_POINTER |
   FILEHANDLE_WRITABLE is 0x40 + 0x80 = 0xC0. Test a single flag with &, not with ==. */
enum {
    FILEHANDLE_WINDOW = 0x1,
    FILEHANDLE_RESOURCEHANDLE = 0x4,
    FILEHANDLE_RESOURCEFILE = 0x8,
    FILEHANDLE_KEEPFORK = 0x10,
    FILEHANDLE_KEEPMEMORY = 0x20,
    FILEHANDLE_POINTER = 0x40,
    FILEHANDLE_WRITABLE = 0x80,
    FILEHANDLE_GROWABLE = 0x100,
    FILEHANDLE_FREEMEMORY = 0x200,
    FILEHANDLE_LEAVEMEMORY = 0x400
};

/* sysfile_setpos modes */
enum { SYSFILE_ATMARK = 0, SYSFILE_FROMSTART = 1, SYSFILE_FROMLEOF = 2, SYSFILE_FROMMARK = 3 };

/* Text flags */
enum {
    TEXT_LB_NATIVE = 0x1,
    TEXT_LB_MAC = 0x2,
    TEXT_LB_PC = 0x4,
    TEXT_LB_UNIX = 0x8,
    TEXT_ENCODING_USE_FILE = 0x100,
    TEXT_NULL_TERMINATE = 0x200
};

typedef t_filestruct *t_filehandle;

t_zov_err sysfile_openhandle(char **h, long flags, t_filehandle *fh);
t_zov_err sysfile_openptrsize(char *p, t_ptr_uint length, long flags, t_filehandle *fh);
t_zov_err sysfile_close(t_filehandle f);
void sysfile_setobject(t_filehandle f, t_object *o);
/* count is passed by address and is not const, so the call can change it. Set it again before each
   read of a loop. */
t_zov_err sysfile_read(t_filehandle f, t_ptr_uint *count, void *buffer);
t_zov_err sysfile_write(t_filehandle f, t_ptr_uint *count, const void *buffer);
t_zov_err sysfile_geteof(t_filehandle f, t_ptr_uint *size);
t_zov_err sysfile_seteof(t_filehandle f, t_ptr_uint size);
t_zov_err sysfile_getpos(t_filehandle f, t_ptr_uint *position);
/* The offset is signed although positions and sizes are unsigned, which leaves room for a step
   backwards such as -4 with SYSFILE_FROMMARK. */
t_zov_err sysfile_setpos(t_filehandle f, long mode, t_ptr_int offset);
/* The handle is itself a char **, so its address has three levels; sysfile_readtoptr delivers a
   plain pointer and needs two. */
t_zov_err sysfile_readtohandle(t_filehandle f, char ***h);
t_zov_err sysfile_readtoptr(t_filehandle f, char **p);
t_zov_err sysfile_readtextfile(t_filehandle f, t_handle h, t_ptr_uint maxlength, long flags);
t_zov_err sysfile_writetextfile(t_filehandle f, t_handle h, long flags);
t_zov_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_ptr_uint size);

#ifdef __cplusplus
}
#endif

#endif

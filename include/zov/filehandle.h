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
typedef t_filestruct *t_filehandle;

t_zov_err sysfile_openhandle(char **h, long flags, t_filehandle *fh);
t_zov_err sysfile_openptrsize(char *p, t_ptr_uint length, long flags, t_filehandle *fh);
t_zov_err sysfile_close(t_filehandle f);
void sysfile_setobject(t_filehandle f, t_object *o);
t_zov_err sysfile_read(t_filehandle f, t_ptr_uint *count, void *buffer);
t_zov_err sysfile_write(t_filehandle f, t_ptr_uint *count, const void *buffer);
t_zov_err sysfile_geteof(t_filehandle f, t_ptr_uint *size);
t_zov_err sysfile_seteof(t_filehandle f, t_ptr_uint size);
t_zov_err sysfile_getpos(t_filehandle f, t_ptr_uint *position);
t_zov_err sysfile_setpos(t_filehandle f, long mode, t_ptr_int offset);
t_zov_err sysfile_readtohandle(t_filehandle f, char ***h);
t_zov_err sysfile_readtoptr(t_filehandle f, char **p);
t_zov_err sysfile_readtextfile(t_filehandle f, t_handle h, t_ptr_uint maxlength, long flags);
t_zov_err sysfile_writetextfile(t_filehandle f, t_handle h, long flags);
t_zov_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_ptr_uint size);

#ifdef __cplusplus
}
#endif

#endif

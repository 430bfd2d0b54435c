/* Message buffers in files: the compact form ('zovb') written and read through tool files, the
   text form, whole compact files read and evaluated as patchers, and whole text files read into
   handles. */
#ifndef ZOV_MESSAGEBUFFERFILES_H
#define ZOV_MESSAGEBUFFERFILES_H

#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message buffers to and from files. */
short binbuf_read(void *x, const char *name, short path, long compact);
short binbuf_write(void *x, const char *name, short path, long compact);

/* A whole text file (line feeds as line breaks) in a new handle: 0, or 1 after reporting. */
short readtohandle(const char *name, short path, char ***h, long *size);

void *bf_singlefast(t_handle h, t_ptr_int size, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

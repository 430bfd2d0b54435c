/* Tool files: buffered byte readers and writers over a file or a memory handle, the object class
   "toolfile" (registered in "box"). */
#ifndef ZOV_TOOLFILE_H
#define ZOV_TOOLFILE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _toolfile t_toolfile;

t_toolfile *toolfile_new(const char *name, short path, uint32_t type);
long toolfile_getc(t_toolfile *x);
long toolfile_fread(t_toolfile *x, char *buffer, long n);
long toolfile_fwrite(t_toolfile *x, const char *buffer, long n);

#ifdef __cplusplus
}
#endif

#endif

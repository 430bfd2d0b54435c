/* File watchers: tell an owner object "filechanged" on the main thread one second after its file
   (or folder) last changed. */
#ifndef ZOV_FILEWATCHER_H
#define ZOV_FILEWATCHER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _filewatcher t_filewatcher;

void *filewatcher_new(t_object *owner, short path, const char *name);
void filewatcher_start(t_filewatcher *x);
void filewatcher_stop(t_filewatcher *x);

#ifdef __cplusplus
}
#endif

#endif

/* Process watchers: a thread that calls a function once a process has ended. */
#ifndef ZOV_SYSPROCESSWATCHER_H
#define ZOV_SYSPROCESSWATCHER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _sysprocesswatcher;

/* An object of the class "sysprocesswatcher" ("nobox"), with the read-only attribute "pid". */
typedef struct _sysprocesswatcher t_sysprocesswatcher;

t_sysprocesswatcher *sysprocesswatcher_new(long pid, method fn, void *arg);

#ifdef __cplusplus
}
#endif

#endif

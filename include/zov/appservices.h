/* Services the kernel calls in the application and in the patcher, box and built-in-object
   layers: the console's entry, the system log, alerts, the debug flag, the requests that wake the
   main-thread event handler, and the few patcher services posting relies on. */
#ifndef ZOV_APPSERVICES_H
#define ZOV_APPSERVICES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif

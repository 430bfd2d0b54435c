/* Console posting: the entry every console line passes through (object_poststring, installed into
   the kernel's console seam), the list that keeps posts made before the console exists, the
   locked ring through which any thread hands lines to the main thread, and the drain that
   assembles them into rows (consolerows.h). */
#ifndef ZOV_APPCONSOLE_H
#define ZOV_APPCONSOLE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The console has no text position: writes 0 to both. */
void post_getpos(long *x, long *y);

#ifdef __cplusplus
}
#endif

#endif

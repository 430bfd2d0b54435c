/* Small classic functions kept for older external code, each a thin call of the current
   interface: the lockout and window-move switches, the default folder, the program version, event
   serial numbers and memory handles. */
#ifndef ZOV_CLASSICUTILITIES_H
#define ZOV_CLASSICUTILITIES_H

#include "zov/memory.h"

#ifdef __cplusplus
extern "C" {
#endif

long lockout_set(long n);
short defvolume(void);

/* Keeps the flag where nothing else reads it and answers where it is kept. */
short *wind_noworrymove(short flag);

/* The program version as major * 256 + minor * 16 + revision. */
short zovversion(void);

/* Advances the main thread's event counter on the main thread, the other one elsewhere. */
void evnum_incr(void);
long evnum_get(void);

/* 0, or -1 when the handle cannot be resized. */
short growhandle(t_handle h, long size);
t_handle newhandle(long size);
void disposhandle(t_handle h);

#ifdef __cplusplus
}
#endif

#endif

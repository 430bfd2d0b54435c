/* The system timer: a monotonic millisecond clock on the host clock that the whole kernel reads,
   and that can be re-based to follow another time (the audio engine's, in takeover). */
#ifndef ZOV_SYSTIMER_H
#define ZOV_SYSTIMER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The timer's time in milliseconds. */
double systimer_gettime(void);

#ifdef __cplusplus
}
#endif

#endif

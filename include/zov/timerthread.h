/* The timer thread: it sleeps until the first pending clock of the global scheduler is due (at
   most 5 seconds) or a MIDI packet waits, then polls the scheduler itself (overdrive) or asks the
   main thread to poll. */
#ifndef ZOV_TIMERTHREAD_H
#define ZOV_TIMERTHREAD_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long isr_set(void *any, ...);

long inisr_set(void *any, ...);

#ifdef __cplusplus
}
#endif

#endif

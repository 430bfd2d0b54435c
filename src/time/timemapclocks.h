/* Time-map clocks: callbacks scheduled at a position in ticks on a time map. Regular clocks
   run once and keep their distance from the transport when it jumps; permanent clocks stay
   bound to a position and run each time the transport passes it. Map's scheduler thread. */
#ifndef ZOV_TIME_TIMEMAPCLOCKS_H
#define ZOV_TIME_TIMEMAPCLOCKS_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "time/timemaps.h"
#include "zov/timemapclocks.h"

#ifdef __cplusplus
extern "C" {
#endif

void itmclock_initclass(void);
void itmclock_free(t_itmclock *x);
/* The due tick, and the map it is installed on (null when not installed). */
double itmclock_getticks(t_itmclock *x);
t_itm *itmclock_getmap(t_itmclock *x);

t_itm_eventlist *itm_getlist(t_itm *x, t_itmclock *clock, long create);
t_itm_eventlist *itm_getlistforeventlist(t_itm *x, t_symbol *name, long create);
t_itm_eventlist *itm_createlistforeventlist(t_itm *x, t_symbol *name);

void itm_pokeperm(t_itm *x, t_itmclock *clock);
void itm_repoke(t_itm *x);
t_itmclock *itm_checkperm(t_itm *x, t_itm_eventlist *list, double ticks);
double itm_getfuturems(t_itm *x, double ticks);
void itm_tick(t_itm *x);
void itm_permtick(t_itm *x);

#ifdef __cplusplus
}
#endif

#endif

/* Time-map clocks: callbacks scheduled at a position in ticks on a time map. Regular clocks
   run once and keep their distance from the transport when it jumps; permanent clocks stay
   bound to a position and run each time the transport passes it. Map's scheduler thread. */
#ifndef ZOV_TIME_TIMEMAPCLOCKS_H
#define ZOV_TIME_TIMEMAPCLOCKS_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "time/timemaps.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct itmclock t_itmclock;

void itmclock_initclass(void);
t_itmclock *itmclock_new(t_object *owner, t_object *timeobj, method fn, void *arg, long permanent);
void itmclock_free(t_itmclock *x);
void itmclock_set(t_itmclock *x, t_itm *map, t_symbol *eventlist, double ticks);
void itmclock_delay(t_itmclock *x, t_itm *map, t_symbol *eventlist, long quantum, double delayticks);
void itmclock_unset(t_itmclock *x);
/* The due tick, and the map it is installed on (null when not installed). */
double itmclock_getticks(t_itmclock *x);
t_itm *itmclock_getmap(t_itmclock *x);

/* Event lists are handed out as opaque handles: a caller may keep, compare and pass them back,
   never read them. */
typedef void t_itm_eventlist;
t_itm_eventlist *itm_getlist(t_itm *x, t_itmclock *clock, long create);
t_itm_eventlist *itm_getlistforeventlist(t_itm *x, t_symbol *name, long create);
t_itm_eventlist *itm_createlistforeventlist(t_itm *x, t_symbol *name);
t_itm_eventlist *itm_switcheventlist(t_itm *x, t_symbol *name);
void itm_deleteeventlist(t_itm *x, t_symbol *name);
void itm_eventlistseek(t_itm *x);
void itm_geteventlistnames(t_itm *x, long *count, t_symbol ***names);

void itm_poke(t_itm *x, double ticks);
void itm_pokeperm(t_itm *x, t_itmclock *clock);
void itm_repoke(t_itm *x);
t_itmclock *itm_checkperm(t_itm *x, t_itm_eventlist *list, double ticks);
double itm_getfuturems(t_itm *x, double ticks);
void itm_tick(t_itm *x);
void itm_permtick(t_itm *x);
void itm_dump(t_itm *x);

#ifdef __cplusplus
}
#endif

#endif

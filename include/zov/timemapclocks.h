/* Time-map clocks: callbacks scheduled at a position in ticks on a time map. */
#ifndef ZOV_TIMEMAPCLOCKS_H
#define ZOV_TIMEMAPCLOCKS_H

#include "zov/timemaps.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct itmclock;
typedef struct itmclock t_itmclock;

/* Event lists are handed out as opaque handles: a caller may keep, compare and pass them back,
   never read them. */
typedef void t_itm_eventlist;

t_itmclock *itmclock_new(t_object *owner, t_object *timeobj, method fn, void *arg, long permanent);
void itmclock_set(t_itmclock *x, t_itm *map, t_symbol *eventlist, double ticks);
void itmclock_delay(t_itmclock *x, t_itm *map, t_symbol *eventlist, long quantum, double delayticks);
void itmclock_unset(t_itmclock *x);
t_itm_eventlist *itm_switcheventlist(t_itm *x, t_symbol *name);
void itm_deleteeventlist(t_itm *x, t_symbol *name);
void itm_eventlistseek(t_itm *x);
void itm_geteventlistnames(t_itm *x, long *count, t_symbol ***names);
void itm_dump(t_itm *x);

void itm_poke(t_itm *x, double ticks);

#ifdef __cplusplus
}
#endif

#endif

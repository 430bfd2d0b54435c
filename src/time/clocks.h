/* Clocks: timed callbacks that a scheduler runs when its time reaches their due time. Set,
   delayed, unset and freed from any thread. */
#ifndef ZOV_TIME_CLOCKS_H
#define ZOV_TIME_CLOCKS_H

#include "kernel/types.h"
#include "zov/clocks.h"

#ifdef __cplusplus
extern "C" {
#endif

struct scheduler;

void clock_insert(t_clock *x, double time);
void clock_insert2(t_clock *x, double time, double offset);
void clock_unset_nolock(t_clock *x);
void clock_free(t_clock *x);
void clock_setowner(t_clock *x, t_object *owner);
void clock_set_mainthread(t_clock *x, long flag);
void clock_execute(t_clock *x);
void object_getftime(t_object *x, double *time);

#ifdef __cplusplus
}
#endif

#endif

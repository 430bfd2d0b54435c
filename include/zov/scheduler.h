/* Schedulers: the global scheduler that the timer thread keeps on time, per-patcher schedulers
   that share its clock list or run their own, the process-wide settings (poll throttle, slop),
   the cancel key's stopped state, suspend and resume, overdrive and takeover. */
#ifndef ZOV_SCHEDULER_H
#define ZOV_SCHEDULER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct scheduler;
typedef struct scheduler t_scheduler;

t_scheduler *scheduler_new(void);
t_scheduler *scheduler_get(void);
t_scheduler *scheduler_set(t_scheduler *x);
t_scheduler *scheduler_fromobject(t_object *o);
void scheduler_settime(t_scheduler *x, double time);
void scheduler_gettime(t_scheduler *x, double *time);
void scheduler_shift(t_scheduler *x, double delta);
void scheduler_run(t_scheduler *x, double until);
short isr(void);
short sched_isinpoll(void);
void sched_setpollthrottle(long value, long *old);
void sched_suspend(void);
void sched_resume(void);

void sched_set_takeover(long flag);

void scheduler_setaudioschedulertime(t_scheduler *x, double time);
void scheduler_getaudioschedulertime(t_scheduler *x, double *time);

#ifdef __cplusplus
}
#endif

#endif

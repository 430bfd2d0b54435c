/* The low-priority queue: "sysqelem" objects for user-interface work such as redraws,
   serviced on the main thread in batches of at most its throttle, in setting order. */
#ifndef ZOV_TIME_LOWQUEUE_H
#define ZOV_TIME_LOWQUEUE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sysqelem {
    t_object s_ob;
    method s_fn;  /* called with the argument and the element */
    void *s_arg;
    long s_set;   /* guarded by the queue's lock */
} t_sysqelem;

/* The screen flush period in ms (1000 / refresh rate); a negative period keeps low-priority
   services at least |period| apart. */
extern double g_zov_flushrate;

void sysqelem_initclass(void);
void *sysqelem_new(void *arg, method fn);
void sysqelem_set(t_sysqelem *x);
void sysqelem_unset(t_sysqelem *x);
void sysqelem_dequeue(void);
void sysqelem_setthrottle(long value, long *old);

#ifdef __cplusplus
}
#endif

#endif

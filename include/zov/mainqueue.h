/* The main queue: elements that run their function on the main thread, first in, first out, each
   queued at most once while set, serviced in batches of at most the queue throttle. */
#ifndef ZOV_MAINQUEUE_H
#define ZOV_MAINQUEUE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qelem t_qelem;

t_qelem *qelem_new(void *arg, method fn);
void qelem_set(t_qelem *q);
void qelem_front(t_qelem *q);
void qelem_unset(t_qelem *q);
void qelem_free(t_qelem *q);
short sched_isinqueue(void);
void sched_setqueuethrottle(long value, long *old);
t_atom_long serialno(void);

void qelem_idleset(t_qelem *q);
void qelem_idlefront(t_qelem *q);
void qelem_idleunset(t_qelem *q);
short sched_idledequeue(void);

void qelem_idlefree(t_qelem *q);

#ifdef __cplusplus
}
#endif

#endif

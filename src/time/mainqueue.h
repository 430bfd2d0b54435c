/* The main queue: elements that run their function on the main thread, first in, first out,
   each queued at most once while set, serviced in batches of at most the queue throttle. */
#ifndef ZOV_TIME_MAINQUEUE_H
#define ZOV_TIME_MAINQUEUE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qelem {
    struct qelem *q_next;
    void *q_arg;
    method q_fn;
    short q_set;      /* 1 while queued; guarded by the main queue's lock */
    t_object *q_owner;
} t_qelem;

t_qelem *qelem_new(void *arg, method fn);
void qelem_set(t_qelem *q);
void qelem_front(t_qelem *q);
void qelem_unset(t_qelem *q);
void qelem_free(t_qelem *q);
void qelem_setowner(t_qelem *q, t_object *owner);
void qelem_idleset(t_qelem *q);
void qelem_idlefront(t_qelem *q);
void qelem_idleunset(t_qelem *q);
void qelem_idlefree(t_qelem *q);
void qelem_critical_enter(void);
void qelem_critical_exit(void);
void sched_dequeue(void);
short sched_idledequeue(void);
void sched_purgeqelems(t_object *owner);
short sched_isinqueue(void);
void sched_setqueuethrottle(long value, long *old);
long sched_disablequeue(long flag);
void sched_printqueue(void);
t_atom_long serialno(void);

#ifdef __cplusplus
}

namespace zov::time {

/* Advances the dequeue serial number (the main and the low-priority services share it). */
void advanceSerial();

} // namespace zov::time
#endif

#endif

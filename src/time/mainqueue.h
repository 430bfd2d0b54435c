/* The main queue: elements that run their function on the main thread, first in, first out,
   each queued at most once while set, serviced in batches of at most the queue throttle. */
#ifndef ZOV_TIME_MAINQUEUE_H
#define ZOV_TIME_MAINQUEUE_H

#include "kernel/types.h"
#include "zov/mainqueue.h"

#ifdef __cplusplus
extern "C" {
#endif

struct qelem {
    struct qelem *q_next;
    void *q_arg;
    method q_fn;
    short q_set;      /* 1 while queued; guarded by the main queue's lock */
    t_object *q_owner;
};

void qelem_setowner(t_qelem *q, t_object *owner);
void qelem_critical_enter(void);
void qelem_critical_exit(void);
void sched_dequeue(void);
void sched_purgeqelems(t_object *owner);
long sched_disablequeue(long flag);
void sched_printqueue(void);

#ifdef __cplusplus
}

namespace zov::time {

/* Advances the dequeue serial number (the main and the low-priority services share it). */
void advanceSerial();

} // namespace zov::time
#endif

#endif

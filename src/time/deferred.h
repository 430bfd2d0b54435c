/* Deferred calls (a function with an object, a selector and a copy of atoms, called on the
   main thread), scheduled calls (the same at a time, through a one-shot clock), scheduled call
   queues (single values carried from any thread to a function in a scheduler), and the
   console lines that wait for the main thread. */
#ifndef ZOV_TIME_DEFERRED_H
#define ZOV_TIME_DEFERRED_H

#include "kernel/types.h"
#include "zov/deferred.h"

#ifdef __cplusplus
extern "C" {
#endif

void defer_init(void);
void defer_exec(void *record);
void defer_free(void *record);

void schedule_exec(void *record);
void schedule_execdefer(void *record);
void schedule_free(void *record);
void schedule_purgefree(void *record);

/* fn(obj, value) for each value pushed. */
void schedule_queue_free(t_schedule_queue *x);
void schedule_queue_exec(t_schedule_queue *x);

void error_dosym(void *x, t_symbol *s, long argc, t_atom *argv);
void post_dosym(void *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov::time {

/* Whether a pointer is a live deferred-call or scheduled-call record. */
bool isDeferRecord(const void *x);
bool isScheduleRecord(const void *x);

/* Releases a scheduled-call record whose clock a purge has unlinked: the clock's memory goes
   first, then the record. */
void schedulePurgeFree(void *record);

} // namespace zov::time
#endif

#endif

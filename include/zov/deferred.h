/* Deferred calls (a function with an object, a selector and a copy of atoms, called on the main
   thread), scheduled calls (the same at a time, through a one-shot clock), scheduled call queues
   (single values carried from any thread to a function in a scheduler), and the console lines
   that wait for the main thread. */
#ifndef ZOV_DEFERRED_H
#define ZOV_DEFERRED_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct schedule_queue;
typedef struct schedule_queue t_schedule_queue;

void *defer(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
void *defer_medium(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
void *defer_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
void *defer_front(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
void *defer_sys_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
void schedule(void *ob, method fun, long when, t_symbol *sym, short argc, t_atom *argv);
void schedulef(void *ob, method fun, double when, t_symbol *sym, short argc, t_atom *argv);
void schedule_delay(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv);
void schedule_fdelay(void *ob, method fun, double delay, t_symbol *sym, short argc, t_atom *argv);
void schedule_defer(void *ob, method fun, long delay, t_symbol *sym, short argc, t_atom *argv);
void schedule_fdefer(void *ob, method fun, double delay, t_symbol *sym, short argc, t_atom *argv);
void error_sym(void *x, t_symbol *s);
void post_sym(void *x, t_symbol *s);

/* fn(obj, value) for each value pushed. */
t_schedule_queue *schedule_queue_new(void *obj, method fn);
long schedule_queue(t_schedule_queue *x, void *value);

#ifdef __cplusplus
}
#endif

#endif

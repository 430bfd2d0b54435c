/* The background task queue: functions, or typed method calls on objects, run first come first
   served on four worker threads, each with an optional completion call on the same thread. */
#ifndef ZOV_BACKGROUNDTASKS_H
#define ZOV_BACKGROUNDTASKS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _backgroundtask t_backgroundtask;

/* Task and completion functions: (first argument, second argument, request). */
typedef void (*t_backgroundtask_fn)(void *arg1, void *arg2, struct _backgroundtask *request);

long backgroundtask_execute(void *arg1, void *arg2, t_backgroundtask_fn task, t_backgroundtask_fn completion,
                            t_backgroundtask **request, long flags);
long backgroundtask_execute_method(t_object *obj, t_symbol *message, long argc, t_atom *argv, t_object *cobj,
                                   t_symbol *cmessage, long cargc, t_atom *cargv, t_backgroundtask **request,
                                   long flags);

/* 0 when the request was taken from the queue unrun; 1 otherwise (after a running one ended,
   unless it runs on the calling thread); -1 for a null request. */
long backgroundtask_cancel(t_backgroundtask *request);
long backgroundtask_join(t_backgroundtask *request);
void backgroundtask_purge_object(t_object *obj);
void backgroundtask_join_object(t_object *obj);

#ifdef __cplusplus
}
#endif

#endif

/* The background task queue: functions, or typed method calls on objects, run first come first
   served on four worker threads, each with an optional completion call on the same thread.
   Requests can be cancelled while queued, waited for, and found or purged by the object they
   concern. */
#ifndef ZOV_TASKS_BACKGROUNDTASKS_H
#define ZOV_TASKS_BACKGROUNDTASKS_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/backgroundtasks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BACKGROUNDTASK_THREADS = 4,
    BACKGROUNDTASK_STATE_DONE = 0,
    BACKGROUNDTASK_STATE_QUEUED = 1,
    BACKGROUNDTASK_STATE_RUNNING = 2
};

struct _backgroundtask;

struct _backgroundtask {
    long flags;
    long state;       /* BACKGROUNDTASK_STATE_...; changed atomically */
    long zero;
    void *arg1;
    void *arg2;
    t_backgroundtask_fn task;
    t_backgroundtask_fn completion;
};

typedef struct _backgroundtask_method_caller {
    t_object *object;
    t_symbol *message;
    long argc;
    t_atom *argv;
    t_object *cobject;
    t_symbol *cmessage;
    long cargc;
    t_atom *cargv;
} t_backgroundtask_method_caller;

void backgroundtask_init(void);
void backgroundtask_method_caller_task(t_backgroundtask_method_caller *caller, void *, t_backgroundtask *request);
void backgroundtask_method_caller_complete(t_backgroundtask_method_caller *caller, void *, t_backgroundtask *request);
void backgroundtask_method_caller_free(t_backgroundtask_method_caller *caller);
long backgroundtask_makerequest(t_backgroundtask *request);
long backgroundtask_getrequest(t_backgroundtask **request);
void backgroundtask_completerequest(t_backgroundtask *request);
void *backgroundtask_threadproc(void *);
/* 0 once the request is neither queued nor running (at once when it runs on the calling
   thread); -1 when it is not known. */
t_linklist *backgroundtask_object_requestlist(t_object *obj);
long backgroundtask_requestmatch_fn(t_backgroundtask *request, void *search);
void backgroundtask_terminate(void);

#ifdef __cplusplus
}
#endif

#endif

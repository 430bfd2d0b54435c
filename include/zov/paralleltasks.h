/* Fork-join tasks: one worker function run on several threads at once, each call with its own
   worker record, the last worker on the calling thread and the others on the persistent threads
   of a pool. */
#ifndef ZOV_PARALLELTASKS_H
#define ZOV_PARALLELTASKS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _sysparallel_task t_sysparallel_task;
typedef struct _sysparallel_worker t_sysparallel_worker;

typedef long (*t_sysparallel_worker_proc)(struct _sysparallel_worker *worker);

t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_worker_proc workerproc, long workercount);
void sysparallel_task_free(t_sysparallel_task *x);
long sysparallel_task_execute(t_sysparallel_task *x);
long sysparallel_task_cancel(t_sysparallel_task *x);
void sysparallel_task_workerproc(t_sysparallel_task *x, t_sysparallel_worker_proc workerproc);
void sysparallel_task_data(t_sysparallel_task *x, void *data);
void sysparallel_task_workercount(t_sysparallel_task *x, long workercount);
void sysparallel_task_benchprint(t_sysparallel_task *x);
t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_worker_proc workerproc,
                                             t_sysparallel_task *task);
void sysparallel_worker_free(t_sysparallel_worker *x);
long sysparallel_worker_execute(t_sysparallel_worker *x);
long sysparallel_processorcount(void);

#ifdef __cplusplus
}
#endif

#endif

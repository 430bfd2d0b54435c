/* Fork-join tasks: one worker function run on several threads at once, each call with its own
   worker record, the last worker on the calling thread and the others on the persistent
   threads of a pool. Record layouts are read directly by external code: keep the field
   order. */
#ifndef ZOV_TASKS_PARALLELTASKS_H
#define ZOV_TASKS_PARALLELTASKS_H

#include "kernel/hashtab.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "zov/paralleltasks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYSPARALLEL_MAX_WORKERS = 64,
    SYSPARALLEL_PRIORITY_MEDIUM = 4,
    SYSPARALLEL_PRIORITY_HIGH = 8,
    SYSPARALLEL_PRIORITY_OWN_POOL = 0xA0,      /* either of the bits 0x20 and 0x80 */
    SYSPARALLEL_FLAG_CALLER_ONLY = 0x1,        /* only the last worker runs, on the caller */
    SYSPARALLEL_STATE_IDLE = 0,
    SYSPARALLEL_STATE_RUN = 1,
    SYSPARALLEL_STATE_QUIT = 3
};

struct _sysparallel_task;
struct _sysparallel_worker;
struct _sysparallel_thread_pool;

struct _sysparallel_worker {
    t_object w_ob;
    t_hashtab *w_obex;
    void *data;
    t_sysparallel_worker_proc workerproc;
    struct _sysparallel_task *task;
    long id;           /* 0-based */
    double begintime;  /* ms of the system timer, when the task benchmarks */
    double endtime;
};

/* One thread of a pool. Hand-outs take idle slots under the pool's mutex: they store the
   worker, then the run state (atomic); the slot's thread takes the worker when it sees that
   state (spinning, or woken through the pool's wake word) and gives the slot back with the
   idle state. The slot's mutex and condition are kept as the record has them; the pool's
   threads sleep on the wake word. */
typedef struct _sysparallel_thread_slot {
    t_systhread thread;   /* made on first use */
    t_systhread_mutex mutex;
    t_systhread_cond cond;
    t_sysparallel_worker *worker;
    long state;           /* SYSPARALLEL_STATE_... */
    struct _sysparallel_thread_pool *pool;
    int32_t spin;         /* ns the thread spins for its next worker before it sleeps; its own */
    int32_t joined;       /* 1: an execution waits for this worker and counts it off the busy
                             count itself; set with the worker */
} t_sysparallel_thread_slot;

typedef struct _sysparallel_thread_pool {
    t_sysparallel_thread_slot slots[SYSPARALLEL_MAX_WORKERS];
    long busycount;       /* workers handed to pool threads and not yet counted off; atomic */
    t_systhread_mutex mutex;
    t_systhread_cond cond;
    int32_t claimed;      /* 1 while an execution owns the pool; changed atomically */
    int32_t callerwaiting; /* the executing caller sleeps on cond; set under mutex, read atomically */
    long priority;        /* the scheduling its threads take: bit 8 high policy, bit 4 priority 15 */
    uint32_t wake;        /* grows with every hand-out; sleeping pool threads wait on it (futex) */
    uint32_t sleepers;    /* pool threads asleep on wake; changed atomically */
} t_sysparallel_thread_pool;

struct _sysparallel_task {
    t_object t_ob;
    t_hashtab *t_obex;
    void *data;
    t_sysparallel_worker_proc workerproc;
    long workercount;
    t_sysparallel_worker *workers[SYSPARALLEL_MAX_WORKERS];
    char priority;
    char benchmark;
    long iteration;
    double begintime;
    double endtime;
    long cancel;          /* plain: worker functions poll it without locks (atomically) */
    t_sysparallel_thread_pool *pool;  /* the task's own pool, or null */
    long maxworkercount;
    long flags;           /* SYSPARALLEL_FLAG_... */
    long running;         /* 1 while an execution of this task runs; changed atomically */
};

void sysparallel_init(void);

t_sysparallel_thread_pool *sysparallel_task_getpool(t_sysparallel_task *x);
void sysparallel_task_signalworkers(t_sysparallel_task *x);

void sysparallel_thread_pool_init(t_sysparallel_thread_pool *pool);
void sysparallel_thread_pool_free_resources(t_sysparallel_thread_pool *pool);
void *sysparallel_threadproc(t_sysparallel_thread_slot *slot);

void sysparallel_get_threadpolicy_high(void);
void sysparallel_set_threadpolicy_high(void);

#ifdef __cplusplus
}

namespace zov::tasks {

/* The shared pools made by sysparallel_init: 0 low, 1 medium, 2 high. */
t_sysparallel_thread_pool *sharedPool(int which);

/* Hands workers 0..count-1 of the list to the pool's slots of the same index; those that
   could not be handed out are appended to `leftover` (capacity 64), and their number is the
   answer. With `joined`, the caller will wait for the workers with waitForWorkers, and the
   bits of their slots are set there; without, each thread counts its worker off itself. */
long handOutWorkers(t_sysparallel_thread_pool *pool, t_sysparallel_worker **workers, long count,
                    t_sysparallel_worker **leftover, uint64_t *joined);
/* Spins briefly, then sleeps until the workers of the joined slots are done; counts them off. */
void waitForWorkers(t_sysparallel_thread_pool *pool, uint64_t joined);
/* Atomic claim and release of a pool: exactly one of racing claims succeeds. */
bool claimPool(t_sysparallel_thread_pool *pool);
void releasePool(t_sysparallel_thread_pool *pool);

} // namespace zov::tasks
#endif

#endif

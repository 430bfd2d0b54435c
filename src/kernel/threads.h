/* Threads, mutexes, conditions, read-write locks, critical regions and thread marks. */
#ifndef ZOV_KERNEL_THREADS_H
#define ZOV_KERNEL_THREADS_H

#include "kernel/types.h"
#include "zov/threads.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Waits at most the given seconds on the monotonic clock (beyond the 32-bit range of seconds: a
   year). Zero, negative or not a number: a timeout at once, ETIMEDOUT, with the mutex held. */
long systhread_cond_timedwait(t_systhread_cond cond, t_systhread_mutex mutex, double seconds);

void systhread_init(void);
void *systhread_threadproc(void *start);
void systhread_timerstacksetup(void);
t_ptr_uint systhread_getstacksize(void);
void *systhread_getstackbase(void);

#ifdef __cplusplus
}

namespace zov {

/* The process-wide recursive region that region 0 (and the all-ones value) names. The global
   scheduler adopts it as its timer critical region, so that the two are one lock. */
t_critical defaultCriticalRegion();

/* Diagnosis only: mutexes and regions the calling thread has locked minus those it unlocked. */
long lockCount();

/* The outlets layer installs the function that frees the calling thread's send record
   (outlet_thread_destroy); a thread made by systhread_create calls it as it ends when it was
   marked as a timer thread. Until one is installed nothing is called. */
using ThreadCleanup = void (*)();
void setOutletThreadDestroy(ThreadCleanup cleanup);

/* The priority scale -30..30 mapped onto a policy's range lo..hi and back, truncated. A policy
   whose range is a single value maps everything to it, and reads back as 0. */
int platformPriority(long priority, int lo, int hi);
long priorityFromPlatform(int platform, int lo, int hi);

} // namespace zov
#endif

#endif

/* Where the tasks layer gets its threads: pool threads of parallel tasks and the workers of
   the background queue. */
#ifndef ZOV_TASKS_TASKTHREADS_H
#define ZOV_TASKS_TASKTHREADS_H

#include "kernel/threads.h"

namespace zov::tasks {

/* Makes a joinable thread running fn(arg): 0 and the thread, or an error number. */
using ThreadMaker = long (*)(void *(*fn)(void *), void *arg, t_systhread *thread);

/* systhread_create (denormals off, the thread's stack bounds) unless a test has put a maker of
   its own in place to see what happens when a thread cannot be made. */
long makeThread(void *(*fn)(void *), void *arg, t_systhread *thread);

/* Replaces the maker (null restores systhread_create); answers the previous one. */
ThreadMaker setThreadMaker(ThreadMaker maker);

} // namespace zov::tasks

#endif

/* Process watchers: a thread that calls a function once a process has ended. */
#ifndef ZOV_KERNEL_SYSPROCESSWATCHER_H
#define ZOV_KERNEL_SYSPROCESSWATCHER_H

#include "kernel/types.h"
#include "zov/sysprocesswatcher.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SYSPROCESSWATCHER_POLL_MS = 100 };

/* A watcher whose own thread calls fn(arg) once, on that thread, when the process has ended
   (at once for an id that names no process), unless the watcher was freed first. Null for a
   null fn or when the thread cannot start. Free it with object_free, also from fn itself;
   freeing ends the watch without waiting out the poll interval. */

/* The class's free method: stops the watch and, unless called on the watcher's own thread,
   waits for that thread to end. */
void sysprocesswatcher_free(t_sysprocesswatcher *x);

/* Registers the class (once; sysprocesswatcher_new calls it). */
void sysprocesswatcher_initclass(void);

/* The watcher thread's body. */
void *sysprocesswatcher_threadproc(t_sysprocesswatcher *x);

#ifdef __cplusplus
}

#include <chrono>

namespace zov {

/* Sets the pause between two looks at the process (SYSPROCESSWATCHER_POLL_MS until then), from
   the next pause on; tests lengthen it so that a free waiting it out would hang. */
void setProcessWatcherPollForTests(std::chrono::milliseconds pause);

} // namespace zov
#endif

#endif

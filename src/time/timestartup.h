/* The start of this layer: its place in the object system's start-up, and the seams of the
   layers below that it fills (the release sequence's purges, the low-priority call). */
#ifndef ZOV_TIME_TIMESTARTUP_H
#define ZOV_TIME_TIMESTARTUP_H

namespace zov::time {

/* Adds scheduler_init to the object system's start-up (or runs it when the object system is
   already up), runs defer_init, installs the release sequence's scheduler hooks and the
   low-priority call, then starts the object system and runs sched_init. Main thread; later
   calls do nothing. The timer thread is started separately (sched_start). */
void startScheduling();

} // namespace zov::time

#endif

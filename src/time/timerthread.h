/* The timer thread: it sleeps until the first pending clock of the global scheduler is due
   (at most 5 seconds) or a MIDI packet waits, then polls the scheduler itself (overdrive) or
   asks the main thread to poll. The system timer it reads is kernel/systimer.h. */
#ifndef ZOV_TIME_TIMERTHREAD_H
#define ZOV_TIME_TIMERTHREAD_H

#include "zov/timerthread.h"

#ifdef __cplusplus
extern "C" {
#endif

void systimer_start(void);
void systimer_stop(void);
void systimer_signal(void);
void systimer_pollaction(void);
void systimer_setinterval(double ms);
double systimer_getinterval(void);
void systimer_dosynctakeovertime(double tolerance);
void systimer_notifystartiovector(void);
void systimer_takeaction(void);
void mactimer_signal(void);
void mactimer_start(void);
void mactimer_stop(void);
void *mactimer_isr(void *arg);
void move_pthread_to_realtime_scheduling_class(void);

#ifdef __cplusplus
}

namespace zov::time {

/* The longest the timer thread sleeps, and how long it waits for the main thread's poll. */
constexpr double timerLongestWait = 5000.0;
constexpr double timerMainThreadWait = 1.0;

/* How long the timer thread sleeps before looking again (ms); 0 or less: act now. */
double timerWait(bool midiWaiting, bool clockPending, double firstDue, double now);

/* Whether the timer thread runs. */
bool timerThreadRunning();

} // namespace zov::time
#endif

#endif

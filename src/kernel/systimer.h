/* The system timer: a monotonic millisecond clock on the host clock that the whole kernel
   reads, and that can be re-based to follow another time (the audio engine's, in takeover). */
#ifndef ZOV_KERNEL_SYSTIMER_H
#define ZOV_KERNEL_SYSTIMER_H

#include "zov/systimer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the timer read this time now, and makes it the timer's current time. */
void systimer_settime(double time);

void mactimer_init(void);
double mactimer_gettime(void);
void mactimer_settime(double time);

#ifdef __cplusplus
}

namespace zov {

/* The timer's current time: the time at which the timer thread last decided to poll, which is
   the poll time of the scheduler's poll. */
double timerCurrentTime();
void setTimerCurrentTime(double time);

} // namespace zov
#endif

#endif

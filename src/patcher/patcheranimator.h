/* The patcher animator: short time-based animations for the objects of one patcher, each a task
   whose object's "animate" method is called about 30 times a second with the fraction of its
   duration that has passed. One animator per patcher, made on first use. */
#ifndef ZOV_PATCHER_PATCHERANIMATOR_H
#define ZOV_PATCHER_PATCHERANIMATOR_H

#include "kernel/types.h"
#include "patcher/patcher.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An animated object's method: progress from 0 to 1; finished is 1 on the last call. */
typedef void (*t_animatemethod)(t_object *x, void *arg, double progress, long finished);

t_object *jpatcheranimator_get(t_jpatcher *patcher);
void jpatcheranimator_addtask(t_object *animator, t_object *object, void *arg, double duration);
void jpatcheranimator_canceltasks(t_object *animator, t_object *object);

#ifdef __cplusplus
}

namespace zov::patcher {

/* The time animations read, in milliseconds; the system timer unless a suite sets another
   (null restores it). */
using AnimatorTime = double (*)();
void setAnimatorTime(AnimatorTime time);
double animatorTime();

/* The patcher's animator when it has one (none is made). */
t_object *existingAnimator(t_jpatcher *patcher);
/* One tick, as the animator's clock runs it. */
void animatorTick(t_object *animator);
/* How many times the clock was set, and whether it is set now. */
long animatorArmings(t_object *animator);
bool animatorArmed(t_object *animator);
/* The tasks waiting. */
long animatorTaskCount(t_object *animator);

} // namespace zov::patcher
#endif

#endif

/* Cords that move: the curved-cords transition, a connected cord's snap and wiggle, an
   abandoned cord's retraction, pulsing, probes and the probe phase of signal cords. */
#ifndef ZOV_PATCHER_PATCHLINEANIMATION_H
#define ZOV_PATCHER_PATCHLINEANIMATION_H

#include "patcher/patchline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A cord's running animation, owned by the cord (its "animation" field). */
typedef struct _jpatchline_animation {
    double progress;     /* 0 to 1 */
    double snapfraction; /* the share of the time the moving end slides before the wiggle */
    double x;            /* the remembered point the moving end slides from */
    double y;
    char startmoves;
    char endmoves;
    char freewhendone;
} t_jpatchline_animation;

void jpatchline_wiggle(t_jpatchline *x, long time);
/* Retracts a pending cord and frees it when done; frees it at once when it cannot animate. */
void jpatchline_free_animated(t_jpatchline *x, long time);
void jpatchline_cancelanimations(t_jpatchline *x);
/* Asks the source object for "<type>_<name>" along the outlet's types; result 0 when one
   answered, else -1. */
t_zov_err jpatchline_probemessage(t_jpatchline *x, t_symbol *name, long *result);

#ifdef __cplusplus
}

namespace zov::patcher {

/* How a cord's path is built now: wiggle phase t (1: none) and end interpolation u (1: the
   true end), and which end slides from the remembered point. */
struct CordMotion {
    double t = 1;
    double u = 1;
    bool animating = false;
    bool startMoves = false;
    bool endMoves = false;
    double fromX = 0;
    double fromY = 0;
};
CordMotion cordMotion(const t_jpatchline *x);
/* The cord retracts and its animator frees it at the end: nothing may take it up meanwhile. */
bool cordRetracting(const t_jpatchline *x);

/* The curved-cords preference changed to value: every cord wobbles into its new shape over
   1,000 ms (on) or 500 ms (off), 2,500 ms with shift held; not during start-up. */
void startCurveTransition(long value);
/* The transition's progress while it runs, else 1. */
double curveTransitionPhase();
/* One tick of the transition's clock (suites tick it themselves with their time). */
void curveTransitionTick();
/* The connection animation's time: the "wiggletime" preference (350 ms until one is set). */
using WiggleTime = long (*)();
void setWiggleTime(WiggleTime time);
long wiggleTime();

/* The cord's messages of this file ("animate", "pulsate", the probes). */
void addAnimationMessages(t_class *c);
/* The free end's position before a pending cord is completed, taken before its end moves. */
struct FreeEnd {
    bool known = false;
    double x = 0;
    double y = 0;
};
FreeEnd freeEndOf(t_jpatchline *x);
/* After a completion: starts the connection animation of time ms from the free end. */
void animateConnection(t_jpatchline *x, const FreeEnd &was, bool destinationAttached, long time);

} // namespace zov::patcher
#endif

#endif

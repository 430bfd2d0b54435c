/* "playcircle": a box whose ring fills over 15 seconds once started by a non-zero number and
   stops at 0 or when full. The ring is the file browser's preview component; the box drives
   its state and progress. */
#ifndef ZOV_TOOLKIT_BOXES_PLAYCIRCLE_H
#define ZOV_TOOLKIT_BOXES_PLAYCIRCLE_H

#include <atomic>

#include "box/jbox.h"
#include "time/clocks.h"
#include "time/mainqueue.h"
#include "toolkit/playcirclecomponent.h"


/* The ticks of a full turn (one each 100 ms). */
enum { PLAYCIRCLE_TICKS = 150 };

typedef struct _playcircle {
    t_jbox p_box;
    /* Owned by the view's box component, which deletes it with the view: gone, it reads null. */
    juce::Component::SafePointer<zov::toolkit::PlayCircleComponent> p_component;
    t_object *p_view;
    t_clock *p_clock;
    t_qelem *p_qelem;
    /* The progress as whole ticks: the clock adds them on the scheduler's thread while the main
       thread reads and resets them; starting and stopping hold the scheduler's timer region, in
       which the tick runs, so a stop can never be undone by a tick that re-arms the clock. */
    std::atomic<long> p_ticks;
    bool p_running; /* guarded by the scheduler's timer region */
} t_playcircle;

extern "C" {
void playcircle_initclass(void);
void playcircle_tick(t_playcircle *x);
void playcircle_qfn(t_playcircle *x);
}

namespace zov::toolkitboxes {
/* The progress shown, 0 to 1: ticks / 150. */
double playCircleProgress(const t_playcircle *x);
}

#endif

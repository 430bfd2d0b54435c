/* The tinge: a rounded, half-transparent flash laid over a canvas rectangle to point at boxes
   (found, named or opened from inside). It fades out by itself after a while unless it is
   persistent, in which case it stays until it is faded from outside; it deletes itself at the
   end of its fade. Whoever gets a handle holds only a safe pointer to it. Message thread only. */
#ifndef ZOV_VIEW_TINGE_H
#define ZOV_VIEW_TINGE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "object/classes.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class PatcherComponent;

class TingeComponent : public toolkit::ZoomableComponent, private juce::Timer {
public:
    /* The rectangle (canvas units) grown by 4 on every side. */
    TingeComponent(const t_rect &rect, PatcherComponent *owner);

    /* Shows it in front of the canvas's overlays; hilite picks the hilite colour and the longer
       life (2.5 s instead of 1 s before the fade). */
    void show(bool hilite, bool persistent);
    /* Starts the fade at once (about a second), also for a persistent tinge. */
    void fade();

    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;

    PatcherComponent *const owner;
    double alpha = 0.5;
    bool fading = false;
    juce::Colour colour;
    t_rect rect;

private:
    void timerCallback() override;
};

/* The view's "tinge" (count, boxes, actions, scroll, animate, persistent) and "fadetinge". */
void addTingeRows(t_class *c);

} // namespace zov::view

#endif

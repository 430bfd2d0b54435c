/* Overlays the canvas lays over its boxes: the pulsing target of the object palette, the round
   button beside the box under the mouse that opens its object menu, and the badge on a box
   that a box dragged over it would be dropped into. Each states its rectangle in canvas units
   and follows the zoom; the canvas makes and deletes them. Message thread only. */
#ifndef ZOV_VIEW_OVERLAYS_H
#define ZOV_VIEW_OVERLAYS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class BoxComponent;
class PatcherComponent;

/* A 20-unit red ring with a dot that pulses between faint and strong every 200 ms. */
class PaletteTargetComponent : public toolkit::ZoomableComponent, public juce::Timer {
public:
    PaletteTargetComponent(PatcherComponent *owner, int x, int y);
    ~PaletteTargetComponent() override { stopTimer(); }
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void timerCallback() override;

    PatcherComponent *const owner;
    const int x, y;
    double alpha = 0.2, step = 0.1;
};

/* The round button half a margin inside the left edge of its box, 16 pixels at every zoom; a
   press opens the box's object menu (not for the object box being typed, whose button stands
   for the object list). */
class InspectorButtonComponent : public toolkit::ZoomableComponent, public juce::ComponentListener {
public:
    explicit InspectorButtonComponent(BoxComponent *box);
    ~InspectorButtonComponent() override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void componentBeingDeleted(juce::Component &) override;
    bool actionIsObjectList() const;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override;

    BoxComponent *boxComponent;  // null once the box component is gone
    bool pressed = false;
    juce::DropShadowEffect shadow;
};

/* The badge at the top-right corner of a box: the image the target names for
   "drawdragoverfeedback" in a white ring, size canvas units a side (so it grows with the zoom).
   A target that names no image shows nothing. */
class DragoverFeedbackBadgeComponent : public toolkit::ZoomableComponent {
public:
    DragoverFeedbackBadgeComponent(BoxComponent *box, t_object *target, int size);
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;

    BoxComponent *const boxComponent;
    t_object *target;
    float size;
    juce::DropShadowEffect shadow;
    juce::Drawable *drawable = nullptr;  // the image cache's
};

/* The view's "showtarget" (show, x, y). */
void addOverlayRows(t_class *c);

/* The badge's component id for a box: its address in hex, then "_dofbadge". */
juce::String dragoverBadgeId(t_object *box);

} // namespace zov::view

#endif

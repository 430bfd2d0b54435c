/* AlignmentGuideComponent: a thin line between two canvas points on the canvas's overlay
   layer, showing what a dragged point or box snapped to. Its canvas rectangle spans the two
   points, at least 1 unit each way; it takes clicks and does nothing with them. Whoever makes
   one deletes it (the canvas finds its guides among the overlay layer's children). */
#ifndef ZOV_VIEW_ALIGNMENTGUIDE_H
#define ZOV_VIEW_ALIGNMENTGUIDE_H

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class PatcherComponent;

class AlignmentGuideComponent : public toolkit::ZoomableComponent {
public:
    /* Adds itself, visible and in front, to the owner's overlay layer. */
    AlignmentGuideComponent(PatcherComponent *owner, t_pt start, t_pt end);

    void getBoundsCanvasRelative(double &x, double &y, double &width, double &height) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;

    const t_pt start;
    const t_pt end;
};

} // namespace zov::view

#endif

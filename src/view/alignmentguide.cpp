/*
 * Turns two canvas points into a filled strip: the constructor attaches the strip to the overlay
 * layer before placing it, because updateComponentBounds maps into the parent's pixels.
 */
#include "view/alignmentguide.h"

#include <algorithm>
#include <cmath>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "view/patchercomponent.h"

namespace zov::view {

AlignmentGuideComponent::AlignmentGuideComponent(PatcherComponent *owner, t_pt start, t_pt end)
    : ZoomableComponent(owner->getZoomController()), start(start), end(end)
{
    owner->overlayLayer->addAndMakeVisible(this);
    toFront(false);
    updateComponentBounds();
}

void AlignmentGuideComponent::getBoundsCanvasRelative(double &x, double &y, double &width, double &height)
{
    x = std::min(start.x, end.x);
    y = std::min(start.y, end.y);
    width = std::fabs(start.x - end.x);
    height = std::fabs(start.y - end.y);
    // Two points on one vertical, (10, 20) and (10, 80), give width 0, which becomes 1; the
    // negated test also catches NaN.
    if (!(width > 0))
        width = 1;
    if (!(height > 0))
        height = 1;
}

void AlignmentGuideComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    juce::Colour colour{0xff2f9bff};
    jcolor_getjucecolor(gensym("alignmentguide"), colour);
    g.fillAll(colour);
}

} // namespace zov::view

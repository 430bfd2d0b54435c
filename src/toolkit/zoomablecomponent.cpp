#include "toolkit/zoomablecomponent.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zov::toolkit {

namespace {

/* right - left, never below 0 nor past the int range (left + size then stays an int too). */
int span(int left, int right)
{
    const std::int64_t d = std::int64_t(right) - left;
    return static_cast<int>(std::clamp<std::int64_t>(d, 0, std::numeric_limits<int>::max()));
}

} // namespace

const juce::Identifier ZoomableComponent::PROP_ZOOMABLECOMPONENT("ZoomableComponent");

ZoomableComponent::ZoomableComponent(ZoomController *controller) : controller_(controller)
{
    getProperties().set(PROP_ZOOMABLECOMPONENT, true);
}

ZoomableComponent::~ZoomableComponent() { deleteAllChildren(); }

void ZoomableComponent::updateComponentBounds()
{
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    juce::Component *parent = getParentComponent();
    int left = 0, top = 0, right = 0, bottom = 0;
    controller_->canvasToComponentPosition(parent, x, y, left, top);
    controller_->canvasToComponentPosition(parent, x + w, y + h, right, bottom);
    const juce::Rectangle<int> bounds(left, top, span(left, right), span(top, bottom));
    juce::ComponentAnimator &animator = controller_->getAnimator();
    // Showing is asked last: on X the toolkit answers it with a round trip to the server.
    if (controller_->getAnimationDuration() != 0 && isShowing()) {
        animator.animateComponent(this, bounds, 1.0f, controller_->getAnimationDuration(), false, 1.0, 1.0);
        return;
    }
    animator.cancelAnimation(this, false);
    setBounds(bounds);
}

void ZoomableComponent::paint(juce::Graphics &g) { paint(g, controller_->getTransform()); }

void ZoomableComponent::paintOverChildren(juce::Graphics &g) { paintOverChildren(g, controller_->getTransform()); }

void ZoomableComponent::paint(juce::Graphics &, const juce::AffineTransform &) {}

void ZoomableComponent::paintOverChildren(juce::Graphics &, const juce::AffineTransform &) {}

} // namespace zov::toolkit

/*
 * Draws a dark disc, a white arc that grows along its edge with the progress, and a pause or play
 * mark in the middle. The setters store what paint reads and ask for a repaint only when the value
 * changes, so repeating a value costs no drawing.
 */
#include "toolkit/boxes/playcirclecomponent.h"

#include <algorithm>
#include <cmath>

namespace zov::toolkitboxes {

PlayCircleComponent::PlayCircleComponent() { setOpaque(false); }

void PlayCircleComponent::setState(int s)
{
    if (s == state)
        return;
    state = s;
    repaint();
}

void PlayCircleComponent::setProgress(double p)
{
    // A NaN would pass through clamp and never equal the stored value, so it is turned into 0
    // first.
    if (!std::isfinite(p))
        p = 0.0;
    p = std::clamp(p, 0.0, 1.0);
    if (p == progress)
        return;
    progress = p;
    repaint();
}

void PlayCircleComponent::paint(juce::Graphics &g)
{
    // The 2 pixel stroke reaches 1 pixel beyond the circle; the inset keeps it inside the
    // component.
    const auto area = getLocalBounds().toFloat().reduced(1.5f);
    const float side = std::min(area.getWidth(), area.getHeight());
    if (side <= 0.0f)
        return;
    const auto circle = area.withSizeKeepingCentre(side, side);
    g.setColour(juce::Colours::darkgrey);
    g.fillEllipse(circle);
    if (progress > 0.0) {
        juce::Path ring;
        // Angles run clockwise in radians from the top: a progress of 0.25 ends at three o'clock.
        ring.addCentredArc(circle.getCentreX(), circle.getCentreY(), side / 2, side / 2, 0.0f, 0.0f,
                           static_cast<float>(progress * juce::MathConstants<double>::twoPi), true);
        g.setColour(juce::Colours::white);
        g.strokePath(ring, juce::PathStrokeType(2.0f));
    }
    const auto mark = circle.reduced(side * 0.3f);
    g.setColour(juce::Colours::white);
    if (state == 1) {
        const float bar = mark.getWidth() / 3;
        g.fillRect(mark.withWidth(bar));
        g.fillRect(mark.withTrimmedLeft(2 * bar));
    } else {
        juce::Path play;
        play.addTriangle(mark.getX(), mark.getY(), mark.getRight(), mark.getCentreY(), mark.getX(), mark.getBottom());
        g.fillPath(play);
    }
}

} // namespace zov::toolkitboxes

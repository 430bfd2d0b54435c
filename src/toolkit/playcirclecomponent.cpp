/*
 * Draws a round play/pause button whose ring shows progress, and toggles it on a mouse press.
 * State 0 shows the play symbol, any other value the pause symbol. The setters store a value and
 * ask for a repaint, and paint() reads state and progress afresh each time. A press changes the
 * state itself, then tells the owner to resume or pause.
 */
#include "toolkit/playcirclecomponent.h"

#include <algorithm>
#include <cmath>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/interfacecolours.h"

namespace zov::toolkit {

const juce::Colour PlayCircleComponent::ringColour{160, 160, 160};
const juce::Colour PlayCircleComponent::symbolFallback = juce::Colour::fromFloatRGBA(0.82f, 0.82f, 0.84f, 1.0f);

PlayCircleComponent::PlayCircleComponent(t_object *o) : owner(o) { setOpaque(false); }

void PlayCircleComponent::setState(int s)
{
    if (s == state)
        return;
    state = s;
    repaint();
}

void PlayCircleComponent::setProgress(double p)
{
    /* A NaN never equals itself and would repaint on every frame: it stands for no progress. */
    if (std::isnan(p))
        p = 0.0;
    // Repeating the same value costs no repaint.
    if (p == progress)
        return;
    progress = p;
    repaint();
}

// Repaints even when nothing changed, unlike initializePreview(), which goes through the setters.
void PlayCircleComponent::reset()
{
    state = 0;
    progress = 0.0;
    repaint();
}

void PlayCircleComponent::initializePreview()
{
    setState(0);
    setProgress(0.0);
}

// Insets the symbol inside the ring: 40 by 40 gives x 12.7, y 11.5, width 14.6, height 17. The
// clamp to zero matters for widths below about 6.8, where the insets would make the size negative.
juce::Rectangle<float> PlayCircleComponent::symbolArea(float w, float h)
{
    const float a = w - 3.0f, b = h - 3.0f;
    const float ix = 0.28f * w, iy = 0.25f * h;
    return {ix + 1.5f, iy + 1.5f, std::max(0.0f, a - 2.0f * ix), std::max(0.0f, b - 2.0f * iy)};
}

void PlayCircleComponent::getPlayButtonPath(juce::Rectangle<float> r, juce::Path &path)
{
    path.clear();
    path.addTriangle(r.getX() + 0.1f * r.getWidth(), r.getY(), r.getRight(), r.getY() + 0.5f * r.getHeight(),
                     r.getX() + 0.1f * r.getWidth(), r.getBottom());
}

// Two bars of 40% each leave a gap of 20%: a width of 10 gives 0 to 4 and 6 to 10.
void PlayCircleComponent::getPauseButtonPath(juce::Rectangle<float> r, juce::Path &path)
{
    path.clear();
    path.addRectangle(r.getX(), r.getY(), 0.4f * r.getWidth(), r.getHeight());
    path.addRectangle(r.getX() + 0.6f * r.getWidth(), r.getY(), 0.4f * r.getWidth(), r.getHeight());
}

void PlayCircleComponent::mouseDown(const juce::MouseEvent &)
{
    pressed = true;
    state = state == 0 ? 1 : 0;
    repaint();
    // Without an owner the button still toggles, but no message is sent.
    if (!owner)
        return;
    if (state != 0)
        object_method(owner, gensym("resume"), gensym(getComponentID().toRawUTF8()), this);
    else
        object_method(owner, gensym("pause"));
}

void PlayCircleComponent::mouseUp(const juce::MouseEvent &)
{
    pressed = false;
    repaint();
}

void PlayCircleComponent::paint(juce::Graphics &g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float a = w - 3.0f, b = h - 3.0f;
    if (a <= 0.0f || b <= 0.0f)
        return;
    // The radii are half of the size less 3, so the 3-wide stroke ends at the component's edge: at
    // width 40 the centre is 20, the radius 18.5 and the outer edge 20.
    const float cx = a / 2 + 1.5f, cy = b / 2 + 1.5f;
    const juce::PathStrokeType stroke(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const float twoPi = juce::MathConstants<float>::twoPi;

    juce::Path ring;
    ring.addCentredArc(cx, cy, a / 2, b / 2, 0.0f, 0.0f, twoPi, true);
    g.setColour(ringColour);
    g.strokePath(ring, stroke);

    const juce::Colour on = interfaceColour("toolbar_enabled_off", symbolFallback);
    juce::Path arc;
    // Only values strictly between 0 and 1 shorten the arc: 0.25 draws a quarter clockwise from
    // the top, while 0 and 1 both draw the full circle.
    const bool partial = progress > 0.0 && progress < 1.0;
    arc.addCentredArc(cx, cy, a / 2, b / 2, 0.0f, 0.0f, partial ? static_cast<float>(progress) * twoPi : twoPi, true);
    g.setColour(on);
    g.strokePath(arc, stroke);

    juce::Path symbol;
    if (state != 0)
        getPauseButtonPath(symbolArea(w, h), symbol);
    else
        getPlayButtonPath(symbolArea(w, h), symbol);
    // Still filled with the arc's colour.
    g.fillPath(symbol);
}

} // namespace zov::toolkit

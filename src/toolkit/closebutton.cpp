/*
 * Draws a filled disc with a white cross and manages the lifetime of one listener it owns:
 * registered when handed over, unregistered before it is replaced or destroyed.
 */
#include "toolkit/closebutton.h"

namespace zov::toolkit {

CloseButton::CloseButton(const juce::String &name)
    : juce::Button(name),
      normalColour(juce::Colours::lightgrey.darker(0.2f)),
      overColour(juce::Colours::lightgrey.darker(0.3f)),
      downColour(juce::Colours::lightgrey)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
}

CloseButton::~CloseButton()
{
    // The base class outlives this class's members, so it must drop the pointer before the
    // listener is deleted.
    if (ownedListener)
        removeListener(ownedListener.get());
}

void CloseButton::setOwnedListener(std::unique_ptr<juce::Button::Listener> listener)
{
    if (ownedListener)
        removeListener(ownedListener.get());
    ownedListener = std::move(listener);
    if (ownedListener)
        addListener(ownedListener.get());
}

void CloseButton::paintButton(juce::Graphics &g, bool isMouseOver, bool isButtonDown)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float d = 0.3f * w;
    juce::Path disc;
    disc.addEllipse(0.0f, 0.0f, w, h);
    disc.setUsingNonZeroWinding(false);
    // A press dragged off the button shows the normal colour again, since letting go there does
    // not click.
    g.setColour(isMouseOver && isButtonDown ? downColour : isMouseOver ? overColour : normalColour);
    g.fillPath(disc);
    g.setColour(juce::Colours::white);
    g.drawLine(d, d, w - d, h - d, 1.0f);
    g.drawLine(w - d, d, d, h - d, 1.0f);
}

} // namespace zov::toolkit

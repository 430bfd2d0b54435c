/*
 * Handles the life of the delete button from the canvas's mouse move to the removal of the cord.
 * The canvas owns the button through cordDeleter and replaces it when the mouse reaches another
 * cord. The button's own mouse callbacks go back to the canvas's makeDeleterDisappear, which
 * destroys the button and, if given a cord, asks the controller to remove it.
 */
#include "view/corddeleter.h"

#include "editing/controller.h"
#include "object/atomaccessors.h"
#include "patcher/patcher.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

PatchlineDeleterComponent::PatchlineDeleterComponent(PatcherComponent *owner, PatchlineComponent *cord, int x, int y)
    : ZoomableComponent(owner->getZoomController()), owner(owner), cordComponent(cord), x(x), y(y)
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    setComponentEffect(&shadow);
}

void PatchlineDeleterComponent::getBoundsCanvasRelative(double &bx, double &by, double &w, double &h)
{
    bx = x, by = y, w = h = size;
}

void PatchlineDeleterComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    juce::Colour fill = juce::Colours::red.withAlpha(0.85f);
    if (pressed)
        fill = fill.darker(0.25f);
    juce::Path disc;
    disc.addEllipse(0, 0, size, size);
    g.setColour(fill);
    g.fillPath(disc, t);
    g.setColour(juce::Colours::white);
    g.drawLine(4, 4, size - 4, size - 4);
    g.drawLine(4, size - 4, size - 4, 4);
}

// Passing no cord removes the button alone.
void PatchlineDeleterComponent::mouseExit(const juce::MouseEvent &) { owner->makeDeleterDisappear(this, nullptr); }

void PatchlineDeleterComponent::mouseDown(const juce::MouseEvent &)
{
    pressed = true;
    repaint();
}

void PatchlineDeleterComponent::mouseUp(const juce::MouseEvent &)
{
    // If the cord has gone since the button was shown, the pointer is null and only the button
    // goes.
    owner->makeDeleterDisappear(this, cordComponent.getComponent());
}

/* ---- the canvas's side ---- */

void PatcherComponent::lockedLineEditMouseMove(const juce::MouseEvent &e)
{
    int segment = 0;
    PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment);
    if (!cord)
        return;
    const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
    // A button already showing for this cord stays where it is, so it does not follow the mouse.
    if (auto *old = dynamic_cast<PatchlineDeleterComponent *>(cordDeleter.get()))
        if (old->cordComponent.getComponent() == cord)
            return;
    cordDeleter = std::make_unique<PatchlineDeleterComponent>(this, cord, p.x - 8, p.y - 8);
    addAndMakeVisible(cordDeleter.get());
    cordDeleter->setBounds(p.x - 8, p.y - 8, 16, 16);
}

void PatcherComponent::makeDeleterDisappear(juce::Component *deleter, PatchlineComponent *c)
{
    // The cord's object is fetched first, as the reset below destroys the button that may be
    // making this call.
    t_object *cord = c ? c->getObject() : nullptr;
    // The toolkit allows a component to go inside its own mouse callback.
    if (deleter && deleter == cordDeleter.get())
        cordDeleter.reset();
    if (!cord)
        return;
    t_atom a = {};
    atom_setobj(&a, cord);
    jpatchercontroller_removelines(controller(), 1, &a);
}

} // namespace zov::view

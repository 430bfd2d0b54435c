/* The rubber band: the rectangle a drag on the empty canvas spans selects the boxes it meets
   (and, with Option, the cords); with Shift it toggles against the selection that existed when
   the band began. The band is painted by the content component; a drag outside the visible
   area scrolls towards the mouse. */
#include <algorithm>

#include "box/boxaccessors.h"
#include "patcher/patcher.h"
#include "platform/x11minimised.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherviewport.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

namespace {

const juce::Identifier kSelectedAtDragStart("selected_at_drag_start");

/* Taken when the band meets it, or with toggle when meeting it differs from how it was. */
bool takes(juce::Component *c, bool hit, bool toggle)
{
    return toggle ? hit != static_cast<bool>(c->getProperties()[kSelectedAtDragStart]) : hit;
}

/* The view's side of the choice, read once a step (its attributes are looked up by name). */
struct BandScope {
    bool backgroundShown, boxesShown, presentation;
};

bool boxQualifies(const BandScope &scope, BoxComponent *c)
{
    const bool layerShown = jbox_get_background(c->box) ? scope.backgroundShown : scope.boxesShown;
    return layerShown && (!scope.presentation || jbox_get_presentation(c->box));
}

/* Overshoot past one side of the visible area, as a scroll step: a fifth of it (toward zero),
   but 100 at once past 504 pixels to the right or below. */
int scrollStep(int at, int extent)
{
    const int over = at < 0 ? at : (at > extent ? at - extent : 0);
    return over > 504 ? 100 : over / 5;
}

} // namespace

void PatcherComponent::selectWithin(bool boxes, bool lines, const juce::Rectangle<int> *r, bool toggle)
{
    if (getLocked())
        return;
    // Each box taken or left shows or hides its sizing handles and repaints: the toolkit asks
    // the X server per component whether the window is minimised.
    zov::platform::x11::HeldMinimisedAnswers heldShowing;
    if (boxes) {
        const BandScope scope{backgroundLayer->isVisible() && jpatcher_get_bglocked(patcher) == 0,
                              boxLayer->isVisible(), getPresentation()};
        const int m = boxComponents.empty() ? 0 : boxComponents.front()->getMarginForScreen();
        juce::Array<SelectableComponent *> wanted;
        // The rectangles first: only the boxes the band takes are asked about their layer.
        for (BoxComponent *c : boxComponents)
            if ((!r || takes(c, r->intersects(c->getBounds().reduced(m)), toggle)) && boxQualifies(scope, c))
                wanted.add(c);
        selectedBoxes.setSelectedComponents(wanted);
    }
    if (lines && !getPresentation()) {
        juce::Array<SelectableComponent *> wanted;
        if (cordLayer->isVisible())
            for (PatchlineComponent *c : lineComponents)
                if (!r || takes(c, c->intersects(*r, nullptr), toggle))
                    wanted.add(c);
        selectedLines.setSelectedComponents(wanted);
    }
}

void PatcherComponent::repaintDragRect()
{
    if (dragRect.getWidth() == 0 && dragRect.getHeight() == 0)
        return;
    const juce::Rectangle<int> r = dragRect + getWorld()->getPosition();
    content->repaint(r.expanded(1));
}

void PatcherComponent::handleDragAutoScroll(const juce::MouseEvent &e)
{
    const juce::Point<int> p = e.getEventRelativeTo(viewport).getPosition();
    const int wv = viewport->getMaximumVisibleWidth(), hv = viewport->getMaximumVisibleHeight();
    if (wv <= 0 || hv <= 0 || (p.x > 0 && p.x < wv && p.y > 0 && p.y < hv))
        return;
    beginDragAutoRepeat(50);
    const int x = std::clamp(viewport->getViewPositionX() + scrollStep(p.x, wv), 0, std::max(0, content->getWidth() - wv));
    const int y = std::clamp(viewport->getViewPositionY() + scrollStep(p.y, hv), 0, std::max(0, content->getHeight() - hv));
    viewport->setViewPosition(x, y);
}

} // namespace zov::view

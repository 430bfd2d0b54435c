/* The rubber band: the rectangle a drag on the empty canvas spans selects the boxes it meets
   (and, with Option, the cords); with Shift it toggles against the selection that existed when
   the band began. The band is painted by the content component; a drag outside the visible
   area scrolls towards the mouse. */
#include <algorithm>

#include "box/boxaccessors.h"
#include "patcher/patcher.h"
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
    const bool was = c->getProperties()[kSelectedAtDragStart];
    return toggle ? hit != was : hit;
}

bool boxQualifies(PatcherComponent *pc, BoxComponent *c, bool bglocked)
{
    const bool layerShown = jbox_get_background(c->box) ? pc->backgroundLayer->isVisible() && !bglocked
                                                         : pc->boxLayer->isVisible();
    return layerShown && (!pc->getPresentation() || jbox_get_presentation(c->box));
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
    if (boxes) {
        const bool bglocked = jpatcher_get_bglocked(patcher) != 0;
        juce::Array<SelectableComponent *> wanted;
        for (BoxComponent *c : boxComponents) {
            if (!boxQualifies(this, c, bglocked))
                continue;
            const int m = c->getMarginForScreen();
            if (!r || takes(c, r->intersects(c->getBounds().reduced(m)), toggle))
                wanted.add(c);
        }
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

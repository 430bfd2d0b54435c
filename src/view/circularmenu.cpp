/* The view's half of the boxes' popup menus: the round button's drawing and zone, the menu
   layer's calls and the canvas's opening of the object menu. */
#include "view/circularmenu.h"

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"

namespace zov::view {

namespace {

CircularMenuCalls &circularCalls()
{
    static CircularMenuCalls calls;
    return calls;
}

} // namespace

void setCircularMenuCalls(const CircularMenuCalls &calls) { circularCalls() = calls; }

const CircularMenuCalls &circularMenuCalls() { return circularCalls(); }

void PostCircularMenu::paintLogoCircle(juce::Graphics &g, int size, bool hover, bool pressed)
{
    juce::Colour fill = juce::Colours::grey, mark = juce::Colours::white;
    jcolor_getjucecolor(zov::sym("patcher_circle_fill"), fill);
    jcolor_getjucecolor(zov::sym("patcher_circle_outline"), mark);
    if (hover || pressed)
        mark = mark.darker(0.7f);
    const float s = static_cast<float>(size);
    g.setColour(fill);
    g.fillEllipse(0, 0, s, s);
    juce::Path triangle;
    triangle.addTriangle(0.35f * s, 0.25f * s, 0.75f * s, 0.5f * s, 0.35f * s, 0.75f * s);
    g.setColour(mark);
    g.fillPath(triangle);
}

bool PostCircularMenu::isCanvasPointOverButton(double x, double y, double, double h, double px, double py)
{
    const double m = BoxComponent::kMargin;
    const double innerX = x + m, innerY = y + m, innerH = h - 2 * m;
    // The rectangle is the component's, the box grown by its margin: the height that rules the
    // button out is the box's own.
    if (innerH < 8)
        return false;
    return innerX <= px && px < innerX + 6 && innerY + 0.1 * h <= py && py < innerY + innerH - 0.1 * h;
}

bool PostCircularMenu::isPointOverButton(BoxComponent *box, const juce::MouseEvent &e)
{
    if (!box)
        return false;
    const juce::Point<int> p = e.getEventRelativeTo(box).getPosition();
    double px = 0, py = 0;
    box->patcherComponent->componentPositionToCanvas(box, p.x, p.y, px, py);
    double x = 0, y = 0, w = 0, h = 0;
    box->getBoundsCanvasRelative(x, y, w, h);
    return isCanvasPointOverButton(x, y, w, h, px, py);
}

void PatcherComponent::showCircleMenuFor(BoxComponent *b)
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    if (auto show = circularMenuCalls().showObjectMenu; show && b)
        show(b, this);
    if (!self)
        return;
    freeInspectorButtonIfSafe();
    // The menu had the pointer: what is under it now is told as a move would.
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (!mouse.isDragging())
        mouse.triggerFakeMove();
}

} // namespace zov::view

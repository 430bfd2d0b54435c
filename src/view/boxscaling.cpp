#include "view/boxscaling.h"

#include <cmath>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "patcher/patcher.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherviews.h"
#include "view/patchercomponent.h"

namespace zov::view {

BoxScalingComponent::BoxScalingComponent(PatcherComponent *owner, int kind)
    : ZoomableComponent(owner->getZoomController()), owner(owner), kind(kind)
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    long count = 0;
    t_atom *atoms = nullptr;
    if (owner->getSelectedBoxes().getSelectedObjects(&count, &atoms, 0, 0) == ZOV_ERR_NONE && atoms)
        boxes.assign(atoms, atoms + count);
    sysmem_freeptr(atoms);
    long lineCount = 0;
    t_atom *found = nullptr;
    if (!boxes.empty() &&
        jpatcher_getfullyconnectedlines(reinterpret_cast<t_jpatcher *>(owner->patcher), static_cast<long>(boxes.size()),
                                        boxes.data(), &lineCount, &found) == ZOV_ERR_NONE &&
        found)
        lines.assign(found, found + lineCount);
    sysmem_freeptr(found);
}

void BoxScalingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = y = w = h = 0;
    if (boxes.empty())
        return;
    t_rect span{};
    if (jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(owner->patcher), owner->view, static_cast<long>(boxes.size()),
                         boxes.data(), &span) != ZOV_ERR_NONE)
        return;
    rect = span;
    x = rect.x - kInset;
    y = rect.y - kInset;
    w = rect.width + 2 * kInset;
    h = rect.height + 2 * kInset;
}

void BoxScalingComponent::resized()
{
    const float s = kHandleSize, h = s / 2;
    const auto W = static_cast<float>(rect.width), H = static_cast<float>(rect.height);
    const float midX = std::round(W / 2), midY = std::round(H / 2);
    handleRects = {juce::Rectangle<float>(-h, -h, s, s),          {W / 2 - h, -h, s, s},
                   {W - h, -h, s, s},                              {W - h, midY - h, s, s},
                   {W - h, H - h, s, s},                           {midX - h, H - h, s, s},
                   {-h, H - h, s, s},                              {-h, H / 2 - h, s, s},
                   {0, 0, W, H}};
}

int BoxScalingComponent::whichSizingRect(int x, int y) const
{
    const double zoom = owner->getZoomFactor();
    const auto p = static_cast<float>(x / zoom - kInset), q = static_cast<float>(y / zoom - kInset);
    for (int i = 0; i < static_cast<int>(handleRects.size()); ++i)
        if (handleRects[size_t(i)].contains(p, q))
            return i;
    return -1;
}

bool BoxScalingComponent::hitTest(int x, int y) { return whichSizingRect(x, y) != -1; }

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e)
{
    switch (whichSizingRect(e.x, e.y)) {
    case 0: case 4: setMouseCursor(juce::MouseCursor::TopLeftCornerResizeCursor); break;
    case 1: case 5: setMouseCursor(juce::MouseCursor::UpDownResizeCursor); break;
    case 2: case 6: setMouseCursor(juce::MouseCursor::TopRightCornerResizeCursor); break;
    case 3: case 7: setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); break;
    case kInside: setMouseCursor(juce::MouseCursor::DraggingHandCursor); break;
    default: break;
    }
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }

void BoxScalingComponent::mouseDown(const juce::MouseEvent &e)
{
    hitRect = whichSizingRect(e.x, e.y);
    startRect = rect;
}

void BoxScalingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_jrgba bg{1, 1, 1, 1};
    jpatcher_get_editing_bgcolor(reinterpret_cast<t_jpatcher *>(owner->patcher), &bg);
    g.setColour(juce_color_from_jrgba(&bg).contrasting(0.75f).withAlpha(0.75f));
    const auto inset = static_cast<float>(kInset - 0.5);
    const juce::AffineTransform shifted = juce::AffineTransform::translation(inset, inset).followedBy(t);
    const juce::PathStrokeType stroke(static_cast<float>(owner->getZoomFactor()));
    for (const juce::Rectangle<float> &r : handleRects) {
        juce::Path p;
        p.addRectangle(r);
        g.strokePath(p, stroke, shifted);
    }
}

void PatcherComponent::dropScalingOverlay()
{
    BoxScalingComponent *overlay = scalingComponent.getComponent();
    if (!overlay)
        return;
    delete overlay;
    // No box kept its handles under the overlay; left without them, a selection would look empty.
    for (int i = selectedBoxes.getNumSelected(); --i >= 0;)
        selectedBoxes.updateComponent(selectedBoxes.getSelectedItem(i));
}

void PatcherComponent::menu_scale()
{
    if (BoxScalingComponent *old = scalingComponent.getComponent()) {
        const int mode = old->kind;
        dropScalingOverlay();
        if (mode == 0)
            return;
    }
    auto *overlay = new BoxScalingComponent(this, 0);
    scalingComponent = overlay;
    overlayLayer->addAndMakeVisible(overlay);
    overlay->updateComponentBounds();
    selectedBoxes.updateSelectionForView();
}

} // namespace zov::view

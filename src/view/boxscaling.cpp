/*
 * Turns mouse input on a frame around a fixed set of boxes into moves and scalings made through
 * the canvas and its editing controller. A press records which rectangle was hit and the frame at
 * that moment. Each drag step computes new edges from that record, writes box rectangles and cord
 * points, then asks for new bounds; getBoundsCanvasRelative measures the span again and, during a
 * gesture, refreshes the readout. Calls into the canvas or controller may delete the overlay, so
 * drag and release code checks a SafePointer before touching members again. The last two functions
 * create and remove the overlay for the canvas.
 */
#include "view/boxscaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "box/boxaccessors.h"
#include "editing/controller.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "view/boxcomponent.h"
#include "view/boxdrag.h"
#include "view/canvaslisteners.h"
#include "view/gestureinput.h"
#include "view/mousemodifiers.h"
#include "zov/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherviews.h"
#include "view/patchercomponent.h"

namespace zov::view {

// Boxes and cords are looked up once, here. A later change of selection does not alter the set
// that is scaled.
BoxScalingComponent::BoxScalingComponent(PatcherComponent *owner, int kind)
    : ZoomableComponent(owner->getZoomController()), owner(owner), kind(kind)
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    long count = 0;
    t_atom *atoms = nullptr;
    if (owner->getSelectedBoxes().getSelectedObjects(&count, &atoms, 0, 0) == ZOV_ERR_NONE && atoms)
        boxes.assign(atoms, atoms + count);
    // The vector holds its own copies by now, so the returned array is released whether or not the
    // query succeeded.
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

// With no boxes, or when the span cannot be measured, the frame is reported as all zeros and rect
// keeps its last value. Otherwise the span grows by kInset on each side: x 50 and width 100 give x
// 44 and width 112, which leaves room for the handle halves that stick out of the span.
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
    // rect is fresh at this point, so the numbers shown match the frame being laid out.
    if (moving)
        showReadout();
}

// The bubble is a desktop window of its own and not a child of the overlay, so it has to be
// removed explicitly.
BoxScalingComponent::~BoxScalingComponent() { freeBubble(); }

void BoxScalingComponent::freeBubble()
{
    if (auto *b = bubble.getComponent())
        b->deleteMe();
    bubble = nullptr;
}

// Creates the bubble on first use and reuses it for the rest of the gesture. The window ignores
// clicks and keys, so it cannot take input from the drag.
void BoxScalingComponent::showReadout()
{
    auto *b = bubble.getComponent();
    if (!b) {
        b = new toolkit::MyBubbleMessageComponent();
        bubble = b;
        b->setFadeTimes(0, 0);
        b->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                        juce::ComponentPeer::windowIgnoresKeyPresses);
    }
    char action[256], numbers[256], text[520];
    if (hitRect == kInside) {
        std::snprintf(action, sizeof action, "%s", str_tr("move"));
        std::snprintf(numbers, sizeof numbers, "\xce\x94x=%.0f \xce\x94y=%.0f", rect.x - startRect.x, rect.y - startRect.y);
    } else {
        std::snprintf(action, sizeof action, "%s", str_tr(commandHeld(gestureModifiers()) ? "scale spacing" : "scale"));
        // A start width of 200 that is now 250 reads 125.0%. An axis without start extent reads
        // 100, in line with the factor of 1 that scaleStep gives it.
        const double sw = startRect.width > 0 ? 100 * rect.width / startRect.width : 100;
        const double sh = startRect.height > 0 ? 100 * rect.height / startRect.height : 100;
        std::snprintf(numbers, sizeof numbers, "%s=%.1f%% %s=%.1f%%", str_tr("width"), sw, str_tr("height"), sh);
    }
    // Each part holds at most 255 bytes, so with the separator the text needs 513 bytes including
    // its terminator and fits.
    std::snprintf(text, sizeof text, "%s: %s", action, numbers);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    owner->canvasToScreen(rect.x, rect.y, x0, y0);
    owner->canvasToScreen(rect.x + rect.width, rect.y + rect.height, x1, y1);
    b->showAt(juce::Rectangle<int>(x0 - 10, y0 - 10, std::max(0, x1 - x0 + 20), std::max(0, y1 - y0 + 20)),
              juce::String::fromUTF8(text));
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent &e)
{
    // hitRect is -1 until a press has landed on a handle or the inside.
    if (hitRect < 0)
        return;
    juce::Component::SafePointer<BoxScalingComponent> self(this);
    if (!moving) {
        // The gesture begins with the first drag event, not with the press, so a plain click opens
        // no undo step. The call may delete the overlay, hence the check before moving is written.
        owner->beginMoveBoxes(static_cast<long>(boxes.size()), boxes.data(), "Scale", true);
        if (!self)
            return;
        moving = true;
    }
    if (hitRect == kInside) {
        const double zoom = owner->getZoomFactor();
        // Passes the whole distance since the press, converted from pixels: 30 pixels at zoom 2
        // are 15 canvas units.
        owner->moveBoxes(e.getDistanceFromDragStartX() / zoom, e.getDistanceFromDragStartY() / zoom);
    } else {
        scaleStep(e);
    }
    if (self)
        updateComponentBounds();
}

// Computes the dragged frame's edges L, T, R, B and maps each box and cord point from the start
// frame into it. Working from start values, not from the last step's result, keeps rounding from
// piling up.
void BoxScalingComponent::scaleStep(const juce::MouseEvent &e)
{
    double ax = 0, ay = 0, bx = 0, by = 0;
    owner->componentPositionToCanvas(this, e.getMouseDownX(), e.getMouseDownY(), ax, ay);
    owner->componentPositionToCanvas(this, e.x, e.y, bx, by);
    const double dx = bx - ax, dy = by - ay;
    const int m = hitRect;
    const double x0 = startRect.x, y0 = startRect.y, w0 = startRect.width, h0 = startRect.height;
    // Handles count clockwise from the top left, so 0, 6 and 7 carry the left edge, 2 to 4 the
    // right, 0 to 2 the top and 4 to 6 the bottom. An edge the handle does not carry stays where
    // it was and anchors the scaling.
    double L = (m == 0 || m == 6 || m == 7) ? x0 + dx : x0;
    double R = (m == 2 || m == 3 || m == 4) ? x0 + w0 + dx : x0 + w0;
    double T = (m == 0 || m == 1 || m == 2) ? y0 + dy : y0;
    double B = (m == 4 || m == 5 || m == 6) ? y0 + h0 + dy : y0 + h0;
    // Has to come before the factors below, which are taken from the constrained edges.
    if (shiftHeld(e.mods))
        constrainAspectRatio(m, L, T, R, B, startRect);
    // An axis that starts without extent is not scaled: its ratio would divide by zero.
    const double fx = w0 > 0 ? (R - L) / w0 : 1.0, fy = h0 > 0 ? (B - T) / h0 : 1.0;
    auto *patcher = reinterpret_cast<t_jpatcher *>(owner->patcher);
    t_object *const editor = owner->controller();
    // The two views keep separate rectangles; the one belonging to the view on screen is written.
    t_symbol *which = gensym(owner->getPresentation() ? "presentation_rect" : "patching_rect");
    static const juce::Identifier startX("start_x"), startY("start_y"), startW("start_width"), startH("start_height"),
        startFont("start_fontsize");
    // Read at each step, so Command can go down or up in the middle of a drag.
    const bool scaleObjects = !commandHeld(e.mods);
    juce::Component::SafePointer<BoxScalingComponent> self(this);
    // Paired with the finish call after the loop. That call uses a local copy of the patcher
    // pointer, so it still works when the loop stops because the overlay is gone.
    jpatcher_beginbulkupdate(patcher);
    for (t_atom &a : boxes) {
        auto *box = atom_gettype(&a) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
        BoxComponent *c = box ? owner->boxComponentFromBox(box) : nullptr;
        if (!c)
            continue;
        juce::NamedValueSet &p = c->getProperties();
        const double sx = p.getWithDefault(startX, 0.0), sy = p.getWithDefault(startY, 0.0);
        const double sw = p.getWithDefault(startW, 0.0), sh = p.getWithDefault(startH, 0.0);
        const double sf = p.getWithDefault(startFont, 0.0);
        const bool nogrow = jbox_get_nogrow(box) != 0, growy = jbox_get_growy(box) != 0,
                   growboth = jbox_get_growboth(box) != 0;
        const bool sizeIt = scaleObjects && !nogrow;
        if (sizeIt && !growy && !growboth) {
            // A stored size of 0 means the font has not been saved yet. The attribute is saved and
            // the size noted once, before the first new rectangle is set; later steps find a value
            // above 0 and skip this.
            if (sf == 0) {
                jpatchercontroller_saveattr(editor, 0, 1, &a, gensym("fontsize"));
                p.set(startFont, jbox_get_fontsize(box));
            }
        } else if (sf > 0) {
            jbox_set_fontsize(box, sf);  // Command went down: the font is as it was
        }
        // Start frame x 100, width 200, right edge dragged by 100: fx is 300 / 200 = 1.5. A box at
        // x 150, 40 wide, moves to 100 + 50 * 1.5 = 175, its right edge goes from 190 to 235, and
        // the width becomes 60.
        t_rect r{L + (sx - x0) * fx, T + (sy - y0) * fy, sw, sh};
        if (sizeIt) {
            r.width = L + (sx + sw - x0) * fx - r.x;
            // growy alone makes the box square, and growboth scales the height by the vertical
            // factor. Other boxes keep their start proportions: 40 by 20 widened to 60 becomes 30
            // high. A start width of 0 keeps the start height, since the ratio would divide by
            // zero.
            if (growy && !growboth)
                r.height = r.width;
            else if (growboth)
                r.height = T + (sy + sh - y0) * fy - r.y;
            else
                r.height = sw > 0 ? sh * r.width / sw : sh;
        }
        jpatchercontroller_setboxrect(editor, sizeIt ? 3 : 1, &a, which, &r);
        // The loop runs over a member vector, so it must not advance once the overlay is gone.
        if (!self)
            break;
    }
    jpatcher_finishbulkupdate(patcher);
    if (!self || lines.empty())
        return;
    // Read once per drag, with one entry for each cord, so that index i means the same cord in
    // both vectors. mouseUp empties the lists, and the next drag reads the points afresh.
    if (midpointLists.empty()) {
        for (t_atom &a : lines) {
            auto *cord = atom_gettype(&a) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
            midpointLists.push_back(cordMidpoints(cord));
        }
    }
    for (size_t i = 0; i < lines.size() && i < midpointLists.size(); ++i) {
        const std::vector<double> &points = midpointLists[i];
        if (points.empty())
            continue;
        std::vector<t_atom> scratch(points.size());
        // All values are copied before the pairs are mapped, so an unpaired last value is passed
        // on unchanged: of five values, the first four are mapped.
        for (size_t j = 0; j < points.size(); ++j)
            atom_setfloat(&scratch[j], points[j]);
        for (size_t j = 0; j + 1 < points.size(); j += 2) {
            atom_setfloat(&scratch[j], L + (points[j] - x0) * fx);
            atom_setfloat(&scratch[j + 1], T + (points[j + 1] - y0) * fy);
        }
        jpatchercontroller_setattr(editor, 1, &lines[i], gensym("midpoints"), 0, static_cast<long>(scratch.size()),
                                   scratch.data());
        if (!self)
            return;
    }
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent &)
{
    juce::Component::SafePointer<BoxScalingComponent> self(this);
    if (moving) {
        // Cleared before the gesture ends, so that a bounds update during endMoveBoxes does not
        // bring up the readout again.
        moving = false;
        owner->endMoveBoxes();
        if (!self)
            return;
    }
    freeBubble();
    midpointLists.clear();
}

// Lays out the rectangles in the order the hit codes rely on: clockwise from the top left, then
// the inside as index 8. Handles are centred on the frame line; with W 100, the right-hand ones
// span 97 to 103. rect must be current when this runs.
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
    // Undoes zoom and inset to reach coordinates relative to rect's corner: pixel 12 at zoom 2
    // gives 12 / 2 - 6 = 0. Handles overlap the inside, which comes last in the array, so a handle
    // wins where both contain the point.
    const double zoom = owner->getZoomFactor();
    const auto p = static_cast<float>(x / zoom - kInset), q = static_cast<float>(y / zoom - kInset);
    for (int i = 0; i < static_cast<int>(handleRects.size()); ++i)
        if (handleRects[size_t(i)].contains(p, q))
            return i;
    return -1;
}

// Points in the margin between handles do not belong to the overlay, so clicks there reach what
// lies beneath.
bool BoxScalingComponent::hitTest(int x, int y) { return whichSizingRect(x, y) != -1; }

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e)
{
    // Opposite handles resize along the same line and share a cursor.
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
    // Freezes the frame as the reference for the whole drag; rect itself changes with each bounds
    // update.
    startRect = rect;
}

void BoxScalingComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_jrgba bg{1, 1, 1, 1};
    jpatcher_get_editing_bgcolor(reinterpret_cast<t_jpatcher *>(owner->patcher), &bg);
    g.setColour(juce_color_from_jrgba(&bg).contrasting(0.75f).withAlpha(0.75f));
    const auto inset = static_cast<float>(kInset - 0.5);
    const juce::AffineTransform shifted = juce::AffineTransform::translation(inset, inset).followedBy(t);
    // JUCE transforms the path before stroking it, so t does not scale the line width. Using the
    // zoom factor as the width keeps the line one canvas unit thick.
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

// Works as a toggle: an overlay of kind 0 is removed and nothing replaces it, while one of another
// kind gives way to a new overlay of kind 0.
void PatcherComponent::menu_scale()
{
    if (BoxScalingComponent *old = scalingComponent.getComponent()) {
        // Read before the drop, which deletes the object.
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

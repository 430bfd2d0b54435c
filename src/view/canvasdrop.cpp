/* The canvas as a drop target: the drag image snaps to the left and top edges of boxes (within
   3 canvas units) and else to the grid of an unlocked view, with a guide line to each box
   snapped to; a drop is handed on in canvas units while the drag holds its screen point. The
   edges come from the canvas's sorted copy (boxedgeindex.cpp), let go when the drag leaves. */
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/symbols.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "view/alignmentguide.h"
#include "view/patchercomponent.h"
#include "zov/boxes.h"
#include "zov/objects.h"

namespace zov::view {
namespace {

constexpr double kObjectSnapTolerance = 3.0;

bool viewIsLocked(t_object *view) { return view && object_attr_getlong(view, gensym("locked")) != 0; }

} // namespace

void PatcherComponent::freeAlignmentGuides()
{
    if (!overlayLayer)
        return;
    for (int i = overlayLayer->getNumChildComponents() - 1; i >= 0; --i)
        if (auto *guide = dynamic_cast<AlignmentGuideComponent *>(overlayLayer->getChildComponent(i)))
            delete guide;
}

void PatcherComponent::snapDragPosition(const juce::String &, juce::Component *, int &x, int &y)
{
    freeAlignmentGuides();
    if (viewIsLocked(view))
        return;
    double cx = 0, cy = 0;
    componentPositionToCanvas(this, x, y, cx, cy);
    bool toGrid = false, toObjects = false;
    getEffectiveSnapSettings(toGrid, toObjects);
    bool snapped = false;
    if (toObjects) {
        auto *p = reinterpret_cast<t_jpatcher *>(patcher);
        t_object *left = snapEdges.snap(p, view, &cx, &cy, kObjectSnapTolerance, 1);
        t_object *top = snapEdges.snap(p, view, &cx, &cy, kObjectSnapTolerance, 2);
        t_rect r{};
        if (left && jbox_get_rect_for_view(left, view, &r) == 0)
            new AlignmentGuideComponent(this, {cx, std::min(cy, r.y)}, {cx, std::max(cy, r.y)});
        if (top && jbox_get_rect_for_view(top, view, &r) == 0)
            new AlignmentGuideComponent(this, {std::min(cx, r.x), cy}, {std::max(cx, r.x), cy});
        snapped = left || top;
    }
    if (!snapped && toGrid)
        jpatcher_snappointtogrid(patcher, &cx, &cy);
    canvasToComponentPosition(this, cx, cy, x, y);
}

bool PatcherComponent::itemGetDragImageOffset(const juce::String &description, juce::Component *source, int x, int y,
                                              juce::Point<int> &offset)
{
    t_jdrag *drag = getDrag(description);
    if (drag && jdrag_matchdragrole(&drag->ob, gensym("color"), 0))
        return true;
    int px = offset.x + x, py = offset.y + y;
    snapDragPosition(description, source, px, py);
    offset = {px - x, py - y};
    return true;
}

void PatcherComponent::itemDragMove(const SourceDetails &details)
{
    DragRecipient::itemDragMove(details);
    // Until the toolkit asks for the image offset itself, each move snaps the point under the
    // mouse, which shows the guides.
    juce::Point<int> offset;
    itemGetDragImageOffset(details.description.toString(), details.sourceComponent.get(), details.localPosition.x,
                           details.localPosition.y, offset);
}

void PatcherComponent::itemDragExit(const SourceDetails &details)
{
    DragRecipient::itemDragExit(details);
    freeAlignmentGuides();
    snapEdges.forget();
}

void PatcherComponent::itemDropped(const SourceDetails &details)
{
    freeAlignmentGuides();
    snapEdges.forget();
    const juce::String description = details.description.toString();
    const juce::Point<int> g = localPointToGlobal(details.localPosition);
    double cx = 0, cy = 0;
    componentPositionToCanvas(this, details.localPosition.x, details.localPosition.y, cx, cy);
    if (t_jdrag *drag = getDrag(description)) {
        drag->globalX = g.x;
        drag->globalY = g.y;
    }
    // The base would take the canvas point for pixels of this component when it stores the
    // screen point: it is stored above.
    juce::Component *kept = recipientComponent;
    recipientComponent = nullptr;
    // The drop may close the patcher, and this canvas with it.
    juce::Component::SafePointer<PatcherComponent> alive(this);
    dropped(description, details.sourceComponent.get(), static_cast<int>(cx), static_cast<int>(cy));
    if (alive)
        recipientComponent = kept;
}

void PatcherComponent::filesDropped(const juce::StringArray &files, int x, int y)
{
    freeAlignmentGuides();
    double cx = 0, cy = 0;
    componentPositionToCanvas(this, x, y, cx, cy);
    DragRecipient::filesDropped(files, static_cast<int>(cx), static_cast<int>(cy));
}

} // namespace zov::view

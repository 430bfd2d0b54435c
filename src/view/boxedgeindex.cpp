/* Snapping a dragged point to box edges from a sorted copy of the edges.

   Searching every box twice per move (left edge, then top edge) reads each box record through
   the candidate list, the visible-rectangle filter, the edge filter and the nearest-box pick:
   over a large patcher that is most of a drag move. Here the boxes the view shows are read once
   into two arrays sorted by left and by top edge, each entry with its rectangle and its place
   in the patcher's list; a move then finds the edges within the tolerance by binary search and
   picks among those few as the nearest-box pick does (the front-most of those under the point,
   else the nearest, the earlier in the list on a tie).

   The copy is taken again when anything it was made from may differ: a new stamp or size of the
   box list (a box added, freed or reordered: a freed box is never met again), another visible
   rectangle (scrolled, zoomed, resized), the view's mode, or a box's notification to the canvas
   (moved or resized), which calls forget(). A box record written directly, bypassing its
   setters, is not seen until one of those happens. Main thread. */
#include "view/boxedgeindex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherrecord.h"
#include "zov/objects.h"

namespace zov::view {
namespace {

bool sameEdgeIndexRect(const t_rect &a, const t_rect &b) { return std::memcmp(&a, &b, sizeof a) == 0; }


} // namespace

void BoxEdgeIndex::forget()
{
    taken = false;
    lefts.clear();
    tops.clear();
}

bool BoxEdgeIndex::current(t_jpatcher *patcher, t_object *view, bool presentation, bool clipped,
                           const t_rect &visible) const
{
    const t_atom_long count = patcher->boxes ? linklist_getsize(patcher->boxes) : 0;
    // A list without a stamp is read again on every snap.
    return taken && patcher == patcherTaken && view == viewTaken && patcher->boxorder != 0 &&
           patcher->boxorder == stampTaken && count == countTaken && presentation == presentationTaken &&
           clipped == clippedTaken && (!clipped || sameEdgeIndexRect(visible, visibleTaken));
}

void BoxEdgeIndex::take(t_jpatcher *patcher, bool presentation, bool clipped, const t_rect &visible)
{
    static t_symbol *const presentationRect = gensym("presentation_rect");
    static t_symbol *const patchingRect = gensym("patching_rect");
    lefts.clear();
    tops.clear();
    long order = 0;
    for (t_object *o : patcher::listedBoxes(patcher)) {
        const long at = order++;
        t_jbox *b = patcher::asListedBox(o);
        if (!b)
            continue;
        t_rect shown = visible;
        if (clipped && !jbox_intersectsrect(b, presentation ? presentationRect : patchingRect, &shown))
            continue;
        const t_rect r = presentation ? b->b_presentation_rect : b->b_patching_rect;
        // An edge that is not a number is near no point.
        if (!std::isnan(r.x))
            lefts.push_back({r.x, at, o, r});
        if (!std::isnan(r.y))
            tops.push_back({r.y, at, o, r});
    }
    const auto byEdge = [](const Edge &a, const Edge &b) { return a.at < b.at || (a.at == b.at && a.order < b.order); };
    std::sort(lefts.begin(), lefts.end(), byEdge);
    std::sort(tops.begin(), tops.end(), byEdge);
    taken = true;
    patcherTaken = patcher;
    stampTaken = patcher->boxorder;
    countTaken = patcher->boxes ? linklist_getsize(patcher->boxes) : 0;
    presentationTaken = presentation;
    clippedTaken = clipped;
    visibleTaken = visible;
}

t_object *BoxEdgeIndex::snap(t_jpatcher *patcher, t_object *view, double *px, double *py, double tolerance, long mode)
{
    if (!patcher || !px || !py || (mode != 1 && mode != 2))
        return nullptr;
    static t_symbol *const getvisiblecanvasrect = gensym("getvisiblecanvasrect");
    const bool presentation = view && box::boxServices().viewIsPresentation(view);
    const bool clipped = view && patcher::hasMethod(view, getvisiblecanvasrect);
    t_rect visible{};
    if (clipped)
        object_method(view, getvisiblecanvasrect, &visible);
    if (!current(patcher, view, presentation, clipped, visible)) {
        take(patcher, presentation, clipped, visible);
        viewTaken = view;
    }
    const std::vector<Edge> &edges = mode == 1 ? lefts : tops;
    const double point = mode == 1 ? *px : *py;
    const double low = point - tolerance, high = point + tolerance;
    // A point that is not finite is near nothing.
    if (!std::isfinite(*px) || !std::isfinite(*py))
        return nullptr;
    auto it = std::lower_bound(edges.begin(), edges.end(), low, [](const Edge &e, double v) { return e.at < v; });
    const Edge *front = nullptr, *nearest = nullptr;
    double nearestDistance = patcher::kNearestBoxReach2;
    for (; it != edges.end() && it->at <= high; ++it) {
        if (!patcher::finiteBoxRect(it->rect))
            continue;
        if (patcher::rectHoldsPoint(it->rect, *px, *py)) {
            if (!front || it->order > front->order)
                front = &*it;
            continue;
        }
        const double d = patcher::pointToRectDistance2(it->rect, *px, *py);
        if (d < nearestDistance || (nearest && d == nearestDistance && it->order < nearest->order)) {
            nearestDistance = d;
            nearest = &*it;
        }
    }
    const Edge *found = front ? front : nearest;
    if (!found)
        return nullptr;
    (mode == 1 ? *px : *py) = found->at;
    return found->box;
}

} // namespace zov::view

/*
 * Makes views of a patcher and measures the rectangle that encloses a set of its boxes and the
 * cords between them. The span reads the view's mode once, grows one running rectangle with the
 * boxes shown in that mode and then, outside presentation, with the cords for which finite bounds
 * can be found. Because both go into the same union, the result can reach beyond the boxes
 * themselves. With nothing to enclose it is a zero rectangle at the origin, still reported as
 * success.
 */
#include "patcher/patcherviews.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

namespace {

/* A cord's bounds: the drawing layer's, once it answers "getbounds", else those of its ends
   and midpoints. False for a cord without finite points. */
bool cordBounds(t_jpatchline *line, t_rect *r)
{
    static t_symbol *const getbounds = gensym("getbounds");
    if (zov::patcher::hasMethod(line, getbounds)) {
        *r = {0, 0, 0, 0};
        object_method(line, getbounds, r);
        return std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->width) && std::isfinite(r->height);
    }
    // An end without a point is left out and not counted as (0, 0). The points (10, 20), (50, 5)
    // and (30, 60) give x 10, y 5, width 40 and height 55.
    std::vector<double> xs, ys;
    double px = 0, py = 0;
    if (jpatchline_getstartpoint(line, &px, &py) == ZOV_ERR_NONE)
        xs.push_back(px), ys.push_back(py);
    for (t_atom_long i = 0; line->midpoints && i < line->midpoints->count; ++i)
        xs.push_back(line->midpoints->xy[2 * i]), ys.push_back(line->midpoints->xy[2 * i + 1]);
    if (jpatchline_getendpoint(line, &px, &py) == ZOV_ERR_NONE)
        xs.push_back(px), ys.push_back(py);
    if (xs.empty())
        return false;
    // One coordinate that is not finite rejects the whole cord: a NaN makes the minimum and
    // maximum meaningless, and an infinity would stretch the span without limit.
    for (size_t i = 0; i < xs.size(); ++i)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;
    const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
    const auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
    *r = {*x0, *y0, *x1 - *x0, *y1 - *y0};
    return true;
}

} // namespace

extern "C" {

t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner)
{
    if (!x)
        return nullptr;
    t_atom a[2];
    atom_setobj(a, x);
    long n = 1;
    if (owner)
        atom_setobj(a + n++, owner);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), n, a));
}

t_zov_err jpatcher_boxspan(t_jpatcher *x, t_object *view, long count, t_atom *boxes, t_rect *r)
{
    if (!x || !r)
        return ZOV_ERR_GENERIC;
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    // The view's mode is read once: a canvas asks for the span of all its boxes at every change
    // of its extent.
    const zov::box::ViewMode mode = zov::box::viewMode(view);
    auto extend = [&](const t_rect &b) {
        // The first rectangle replaces the zero start values. Without this, a lone box at (100,
        // 80) would give a span that begins at (0, 0).
        if (!any) {
            left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
            any = true;
            return;
        }
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    };
    auto merge = [&](t_object *box) {
        // Without a view no box is dropped for being hidden. With one, the mode decides both
        // whether a box counts and which rectangle attribute is read.
        if (!box || (view && zov::box::hiddenInMode(reinterpret_cast<t_jbox *>(box), mode)))
            return;
        t_rect b{};
        if (object_attr_get_rect(box, mode.rect, &b) != ZOV_ERR_NONE)
            return;
        extend(b);
    };
    std::vector<t_atom> set;
    if (count > 0 && boxes) {
        set.assign(boxes, boxes + count);
    } else {
        for (t_object *box : zov::patcher::listedBoxes(x))
            set.push_back(zov::objectAtom(box));
    }
    for (const t_atom &a : set)
        merge(atom_gettype(&a) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&a)) : nullptr);
    // The cords between the boxes, as a patching view draws them.
    long lineCount = 0;
    t_atom *lines = nullptr;
    if (!mode.presentation && !set.empty() &&
        jpatcher_getfullyconnectedlines(x, static_cast<long>(set.size()), set.data(), &lineCount, &lines) == 0) {
        const bool locked = mode.locked;
        for (long i = 0; i < lineCount; ++i) {
            auto *line = static_cast<t_jpatchline *>(atom_getobj(lines + i));
            t_rect b{};
            // A locked view leaves hidden cords out, and a cord without usable bounds is passed
            // over instead of failing the span.
            if (!line || (locked && line->hidden) || !cordBounds(line, &b))
                continue;
            extend(b);
        }
        if (lines)
            sysmem_freeptr(lines);
    }
    *r = {left, top, right - left, bottom - top};
    return ZOV_ERR_NONE;
}

} // extern "C"

/* The next box in a direction. Each candidate gets a primary distance p along the direction
   (from the box's leading edge to the candidate's near edge, or to its far edge when the near
   one lies behind) and a secondary distance s across it (0 when the two spans overlap, else
   the distance between the left or top edges). A candidate with p <= 0 lies behind; of the
   rest an overlapping one beats any other, and then the smaller p wins. */
#include "patcher/nextbox.h"

#include <cmath>

#include "box/boxaccessors.h"
#include "object/atomaccessors.h"

namespace {

struct Distance {
    double p, s;
};

/* One span overlaps the other: either end of c lies within r, or c covers r. */
bool spansOverlap(double rLow, double rHigh, double cLow, double cHigh)
{
    return (cLow >= rLow && cLow <= rHigh) || (cHigh >= rLow && cHigh <= rHigh) || (cLow <= rLow && cHigh >= rHigh);
}

Distance distance(long direction, const t_rect &r, const t_rect &c)
{
    const double rRight = r.x + r.width, rBottom = r.y + r.height;
    const double cRight = c.x + c.width, cBottom = c.y + c.height;
    double p = 0;
    switch (direction) {
    case 1:
        p = r.y - cBottom;
        if (p < 0)
            p = r.y - c.y;
        break;
    case 2:
        p = c.y - rBottom;
        if (p < 0)
            p = cBottom - rBottom;
        break;
    case 3:
        p = r.x - cRight;
        if (p < 0)
            p = r.x - c.x;
        break;
    default:
        p = c.x - rRight;
        if (p < 0)
            p = cRight - rRight;
        break;
    }
    const bool vertical = direction == 1 || direction == 2;
    const bool overlap = vertical ? spansOverlap(r.x, rRight, c.x, cRight) : spansOverlap(r.y, rBottom, c.y, cBottom);
    const double s = overlap ? 0 : vertical ? std::fabs(r.x - c.x) : std::fabs(r.y - c.y);
    return {p, s};
}

/* Whether a candidate at d takes the place of the best so far. */
bool beats(const Distance &d, const Distance &best)
{
    if (d.s > 0 && best.s == 0)
        return false;
    if (d.s == 0 && best.s > 0)
        return true;
    return d.p <= best.p;
}

} // namespace

extern "C" {

t_zov_err jpatcher_findnextbox(t_jpatcher *x, t_object *view, t_object *box, long direction, long count,
                               t_atom *atoms, t_object **result)
{
    if (result)
        *result = nullptr;
    if (!x || !box || !result)
        return ZOV_ERR_GENERIC;
    t_rect r{};
    if (direction < 1 || direction > 4 || jbox_get_rect_for_view(box, view, &r) != ZOV_ERR_NONE)
        return ZOV_ERR_NONE;
    Distance best{};
    auto consider = [&](t_object *c) {
        t_rect cr{};
        if (!c || c == box || jbox_get_rect_for_view(c, view, &cr) != ZOV_ERR_NONE)
            return;
        const Distance d = distance(direction, r, cr);
        if (d.p > 0 && (!*result || beats(d, best))) {
            *result = c;
            best = d;
        }
    };
    if (count > 0) {
        for (long i = 0; atoms && i < count; ++i)
            consider(static_cast<t_object *>(atom_getobj(atoms + i)));
    } else {
        for (t_object *c = jpatcher_get_firstobject(x); c; c = jbox_get_nextobject(c))
            consider(c);
    }
    return ZOV_ERR_NONE;
}

} // extern "C"

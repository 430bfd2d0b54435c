/* Cord geometry that draws nothing: placing midpoints with snapping, keeping the ends aligned,
   the right-angled route, moving segments, hit tests against rectangles and the paint-method
   table. The path, its bounds and painting belong to the drawing layers above, which reach the
   cord through the path seams (patchlinegeometry.h); without them a cord without midpoints is
   hit-tested as the straight line between its ends.

   Snapping pulls a point onto its neighbour's x or y when it lies within the cord's
   "straightthresh" of it, so cords drawn by hand come out straight; the first midpoint of a
   cord with a source box never takes the outlet's height, which would lay the cord along the
   box's bottom edge. A point that is not finite makes the cord draw nothing and never be hit. */
#include "patcher/patchlinegeometry.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/classes.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlineinternal.h"

using zov::asMethod;

namespace zov::patcher {

namespace {

constexpr double kAlignDistance = 6.0;
constexpr double kLineupGap = 10.0;

CordPathSeams g_seams;

/* Registered paint methods: a record lives as long as the process, so a cord may keep pointing
   at one while a later registration replaces its contents. */
std::mutex g_methodsLock; // guards g_methods
std::unordered_map<t_symbol *, std::unique_ptr<t_jpatchline_paintmethod>> g_methods;

t_atom_long count(const t_jpatchline *x) { return x->midpoints ? x->midpoints->count : 0; }
double &px(t_jpatchline *x, t_atom_long i) { return x->midpoints->xy[2 * i]; }
double &py(t_jpatchline *x, t_atom_long i) { return x->midpoints->xy[2 * i + 1]; }

bool isFinite(double v) { return std::isfinite(v); }

/* 0 on success: the start point, with the missing-box rule of the end-point functions. */
bool startPoint(t_jpatchline *x, t_pt &p) { return jpatchline_getstartpoint(x, &p.x, &p.y) == ZOV_ERR_NONE; }
bool endPoint(t_jpatchline *x, t_pt &p) { return jpatchline_getendpoint(x, &p.x, &p.y) == ZOV_ERR_NONE; }

bool crosses(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    if (x2 == x3 && y2 == y3)
        return true;
    const float dx1 = x2 - x1, dy1 = y2 - y1, dx2 = x4 - x3, dy2 = y4 - y3;
    const float div = dx1 * dy2 - dy1 * dx2;
    if (div == 0.0f)
        return false;
    const float a = (dx2 * (y1 - y3) - dy2 * (x1 - x3)) / div;
    const float b = (dx1 * (y1 - y3) - dy1 * (x1 - x3)) / div;
    return a >= 0.0f && a <= 1.0f && b >= 0.0f && b <= 1.0f;
}

/* The straight line between the ends, for a cord without midpoints when no drawing layer
   builds paths. */
long straightLineHit(t_jpatchline *x, const t_rect &r)
{
    t_pt a{}, b{};
    if (!startPoint(x, a) || !endPoint(x, b))
        return -1;
    return jpatchline_lineintersectsrect(a, b, r) ? 0 : -1;
}

/* ---- messages ---- */

t_zov_err setMidpointMessage(t_jpatchline *x, t_atom_long index, double ax, double ay)
{
    const t_zov_err e = jpatchline_dosetmidpoint(x, static_cast<long>(index), ax, ay);
    if (e == ZOV_ERR_NONE)
        jpatchline_notifychanged(x);
    return e;
}

t_zov_err moveSegmentMessage(t_jpatchline *x, t_symbol *, long argc, t_atom *argv)
{
    const t_atom_long n = count(x);
    if (argc < 3 || !argv)
        return ZOV_ERR_GENERIC;
    const t_atom_long segment = atom_getlong(argv);
    if (segment < 1 || segment >= n)
        return ZOV_ERR_GENERIC;
    double dx = atom_getfloat(argv + 1), dy = atom_getfloat(argv + 2);
    const bool free = argc > 3 && atom_getlong(argv + 3) != 0;
    if (!free) {
        if (px(x, segment - 1) == px(x, segment))
            dy = 0;
        else if (py(x, segment - 1) == py(x, segment))
            dx = 0;
    }
    for (t_atom_long i : {segment - 1, segment}) {
        px(x, i) += dx;
        py(x, i) += dy;
    }
    jpatchline_notifychanged(x);
    return ZOV_ERR_NONE;
}

t_zov_err hitTestMessage(t_jpatchline *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    const t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    if (rv)
        atom_setlong(rv, jpatchline_hittest(x, &r));
    return ZOV_ERR_NONE;
}

void straightenMessage(t_jpatchline *x, t_symbol *, long argc, t_atom *argv)
{
    jpatchline_dostraighten(x, argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : 1);
}

void lineupMessage(t_jpatchline *x) { jpatchline_lineup(x); }

} // namespace

void setCordPathSeams(const CordPathSeams &seams) { g_seams = seams; }
const CordPathSeams &cordPathSeams() { return g_seams; }

void dropCordPath(t_jpatchline *x)
{
    if (g_seams.dropPath)
        g_seams.dropPath(x);
    else
        x->path = nullptr;
}

bool cordPointsFinite(t_jpatchline *x)
{
    for (t_atom_long i = 0; i < count(x); ++i)
        if (!isFinite(px(x, i)) || !isFinite(py(x, i)))
            return false;
    t_pt p{};
    if (startPoint(x, p) && (!isFinite(p.x) || !isFinite(p.y)))
        return false;
    if (endPoint(x, p) && (!isFinite(p.x) || !isFinite(p.y)))
        return false;
    return true;
}

void addGeometryMessages(t_class *c)
{
    class_addmethod(c, asMethod(&setMidpointMessage), "setmidpoint", ATOM_LONG, ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&moveSegmentMessage), "movesegment", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&hitTestMessage), "hittest", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&straightenMessage), "straighten", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&lineupMessage), "lineup", 0);
}

} // namespace zov::patcher

using namespace zov::patcher;

extern "C" {

t_zov_err jpatchline_dosetmidpoint(t_jpatchline *x, long index, double ax, double ay)
{
    const t_atom_long n = x ? count(x) : 0;
    if (n == 0)
        return ZOV_ERR_GENERIC;
    t_atom_long i = index < 0 || index >= n ? n - 1 : index;
    if (x->straightthresh > 0) {
        t_pt ref{};
        bool haveRef = true;
        if (i > 0)
            ref = {px(x, i - 1), py(x, i - 1)};
        else if (x->box1)
            haveRef = startPoint(x, ref);
        else if (n >= 2)
            ref = {px(x, 1), py(x, 1)};
        else
            haveRef = endPoint(x, ref);
        if (haveRef) {
            const double dx = std::fabs(ref.x - ax), dy = std::fabs(ref.y - ay);
            if (dx > dy) {
                if (dy <= x->straightthresh && !(i == 0 && x->box1))
                    ay = ref.y;
            } else if (dx <= x->straightthresh) {
                ax = ref.x;
            }
        }
    }
    px(x, i) = ax;
    py(x, i) = ay;
    return ZOV_ERR_NONE;
}

void jpatchline_straightenends(t_jpatchline *x)
{
    const t_atom_long n = x ? count(x) : 0;
    if (n < 2)
        return;
    t_pt start{}, end{};
    if (startPoint(x, start)) {
        if (py(x, 0) == py(x, 1))
            px(x, 0) = start.x;
        const double probe = x->box1 ? px(x, 0) : px(x, 1);
        x->straightstart = std::fabs(probe - start.x) < kAlignDistance;
        if (x->straightstart)
            px(x, 0) = start.x;
    }
    if (endPoint(x, end)) {
        if (py(x, n - 1) == py(x, n - 2))
            px(x, n - 1) = end.x;
        const double probe = x->box2 ? px(x, n - 1) : px(x, n - 2);
        x->straightend = std::fabs(probe - end.x) < kAlignDistance;
        if (x->straightend)
            px(x, n - 1) = end.x;
    }
    jpatchline_dostraighten(x, 0);
}

long jpatchline_dostraighten(t_jpatchline *x, long notify)
{
    const t_atom_long n = x ? count(x) : 0;
    if (n < 2)
        return 0;
    bool set = false;
    t_pt p{};
    if (x->straightstart && startPoint(x, p)) {
        px(x, x->box1 ? 0 : 1) = p.x;
        set = true;
    }
    if (x->straightend && endPoint(x, p)) {
        px(x, x->box2 ? n - 1 : n - 2) = p.x;
        set = true;
    }
    if (notify && set)
        jpatchline_notifychanged(x);
    return set;
}

t_zov_err jpatchline_lineup(t_jpatchline *x)
{
    t_pt s{}, e{};
    if (!x || !startPoint(x, s) || !endPoint(x, e))
        return ZOV_ERR_GENERIC;
    t_atom a[8];
    long n = 0;
    auto put = [&](double vx, double vy) {
        atom_setfloat(a + n++, vx);
        atom_setfloat(a + n++, vy);
    };
    if (e.y > s.y) {
        const double m = (s.y + e.y) / 2;
        put(s.x, m);
        put(e.x, m);
    } else {
        const double c = (s.x + e.x) / 2;
        put(s.x, s.y + kLineupGap);
        put(c, s.y + kLineupGap);
        put(c, e.y - kLineupGap);
        put(e.x, e.y - kLineupGap);
    }
    return object_attr_setvalueof(x, lineNames().midpoints, n, a);
}

long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r)
{
    const double x1 = r.x, y1 = r.y, x2 = r.x + r.width, y2 = r.y + r.height;
    if ((a.x < x1 && b.x < x1) || (a.y < y1 && b.y < y1) || (a.x > x2 && b.x > x2) || (a.y > y2 && b.y > y2))
        return 0;
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    const float l = static_cast<float>(x1), t = static_cast<float>(y1);
    const float rr = static_cast<float>(x2), bb = static_cast<float>(y2);
    return crosses(ax, ay, bx, by, l, t, l, bb) || crosses(ax, ay, bx, by, l, t, rr, t) ||
           crosses(ax, ay, bx, by, l, bb, rr, bb) || crosses(ax, ay, bx, by, rr, t, rr, bb);
}

long jpatchline_hittest(t_jpatchline *x, const t_rect *r)
{
    if (!x || !r || !isFinite(r->x) || !isFinite(r->y) || !isFinite(r->width) || !isFinite(r->height))
        return -1;
    if (!cordPointsFinite(x))
        return -1;
    const t_atom_long n = count(x);
    if (n == 0) {
        if (!g_seams.pathCrossesLine)
            return straightLineHit(x, *r);
        const double l = r->x, t = r->y, rr = r->x + r->width, b = r->y + r->height;
        const double edges[4][4] = {{l, t, rr, t}, {rr, t, rr, b}, {l, b, rr, b}, {l, t, l, b}};
        for (const auto &e : edges)
            if (g_seams.pathCrossesLine(x, e[0], e[1], e[2], e[3]) > 0)
                return 0;
        return -1;
    }
    t_pt prev{};
    const bool haveStart = startPoint(x, prev);
    for (t_atom_long i = 0; i <= n; ++i) {
        t_pt next{};
        if (i < n)
            next = {px(x, i), py(x, i)};
        else if (!endPoint(x, next))
            break;
        if ((i > 0 || haveStart) && jpatchline_lineintersectsrect(prev, next, *r))
            return static_cast<long>(i);
        prev = next;
    }
    return -1;
}

void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width1, double width2)
{
    if (!type)
        return;
    std::lock_guard<std::mutex> hold(g_methodsLock);
    std::unique_ptr<t_jpatchline_paintmethod> &m = g_methods[type];
    if (!m)
        m = std::make_unique<t_jpatchline_paintmethod>();
    *m = {fn, width1, width2};
}

void jpatchline_initpaintmethod(t_jpatchline *x)
{
    if (!x)
        return;
    x->paintmethod = nullptr;
    /* A cord dragged out of an inlet has no outlet yet: the inlet record's accepted message
       stands for its type (the object's own leftmost inlet has none). */
    t_symbol *type = x->outlet ? jpatchline_gettype(x)
                     : zov::inlets::isInlet(x->inlet) ? static_cast<t_inlet *>(x->inlet)->i_accepted
                                                          : nullptr;
    std::lock_guard<std::mutex> hold(g_methodsLock);
    if (!type && x->defpaintmethod)
        type = x->defpaintmethod;
    if (!type)
        return;
    auto it = g_methods.find(type);
    if (it != g_methods.end() && it->second->fn)
        x->paintmethod = it->second.get();
}

} // extern "C"

namespace zov::patcher {

bool paintsAs(t_jpatchline *x, t_symbol *type)
{
    if (!x || !x->paintmethod || !type)
        return false;
    std::lock_guard<std::mutex> hold(g_methodsLock);
    auto it = g_methods.find(type);
    return it != g_methods.end() && it->second.get() == x->paintmethod;
}

} // namespace zov::patcher

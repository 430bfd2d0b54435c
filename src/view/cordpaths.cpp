/* A cord's drawing path, its bounds and its painting: "getpath", "getbounds" and "paint" of
   the cord class, which sits below the drawing layer, added when the view layer starts, with
   the paint methods of the signal, matrix and texture cords.

   The path is cached in the cord and dropped whenever its points change. Building reads the
   cord's points and writes the cache; any thread may ask for the bounds (an object asks
   "getbounds" from wherever it runs), so the cache is guarded by g_cacheLock and a path built
   off the main thread uses a drawing context of its own: the shared one serves the main thread
   only. The lock is recursive because a paint method holds it while it may ask the cord again.

   The cord-drawing settings are the values every patcher is given (outline mode on, contrast
   0.3, curve factor 0.3, thick width 3, outline width 0.5): no attribute changes them. */
#include "view/cordpaths.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "patcher/patcher.h"
#include "patcher/patchlineanimation.h"
#include "patcher/patchlinegeometry.h"
#include "view/patcherview.h"

using zov::asMethod;

namespace zov::view {

namespace {

constexpr bool kOutlineMode = true;
constexpr double kOutlineContrast = 0.3;
constexpr double kCurveFactor = 0.3;
constexpr double kThickWidth = 3.0;
constexpr double kOutlineWidth = 0.5;
enum { JOIN_MITRE = 0, CAP_BUTT = 0, CAP_ROUND = 1 };

std::atomic<long> g_curved{0};
std::recursive_mutex g_cacheLock; // guards every cord's path, pathcurved, pathcurvefactor and bounds

t_jpath *cachedPath(t_jpatchline *x) { return static_cast<t_jpath *>(x->path); }

double trunc0(double v) { return std::trunc(v); }

double pixelOffset()
{
    return kOutlineMode && static_cast<long>(kThickWidth) % 2 == 0 ? 0.0 : 0.5;
}

void curveTo(t_jgraphics *g, double x0, double y0, double x1, double y1, double c, double t, double o)
{
    const double d = std::hypot(x1 - x0, y1 - y0);
    if (t == 1 && x1 == x0) {
        jgraphics_line_to(g, x1, y1);
        return;
    }
    if (d < 100)
        c = c * d / 100;
    double w = 0;
    if (t < 1) {
        w = 25 * std::exp(-1.5 * t) * std::sin(4 * M_PI * t);
        if (d < 100)
            w *= d / 100;
    }
    double s = 1;
    if (std::fabs(y1 - y0) > 50)
        s = std::min(1.8, 1 + 0.8 * (std::fabs(y1 - y0) - 50) / 140);
    const double vx = x1 - x0, vy = y1 - y0, len = std::hypot(vx, vy);
    double c1x = x0, c1y = y0, c2x = x0, c2y = y0;
    if (len > 0) {
        const double nx = -vy / len, ny = vx / len;
        c1x = x0 + w * nx;
        c1y = y0 + w * ny;
        c2x = x1 - w * nx;
        c2y = y1 - w * ny;
    }
    const double k = c * s;
    if (y0 > y1) {
        const double h = trunc0(std::min({30.0, 2 * std::fabs(x1 - x0) * k, y0 - y1}));
        if (x1 > x0) {
            c1x += h;
            c2x -= h;
        } else {
            c1x -= h;
            c2x += h;
        }
    }
    c1y += 100 * k;
    c2y -= 100 * k;
    jgraphics_curve_to(g, trunc0(c1x) + o, trunc0(c1y) + o, trunc0(c2x) + o, trunc0(c2y) + o, trunc0(x1) + o,
                       trunc0(y1) + o);
}

/* u of the way from the remembered point to p. */
t_pt slid(const patcher::CordMotion &m, t_pt p)
{
    return {m.u * p.x + (1 - m.u) * m.fromX, m.u * p.y + (1 - m.u) * m.fromY};
}

/* Builds the cord's path into g; false when there is nothing to draw. Extents come back in
   canvas units. An animating cord (snapping, wiggling, retracting, or every cord during the
   curved-cords transition) is built curved, its moving end slid from the point it left. */
bool buildPath(t_jpatchline *x, t_jgraphics *g, bool curved)
{
    if (!patcher::cordPointsFinite(x))
        return false;
    const patcher::CordMotion motion = patcher::cordMotion(x);
    curved = curved || motion.animating;
    const double o = pixelOffset();
    const t_atom_long n = x->midpoints ? x->midpoints->count : 0;
    const bool boxMissing = !x->box1 || !x->box2;
    const bool looseCurve = curved && boxMissing && x->straightthresh == 0;
    t_pt s{}, e{};
    if (jpatchline_getstartpoint(x, &s.x, &s.y) != ZOV_ERR_NONE)
        return false;
    if (motion.startMoves)
        s = slid(motion, s);
    jgraphics_new_path(g);
    jgraphics_move_to(g, trunc0(s.x) + o, trunc0(s.y) + o);
    t_pt prev = s;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_pt m{x->midpoints->xy[2 * i], x->midpoints->xy[2 * i + 1]};
        if (i == 0 && looseCurve)
            curveTo(g, prev.x, prev.y, m.x, m.y, kCurveFactor, motion.t, o);
        else
            jgraphics_line_to(g, trunc0(m.x) + o, trunc0(m.y) + o);
        prev = m;
    }
    bool haveEnd = x->box2 && jpatchline_getendpoint(x, &e.x, &e.y) == ZOV_ERR_NONE;
    if (haveEnd && motion.endMoves) {
        e = slid(motion, e);
    } else if (!x->box2 && motion.endMoves) {
        e = slid(motion, prev); // a retracting free end, on its way back to the point before it
        haveEnd = true;
    }
    if (!haveEnd) {
        if (n > 0)
            jgraphics_ellipse(g, trunc0(prev.x) + o - 2.0, trunc0(prev.y) + o - 2.0, 4.0, 4.0);
    } else if (curved && (n == 0 || (n == 1 && looseCurve))) {
        curveTo(g, prev.x, prev.y, e.x, e.y, kCurveFactor, motion.t, o);
    } else {
        jgraphics_line_to(g, trunc0(e.x) + o, trunc0(e.y) + o);
    }
    jgraphics_path_roundcorners(g, curved ? kCurveFactor * 50 : 3.0);
    return true;
}

/* The main thread's path-building context, made on first use and kept. */
t_jgraphics *sharedContext()
{
    static t_jgraphics *g = jgraphics_create(nullptr);
    return g;
}

bool cacheValid(t_jpatchline *x)
{
    return x->path && x->pathcurved == g_curved.load() && x->pathcurvefactor == kCurveFactor && !x->animation &&
           patcher::curveTransitionPhase() >= 1;
}

void dropPathLocked(t_jpatchline *x)
{
    if (x->path)
        jgraphics_path_destroy(cachedPath(x));
    x->path = nullptr;
    x->bounds = {};
}

/* The valid cached path, built when needed; call with g_cacheLock held. */
t_jpath *ensurePath(t_jpatchline *x)
{
    if (cacheValid(x))
        return cachedPath(x);
    dropPathLocked(x);
    const bool curved = g_curved.load() != 0;
    const bool mainThread = systhread_ismainthread();
    t_jgraphics *g = mainThread ? sharedContext() : jgraphics_create(nullptr);
    if (!g)
        return nullptr;
    if (buildPath(x, g, curved)) {
        t_jpath *p = jgraphics_copy_path(g);
        const juce::Rectangle<float> b = jgraphics_juce_path_from_path(p)->getBounds();
        const double margin = x->box1 && x->box2 ? 2.0 : 3.0;
        x->path = p;
        x->pathcurved = curved;
        x->pathcurvefactor = kCurveFactor;
        x->bounds = {b.getX() - margin, b.getY() - margin, b.getWidth() + 2 * margin, b.getHeight() + 2 * margin};
    }
    jgraphics_new_path(g);
    if (!mainThread)
        jgraphics_destroy(g);
    return cachedPath(x);
}

t_jrgba ownOr(t_jpatchline *x, t_jrgba fallback) { return x->hasowncolor ? x->color : fallback; }

t_jrgba defaultColour(t_jpatchline *x, const char *attr)
{
    t_jrgba c{};
    jpatcher_getdefaultcolor(x->patcher, gensym(attr), &c);
    return c;
}

void strokePath(t_jgraphics *g, t_jpath *p, const t_jrgba &c, double width, int cap)
{
    jgraphics_new_path(g);
    jgraphics_append_path(g, p);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_set_line_width(g, width);
    jgraphics_set_line_cap(g, cap);
    jgraphics_stroke(g);
}

double cordWidth() { return kThickWidth > 1 ? kThickWidth - 1 : kThickWidth; }

/* The outline of the path at the cord width, stroked undashed. */
void strokeOutline(t_jgraphics *g, t_jpath *p, const t_jrgba &c)
{
    t_jpath *outline = jgraphics_path_createstroked(p, cordWidth(), JOIN_MITRE, CAP_BUTT);
    jgraphics_set_dash(g, nullptr, 0, 0);
    strokePath(g, outline, c, kOutlineWidth, CAP_BUTT);
    jgraphics_path_destroy(outline);
}

/* The three typed cords: a solid stroke, a dashed one over it and, in outline mode, an edge. */
void paintTyped(t_jpatchline *x, t_object *view, const t_jrgba &solid, const t_jrgba &dashed,
                std::vector<double> dashes, const t_jrgba &edge)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    t_jpath *p = g ? ensurePath(x) : nullptr;
    if (!p)
        return;
    jgraphics_save(g);
    strokePath(g, p, solid, cordWidth(), CAP_BUTT);
    jgraphics_set_dash(g, dashes.data(), static_cast<int>(dashes.size()), 0);
    strokePath(g, p, dashed, cordWidth(), CAP_BUTT);
    if (kOutlineMode)
        strokeOutline(g, p, edge);
    jgraphics_restore(g);
}

void signalPaint(t_jpatchline *x, t_object *view, long, long)
{
    const t_jrgba c = ownOr(x, defaultColour(x, "default_sigplcolor"));
    t_jrgba contrast{};
    jgraphics_jrgba_contrasting(&contrast, &c, 0.75);
    std::vector<double> dashes{4.0, 4.0};
    if (x->probephase != 0) {
        double f = (x->probephase % 16) / 16.0;
        if (f == 0)
            f = 0.01;
        dashes.assign(32, 4.0);
        dashes.front() = 8 * f;
        dashes.back() = 8 * (1 - f);
    }
    const double grey = 180.0 / 255.0;
    paintTyped(x, view, c, contrast, dashes, {grey, grey, grey, 1.0});
}

void matrixLike(t_jpatchline *x, t_object *view, const t_jrgba &c)
{
    t_jrgba contrast{};
    jgraphics_jrgba_contrasting(&contrast, &c, 0.75);
    paintTyped(x, view, contrast, c, {4.0, 2.0}, contrast);
}

void matrixPaint(t_jpatchline *x, t_object *view, long, long)
{
    matrixLike(x, view, ownOr(x, defaultColour(x, "default_matrixplcolor")));
}

void texturePaint(t_jpatchline *x, t_object *view, long, long)
{
    matrixLike(x, view, ownOr(x, {142 / 255.0, 198 / 255.0, 243 / 255.0, 1.0}));
}

void *getPathMessage(t_jpatchline *x)
{
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    return ensurePath(x);
}

t_zov_err getBoundsMessage(t_jpatchline *x, t_rect *r)
{
    if (!r)
        return ZOV_ERR_GENERIC;
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    ensurePath(x);
    *r = x->bounds;
    return ZOV_ERR_NONE;
}

int pathCrossesLine(t_jpatchline *x, double x1, double y1, double x2, double y2)
{
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    t_jpath *p = ensurePath(x);
    if (!p)
        return -1;
    return jgraphics_path_intersectsline(p, x1, y1, x2, y2) ? 1 : 0;
}

void dropPath(t_jpatchline *x)
{
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    dropPathLocked(x);
}

} // namespace

t_zov_err cordBounds(t_jpatchline *x, t_rect &out)
{
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    if (!ensurePath(x))
        return ZOV_ERR_GENERIC;
    out = x->bounds;
    return ZOV_ERR_NONE;
}

void withCordPath(t_jpatchline *x, bool build, const std::function<void(t_jpath *)> &fn)
{
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    fn(build ? ensurePath(x) : cachedPath(x));
}

void addCordPaints()
{
    patcher::setCordPathSeams({&pathCrossesLine, &dropPath});
    if (t_class *c = class_findbyname(gensym("nobox"), gensym("jpatchline"))) {
        class_addmethod(c, asMethod(&getPathMessage), "getpath", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&getBoundsMessage), "getbounds", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&jpatchline_paint), "paint", ATOM_NOTCALLABLE, 0);
    }
    jpatchline_addpaintmethod(gensym("signal"), &signalPaint, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("vor_matrix"), &matrixPaint, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("vor_gl_texture"), &texturePaint, 3.0, 3.0);
}

} // namespace zov::view

using namespace zov::view;

extern "C" {

long jpatchline_getcurved(void) { return g_curved.load(); }

void jpatchline_setcurved(long on) { g_curved.store(on != 0); }

void jpatchline_paint(t_jpatchline *x, t_object *view, long selected, long mouseover)
{
    t_jgraphics *g = x ? patcherview_get_jgraphics(view) : nullptr;
    if (!g)
        return;
    std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
    t_jpath *p = ensurePath(x);
    if (!p)
        return;
    if (auto *m = static_cast<t_jpatchline_paintmethod *>(x->paintmethod); m && m->fn) {
        m->fn(x, view, selected, mouseover);
        p = ensurePath(x);
        if (!p)
            return;
    } else {
        t_jrgba c = x->color;
        if (!x->hasowncolor && object_attr_getcolor(reinterpret_cast<t_object *>(x->patcher), gensym("patchlinecolor"), &c) != ZOV_ERR_NONE)
            c = x->color;
        jgraphics_save(g);
        if (kOutlineMode) {
            t_jpath *outline = jgraphics_path_createstroked(p, cordWidth(), JOIN_MITRE, CAP_ROUND);
            jgraphics_new_path(g);
            jgraphics_append_path(g, outline);
            jgraphics_set_source_jrgba(g, &c);
            jgraphics_fill_preserve(g);
            t_jrgba edge{};
            jgraphics_jrgba_contrasting(&edge, &c, kOutlineContrast);
            jgraphics_set_source_jrgba(g, &edge);
            jgraphics_set_line_width(g, kOutlineWidth);
            jgraphics_stroke(g);
            jgraphics_path_destroy(outline);
        } else {
            strokePath(g, p, c, 1.0, CAP_BUTT);
        }
        jgraphics_restore(g);
    }
    if ((x->box1 == nullptr) != (x->box2 == nullptr)) {
        t_pt e{};
        const t_zov_err got = x->box1 ? jpatchline_getendpoint(x, &e.x, &e.y) : jpatchline_getstartpoint(x, &e.x, &e.y);
        if (got == ZOV_ERR_NONE) {
            jgraphics_new_path(g);
            jgraphics_ellipse(g, e.x - 3, e.y - 3, 6, 6);
            jgraphics_set_source_rgba(g, 0.7, 0.7, 0.7, 1.0);
            jgraphics_fill(g);
        }
    }
    if (selected && !x->editactive) {
        jgraphics_save(g);
        strokePath(g, p, {0.0, 0.2, 0.8, 0.35}, 5.0, CAP_BUTT);
        jgraphics_restore(g);
    }
}

} // extern "C"

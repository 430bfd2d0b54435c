/* Cord geometry that draws nothing (snapping, aligned ends, the right-angled route, segment
   hit tests, the paint-method table) and the seams through which the drawing layer keeps each
   cord's path. */
#ifndef ZOV_PATCHER_PATCHLINEGEOMETRY_H
#define ZOV_PATCHER_PATCHLINEGEOMETRY_H

#include "patcher/patchline.h"
#include "zov/patchlinegeometry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jpatchline_paintmethod {
    t_jpatchline_paintfn fn;
    double width1;
    double width2;
} t_jpatchline_paintmethod;

/* Places midpoint index (clamped to the last) with snapping; -1 without midpoints. Announces
   nothing. */
t_zov_err jpatchline_dosetmidpoint(t_jpatchline *x, long index, double px, double py);
/* Aligns the first and last midpoints with the ends they lie near, setting or clearing
   straightstart and straightend. */
void jpatchline_straightenends(t_jpatchline *x);
/* Keeps aligned ends aligned; announces the change when notify is set and a point was set.
   Answers whether a point was set. */
long jpatchline_dostraighten(t_jpatchline *x, long notify);
/* Replaces the midpoints by a right-angled route through the "midpoints" attribute. */
t_zov_err jpatchline_lineup(t_jpatchline *x);
/* Whether the segment a-b crosses the rectangle. */
long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r);
/* The index of the first segment crossing the rectangle, or -1 (also for non-finite input). */
long jpatchline_hittest(t_jpatchline *x, const t_rect *r);
/* Chooses the cord's paint method from its outlet's type or its defpaintmethod. */
void jpatchline_initpaintmethod(t_jpatchline *x);

#ifdef __cplusplus
}

namespace zov::patcher {

/* Filled by the view layer at start-up (any thread may call them once filled). */
struct CordPathSeams {
    /* 1 when the line crosses the cord's path (built when absent), 0 when not, -1 when no path
       can be built. */
    int (*pathCrossesLine)(t_jpatchline *x, double x1, double y1, double x2, double y2);
    /* The cord's points changed, or it is freed: release its cached path. */
    void (*dropPath)(t_jpatchline *x);
};
void setCordPathSeams(const CordPathSeams &seams);
const CordPathSeams &cordPathSeams();

void dropCordPath(t_jpatchline *x);
/* False when a midpoint or a computed end is not finite: such a cord draws nothing. */
bool cordPointsFinite(t_jpatchline *x);
void addGeometryMessages(t_class *c);
/* Whether the cord paints with the method registered for this type. */
bool paintsAs(t_jpatchline *x, t_symbol *type);

} // namespace zov::patcher
#endif

#endif

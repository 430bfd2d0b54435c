/* The patcher's geometry queries: filters over a caller's candidate list (a count, passed by
   address so that it shrinks, and atoms of boxes, compacted in place), the nearest box, the
   hit test, snapping to boxes and to cords, the nearest inlet or outlet, neighbours and the
   boxes a set feeds. */
#ifndef ZOV_PATCHER_PATCHERGEOMETRY_H
#define ZOV_PATCHER_PATCHERGEOMETRY_H

#include <cmath>
#include <vector>

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/patchertypes.h"

extern "C" {
/* Keeps the box when it answers non-zero. */
typedef long (*t_jpatcher_selector)(t_object *box, void *data);

/* The data of the edge selectors. */
typedef struct _jpatcher_edgedata {
    t_symbol *which;   /* "patching_rect" or "presentation_rect" */
    double x;
    double y;
    double tolerance;
} t_jpatcher_edgedata;

typedef struct _jpatcher_verticaldata {
    double y;
    long above;        /* keep boxes above y instead of at or below it */
    long topedge;      /* measure the top edge instead of the bottom */
} t_jpatcher_verticaldata;

typedef struct _jpatcher_queryattrdata {
    t_symbol *attribute;
    long operation;    /* 0 equal, -1 less than, 1 not less than */
    long invert;
    long count;
    t_atom *values;
} t_jpatcher_queryattrdata;

long jpatcher_apply_selector(t_jpatcher *x, t_jpatcher_selector selector, void *data, long *count, t_atom *atoms);
long jpatcher_leftedgeisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_hcenterisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_rightedgeisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_topedgeisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_vcenterisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_bottomedgeisnearto_selector(t_object *box, t_jpatcher_edgedata *data);
long jpatcher_boxverticalposition_selector(t_object *box, t_jpatcher_verticaldata *data);
long jpatcher_queryattr_selector(t_object *box, t_jpatcher_queryattrdata *data);

long jpatcher_queryattr(t_jpatcher *x, t_symbol *attribute, long operation, long invert, long valuecount,
                        t_atom *values, long *count, t_atom *atoms);
long jpatcher_rectintersectsboxrect(t_jpatcher *x, t_rect *r, t_symbol *which, long *count, t_atom *atoms);
long jpatcher_ptintersectsboxrect(t_jpatcher *x, t_pt *pt, t_symbol *which, long *count, t_atom *atoms);
long jpatcher_outletcanconnect(t_jpatcher *x, t_object *box, long outlet, long *count, t_atom *atoms);
long jpatcher_inletcanconnect(t_jpatcher *x, t_object *box, long inlet, long *count, t_atom *atoms);
long jpatcher_boxverticalposition(t_jpatcher *x, long above, long topedge, long *count, t_atom *atoms, double y);
long jpatcher_hasconnectableinletbetweenlines(t_jpatcher *x, t_object *view, t_object *box, long port, long *count,
                                              t_atom *atoms, double px, double py, double ax1, double ay1, double ax2,
                                              double ay2, double bx1, double by1, double bx2, double by2);
long jpatcher_hasconnectableoutletbetweenlines(t_jpatcher *x, t_object *view, t_object *box, long port, long *count,
                                               t_atom *atoms, double px, double py, double ax1, double ay1, double ax2,
                                               double ay2, double bx1, double by1, double bx2, double by2);
long jpatcher_understands(t_jpatcher *x, t_symbol *message, long *count, t_atom *atoms);
long jpatcher_excludemarkedboxes(t_jpatcher *x, long *count, t_atom *atoms);
long jpatcher_excludeboxes(t_jpatcher *x, long excount, t_atom *excluded, long *count, t_atom *atoms);

long jpatcher_nearestbox(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **result, double px,
                         double py);
long jpatcher_hittest(t_jpatcher *x, t_object *view, int32_t *hit, t_object **box, long *index, double px, double py);
t_object *jpatcher_snappointtoobject(t_jpatcher *x, t_object *view, double *px, double *py, long count, t_atom *atoms,
                                     double tolerance, long excount, t_atom *excluded, long mode);
void jpatcher_snapobjecttoconnection(t_jpatcher *x, t_object *box, long excount, t_atom *excluded, double tolerance,
                                     long skipzero, long *port, double *ownx, double *owny, long *isinlet,
                                     double *otherx, double *othery);
long jpatcher_nearestinlet(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **box, long *port,
                           double px, double py);
long jpatcher_nearestoutlet(t_jpatcher *x, t_object *view, long count, t_atom *atoms, t_object **box, long *port,
                            double px, double py);
long jpatcher_nearestconnectableio(t_jpatcher *x, t_object *view, t_object *refbox, long refport, long outlets,
                                   long inlets, long count, t_atom *atoms, t_object **box, long *port, long *isinlet,
                                   double px, double py);
/* excluded: class names ended by the empty symbol, or null. */
void jpatcher_getneighbors(t_jpatcher *x, t_object *box, long flags, long maximum, t_symbol **excluded, long *count,
                           t_atom **atoms);
void jpatcher_findconnected(t_jpatcher *x, long count, t_atom *atoms, long *outcount, t_atom **outatoms);
void jpatcher_markconnected(t_jpatcher *x, t_object *box);
long jpatcher_sortlines(t_jpatcher *x, long count, t_atom *atoms);
long jpatcher_sortlines_cmpfun(void *a, void *b);
long jpatcher_string_cmpfn(const char *a, const char *b);
/* The record of jpatcher_offsetlines: a box moved by (dx, dy) among the moved boxes. */
typedef struct _jpatcher_moverecord {
    t_object *box;
    double dx;
    double dy;
    long count;
    t_atom *moved;
} t_jpatcher_moverecord;
/* Cord-list callback of a move: a cord with midpoints from the box to one of the moved boxes
   has its midpoints moved along ("offsetmidpoints"). */
long jpatcher_offsetlines(t_jpatchline *line, t_jpatcher_moverecord *record);
void jpatcher_offset(t_jpatcher *x, long px, long py);
void jpatcher_border(t_jpatcher *x, long border);
}

namespace zov::patcher {

/* The boxes of the patcher in list order (back to front), and its cords in list order. */
std::vector<t_object *> listedBoxes(t_jpatcher *x);
std::vector<t_jpatchline *> listedLines(t_jpatcher *x);
/* The box's rectangle as the view shows it (patching without a view). */
t_rect boxRectForView(t_object *box, t_object *view);

/* The measures the nearest box is chosen by; a box whose rectangle is not finite is never
   nearest. Inline so that a view's own index of the boxes chooses exactly as the patcher does. */
inline bool finiteBoxRect(const t_rect &r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
/* The squared distance from the point to the rectangle, 0 inside or on it. */
inline double pointToRectDistance2(const t_rect &r, double px, double py)
{
    double dx = 0, dy = 0;
    if (px < r.x)
        dx = r.x - px;
    else if (px > r.x + r.width)
        dx = px - (r.x + r.width);
    if (py < r.y)
        dy = r.y - py;
    else if (py > r.y + r.height)
        dy = py - (r.y + r.height);
    return dx * dx + dy * dy;
}
/* Inside: the left and top edges count, the right and bottom do not. */
inline bool rectHoldsPoint(const t_rect &r, double px, double py)
{
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}
/* Squared: a box beyond 10^5 units is never nearest. */
constexpr double kNearestBoxReach2 = 1e10;

/* Adds "hittest", "boxspan", "getneighbors", "findconnected", "offset" and "border". */
void addGeometryQueryMessages(t_class *c);

} // namespace zov::patcher

#endif

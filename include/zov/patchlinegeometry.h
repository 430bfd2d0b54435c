/* Cord geometry that draws nothing (snapping, aligned ends, the right-angled route, segment hit
   tests, the paint-method table) and the seams through which the drawing layer keeps each cord's
   path. */
#ifndef ZOV_PATCHLINEGEOMETRY_H
#define ZOV_PATCHLINEGEOMETRY_H

#include "zov/astar.h"
#include "zov/patchline.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A paint method draws a cord into the view's current drawing context. */
typedef void (*t_jpatchline_paintfn)(t_jpatchline *x, t_object *view, long selected, long mouseover);

/* Registers or replaces the paint method of a message type. */
void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width1, double width2);

/* Gives a connected cord right-angled midpoints around the other boxes of its patcher: 0, or
   -1 when no route was found in time (or the ends are not finite or lie beyond 2^20), when
   the cord takes the "lineup" shape. */
long jpatchline_route(t_jpatchline *x);
/* The cord's step cost for its route search ("movementcost"). */
t_atom_long jpatchline_movementcost(t_jpatchline *x, t_astar *search, t_astarnode *from, t_atom_long cx, t_atom_long cy,
                                    t_atom_long direction);

#ifdef __cplusplus
}
#endif

#endif

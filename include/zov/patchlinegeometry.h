/* Cord geometry that draws nothing (snapping, aligned ends, the right-angled route, segment hit
   tests, the paint-method table) and the seams through which the drawing layer keeps each cord's
   path. */
#ifndef ZOV_PATCHLINEGEOMETRY_H
#define ZOV_PATCHLINEGEOMETRY_H

#include "zov/patchline.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A paint method draws a cord into the view's current drawing context. */
typedef void (*t_jpatchline_paintfn)(t_jpatchline *x, t_object *view, long selected, long mouseover);

/* Registers or replaces the paint method of a message type. */
void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width1, double width2);

#ifdef __cplusplus
}
#endif

#endif

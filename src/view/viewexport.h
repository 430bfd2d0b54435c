/* Pictures of a view: a surface of a canvas rectangle at a zoom, the export surface at a
   resolution, and the PNG export with its save dialog. Main thread only. */
#ifndef ZOV_VIEW_VIEWEXPORT_H
#define ZOV_VIEW_VIEWEXPORT_H

#include "graphics/jgraphics.h"
#include "kernel/types.h"

extern "C" {
/* A new surface of the canvas rectangle (null or empty: the whole canvas) drawn at the zoom;
   null without a canvas or pixels. */
t_jsurface *patcherview_dogetimage_ex(t_object *view, t_rect *rect, double zoom, long selectedonly, long nofade);
/* A new surface at dpi (below 1: the "export_dpi" preference), whole multiples of 72 giving
   the zoom. It covers rect when it has an area, else the given boxes, else the selected
   boxes, else every box. */
t_jsurface *patcherview_getexportimagesurface_ex(t_object *view, long dpi, long count, t_atom *boxes,
                                                 long selectedonly, long nofade, t_rect *rect);
/* Writes the picture as PNG to name (null or empty: a save dialog proposes "<patcher>.png"). */
void patcherview_doexportimage(t_object *view, t_symbol *name, long dpi, t_rect *rect);
}

#endif

/* Drawing: a box paints into the drawing context of the view it is shown in, in the box's own
   units (0, 0 its top left). A path is built, then filled or stroked with the current source
   colour. */
#ifndef ZOV_GRAPHICS_H
#define ZOV_GRAPHICS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jgraphics t_jgraphics;

/* The view's drawing context while the view paints; null otherwise. */
t_jgraphics *patcherview_get_jgraphics(t_object *view);

void jgraphics_set_source_rgba(t_jgraphics *g, double r, double gr, double b, double a);
void jgraphics_set_source_rgb(t_jgraphics *g, double r, double gr, double b);
void jgraphics_set_line_width(t_jgraphics *g, double width);
void jgraphics_move_to(t_jgraphics *g, double x, double y);
void jgraphics_line_to(t_jgraphics *g, double x, double y);
void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_fill(t_jgraphics *g);
void jgraphics_stroke(t_jgraphics *g);

#ifdef __cplusplus
}
#endif

#endif

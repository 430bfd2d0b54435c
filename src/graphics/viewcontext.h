/* A patcher view's current drawing context, which the view makes around the toolkit Graphics
   it paints with, for the duration of one paint. Until the view layer exists this is a seam:
   null, so nothing is painted into a view, unless a program or test installs an answer (for
   instance a context over an image). */
#ifndef ZOV_GRAPHICS_VIEWCONTEXT_H
#define ZOV_GRAPHICS_VIEWCONTEXT_H

#include "graphics/jgraphics.h"

namespace zov::graphics {

struct ViewContextSeams {
    /* The view's context, not referenced: valid during the paint that asks; null for none. */
    t_jgraphics *(*viewContext)(t_object *view);
};

/* A null member answers null. Message thread only, like painting. */
void setViewContextSeams(const ViewContextSeams &seams);
t_jgraphics *viewContext(t_object *view);

/* Fills the text field's layout and painting seams (part of installSeams). */
void installTextFieldDrawing();

} // namespace zov::graphics

#endif

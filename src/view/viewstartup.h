/* Starting the view layer: its classes in "nobox" ("patcherview" replaces the patcher
   model's stand-in, "boxlayer"), the paints of the box layer's classes, and the seams of the
   layers below that ask about views (box services, the text field's lock, the drawing
   layer's current view context). After the box and graphics layers have started. */
#ifndef ZOV_VIEW_VIEWSTARTUP_H
#define ZOV_VIEW_VIEWSTARTUP_H

#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/types.h"

extern "C" {
void jnewobj_paint(t_object *box, t_object *view);
void juibogus_paint(t_object *box, t_object *view);
/* Text fitted into rect: from startsize down one point at a time to minsize, the first size
   whose measure fits the rectangle less ratio of it on each axis; nothing when none fits. */
void jgraphics_textbox(t_jgraphics *g, const char *text, t_rect *rect, t_jrgba *colour, long justification,
                       const char *fontname, long slant, long weight, double ratio, double minsize, double startsize);
}

namespace zov::view {

/* headless: the class answers null (making a view would open the display). */
void start(bool headless = false);
void addBoxPaints();
/* The drawing of an inlet or outlet box (the box layer's painting seam). */
void paintPortBox(t_jbox *box, t_object *view, long index, long outlet);

} // namespace zov::view

#endif

/* Starting the view layer: its classes in "nobox" ("patcherview" replaces the patcher
   model's stand-in, "boxlayer"), the paints of the box layer's classes, and the seams of the
   layers below that ask about views (box services, the text field's lock, the drawing
   layer's current view context). After the box and graphics layers have started. */
#ifndef ZOV_VIEW_VIEWSTARTUP_H
#define ZOV_VIEW_VIEWSTARTUP_H

#include "kernel/types.h"

extern "C" {
void jnewobj_paint(t_object *box, t_object *view);
}

namespace zov::view {

/* headless: the class answers null (making a view would open the display). */
void start(bool headless = false);
void addBoxPaints();

} // namespace zov::view

#endif

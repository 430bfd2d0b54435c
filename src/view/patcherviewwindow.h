/* The view's window-side rows: "windowrect" and the messages that reach a frame (toolbars,
   click screens, tabs) or a drawer. A view without a frame answers each as it would without
   one; only what a drawer controller or a window set on the view can answer goes further. */
#ifndef ZOV_VIEW_PATCHERVIEWWINDOW_H
#define ZOV_VIEW_PATCHERVIEWWINDOW_H

#include "kernel/types.h"
#include "object/classes.h"
#include "patcher/patchertypes.h"

extern "C" {
/* The window's screen rectangle: the canvas's peer when it has one, else the canvas. An owner's
   "getwindowrect"/"setwindowrect" answering nonzero takes it over. */
t_zov_err patcherview_getwindowrect(t_object *view, t_rect *r);
t_zov_err patcherview_setwindowrect(t_object *view, t_rect *r);
}

namespace zov::view {

/* Adds the rows above to the view class. */
void addWindowRows(t_class *c);
/* The "dirty" setter: clearing it marks the patcher saved as it stands. */
method dirtySetter();
/* The view whose patcher's history the window's Undo ("canundo") or Redo ("canredo") takes.
   The window's tabs are the root patcher's ("Show Root Patcher on Tab" is a step of its
   history), yet a tab's view of another patcher is in front: a tab's view with no step of its
   own to take answers the root view when that has one, else the view itself. */
t_object *historyView(t_object *view, const char *can);
/* The space, in whole pixels, from a window's right edge plus 40 to the right edge of the
   display under the point (right edge, top); 0 without displays. */
t_atom_long drawerWidthBeside(const t_rect &windowRect);

} // namespace zov::view

#endif

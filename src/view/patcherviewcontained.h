/* The view's rows for what its box components host: contained components, contained
   patcher views (a subpatcher shown inside its box) and progress displays. */
#ifndef ZOV_VIEW_PATCHERVIEWCONTAINED_H
#define ZOV_VIEW_PATCHERVIEWCONTAINED_H

#include "kernel/types.h"
#include "object/classes.h"

namespace zov::view {

/* "setcontainedcomponent", "getcontainedcomponent", "forgetcontainedcomponent",
   "startprogress", "stopprogress". */
void addContainedRows(t_class *c);
/* The box notifications about contained views ("freecontainedview", "rebuildcontainedview",
   "viewvisibilitychanged" for a box that can show one); true when the notification was
   handled here and goes no further. */
bool containedViewNotify(t_object *view, t_symbol *what, t_object *box);
/* After a new box: a box that shows its view asks the canvas to place everything again. */
void containedViewAdded(t_object *view, t_object *box);

} // namespace zov::view

#endif

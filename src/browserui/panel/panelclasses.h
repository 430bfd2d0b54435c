/* The browser's controller classes: the model and the object search. */
#ifndef ZOV_BROWSERUI_PANEL_PANELCLASSES_H
#define ZOV_BROWSERUI_PANEL_PANELCLASSES_H

#include "kernel/types.h"

namespace zov::browserui {

void objectsearch_initclass();
/* Fills an object search as whatever builds one must: its container (freed with it), the
   container's view, the target it is entered under and the results list it refreshes. */
void objectsearch_place(t_object *search, t_object *container, t_object *view, t_object *target, t_object *results);
t_object *objectsearch_fortarget(t_object *target);

} // namespace zov::browserui

#endif

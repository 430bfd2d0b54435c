/* What the program's own tool windows (the console, the Watchpoints window) share: each is a
   locked patcher without scroll bars holding one box that fills its view. */
#ifndef ZOV_VIEW_TOOLWINDOWS_H
#define ZOV_VIEW_TOOLWINDOWS_H

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::view {

/* A locked patcher without scroll bars from its attribute dictionary (not taken); null when
   it cannot be made. */
t_object *newToolWindowPatcher(t_dictionary *attributes);
/* A box's "containersizechange": it keeps its origin and takes the container's size less its
   origin. Answers 1. */
t_atom_long fillContainer(t_object *box, t_atom_long width, t_atom_long height);
/* A tool window's rectangle from four finite numbers: the sides raised to smallestSide,
   everything kept within X11's 16-bit coordinates. False, and out untouched, for anything else. */
bool toolWindowRect(long argc, const t_atom *argv, double out[4], double smallestSide = 100.0);

} // namespace zov::view

#endif

/* The box next to another in a direction, for walking the selection with the keyboard. */
#ifndef ZOV_PATCHER_NEXTBOX_H
#define ZOV_PATCHER_NEXTBOX_H

#include "kernel/types.h"
#include "patcher/patcher.h"

extern "C" {
/* The nearest box in direction 1 up, 2 down, 3 left or 4 right of box, among the given boxes
   (all boxes when count is 0), rectangles as the view shows them (patching ones without a
   view). Boxes whose span across the direction overlaps the box's come first, then the
   nearest; the later candidate wins a tie. *result is null when no box lies that way (or the
   direction is none of the four); 0, or -1 without patcher, box or result. */
t_zov_err jpatcher_findnextbox(t_jpatcher *x, t_object *view, t_object *box, long direction, long count,
                               t_atom *atoms, t_object **result);
}

#endif

/* The patcher's side of its views: making one, and the span of its boxes as a view shows
   them (the canvas extent and the zoom focus read it). */
#ifndef ZOV_PATCHER_PATCHERVIEWS_H
#define ZOV_PATCHER_PATCHERVIEWS_H

#include "kernel/types.h"
#include "patcher/patcher.h"

extern "C" {
/* A new "patcherview" of the patcher (owner may be null); null when none can be made, for
   instance headless, where no view class is registered but the stand-in. */
t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner);
/* The rectangle enclosing the boxes (all boxes when count is 0) as view shows them (view may
   be null: patching rectangles, hidden boxes included); 0, or -1 without patcher or r. */
t_zov_err jpatcher_boxspan(t_jpatcher *x, t_object *view, long count, t_atom *boxes, t_rect *r);
}

#endif

/* The patcher's cord queries over sets of boxes, and cords written as cord dictionaries. */
#ifndef ZOV_PATCHER_PATCHERLINEQUERIES_H
#define ZOV_PATCHER_PATCHERLINEQUERIES_H

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"

extern "C" {
long jpatcher_getfullyconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getsemiconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getinletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getoutletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_linestodictionaries(t_jpatcher *x, long count, t_atom *lines, t_atom **dictionaries);

/* The per-cord tests of the queries against the patcher's current mark: a count pass and a
   fill pass that writes at the cursor and advances it. */
long jpatchline_countfullyconnected(t_jpatchline *line, long *count);
long jpatchline_getfullyconnected(t_jpatchline *line, t_atom **cursor);
long jpatchline_countsemiconnected(t_jpatchline *line, long *count);
long jpatchline_getsemiconnected(t_jpatchline *line, t_atom **cursor);
long jpatchline_countinletconnected(t_jpatchline *line, long *count);
long jpatchline_getinletconnected(t_jpatchline *line, t_atom **cursor);
long jpatchline_countoutletconnected(t_jpatchline *line, long *count);
long jpatchline_getoutletconnected(t_jpatchline *line, t_atom **cursor);

/* A box's cords as cord dictionaries (the caller frees them) while it is replaced, and the
   cords made again from them in order ("baglines", "restorelines"). */
t_zov_err jpatcher_baglines(t_jpatcher *x, t_object *box, long *count, t_atom **dictionaries);
t_zov_err jpatcher_restorelines(t_jpatcher *x, long count, t_atom *dictionaries);
long jpatcher_freelineifattached(t_jpatchline *line, void *ignored, void *ignored2, t_atom *port);
/* The first cord, in cord-list order, between those objects' boxes at those ports, or null. */
t_object *jpatcher_linefromobjects(t_jpatcher *x, t_object *source, t_object *destination, long outlet, long inlet);
}

namespace zov::patcher {

/* Adds "baglines", "restorelines" and "linefromobjects" to the patcher class. */
void addCordQueryMessages(t_class *c);

} // namespace zov::patcher

#endif

/* "route" on a cord (jpatchline_route in zov/patchlinegeometry.h): the cord's messages. */
#ifndef ZOV_PATCHER_PATCHLINEROUTE_H
#define ZOV_PATCHER_PATCHLINEROUTE_H

#include "object/classes.h"

namespace zov::patcher {

/* "route" and the search's "movementcost". */
void addRouteMessages(t_class *c);

} // namespace zov::patcher

#endif

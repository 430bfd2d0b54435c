/* The patcher's cord queries over sets of boxes, and cords written as cord dictionaries. */
#ifndef ZOV_PATCHER_PATCHERLINEQUERIES_H
#define ZOV_PATCHER_PATCHERLINEQUERIES_H

#include "kernel/types.h"
#include "patcher/patcher.h"

extern "C" {
long jpatcher_getfullyconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getsemiconnectedlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getinletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_getoutletlines(t_jpatcher *x, long count, t_atom *boxes, long *outcount, t_atom **outlines);
long jpatcher_linestodictionaries(t_jpatcher *x, long count, t_atom *lines, t_atom **dictionaries);
}

#endif

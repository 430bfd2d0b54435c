/* How deep the patcher tree may grow when a box takes a patcher in. */
#ifndef ZOV_PATCHER_PATCHERNESTING_H
#define ZOV_PATCHER_PATCHERNESTING_H

#include "patcher/patcher.h"

namespace zov::patcher {

/* Whether a box of p may take sub as the patcher it holds: not when sub is p or lies above it
   (the tree would hold itself), nor when the tree would then nest deeper than a patcher's
   construction may (zov::files::kMaxPatcherNesting). Posts why not. */
bool mayHoldSubpatcher(t_jpatcher *p, t_object *sub);

} // namespace zov::patcher

#endif

/* The A* search of include/zov/astar.h and the clock its time limit reads. */
#ifndef ZOV_PATCHER_ASTAR_H
#define ZOV_PATCHER_ASTAR_H

#include "zov/astar.h"

namespace zov::patcher {

/* Milliseconds on a monotonic clock; a test puts a clock of its own in place to run a search
   into its time limit without waiting. Answers the clock it replaces. */
using SearchClock = double (*)();
SearchClock setSearchClock(SearchClock now);

} // namespace zov::patcher

#endif

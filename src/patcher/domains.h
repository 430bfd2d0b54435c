/* Patcher domains: loadable code's own graphs beside a patcher's cords. One multigraph per
   domain and patcher, nodes for the domain's objects, ready-made handlers that mirror cords
   into the graph and refuse cycles, the inlet and outlet arrays of domain objects, and the
   class namespace of a domain. */
#ifndef ZOV_PATCHER_DOMAINS_H
#define ZOV_PATCHER_DOMAINS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "patcher/filewatching.h"
#include "tasks/multigraph.h"
#include "zov/domains.h"

struct t_jpatcher;

extern "C" {

/* The most inlets or outlets a domain node may have. */
enum { PATCHERDOMAIN_MAX_IO = 4096 };

}

namespace zov::patcher {

/* Teardown: the patcher's domain graphs go (a new patcher at the same address finds none). */
void releaseDomainGraphs(t_jpatcher *x);

} // namespace zov::patcher

#endif

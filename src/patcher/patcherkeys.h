/* The keys of the patcher dictionary that belong to layers not built yet (the computed
   dependency cache, projects): the reader keeps their values and the writer puts them back
   unchanged in their place, so nothing a file holds is lost. */
#ifndef ZOV_PATCHER_PATCHERKEYS_H
#define ZOV_PATCHER_PATCHERKEYS_H

#include "data/dictionary.h"
#include "data/jsonwriter.h"

struct t_jpatcher;

namespace zov::patcher {

/* Null-terminated lists, in the order the writer puts them. */
t_symbol *const *keptCacheKeys();        // "dependency_cache"
t_symbol *const *keptProjectKeys();      // "project"

/* The kept entries under keys written as members of the dictionary the writer is in. */
void writeKeptEntries(t_jpatcher *x, t_symbol *const *keys, t_jsonwriter *w);

} // namespace zov::patcher

#endif

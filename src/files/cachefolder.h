/* The Cache folder inside the preferences folder, where derived files (rendered or fetched
   images) are kept, and its index "cacheinfo.json": per cached item, when it was last used and
   the source file (full path name and modification date) it was made from. */
#ifndef ZOV_FILES_CACHEFOLDER_H
#define ZOV_FILES_CACHEFOLDER_H

#include "kernel/types.h"
#include "zov/cachefolder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Internal: once, the class, its instance and the index; again on later calls until the
   preferences folder was found. */
void zovcache_init(void);
void zovcache_initclass(void);
t_object *zovcache_new(void);
void zovcache_free(t_object *x);
void zovcache_tick(t_object *x);
void zovcache_qfn(t_object *x);

#ifdef __cplusplus
}

namespace zov::files {

/* Forgets the index, so that the next call reads "cacheinfo.json" again (tests). */
void forgetCacheIndex();

} // namespace zov::files
#endif

#endif

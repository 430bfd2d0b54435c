/* The Cache folder inside the preferences folder, where derived files (rendered or fetched
   images) are kept, and its index "cacheinfo.json": per cached item, when it was last used and
   the source file (full path name and modification date) it was made from. */
#ifndef ZOV_CACHEFOLDER_H
#define ZOV_CACHEFOLDER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The Cache folder's path id; 0 while the preferences folder cannot be found. */
short zovcache_getpath(void);

/* With path 0, whether the index has the item; otherwise whether the item was made from this
   source as it is now (same full path name and modification date). */
long zovcache_checkfile(const char *item, short path, const char *filename);

/* Records a use of the item (now), and its source when given; writes the index at once and
   once more from the main queue. */
void zovcache_usefile(const char *item, short path, const char *filename);

#ifdef __cplusplus
}
#endif

#endif

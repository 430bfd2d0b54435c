/* The fast path cache: an in-memory index of every file in every search-path folder, looked up by
   lower-case name or base name, each folder watched and rescanned when it changes. */
#ifndef ZOV_PATHCACHE_H
#define ZOV_PATHCACHE_H

#include "zov/atomarray.h"

#ifdef __cplusplus
extern "C" {
#endif

long path_addfiles(t_atomarray *names);
long path_removefiles(t_atomarray *names);
long path_addfolders(t_atomarray *names);

#ifdef __cplusplus
}
#endif

#endif

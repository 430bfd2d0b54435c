/* What the search-path, location and cache files share: the one lock, the walk, the list
   kinds and the settings.

   The one re-entrant lock (searchPathLock) guards the search, start-up, help and standalone
   lists, the slots and the cache: exported lookups may run on any thread during rescans. The
   default list keeps its own lock; defaultListFolders (pathinternal.h) copies it. */
#ifndef ZOV_FILES_SEARCHPATHINTERNAL_H
#define ZOV_FILES_SEARCHPATHINTERNAL_H

#include <mutex>
#include <vector>

#include "files/pathcache.h"
#include "files/searchpath.h"

namespace zov::files {

/* Guards the search, start-up, help and standalone lists, the slots, the fast path cache and
   the settings below. Re-entrant: lookups run on any thread while the main thread changes
   the lists, and the list changes reach the cache and back. The default list keeps its own
   lock (pathinit.cpp); take this one first. */
std::recursive_mutex &searchPathLock();

/* Holds the lock; objects handed to freeOutsideSearchHold while the thread holds it are freed
   once the thread's outermost hold ends (and remote sync is told after them). Freeing an object can enter the registration region
   (the default critical region), inside which other threads, and this one, look files up: an
   object freed under this lock would take the two in the opposite order. */
class SearchHold {
public:
    explicit SearchHold(std::recursive_mutex &lock);
    ~SearchHold();
    SearchHold(const SearchHold &) = delete;
    SearchHold &operator=(const SearchHold &) = delete;

private:
    std::recursive_mutex &lock_;
};

/* Frees the object now when the thread holds no SearchHold, else once its outermost ends. */
void freeOutsideSearchHold(t_object *x);

/* Tells remote path sync of a change now when the thread holds no SearchHold, else once its
   outermost ends, in the order of the changes: the peer may take up to a minute to answer,
   and the main thread serves this process's requests meanwhile, which look files up. */
void tellRemoteSyncOutsideSearchHold(t_symbol *message, short path, long recursive);

/* The list head of a kind; null for an unknown kind. */
t_pathlink **listOfKind(long kind);

/* The fast path cache, once built (null before). */
t_pathcache_fast *&fastPathCache();

const SearchPathSeams &searchPathSeams();

/* A copy of the folders of a list, in order; the lists may change once the lock is let go. */
std::vector<short> listFolders(t_pathlink **list);

/* Tests: forgets the slot table, so that the next use makes it afresh. */
void forgetSearchPathSlots();

/* Whether the name holds "/", ":" or "\". */
bool nameHasSeparator(const char *name);

} // namespace zov::files

#endif

/* The path lists (search, start-up, help, default, standalone support), the search-path slots
   that the File Preferences window edits, and file location by name: the locatefile family,
   which asks collectives, projects, the default path, the fast path cache and the lists in
   turn. */
#ifndef ZOV_FILES_SEARCHPATH_H
#define ZOV_FILES_SEARCHPATH_H

#include <stdint.h>

#include "files/pathtable.h"
#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/searchpath.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most search-path slots a table may hold. */
enum { PATH_MAX_SLOTS = 4096 };

/* A subfolder walk's callback: (argument, subfolder record, root, id of the folder walked);
   nonzero to walk the subfolder too. */
typedef long (*t_pathwalk_fn)(void *arg, t_pathobject *folder, short root, short parent);

/* Building lists */
long pathlink_append(t_pathlink **list, t_pathlink *link, t_pathlink **existing);
long pathlink_add(t_pathlink **list, t_pathobject *folder, short root, short parent);
short path_eachdo(short path, t_pathwalk_fn fn, void *arg, short root);
short path_getsubdirectories(short path, t_pathwalk_fn fn, void *arg, short root);
void path_buildresources(void);
void path_getapppaths(void);
void path_addtoskiplist(const char *name);
long path_checkskiplist(const char *name);

/* Removing */
void path_removenamed(long unused, const char *name);
void path_remove(t_pathlink **list, short path, long withsubfolders);
void path_removechildren(t_pathlink **list, short path);

/* Reading lists */
void path_printlist(t_pathlink **list);
t_handle path_tobuffer(t_pathlink **list);
void path_printnamed(const char *name);

/* Search-path slots */
t_zov_err path_setsearchpath(t_object *x, t_symbol *s, long argc, t_atom *argv);
short path_getpreflabel(long kind, long slot, t_symbol **label);
short path_getprefflags(long kind, long slot, t_atom_long *flags);
long path_getprefsize(long kind);
long path_expandsearchnames(long slot);
void path_fillsearchnames(long first);
t_zov_err path_sethelppath(t_object *x, t_symbol *name);
t_zov_err path_setactionpath(t_object *x, t_symbol *name);
void path_saveprefpaths(void);

/* Location: 0 found, nonzero not found. Name buffers hold 2,048 bytes. */
short locatefile_extended_flags(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes,
                                long flags);
/* The search path's own lookup, never asking the event's project or collective load. */
short locatefile_extended_flags_internal(char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                                         short numtypes, long flags);
short path_searchpathname(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, uint32_t creator,
                          short numtypes);
short path_searchfilelist(t_pathlink **list, char *name, short *outvol, uint32_t *outtype, const uint32_t *types,
                          uint32_t creator, short numtypes, long followaliases);
short path_findfile(char *name, short path, short *outpath, uint32_t *outtype, const uint32_t *types,
                    uint32_t creator, short numtypes, long followaliases);
short path_pathlistextendedsearch(t_pathlink **list, char *name, short *outvol, uint32_t *outtype,
                                  const uint32_t *types, short numtypes);
short path_xpcollextendedsearch(char *name, short *outvol, uint32_t *outtype, const uint32_t *types, short numtypes,
                                long *lowpriority);
void locatefile_conformname(char *name);
/* The caller frees *paths with sysmem_freeptr. */
long path_getsearchpath_forcontext(long *count, short **paths);

#ifdef __cplusplus
}

#include <functional>
#include <utility>
#include <vector>

namespace zov::files {

/* The path layer's start-up steps this layer owns, for setPathSeams before path_init. */
struct PathSeams;
void fillSearchPathSeams(PathSeams &seams);

/* What this layer needs of the application and of remote path sync, bound later. The
   defaults: searching is not restricted to collectives, and no remote peer is told. */
struct SearchPathSeams {
    bool (*collectiveOnly)();                                        // "searchformissingfiles" is 0
    void (*tellRemoteSync)(t_symbol *message, short path, long recursive); // "addpath", "removepath"
};
SearchPathSeams defaultSearchPathSeams();
void setSearchPathSeams(const SearchPathSeams &seams);

/* The folders added to the search path themselves (not those found under them) with their
   recursive flags, in list order. */
std::vector<std::pair<short, long>> addedSearchFolders();

/* The `zov` object's "useslowbutcompletesearching": the whole search path is walked after the
   cache. Off at start. */
void setSlowButCompleteSearching(bool on);

} // namespace zov::files
#endif

#endif

/* The fast path cache: an in-memory index of every file in every search-path folder, looked
   up by lower-case name or base name, each folder watched and rescanned when it changes. */
#ifndef ZOV_FILES_PATHCACHE_H
#define ZOV_FILES_PATHCACHE_H

#include <stdint.h>

#include "files/filewatcher.h"
#include "files/pathtable.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/pathcache.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _pathcache_fast t_pathcache_fast;
typedef struct _folder_entry t_folder_entry;
typedef struct _file_entry t_file_entry;

/* Flags of a file entry. */
enum {
    FILE_ENTRY_NAMESAKES = 1, /* another file of this lower-case name was added after it */
    FILE_ENTRY_WARNED = 2,    /* the namesake warning was posted */
    FILE_ENTRY_SINGLE = 4     /* added alone, outside a folder scan */
};

typedef void (*t_folderchanged_fn)(void *arg, short path);

t_pathcache_fast *pathcache_fast_new(void);
void pathcache_fast_free(t_pathcache_fast *x);
void pathcache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_folderchanged_fn fn, void *arg);
long pathcache_fast_addfolder(t_pathcache_fast *x, short path);
void pathcache_fast_removefolder(t_pathcache_fast *x, short path);
long pathcache_fast_containsfolder(t_pathcache_fast *x, short path);
long pathcache_fast_addfile(t_pathcache_fast *x, const char *name, short path, long flag);
long pathcache_fast_removefileinfolder(t_pathcache_fast *x, const char *lowername, short path);
long pathcache_fast_removefile(t_pathcache_fast *x, const char *name);
long pathcache_fast_locatefile(t_pathcache_fast *x, char *name, short *outpath, uint32_t *outtype,
                               const uint32_t *types, short numtypes);
/* A new list of the cached path ids; it does not free its items. */
t_linklist *pathcache_fast_getpaths(t_pathcache_fast *x);
void pathcache_fast_dump(t_pathcache_fast *x);
/* The folder's entry, or null. */
t_folder_entry *pathcache_fast_getfolder(t_pathcache_fast *x, short path);

/* The lower-case hexadecimal MD5 of the folder's files, each as name, date and size
   ("%s%lu%lu") and a zero byte; a new text freed with sysmem_freeptr. */
t_zov_err folder_entry_getsignature(t_folder_entry *x, char **text);
void folder_entry_filechanged(t_folder_entry *x, char *name, long path);

/* The path layer's side of the cache. */
void path_buildcache(void);
void path_pathcache_notifyfolderchanged(void *arg, short path);
void path_dumppathcache(void);
short path_addfile(const char *name);
short path_removefile(const char *name);
short path_doaddfile(const char *name, long user);
short path_doremovefile(const char *name, long user);
long path_canaddpath(short path);
long path_inpath(short path, short container);
long path_inprojectfolder(short path);
long path_inprojectfolder_test(short path);
void path_settemp(short path);
void path_settemp_children(short path);
long path_watch_updatefolder(void *arg, t_pathobject *folder, short root, short parent);

#ifdef __cplusplus
}

#include <cstddef>
#include <string>

namespace zov::files {

/* Counts for the dump and for measuring: folders, files, base names, running watchers. */
struct PathCacheCounts {
    std::size_t folders = 0;
    std::size_t files = 0;
    std::size_t basenames = 0;
    std::size_t watching = 0;
};
PathCacheCounts pathCacheCounts(t_pathcache_fast *x);

/* pathcache_fast_locatefile that also gives the hit's real path in plainFile when the check on
   disk it has just passed found a plain file (neither a folder nor a link), else an empty text:
   such a file's type then follows from its name (classifyFileByName) without another look. */
long locateCachedFile(t_pathcache_fast *x, char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                      short numtypes, std::string *plainFile);

} // namespace zov::files
#endif

#endif

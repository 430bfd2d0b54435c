/* What the path files share: the table's size for tests, the path layer's process state, the
   path lists, and the seams through which the search-path layer, remote path sync and the
   start-up folders join the path layer's start-up. */
#ifndef ZOV_FILES_PATHINTERNAL_H
#define ZOV_FILES_PATHINTERNAL_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files/pathtable.h"

namespace zov::files {

void allocatePathTable();
std::size_t pathTableSize();
std::size_t pathTableHighestSlot();
/* One above the table's last slot: 32,768, unless a test lowers it to fill the table quickly
   (0 restores it). */
std::size_t pathTableSlotLimit();
void setPathTableSlotLimitForTests(std::size_t limit);
/* The slots a registration can still take, and whether there is none. */
std::size_t pathTableFreeSlots();
bool pathTableFull();
/* For a project's recursive walks: the folder's id, registering it leased when it is new.
   `leased` says whether the caller now holds a lease on the id (a new folder, or one that only
   walks hold), which it gives back with releaseFolderLease; 0 when the table is full. */
short leaseFolder(t_pathobject *p, bool *leased);
/* Gives one lease back; the slot is emptied when it was the last and no ordinary registration
   asked for the folder meanwhile. */
void releaseFolderLease(short id);
/* The folder record's real path; nothing for a missing record. */
std::optional<std::string> folderRealPath(const t_pathobject *p);

/* The named path lists; each head is bound by its location to a symbol at start-up. */
struct PathLists {
    t_pathlink *search = nullptr;
    t_pathlink *startup = nullptr;
    t_pathlink *help = nullptr;
    t_pathlink *defaults = nullptr; // guarded by the default-list lock in pathinit.cpp
    t_pathlink *standalone = nullptr;
};
PathLists &pathLists();
/* The default list's folders in order, read under its lock. */
std::vector<short> defaultListFolders();

/* The steps of the path layer's start-up that other layers own, and the list builder. Each
   default does the least: no remote sync class, no remembered file, not a standalone, no
   application or package folders added, no version read, and a list build that appends the
   folder alone. */
struct PathSeams {
    void (*registerRemoteSyncClass)();
    void (*forgetRememberedFile)();
    bool (*isStandalone)();
    void (*buildResources)();
    void (*addApplicationPaths)();
    void (*readApplicationVersion)();
    void (*buildList)(t_pathlink **list, short path, long recurse);
    /* Bound to "__locatefile_extended_flags__" and "__path_getsearchpath_forcontext__" when
       set; the search-path layer fills them. */
    method locatefileExtendedFlags;
    method getSearchPathForContext;
};
PathSeams defaultPathSeams();
void setPathSeams(const PathSeams &seams);
const PathSeams &pathSeams();

/* Appends one link {folder, root = folder, parent 0, recursive} unless the list holds the
   folder; true when appended. */
bool appendFolderLink(t_pathlink **list, short folder, long recursive);
void freePathList(t_pathlink **list);

/* Special folders' process state, set at start-up on the main thread. */
struct PathState {
    t_pathobject application{};
    t_pathobject resources{};
    std::string bundleName;
    std::string bundleRealPath;
    short supportId = 0;
    std::string supportName;
    std::string bootName;
    short systemZovFolder = 0;
    bool standalone = false;
    bool initialised = false;
};
PathState &pathState();

/* The temporary folder's tag made from a bundle identifier. */
std::string tempFolderTag(const std::string &identifier);
/* Makes the temporary folder, emptied first unless another live process holds its lock;
   lockFile receives the descriptor that holds this process's shared lock. */
bool prepareTempFolder(const std::string &realPath, int &lockFile);

} // namespace zov::files

#endif

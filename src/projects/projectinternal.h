/* What the files of the projects layer share: the name index, the folder walk, the clock,
   the stand-in seams and small text helpers. */
#ifndef ZOV_PROJECTS_PROJECTINTERNAL_H
#define ZOV_PROJECTS_PROJECTINTERNAL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "projects/project.h"
#include "projects/projectsstartup.h"

struct ProjectInternals {
    // Lower-case item name -> items of that name, so lookups never scan the categories.
    std::unordered_map<std::string, std::vector<t_dataspec *>> byName;
    // The folders the last search-path rebuild gave the file database, in the order given.
    std::vector<short> databaseFolders;
    // The path ids the search path's recursive walks lease, given back when the project goes.
    std::set<short> leasedFolders;
    // Operations queued on the main thread for this project; set false when it is freed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace zov::projects {

constexpr uint32_t fourcc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* What the projects layer asks of layers that come later (the host's device interface) or
   that tests fix (the clock). A member left null keeps its default. */
struct ProjectLayerSeams {
    int64_t (*now)();              // local seconds since 1904; systime_seconds by default
    long (*isHostDevice)(t_object *plugdevice); // 1 when the object is the host's device object
};
ProjectLayerSeams defaultProjectLayerSeams();
void setProjectLayerSeams(const ProjectLayerSeams &seams);
const ProjectLayerSeams &layerSeams();

/* What the file layer's exported project calls reach. */
t_object *currentProject();
t_project *loadProject(const char *name, short path);
t_project *unpackProject(const char *name, short path);
long locateForFiles(t_object *project, const char *name, short *outpath, uint32_t *outtype, const uint32_t *types,
                    long numtypes, long flags);
short defaultPotentialVol(long device);

/* The real path of the file a lookup answers when the project's cache found it and its check
   on disk has just shown a plain file: its type and kind then follow from its name (and,
   when sniffed, its content) without finding the file again. Empty when nothing was checked. */
using CheckedFile = std::string;
/* project_doresolvefile, also telling what it checked. */
long resolveInProject(t_project *x, const char *name, short *outpath, long collectives, CheckedFile &checked);

/* The open projects, made on first use and bound to "##currently_open_projects##". */
t_linklist *openProjects(bool make);

std::string lowerCase(const std::string &text);
t_datetime nowDate();

void indexItem(t_project *x, t_dataspec *item);
void unindexItem(t_project *x, t_dataspec *item);

/* A folder walk that never follows a link into a folder, visits each folder (by device and
   inode) once, skips the folders projects never search and pseudo file systems, and stops
   after walkFolderBound() folders. fn answers false to stop. With `leases`, new folders are
   registered leased and the ids whose lease the walk took are added to it (the owner gives
   them back with releaseFolderLease). */
constexpr std::size_t kWalkFolderBound = 4096;
/* kWalkFolderBound, unless a test lowers it to reach it in a few folders (0 restores it). */
std::size_t walkFolderBound();
void setWalkFolderBoundForTests(std::size_t bound);
bool skippedFolderName(const char *name);
bool pseudoFileSystem(const std::string &real);
void walkSubfolders(short folder, const std::function<bool(short sub, const char *name)> &fn,
                    std::set<short> *leases = nullptr);
/* The files of one folder (not folders, not links to folders), in listing order. */
std::vector<std::string> filesIn(short folder);
std::vector<std::pair<std::string, short>> foldersIn(short folder);
std::string realPathOf(short folder);
bool insideFolder(short folder, short container);

/* The item's name as a file reference, the notification and the view refresh. */
void notifyItem(t_project *x, t_symbol *message, t_dataspec *item);
void refreshView(t_project *x);
/* The window's first view: the patcher's "firstview", else one stored in its obex; or null. */
t_object *windowFirstView(t_project *x);
void deferForProject(t_project *x, void (*fn)(t_project *));
long locateByName(t_project *x, const char *name, long wantLocal, char *found, short *folder, long *reported);
/* Sends "updatepathids" to every open patcher of an item, inside an event naming the project. */
void updatePathIds(t_project *x);

/* An event context naming the project, for the duration of a scope. */
struct ProjectContext {
    explicit ProjectContext(t_project *x);
    ~ProjectContext();
};

/* Locates with the global search path, never through a project. */
long globalLookup(char *name, short *outpath, uint32_t *outtype, const uint32_t *types, long numtypes, long flags);

/* Each file of the layer registers its own messages of the class. */
void registerSearchPathMessages(t_class *c);
void registerItemMessages(t_class *c);
void registerFileFormatMessages(t_class *c);
void registerFileMessages(t_class *c);
void registerLoadingMessages(t_class *c);
void registerOrganiseMessages(t_class *c);
void registerDeviceMessages(t_class *c);
void registerWindowMessages(t_class *c);
void registerAddingMessages(t_class *c);

/* The folder-walk helpers organising and consolidating share. */
t_projectcategory *categoryForFile(const char *name, short folder);
long setAutoorganize(t_project *x, long on);
t_symbol *kindOfFile(const char *name, short folder);
/* project_create_dataspec, with the folder the item was found in (0 when it is missing). */
t_dataspec *createDataspecFound(t_project *x, t_symbol *name, t_symbol *kind, long isexplicit, long local,
                                long toplevel, short folder, short *foundIn);
/* project_add_dataspec of an item just found in `found`, whose watcher starts there without
   looking the item up again (0: looked up). */
long addDataspecFound(t_project *x, t_dataspec *item, short found);
t_symbol *kindOfCheckedFile(const char *name, short folder, const CheckedFile &checked);
/* Detaches from the item's open patcher and asks it to close; false, attached again, when it
   stays open (the user kept it). */
bool closeItemPatcher(t_project *x, t_dataspec *item);
/* Replaces the cover image (null: none), releasing the old one. */
void setCoverImage(t_project *x, t_object *image);
/* The device export: whether it is available (one top-level item, found on disk) and the
   command itself. */
long canExportDevice(t_project *x);
long exportDevice(t_project *x);
/* The item under another name, put back into its category (notifying "add"); false when no
   category takes it, and it is freed. */
bool renameItem(t_project *x, t_dataspec *item, t_symbol *name);
/* The item at that position of a category's list; null for a reference that is no category
   or a position outside the list. */
t_dataspec *categoryItem(t_project *x, t_projectcategory *category, long index);
/* Adds every file of a folder tree (hidden files left out): the number of items made, -1 when
   the folder cannot be listed. */
long addFolderTree(t_project *x, short folder);
/* The window's two ways of adding files, both through the file dialogs: a new file (into the
   category's folder when one is given) and an existing one. 1 when an item was added. */
long addNewFile(t_project *x, t_projectcategory *category);
long addExistingFile(t_project *x);

} // namespace zov::projects

#endif

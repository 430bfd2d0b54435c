/* The path lists: building them from folders and subfolder walks, removing folders with
   what was found below them, reading them, and the start-up contents of the search path. */
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/filedbservices.h"
#include "files/fileoperations.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "files/searchpathinternal.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::files {
namespace {

// The first letter goes into the highest byte, giving 0x666F6C64, the value the subfolder walk
// compares each entry's type with.
constexpr uint32_t kFolderType = uint32_t('f') << 24 | uint32_t('o') << 16 | uint32_t('l') << 8 | uint32_t('d');

/* Folder names that start-up's walk of the support folder passes over; only while enabled. */
struct SkipList {
    std::unordered_set<std::string> names;
    // Names may be entered at any time but have no effect until path_buildresources sets this, and
    // its final reset clears both fields.
    bool enabled = false;
};
SkipList &skipList()
{
    static SkipList list; // guarded by searchPathLock()
    return list;
}

// A static inside a function is made on first use, so the defaults are in place even for a call
// that comes before setSearchPathSeams.
SearchPathSeams &searchSeamStorage()
{
    static SearchPathSeams seams = defaultSearchPathSeams();
    return seams;
}

bool notCollectiveOnly() { return false; }
void tellNobody(t_symbol *, short, long) {}

// Compares the address of the list head, not the contents. Only changes made through this very
// head reach the cache, the file database and remote sync.
bool isSearchList(t_pathlink **list)
{
    return list == &pathLists().search;
}

// The block comes cleared, so pl_next starts null. The caller owns the link until pathlink_append
// answers 1, and null means no memory.
t_pathlink *newLink(short folder, short root, short parent, long recursive)
{
    auto *link = reinterpret_cast<t_pathlink *>(sysmem_newptrclear(sizeof(t_pathlink)));
    if (link) {
        link->pl_folder = folder;
        link->pl_root = root;
        link->pl_parent = parent;
        link->pl_recursive = recursive ? 1 : 0;
    }
    return link;
}

/* Unlinks and frees one link; a search-path folder also leaves the cache and the database. */
void dropLink(t_pathlink **list, t_pathlink **at)
{
    // Afterwards *at is the following link, so a loop that drops a link must not advance as well
    // or it would skip one.
    t_pathlink *link = *at;
    *at = link->pl_next;
    if (isSearchList(list)) {
        if (t_pathcache_fast *cache = fastPathCache())
            pathcache_fast_removefolder(cache, link->pl_folder);
        fileDatabase().removeFolder(link->pl_folder);
    }
    // Freed last, because the steps above still read pl_folder from the link.
    sysmem_freeptr(link);
}

// Answers the pointer that leads to the link, so the caller can unlink it without searching for
// the one before it; null when the folder is not in the list.
t_pathlink **findFolder(t_pathlink **list, short folder)
{
    for (t_pathlink **at = list; *at; at = &(*at)->pl_next)
        if ((*at)->pl_folder == folder)
            return at;
    return nullptr;
}

// The walk descends only where this answers nonzero, so a folder already in the list is neither
// added again nor searched for subfolders.
long appendFound(void *arg, t_pathobject *folder, short root, short parent)
{
    return pathlink_add(static_cast<t_pathlink **>(arg), folder, root, parent);
}

// An unknown id gives "", which cannot match in the lookups by name below since they refuse an
// empty name.
std::string folderName(short path)
{
    char name[MAX_PATH_CHARS] = {};
    t_pathobject *p = path_indexlookup(path);
    return p && pathobject_getname(p, name) == 0 ? std::string(name) : std::string();
}

std::string fullName(short path)
{
    char name[MAX_PATH_CHARS] = {};
    t_pathobject *p = path_indexlookup(path);
    return p && pathobject_tostring(p, name) == 0 ? std::string(name) : std::string();
}

} // namespace

std::recursive_mutex &searchPathLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Nesting depth of this thread's holds. The re-entrant mutex does not report its depth, and the
// deferred work has to wait for the outermost release.
thread_local int t_searchHolds = 0;
// Kept per thread, so a thread ending its hold frees only what it handed over itself.
thread_local std::vector<t_object *> t_freedAfterHold;

struct RemoteSyncNotice {
    t_symbol *message;
    short path;
    long recursive;
};
thread_local std::vector<RemoteSyncNotice> t_toldAfterHold;

} // namespace

SearchHold::SearchHold(std::recursive_mutex &lock) : lock_(lock)
{
    lock_.lock();
    ++t_searchHolds;
}

// The queues are swapped into locals while the lock is still held and worked through after it is
// released. Freeing an object or telling the peer may take a new hold and queue more; that hold
// then finds empty queues of its own, and the loops here are not disturbed. A nested hold leaves
// the queues alone and only unlocks.
SearchHold::~SearchHold()
{
    std::vector<t_object *> freed;
    std::vector<RemoteSyncNotice> told;
    if (--t_searchHolds == 0) {
        freed.swap(t_freedAfterHold);
        told.swap(t_toldAfterHold);
    }
    lock_.unlock();
    for (t_object *x : freed)
        object_free(x);
    for (const RemoteSyncNotice &n : told)
        searchPathSeams().tellRemoteSync(n.message, n.path, n.recursive);
}

void freeOutsideSearchHold(t_object *x)
{
    if (!x)
        return;
    if (t_searchHolds > 0)
        t_freedAfterHold.push_back(x);
    else
        object_free(x);
}

void tellRemoteSyncOutsideSearchHold(t_symbol *message, short path, long recursive)
{
    if (t_searchHolds > 0)
        t_toldAfterHold.push_back({message, path, recursive});
    else
        searchPathSeams().tellRemoteSync(message, path, recursive);
}

// Both start-up kinds share one list. The default and standalone lists have no kind here and are
// reached through pathLists() directly.
t_pathlink **listOfKind(long kind)
{
    PathLists &lists = pathLists();
    switch (kind) {
    case PATHLIST_STARTUP:
    case PATHLIST_STARTUP2:
        return &lists.startup;
    case PATHLIST_SEARCH:
        return &lists.search;
    case PATHLIST_HELP:
        return &lists.help;
    default:
        return nullptr;
    }
}

std::vector<short> listFolders(t_pathlink **list)
{
    // The default list has a lock of its own, so its copy is made there and not under this one.
    if (list == &pathLists().defaults)
        return defaultListFolders();
    SearchHold hold(searchPathLock());
    std::vector<short> folders;
    for (t_pathlink *link = list ? *list : nullptr; link; link = link->pl_next)
        folders.push_back(link->pl_folder);
    return folders;
}

std::vector<std::pair<short, long>> addedSearchFolders()
{
    SearchHold hold(searchPathLock());
    std::vector<std::pair<short, long>> added;
    // An added folder is its own root, while folders found below it carry the added folder as
    // root. With links 5 (root 5) and 8 (root 5), only 5 is answered.
    for (t_pathlink *link = pathLists().search; link; link = link->pl_next)
        if (link->pl_root == link->pl_folder)
            added.emplace_back(link->pl_folder, link->pl_recursive);
    return added;
}

bool nameHasSeparator(const char *name)
{
    return name && std::strpbrk(name, "/:\\") != nullptr;
}

SearchPathSeams defaultSearchPathSeams()
{
    return SearchPathSeams{&notCollectiveOnly, &tellNobody};
}

// Null members are replaced by the defaults, so the pointers can be called without a test. The set
// is completed first and stored in one step under the lock.
void setSearchPathSeams(const SearchPathSeams &seams)
{
    SearchPathSeams d = defaultSearchPathSeams();
    SearchPathSeams s = seams;
    if (!s.collectiveOnly)
        s.collectiveOnly = d.collectiveOnly;
    if (!s.tellRemoteSync)
        s.tellRemoteSync = d.tellRemoteSync;
    SearchHold hold(searchPathLock());
    searchSeamStorage() = s;
}

const SearchPathSeams &searchPathSeams()
{
    return searchSeamStorage();
}

void fillSearchPathSeams(PathSeams &seams)
{
    seams.buildResources = &path_buildresources;
    seams.addApplicationPaths = &path_getapppaths;
    seams.buildList = &path_build;
    seams.locatefileExtendedFlags = zov::asMethod(&locatefile_extended_flags);
    seams.getSearchPathForContext = zov::asMethod(&path_getsearchpath_forcontext);
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

short path_getsubdirectories(short path, t_pathwalk_fn fn, void *arg, short root)
{
    // Iterative and depth first, so that a folder's descendants follow it; a folder is walked
    // at most once a walk, which ends symlink loops even when the callback always descends.
    struct Frame {
        t_folderstate *state;
        short id;
    };
    // A null callback and a folder that cannot be opened both end in -1 before anything is walked.
    t_folderstate *first = fn ? path_openfolder(path) : nullptr;
    if (!first)
        return -1;
    std::vector<Frame> stack{{first, path}};
    std::unordered_set<short> walked{path};
    char name[MAX_PATH_CHARS];
    short result = 0;
    while (!stack.empty()) {
        short here = stack.back().id;
        uint32_t type = 0;
        // A finished folder is closed and popped, and its parent goes on from where its own state
        // stopped.
        if (!path_foldernextfile(stack.back().state, &type, name, 0)) {
            path_closefolder(stack.back().state);
            stack.pop_back();
            continue;
        }
        if (type != kFolderType || name[0] == '.' || path_checkskiplist(name))
            continue;
        t_pathobject sub{};
        if (pathobject_subfolder(path_indexlookup(here), name, &sub) != 0)
            continue;
        // The record needs its id before the callback sees it, and the check for walked folders
        // uses the same id. A failure passes over this one folder, unless the path table is full:
        // later new folders would fail too, so the walk stops with -1.
        if (!pathobject_genpath_dir(&sub)) {
            if (!pathTableFull())
                continue;
            error("path table full: stopped looking for folders in %s", fullName(path).c_str());
            result = -1;
            break;
        }
        // The callback runs even for a folder that was walked before; the set only prevents
        // opening it again. A folder the callback declines is not entered in the set, so it can
        // still be walked if met again.
        if (fn(arg, &sub, root, here) && walked.insert(sub.po_id).second)
            if (t_folderstate *inner = path_openfolder(sub.po_id))
                stack.push_back({inner, sub.po_id});
    }
    // Only the early stop leaves folders open here; after a complete walk the stack is empty.
    for (Frame &f : stack)
        path_closefolder(f.state);
    return result;
}

short path_eachdo(short path, t_pathwalk_fn fn, void *arg, short root)
{
    return path_getsubdirectories(path, fn, arg, root);
}

// Answers 1 when the list has taken the link, and 0 when the link still belongs to the caller, who
// must free it. A folder appears at most once in a list: the loop that finds the tail also finds a
// duplicate, whose link goes to existing if that is given.
long pathlink_append(t_pathlink **list, t_pathlink *link, t_pathlink **existing)
{
    if (!list || !link)
        return 0;
    SearchHold hold(searchPathLock());
    t_pathlink **tail = list;
    for (; *tail; tail = &(*tail)->pl_next)
        if ((*tail)->pl_folder == link->pl_folder) {
            if (existing)
                *existing = *tail;
            return 0;
        }
    link->pl_next = nullptr;
    *tail = link;
    if (isSearchList(list)) {
        // Before the cache is built there is nothing to update, and the database is not told
        // either.
        if (t_pathcache_fast *cache = fastPathCache()) {
            pathcache_fast_addfolder(cache, link->pl_folder);
            fileDatabase().addFolder(link->pl_folder);
        }
        // Only a folder added itself is told to the remote side, with its recursive flag; the
        // folders found below it are not. The hold above is still on, so the message waits for the
        // outermost release.
        if (link->pl_root == link->pl_folder)
            tellRemoteSyncOutsideSearchHold(gensym("addpath"), link->pl_folder, link->pl_recursive);
    }
    return 1;
}

long pathlink_add(t_pathlink **list, t_pathobject *folder, short root, short parent)
{
    if (!list || !folder)
        return 0;
    // A record without an id gets one now, which also enters the folder in the path table. An id
    // of 0 means that failed, and then no link is made.
    short id = folder->po_id ? folder->po_id : pathobject_genpath_dir(folder);
    t_pathlink *link = id ? newLink(id, root, parent, 1) : nullptr;
    if (!link)
        return 0;
    if (pathlink_append(list, link, nullptr))
        return 1;
    sysmem_freeptr(link);
    return 0;
}

void path_build(t_pathlink **list, short path, long recursive)
{
    if (!list || !path)
        return;
    // Only the recursive form is refused, since it would walk the whole volume; a root folder may
    // still be added on its own.
    if (recursive && path_isroot(path)) {
        error("cannot build search path from root directory");
        return;
    }
    // Held over the whole walk, so other threads find the list either before the change or with
    // all the subfolders in it.
    SearchHold hold(searchPathLock());
    t_pathlink *link = newLink(path, path, 0, recursive);
    // When the folder is already in the list the new link is freed, and the old one keeps its flag
    // and its place. The subfolders are still walked, so adding a folder again can pick up new
    // ones.
    if (link && !pathlink_append(list, link, nullptr))
        sysmem_freeptr(link);
    if (recursive)
        path_getsubdirectories(path, &appendFound, list, path);
}

short path_addpath(short path, long recursive, long slot)
{
    if (!path_indexlookup(path))
        return -1;
    SearchHold hold(searchPathLock());
    // Tested before the list is changed, so a refused slot leaves nothing behind: 4096 passes,
    // 4097 does not.
    if (slot > PATH_MAX_SLOTS) {
        error("search path slot %ld refused", slot);
        return -1;
    }
    path_build(&pathLists().search, path, recursive);
    // Slot 0 changes only the list. Any other slot goes through path_expandsearchnames, whose
    // answer is the slot that gets written.
    if (!slot)
        return 0;
    std::string name = fullName(path);
    return path_setprefstring(PATHLIST_SEARCH, path_expandsearchnames(slot), gensym(name.c_str()), recursive ? 1 : 0,
                              gensym("<none>"), 0);
}

short path_addnamed(long kind, const char *name, long recursive, long)
{
    // The second start-up kind is refused here, although listOfKind would map it to the start-up
    // list; path_makefromsymbol accepts it.
    t_pathlink **list = kind == PATHLIST_STARTUP2 ? nullptr : listOfKind(kind);
    char file[MAX_PATH_CHARS];
    short path = 0;
    // A nonempty file part means the name led to a file and not to a folder.
    if (!list || !name || path_frompathname(name, &path, file) != 0 || file[0])
        return -1;
    path_build(list, path, recursive);
    return 0;
}

short path_addsearchpath(short path, short parent)
{
    SearchHold hold(searchPathLock());
    t_pathlink *first = pathLists().search;
    if (!first || !path)
        return -1;
    // The link takes the first folder of the list as its root, so path_removefromlist on that
    // folder takes this one away too. That is why an empty list is an error. Finding the folder
    // already present is not: the answer is 0 all the same.
    t_pathlink *link = newLink(path, first->pl_folder, parent, 0);
    if (link && !pathlink_append(&pathLists().search, link, nullptr))
        sysmem_freeptr(link);
    return 0;
}

short path_makefromsymbol(long kind, t_symbol *name, long recursive)
{
    t_pathlink **list = listOfKind(kind);
    t_pathobject folder{};
    if (!list || !name || pathobject_fromstring(&folder, name->s_name) != 0)
        return -1;
    short path = pathobject_genpath_dir(&folder);
    if (!path)
        return -1;
    path_build(list, path, recursive);
    return 0;
}

void path_addtoskiplist(const char *name)
{
    SearchHold hold(searchPathLock());
    if (name)
        skipList().names.insert(name);
}

// Answers 0 unless the list is enabled. That happens only inside path_buildresources, which holds
// the same lock until it has reset the list, so walks on other threads wait here and do not see it
// enabled.
long path_checkskiplist(const char *name)
{
    SearchHold hold(searchPathLock());
    const SkipList &skip = skipList();
    return skip.enabled && name && skip.names.count(name);
}

void path_buildresources(void)
{
    SearchHold hold(searchPathLock());
    short support = path_getsupportpath();
    t_pathlink **search = &pathLists().search;
    if (!support || !path_indexlookup(support))
        return;
    // The support folder goes in alone, without a walk of everything below it; the loop then adds
    // only the subfolders named by packages_getsearchpaths, in that order.
    t_pathlink *link = newLink(support, support, 0, 1);
    if (link && !pathlink_append(search, link, nullptr))
        sysmem_freeptr(link);
    path_addtoskiplist("unibrowser");
    skipList().enabled = true;
    for (const char **name = packages_getsearchpaths(); *name; ++name) {
        t_pathobject sub{};
        if (pathobject_subfolder(path_indexlookup(support), *name, &sub) != 0)
            continue;
        // The support folder is the root of all of these links, so removing it with
        // path_removefromlist removes them together.
        pathlink_add(search, &sub, support, support);
        // The walk depends on the id and not on whether the link was new, so a package folder
        // already in the list is still searched.
        if (sub.po_id)
            path_getsubdirectories(sub.po_id, &appendFound, search, support);
    }
    // Drops the names and the flag together, so walks made later pass over nothing by name.
    skipList() = SkipList{};
}

void path_getapppaths(void)
{
    PathState &state = pathState();
    short app = path_getapppath();
    // A standalone gets just the application folder, otherwise its subfolders are walked too. An
    // application lying in a root folder adds nothing.
    if (app && !path_isroot(app))
        path_build(&pathLists().search, app, !state.standalone);
    if (!state.standalone)
        return;
    short resources = path_resourcespath();
    if (resources) {
        path_build(&pathLists().search, resources, 1);
        // Spans the freeing and the rebuilding, so no thread that takes the lock finds the
        // standalone list half made; path_build takes the same lock again, which its re-entrance
        // allows.
        SearchHold hold(searchPathLock());
        freePathList(&pathLists().standalone);
        path_build(&pathLists().standalone, resources, 1);
    }
}

// Goes by root, so an added folder leaves together with what was found for it. With links 5 (root
// 5), 8 (root 5) and 9 (root 9), removing 5 leaves 9, while removing 8 drops nothing because no
// link has 8 as its root.
void path_removefromlist(t_pathlink **list, short path)
{
    if (!list || !path)
        return;
    SearchHold hold(searchPathLock());
    bool addedRemoved = false;
    long recursive = 0;
    for (t_pathlink **at = list; *at;) {
        if ((*at)->pl_root != path) {
            at = &(*at)->pl_next;
            continue;
        }
        if ((*at)->pl_folder == path) {
            addedRemoved = true;
            // Read before dropLink frees the link, for the message sent below.
            recursive = (*at)->pl_recursive;
        }
        dropLink(list, at);
    }
    // One message covers the whole removal, and none is sent when no added folder left the search
    // path.
    if (addedRemoved && isSearchList(list))
        tellRemoteSyncOutsideSearchHold(gensym("removepath"), path, recursive);
}

void path_removepath(short path)
{
    path_removefromlist(&pathLists().search, path);
}

void path_removenamed(long, const char *name)
{
    char file[MAX_PATH_CHARS];
    short path = 0;
    if (name && path_frompathname(name, &path, file) == 0)
        path_removepath(path);
}

void path_removechildren(t_pathlink **list, short path)
{
    if (!list)
        return;
    SearchHold hold(searchPathLock());
    // Each child goes, then its own children, in list order; iterative for deep trees.
    std::vector<short> parents{path};
    // Keeps each folder from being expanded twice, so parents that refer to each other cannot make
    // the loop endless.
    std::unordered_set<short> seen{path};
    while (!parents.empty()) {
        short parent = parents.back();
        parents.pop_back();
        std::vector<short> children;
        for (t_pathlink **at = list; *at;) {
            // Follows pl_parent, where path_removefromlist goes by pl_root, and so works for any
            // folder in the middle of a tree. The second test spares a link that names itself as
            // its parent.
            if ((*at)->pl_parent == parent && (*at)->pl_folder != parent) {
                children.push_back((*at)->pl_folder);
                dropLink(list, at);
            } else {
                at = &(*at)->pl_next;
            }
        }
        // Pushed in reverse because the stack hands out the last entry first; the first child's
        // subtree is therefore removed before the second's.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (seen.insert(*child).second)
                parents.push_back(*child);
    }
}

void path_remove(t_pathlink **list, short path, long withsubfolders)
{
    // Zero must not get through: added folders have 0 as their parent, so removing the children of
    // 0 would match them.
    if (!list || !path)
        return;
    SearchHold hold(searchPathLock());
    if (withsubfolders)
        path_removechildren(list, path);
    // Drops just the link of this folder, whatever its root is. Unlike path_removefromlist, no
    // message goes to the remote side.
    if (t_pathlink **at = findFolder(list, path))
        dropLink(list, at);
}

short path_getnext(t_pathlink **list, short *path)
{
    if (!list || !path)
        return -1;
    SearchHold hold(searchPathLock());
    t_pathlink *link = *list;
    // The position is a folder id and not a pointer, so the list may change between calls. For a
    // list of 5 and 8, starting with 0 gives 5, then 8, then -1. If the current folder has been
    // removed meanwhile, the walk ends with -1.
    if (*path != 0) {
        t_pathlink **at = findFolder(list, *path);
        link = at ? (*at)->pl_next : nullptr;
    }
    if (!link)
        return -1;
    *path = link->pl_folder;
    return 0;
}

long path_listcount(t_pathlink **list)
{
    return static_cast<long>(listFolders(list).size());
}

void path_printlist(t_pathlink **list)
{
    // Works on a copy, so the hold taken for reading the list is over before anything is posted.
    for (short folder : listFolders(list))
        post(" %s", fullName(folder).c_str());
}

t_handle path_tobuffer(t_pathlink **list)
{
    std::string text;
    for (short folder : listFolders(list))
        text += fullName(folder) + "\n";
    // The extra byte holds the terminating zero, so an empty list still gives a handle with an
    // empty text.
    t_handle h = sysmem_newhandle(text.size() + 1);
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

short nameinpath(const char *name, short *path)
{
    if (!name || !*name || !path)
        return -1;
    // Compares the folder's own name, not its full path, and the case must match. The first match
    // in list order wins, and path is left as it was when there is none.
    for (short folder : listFolders(&pathLists().search))
        if (folderName(folder) == name) {
            *path = folder;
            return 0;
        }
    return -1;
}

short path_nameinpath(const char *name, short path, short *outpath)
{
    if (!name || !*name || !outpath)
        return -1;
    std::vector<short> candidates;
    {
        // Takes the folder itself and its direct children only. The ids are copied under the lock,
        // and the names are looked up after it is released.
        SearchHold hold(searchPathLock());
        for (t_pathlink *link = pathLists().search; link; link = link->pl_next)
            if (link->pl_folder == path || link->pl_parent == path)
                candidates.push_back(link->pl_folder);
    }
    for (short folder : candidates)
        if (folderName(folder) == name) {
            *outpath = folder;
            return 0;
        }
    return -1;
}

short path_sysnameinpath(const char *name, short *path)
{
    if (!name || !*name || !path)
        return -1;
    short support = path_getsupportpath();
    short app = path_getapppath();
    short supportSub = 0;
    // The order decides which of several folders of the same name wins: directly in the support
    // folder, then in the application folder, then at or directly below the support folder's
    // "support" subfolder as far as the search path lists it, and last anywhere on the search
    // path.
    if ((support && path_getpath(support, name, path) == 0) || (app && path_getpath(app, name, path) == 0))
        return 0;
    if (support && path_getpath(support, "support", &supportSub) == 0 && path_nameinpath(name, supportSub, path) == 0)
        return 0;
    return nameinpath(name, path);
}

void path_printnamed(const char *name)
{
    short path = 0;
    // A null or empty name is answered with -1 by the lookup, so it ends in the second message
    // too.
    if (path_sysnameinpath(name, &path) == 0)
        post(" %s", fullName(path).c_str());
    else
        post(" <no named path>");
}

} // extern "C"

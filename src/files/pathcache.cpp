/* The fast path cache: every file of every search-path folder indexed by lower-case name and
   by base name. Lower-casing is ASCII only, so a match never depends on the locale; the disk
   checks themselves compare names exactly.

   Non-ASCII letters match exactly (names are NFC); direct folder checks (default path, lists)
   compare with case. Each cached folder is watched through the shared inotify watcher; a change
   queues a rescan on the main queue (never inside the watcher's own "filechanged"), one per
   folder however many changes came first. Running out of inotify watches is posted once;
   lookups still work, and that folder's changes go unseen until the next rescan. Walks are
   iterative, walk each folder once (symlink loops end) and stop with one error when the path
   table is full; folders too deep to be named are passed over.

   A cached hit checks its file on disk with one lstat of the folder's remembered real path and
   the name: while device, inode, mode, size, change and modification times, and the registry's
   type for the name are those seen when the file's information was last read in full, that
   information stands; anything else (and every link, and a change time under about two seconds
   old, which a file system with coarse times could repeat) reads it in full again.

   The files table keeps each lower-case name on its first-added live entry; a dropped entry
   (freed or found gone) hands the name to the next live namesake. An empty folder's signature
   is the MD5 of no bytes. A rescan removes and rescans the folder, so its files then come after
   namesakes in folders added later. */
#include "files/pathcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/md5.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/searchpathinternal.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/mainqueue.h"

namespace {

/* What one lstat tells of a file whose information was read in full: while the same file
   shows the same change time and size, and the registry types its name as before, that
   information still holds. A link is never trusted so, as its target may change alone; nor
   is a change time less than a second old, as a file system with coarse times may give the
   next change of the same file the same time. */
struct DiskIdentity {
    static constexpr time_t kSettledSeconds = 1;

    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    struct timespec changed {};
    struct timespec modified {};
    uint32_t registered = 0;
    t_fileinfo info{};

    bool matches(const struct stat &st, uint32_t registeredNow) const
    {
        return known && st.st_dev == device && st.st_ino == inode && st.st_mode == mode && st.st_size == size &&
               sameTime(st.st_ctim, changed) && sameTime(st.st_mtim, modified) && registeredNow == registered;
    }

    void remember(const struct stat &st, uint32_t registeredNow, const t_fileinfo &read)
    {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        known = !S_ISLNK(st.st_mode) && st.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
        device = st.st_dev;
        inode = st.st_ino;
        mode = st.st_mode;
        size = st.st_size;
        changed = st.st_ctim;
        modified = st.st_mtim;
        registered = registeredNow;
        info = read;
    }

    static bool sameTime(const struct timespec &a, const struct timespec &b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

} // namespace

struct _file_entry {
    uint32_t type;
    t_symbol *name;
    t_symbol *lower;
    t_symbol *base;
    short path;
    short stale;
    t_atom_long flags;
    int64_t moddate;
    int64_t size;
    t_folder_entry *folder;
    t_pathcache_fast *cache;
    DiskIdentity seen; // the file as its information was last read, see checkOnDisk
};

struct _folder_entry {
    t_object ob;
    std::vector<t_file_entry *> *files; // owned, in the folder's listing order
    int64_t newest;
    short path;
    t_filewatcher *watcher;
    t_pathcache_fast *cache;
    std::string *real; // the folder's real path, the stem of its files' checks
};

namespace {

struct BasenameEntry {
    t_symbol *base = nullptr;
    std::vector<t_file_entry *> files; // in the order they were added
};

} // namespace

/* Every member is guarded by searchPathLock(), except the pending rescans, which the
   watchers' "filechanged" reaches under their own lock. */
struct _pathcache_fast {
    std::unordered_map<short, t_folder_entry *> folders;
    std::unordered_map<t_symbol *, BasenameEntry> basenames;
    std::unordered_map<t_symbol *, t_file_entry *> files; // the first-added live entry of each name
    std::vector<t_file_entry *> singles;                  // files added alone, owned here
    t_folderchanged_fn callback = nullptr;
    void *callbackArg = nullptr;
    t_qelem *rescan = nullptr;
    std::mutex pendingLock; // guards pending
    std::vector<short> pending;
};

using zov::files::SearchHold;
using zov::files::searchPathLock;

namespace {

t_class *g_folderEntryClass = nullptr;
std::once_flag g_folderEntryOnce;

std::string lowered(const char *name)
{
    std::string text(name);
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/* The lower-case name less a suffix of a registered type; with dropAnySuffix less any suffix. */
std::string baseOf(const std::string &lower, bool dropAnySuffix)
{
    char suffix[256];
    fileformat_suffix(lower.c_str(), suffix);
    if (!*suffix || (!dropAnySuffix && !fileformat_suffixtotype(suffix)))
        return lower;
    return lower.substr(0, lower.size() - std::strlen(suffix));
}

void eraseFrom(std::vector<t_file_entry *> &list, t_file_entry *f)
{
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
}

/* The files table's key of a dropped entry passes to the first-added live namesake. */
void passKey(t_pathcache_fast *x, t_file_entry *dropped)
{
    auto key = x->files.find(dropped->lower);
    if (key == x->files.end() || key->second != dropped)
        return;
    t_file_entry *next = nullptr;
    bool more = false;
    auto base = x->basenames.find(dropped->base);
    if (base != x->basenames.end())
        for (t_file_entry *f : base->second.files) {
            if (f == dropped || f->stale || f->lower != dropped->lower)
                continue;
            if (next) {
                more = true;
                break;
            }
            next = f;
        }
    if (!next) {
        x->files.erase(key);
        return;
    }
    key->second = next;
    if (more)
        next->flags |= FILE_ENTRY_NAMESAKES;
}

t_file_entry *file_entry_new(t_pathcache_fast *x, t_folder_entry *folder, const char *name, short path, long flag)
{
    auto *f = new t_file_entry{};
    std::string lower = lowered(name);
    f->name = gensym(name);
    f->lower = gensym(lower.c_str());
    f->base = gensym(baseOf(lower, flag != 0).c_str());
    f->path = path;
    f->folder = folder;
    f->cache = x;
    return f;
}

/* Indexes a new entry: the files table keeps the first of each name and marks it when a
   namesake follows. */
void indexEntry(t_pathcache_fast *x, t_file_entry *f)
{
    auto [at, added] = x->files.emplace(f->lower, f);
    if (!added)
        at->second->flags |= FILE_ENTRY_NAMESAKES;
    BasenameEntry &b = x->basenames[f->base];
    b.base = f->base;
    b.files.push_back(f);
}

void file_entry_free(t_file_entry *f)
{
    t_pathcache_fast *x = f->cache;
    passKey(x, f);
    auto base = x->basenames.find(f->base);
    if (base != x->basenames.end()) {
        eraseFrom(base->second.files, f);
        if (base->second.files.empty())
            x->basenames.erase(base);
    }
    delete f;
}

/* Frees an entry and takes it out of whoever owns it (its folder or the single files). */
void dropEntry(t_file_entry *f)
{
    if (f->folder)
        eraseFrom(*f->folder->files, f);
    else
        eraseFrom(f->cache->singles, f);
    file_entry_free(f);
}

void folder_entry_free(t_folder_entry *x)
{
    if (x->watcher) {
        // Stopped now, so that no change reaches this entry again; freed once the search path's
        // lock is let go, since its store is released inside the registration region.
        filewatcher_stop(x->watcher);
        zov::files::freeOutsideSearchHold(reinterpret_cast<t_object *>(x->watcher));
        x->watcher = nullptr;
    }
    if (x->files) {
        for (t_file_entry *f : *x->files)
            file_entry_free(f);
        delete x->files;
        x->files = nullptr;
    }
    delete x->real;
    x->real = nullptr;
}

t_class *folderEntryClass()
{
    std::call_once(g_folderEntryOnce, [] {
        t_class *c = class_new("folder_entry", nullptr, zov::asMethod(&folder_entry_free), sizeof(t_folder_entry),
                               nullptr, 0);
        class_addmethod(c, zov::asMethod(&folder_entry_filechanged), "filechanged", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_folderEntryClass = c;
    });
    return g_folderEntryClass;
}

t_folder_entry *folder_entry_new(t_pathcache_fast *x, short path)
{
    auto *fe = static_cast<t_folder_entry *>(object_alloc(folderEntryClass()));
    if (!fe)
        return nullptr;
    fe->files = new std::vector<t_file_entry *>;
    fe->newest = 0;
    fe->path = path;
    fe->cache = x;
    fe->watcher = static_cast<t_filewatcher *>(filewatcher_new(&fe->ob, path, ""));
    if (fe->watcher)
        filewatcher_start(fe->watcher);
    return fe;
}

void removeFolder(t_pathcache_fast *x, short path)
{
    auto at = x->folders.find(path);
    if (at == x->folders.end())
        return;
    t_folder_entry *fe = at->second;
    x->folders.erase(at);
    object_free(fe);
}

std::string realPathOf(const t_file_entry *f)
{
    if (f->folder && f->folder->real)
        return zov::files::joinRealPath(*f->folder->real, f->name->s_name);
    return zov::files::entryPath(f->path, f->name->s_name).value_or(std::string());
}

/* The entry's information as on disk now; false when it is gone. Reading it in full costs
   several system calls, so it is read again only when one lstat shows another file, a change
   of content, type or creator (each moves the change time), or a link, whose target may have
   changed; or when the registry would now type the name otherwise. */
bool checkOnDisk(t_file_entry *f, t_fileinfo *info)
{
    std::string real = realPathOf(f);
    struct stat st;
    if (real.empty() || lstat(real.c_str(), &st) != 0)
        return false;
    uint32_t registered = 0;
    fileformat_type(f->name->s_name, &registered);
    if (f->seen.matches(st, registered)) {
        *info = f->seen.info;
        return true;
    }
    const short read = S_ISLNK(st.st_mode) ? path_fileinfo(f->name->s_name, f->path, info)
                                           : zov::files::fileInfoOfEntry(f->name->s_name, real, st, info);
    if (read != 0)
        return false;
    f->seen.remember(st, registered, *info);
    return true;
}

int typeRank(uint32_t type, const uint32_t *types, short numtypes)
{
    for (short i = 0; i < numtypes; ++i)
        if (types[i] == type)
            return i;
    return -1;
}

struct Found {
    t_file_entry *entry = nullptr;
    t_fileinfo info{};
};

/* The full-name lookup: the key's entry, or when it is gone the next live namesake. */
Found byFullName(t_pathcache_fast *x, t_symbol *key)
{
    Found found;
    for (auto at = x->files.find(key); at != x->files.end(); at = x->files.find(key)) {
        t_file_entry *f = at->second;
        if (checkOnDisk(f, &found.info)) {
            f->stale = 0;
            f->type = found.info.type;
            found.entry = f;
            return found;
        }
        f->stale = 1;
        passKey(x, f);
    }
    return found;
}

Found byBaseName(t_pathcache_fast *x, t_symbol *base, t_symbol *full, const uint32_t *types, short numtypes)
{
    Found kept;
    auto at = x->basenames.find(base);
    if (at == x->basenames.end())
        return kept;
    int keptRank = 0;
    bool anyStale = false;
    std::vector<t_file_entry *> &list = at->second.files;
    for (t_file_entry *f : list) {
        t_fileinfo info;
        if (!checkOnDisk(f, &info)) {
            f->stale = 1;
            anyStale = true;
            continue;
        }
        f->stale = 0;
        f->type = info.type;
        int rank = typeRank(f->type, types, numtypes);
        if (rank < 0)
            continue;
        if (f->lower == full) {
            kept = {f, info};
            break;
        }
        if (!kept.entry || rank < keptRank) {
            kept = {f, info};
            keptRank = rank;
        }
    }
    if (anyStale) {
        // Copied: freeing the last entry of the base name erases the list itself.
        std::vector<t_file_entry *> copy(list.rbegin(), list.rend());
        for (t_file_entry *f : copy)
            if (f->stale && f->folder)
                dropEntry(f);
    }
    return kept;
}

std::string fullNameOf(short path, const char *name)
{
    char out[MAX_PATH_CHARS] = {};
    return path_topotentialname(path, name, out, 0) == 0 ? std::string(out) : std::string(name);
}

void runPendingRescans(t_pathcache_fast *x)
{
    std::vector<short> ids;
    {
        std::lock_guard<std::mutex> hold(x->pendingLock);
        ids.swap(x->pending);
    }
    for (short id : ids) {
        t_folderchanged_fn fn = nullptr;
        void *arg = nullptr;
        {
            SearchHold hold(searchPathLock());
            if (!x->folders.count(id))
                continue; // removed meanwhile
            fn = x->callback;
            arg = x->callbackArg;
        }
        if (fn)
            fn(arg, id);
    }
}

std::string dateText(int64_t seconds)
{
    t_datetime d{};
    systime_secondstodate(seconds, &d);
    char text[96];
    snprintf(text, sizeof text, "%4lu-%02lu-%02lu %02lu:%02lu:%02lu", (unsigned long)d.year, (unsigned long)d.month,
             (unsigned long)d.day, (unsigned long)d.hour, (unsigned long)d.minute, (unsigned long)d.second);
    return text;
}

} // namespace

namespace zov::files {

PathCacheCounts pathCacheCounts(t_pathcache_fast *x)
{
    PathCacheCounts counts;
    if (!x)
        return counts;
    SearchHold hold(searchPathLock());
    counts.folders = x->folders.size();
    counts.files = x->files.size();
    counts.basenames = x->basenames.size();
    for (auto &[id, fe] : x->folders)
        if (fe->watcher && fe->watcher->w_subscription)
            ++counts.watching;
    return counts;
}

} // namespace zov::files

extern "C" {

t_pathcache_fast *pathcache_fast_new(void)
{
    auto *x = new t_pathcache_fast;
    x->rescan = qelem_new(x, zov::asMethod(&runPendingRescans));
    if (!x->rescan) {
        delete x;
        return nullptr;
    }
    return x;
}

void pathcache_fast_free(t_pathcache_fast *x)
{
    if (!x)
        return;
    qelem_free(x->rescan);
    SearchHold hold(searchPathLock());
    while (!x->folders.empty())
        removeFolder(x, x->folders.begin()->first);
    for (t_file_entry *f : std::vector<t_file_entry *>(x->singles))
        dropEntry(f);
    delete x;
}

void pathcache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_folderchanged_fn fn, void *arg)
{
    if (!x)
        return;
    SearchHold hold(searchPathLock());
    x->callback = fn;
    x->callbackArg = arg;
}

long pathcache_fast_addfolder(t_pathcache_fast *x, short path)
{
    if (!x)
        return -1;
    SearchHold hold(searchPathLock());
    auto real = zov::files::folderRealPath(path_indexlookup(path));
    t_folderstate *listing = real ? path_openfolder(path) : nullptr;
    if (!listing)
        return -1;
    removeFolder(x, path);
    t_folder_entry *fe = folder_entry_new(x, path);
    if (!fe) {
        path_closefolder(listing);
        return -1;
    }
    fe->real = new std::string(*real);
    int dir = open(real->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char name[MAX_PATH_CHARS];
    uint32_t type = 0;
    while (path_foldernextfile(listing, &type, name, 0)) {
        struct stat st;
        if (name[0] == '.' || dir < 0 || fstatat(dir, name, &st, 0) != 0)
            continue;
        t_file_entry *f = file_entry_new(x, fe, name, path, 0);
        f->type = type;
        f->moddate = zov::files::localSeconds1904(st.st_mtim);
        f->size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        fe->newest = std::max(fe->newest, f->moddate);
        fe->files->push_back(f);
        indexEntry(x, f);
    }
    if (dir >= 0)
        close(dir);
    path_closefolder(listing);
    x->folders[path] = fe;
    return 0;
}

void pathcache_fast_removefolder(t_pathcache_fast *x, short path)
{
    if (!x)
        return;
    SearchHold hold(searchPathLock());
    removeFolder(x, path);
}

long pathcache_fast_containsfolder(t_pathcache_fast *x, short path)
{
    if (!x)
        return 0;
    SearchHold hold(searchPathLock());
    return x->folders.count(path) ? 1 : 0;
}

t_folder_entry *pathcache_fast_getfolder(t_pathcache_fast *x, short path)
{
    if (!x)
        return nullptr;
    SearchHold hold(searchPathLock());
    auto at = x->folders.find(path);
    return at == x->folders.end() ? nullptr : at->second;
}

long pathcache_fast_addfile(t_pathcache_fast *x, const char *name, short path, long flag)
{
    if (!x || !name || !*name || name[0] == '.' || std::strlen(name) >= MAX_PATH_CHARS)
        return -1;
    auto real = zov::files::entryPath(path, name);
    struct stat st;
    if (!real || stat(real->c_str(), &st) != 0)
        return -1;
    SearchHold hold(searchPathLock());
    t_file_entry *f = file_entry_new(x, nullptr, name, path, flag);
    uint32_t type = 0;
    if (!flag)
        fileformat_type(name, &type);
    f->type = type;
    f->flags = FILE_ENTRY_SINGLE;
    f->moddate = zov::files::localSeconds1904(st.st_mtim);
    f->size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    x->singles.push_back(f);
    indexEntry(x, f);
    return 0;
}

long pathcache_fast_removefile(t_pathcache_fast *x, const char *name)
{
    if (!x || !name)
        return -1;
    SearchHold hold(searchPathLock());
    Found found = byFullName(x, gensym(lowered(name).c_str()));
    if (!found.entry)
        return -1;
    dropEntry(found.entry);
    return 0;
}

long pathcache_fast_removefileinfolder(t_pathcache_fast *x, const char *lowername, short path)
{
    if (!x || !lowername)
        return -1;
    if (path == 0)
        return pathcache_fast_removefile(x, lowername);
    SearchHold hold(searchPathLock());
    auto at = x->files.find(gensym(lowered(lowername).c_str()));
    if (at == x->files.end())
        return -1;
    t_file_entry *f = at->second;
    if (f->path != path) {
        f->flags &= ~FILE_ENTRY_NAMESAKES;
        return 0;
    }
    dropEntry(f);
    return 0;
}

long pathcache_fast_locatefile(t_pathcache_fast *x, char *name, short *outpath, uint32_t *outtype,
                               const uint32_t *types, short numtypes)
{
    return zov::files::locateCachedFile(x, name, outpath, outtype, types, numtypes, nullptr);
}

} // extern "C"

long zov::files::locateCachedFile(t_pathcache_fast *x, char *name, short *outpath, uint32_t *outtype,
                                  const uint32_t *types, short numtypes, std::string *plainFile)
{
    if (plainFile)
        plainFile->clear();
    if (!x || !name || !*name)
        return -1;
    SearchHold hold(searchPathLock());
    char base[MAX_PATH_CHARS];
    std::string lower = lowered(name);
    std::strcpy(base, lower.c_str());
    fileformat_stripsuffix(base, types, numtypes);
    t_symbol *fullKey = gensym(lower.c_str());
    Found found = numtypes <= 0 || lower != base ? byFullName(x, fullKey)
                                                 : byBaseName(x, gensym(base), fullKey, types, numtypes);
    t_file_entry *f = found.entry;
    if (!f)
        return -1;
    if ((f->flags & FILE_ENTRY_NAMESAKES) && !(f->flags & FILE_ENTRY_WARNED)) {
        post("Warning: you have multiple files in your search path with the name %s", f->name->s_name);
        post("  using this file: %s", fullNameOf(f->path, f->name->s_name).c_str());
        f->flags |= FILE_ENTRY_WARNED;
    }
    char own[MAX_PATH_CHARS];
    std::strcpy(own, f->name->s_name);
    short where = f->path;
    if ((found.info.flags & PATH_FILEINFO_ALIAS) && path_resolvefile(own, f->path, &where) != 0)
        return -1;
    std::strcpy(name, own);
    if (outpath)
        *outpath = where;
    if (outtype)
        *outtype = f->type;
    if (plainFile && !(found.info.flags & (PATH_FILEINFO_ALIAS | PATH_FILEINFO_FOLDER)))
        *plainFile = realPathOf(f);
    return 0;
}

extern "C" {

t_linklist *pathcache_fast_getpaths(t_pathcache_fast *x)
{
    if (!x)
        return nullptr;
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, OBJ_FLAG_REF);
    SearchHold hold(searchPathLock());
    for (auto &[id, fe] : x->folders)
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(id)));
    return list;
}

t_zov_err folder_entry_getsignature(t_folder_entry *x, char **text)
{
    if (!x || !text || !x->files)
        return -1;
    std::string bytes;
    {
        SearchHold hold(searchPathLock());
        char part[MAX_PATH_CHARS + 48];
        for (t_file_entry *f : *x->files) {
            int n = snprintf(part, sizeof part, "%s%lu%lu", f->name->s_name, (unsigned long)f->moddate,
                             (unsigned long)f->size);
            bytes.append(part, static_cast<std::size_t>(n));
            bytes.push_back('\0');
        }
    }
    std::string hex = zov::files::md5Hex(bytes.data(), bytes.size());
    char *out = hex.empty() ? nullptr : sysmem_newptr(hex.size() + 1);
    if (!out)
        return -1;
    std::memcpy(out, hex.c_str(), hex.size() + 1);
    *text = out;
    return 0;
}

void folder_entry_filechanged(t_folder_entry *x, char *, long)
{
    // The rescan frees and remakes this entry and its watcher, so it runs once this returns,
    // from the main queue; changes to one folder before then make one rescan.
    if (!x || !x->cache)
        return;
    t_pathcache_fast *cache = x->cache;
    {
        std::lock_guard<std::mutex> hold(cache->pendingLock);
        if (std::find(cache->pending.begin(), cache->pending.end(), x->path) == cache->pending.end())
            cache->pending.push_back(x->path);
    }
    qelem_set(cache->rescan);
}

void pathcache_fast_dump(t_pathcache_fast *x)
{
    if (!x)
        return;
    SearchHold hold(searchPathLock());
    post("pathcache_fast_dump: %d folders, %d files, and %d basenames\n", int(x->folders.size()),
         int(x->files.size()), int(x->basenames.size()));
    for (auto &[id, fe] : x->folders) {
        char *signature = nullptr;
        folder_entry_getsignature(fe, &signature);
        post("folder: %s    %s    %s\n", signature ? signature : "", dateText(fe->newest).c_str(),
             fullNameOf(id, "").c_str());
        if (signature)
            sysmem_freeptr(signature);
        for (t_file_entry *f : *fe->files) {
            char type[5];
            fileformat_typetostring(f->type, type);
            std::replace(type, type + 4, '\0', ' '); // an unknown type would end the line
            post("%10lu    '%c%c%c%c'    %s    %s\n", (unsigned long)f->size, type[0], type[1], type[2], type[3],
                 dateText(f->moddate).c_str(), f->name->s_name);
        }
        post("----------------------------------------------------------------------------\n");
    }
}

} // extern "C"

/* The table of folders behind path ids. A slot, once filled, names its folder for the life of
   the process; registration scans and inserts under one hold of the table mutex, so that two
   threads registering one folder get one id.

   The one exception is a leased slot: a folder that only a project's recursive walk asked for.
   A project file can name a recursive folder as large as the file system, and those ids must
   not stay taken once the project is gone. A slot carries the number of walks that lease it;
   the first ordinary registration of the same folder makes it permanent, and the last release
   of a slot still leased frees it, to be taken again like any empty slot, lowest first.

   The table stops at 32,768 slots (registration then answers 0); setPathTableSlotLimitForTests
   lowers that limit so that tests fill the table in a few folders. */
#include "files/pathtable.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "platform/unicode.h"
#include "platform/volumes.h"

namespace zov::files {
namespace {

constexpr std::size_t kInitialSlots = 1024;
constexpr std::size_t kGrowth = 512;
// Ids are signed 16-bit and positive ones belong to collectives: slot 32,767 is the last.
constexpr std::size_t kMaxSlots = 32768;
std::atomic<std::size_t> g_slotLimit{kMaxSlots}; // lowered only by tests

struct RefKey {
    uint64_t device;
    uint64_t inode;
    const t_symbol *path;
    bool operator==(const RefKey &) const = default;
};

struct RefKeyHash {
    std::size_t operator()(const RefKey &k) const
    {
        return std::hash<uint64_t>()(k.device * 31 + k.inode) ^ std::hash<const void *>()(k.path);
    }
};

struct PathTable {
    std::mutex lock; // guards slots, leases, highest, released and index
    std::vector<t_pathobject *> slots;
    // Per slot, the walks that lease it; 0 for a permanent (or empty) slot.
    std::vector<uint32_t> leases;
    std::size_t highest = 0;
    // Slots emptied by the release of their last lease, lowest first.
    std::set<std::size_t> released;
    // The slot of each registered folder, so that the scan for "the same folder" is one look.
    std::unordered_map<RefKey, std::size_t, RefKeyHash> index;
};

/* Never destroyed: the records it holds live as long as the process, and ids may still be
   looked up while other static objects go away. */
PathTable &table()
{
    static PathTable *const t = new PathTable;
    return *t;
}

RefKey keyOf(const t_pathobject &p)
{
    return {p.po_ref.fs_device, p.po_ref.fs_inode, p.po_ref.fs_path};
}

/* Caller holds the lock. */
void ensureAllocated(PathTable &t)
{
    if (t.slots.empty()) {
        t.slots.assign(kInitialSlots, nullptr);
        t.leases.assign(kInitialSlots, 0);
    }
}

/* Caller holds the lock: the first empty slot from 1 (a released one, else the one after the
   highest, growing when needed); 0 when the table is at its limit. */
std::size_t firstEmptySlot(PathTable &t)
{
    ensureAllocated(t);
    const std::size_t limit = g_slotLimit.load();
    if (!t.released.empty() && *t.released.begin() < limit) {
        const std::size_t slot = *t.released.begin();
        t.released.erase(t.released.begin());
        return slot;
    }
    if (t.highest + 1 >= limit)
        return 0;
    if (t.highest + 1 >= t.slots.size()) {
        t.slots.resize(std::min(t.slots.size() + kGrowth, limit), nullptr);
        t.leases.resize(t.slots.size(), 0);
    }
    return t.highest + 1;
}

/* Caller holds the lock: a heap copy of the record in the first empty slot, leased `leases`
   times; the new id, also written into the caller's record, or 0. */
short storeLocked(PathTable &t, t_pathobject *p, uint32_t leases = 0)
{
    std::size_t slot = firstEmptySlot(t);
    if (!slot)
        return 0;
    auto *copy = reinterpret_cast<t_pathobject *>(sysmem_newptr(sizeof(t_pathobject)));
    if (!copy) {
        if (slot <= t.highest)
            t.released.insert(slot);
        return 0;
    }
    *copy = *p;
    copy->po_id = p->po_id = static_cast<short>(-static_cast<long>(slot));
    t.slots[slot] = copy;
    t.leases[slot] = leases;
    t.index.emplace(keyOf(*copy), slot);
    t.highest = std::max(t.highest, slot);
    return copy->po_id;
}

/* Caller holds the lock: the id of a registered folder, made permanent; 0 when not there. */
short foundLocked(PathTable &t, t_pathobject *p)
{
    auto found = t.index.find(keyOf(*p));
    if (found == t.index.end())
        return 0;
    t.leases[found->second] = 0;
    p->po_id = static_cast<short>(-static_cast<long>(found->second));
    return p->po_id;
}

} // namespace

void allocatePathTable()
{
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    ensureAllocated(t);
}

std::size_t pathTableSize()
{
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.slots.size();
}

std::size_t pathTableHighestSlot()
{
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.highest;
}

std::size_t pathTableSlotLimit()
{
    return g_slotLimit.load();
}

std::size_t pathTableFreeSlots()
{
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    const std::size_t limit = g_slotLimit.load();
    const std::size_t above = t.highest + 1 < limit ? limit - t.highest - 1 : 0;
    return above + static_cast<std::size_t>(std::distance(t.released.begin(), t.released.lower_bound(limit)));
}

bool pathTableFull()
{
    return pathTableFreeSlots() == 0;
}

short leaseFolder(t_pathobject *p, bool *leased)
{
    *leased = false;
    if (!p)
        return 0;
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.index.find(keyOf(*p));
    if (found == t.index.end()) {
        *leased = storeLocked(t, p, 1) != 0;
        return p->po_id;
    }
    p->po_id = static_cast<short>(-static_cast<long>(found->second));
    if (t.leases[found->second]) {
        ++t.leases[found->second];
        *leased = true;
    }
    return p->po_id;
}

void releaseFolderLease(short id)
{
    const long slot = -static_cast<long>(id);
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (slot <= 0 || static_cast<std::size_t>(slot) >= t.slots.size() || !t.leases[slot] || --t.leases[slot])
        return;
    t_pathobject *p = t.slots[slot];
    t.index.erase(keyOf(*p));
    t.slots[slot] = nullptr;
    t.released.insert(static_cast<std::size_t>(slot));
    sysmem_freeptr(p);
}

void setPathTableSlotLimitForTests(std::size_t limit)
{
    g_slotLimit = limit && limit < kMaxSlots ? limit : kMaxSlots;
}

std::optional<std::string> folderRealPath(const t_pathobject *p)
{
    if (!p || !p->po_ref.fs_path)
        return std::nullopt;
    return std::string(p->po_ref.fs_path->s_name);
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

t_pathobject *path_indexlookup(short path)
{
    if (path == 0)
        path = path_getdefault();
    long slot = -static_cast<long>(path);
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (slot <= 0 || static_cast<std::size_t>(slot) >= t.slots.size())
        return nullptr;
    t_pathobject *p = t.slots[static_cast<std::size_t>(slot)];
    if (!p)
        error("path_indexlookup: NULL pointer at %ld", slot);
    return p;
}

short pathobject_lookup(t_pathobject *p)
{
    if (!p)
        return 0;
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return foundLocked(t, p);
}

short path_newfrompathobject(t_pathobject *p)
{
    if (!p)
        return 0;
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return storeLocked(t, p);
}

short pathobject_genpath_dir(t_pathobject *p)
{
    if (!p)
        return 0;
    if (p->po_id)
        return p->po_id;
    PathTable &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (short id = foundLocked(t, p))
        return id;
    return storeLocked(t, p);
}

short pathobject_genpath_pack(t_pathobject *p, long)
{
    return pathobject_genpath_dir(p);
}

long pathobject_equal(const t_pathobject *a, const t_pathobject *b)
{
    if (!a || !b)
        return 0;
    if (a->po_id && b->po_id)
        return a->po_id == b->po_id;
    return fsrefEqual(a->po_ref, b->po_ref);
}

short pathobject_fromfsref(t_pathobject *p, const t_fsref *ref)
{
    if (!p || !ref || !fsrefIsFolder(*ref))
        return -1;
    p->po_id = 0;
    p->po_ref = *ref;
    return 0;
}

short path_fromfsref(const t_fsref *ref)
{
    t_pathobject p{};
    if (pathobject_fromfsref(&p, ref) != 0)
        return 0;
    return pathobject_genpath_dir(&p);
}

short path_tofsref(short path, const char *filename, t_fsref *ref)
{
    t_pathobject *p = path_indexlookup(path);
    if (!p || !ref)
        return -1;
    if (!filename || !*filename) {
        if (!fsrefIsFolder(p->po_ref))
            return -1;
        *ref = p->po_ref;
        return 0;
    }
    if (!isSingleComponent(filename))
        return -1;
    auto real = resolveChild(p->po_ref.fs_path->s_name, filename);
    return real && fsrefFromRealPath(*real, true, ref) ? 0 : -1;
}

long pathobject_isroot(const t_pathobject *p)
{
    auto real = folderRealPath(p);
    struct stat info;
    if (!real || stat(real->c_str(), &info) != 0)
        return 1;
    std::string form = zov::platform::fromPlatformPath(*real);
    if (form == "/")
        return 1;
    constexpr std::string_view kVolumes = "/Volumes/";
    return form.compare(0, kVolumes.size(), kVolumes) == 0 && form.find('/', kVolumes.size()) == std::string::npos;
}

long path_isroot(short path)
{
    return pathobject_isroot(path_indexlookup(path));
}

short pathobject_getparent(const t_pathobject *p, t_pathobject *parent)
{
    auto real = folderRealPath(p);
    if (!real || !parent || pathobject_isroot(p))
        return -1;
    std::size_t slash = real->find_last_of('/');
    std::string up = slash == 0 ? "/" : real->substr(0, slash);
    t_fsref ref;
    if (!fsrefFromRealPath(up, true, &ref))
        return -1;
    return pathobject_fromfsref(parent, &ref);
}

short pathobject_getname(const t_pathobject *p, char *name)
{
    auto real = folderRealPath(p);
    if (!real || !name)
        return -1;
    std::string form = zov::platform::fromPlatformPath(*real);
    std::string own;
    if (form == "/")
        own = zov::platform::bootVolumeName();
    else
        own = form.substr(form.find_last_of('/') + 1);
    auto composed = zov::platform::composeUtf8(own);
    if (composed)
        own = *composed;
    if (own.size() > 2047)
        return -1;
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

short pathobject_subfolder(const t_pathobject *p, const char *name, t_pathobject *sub)
{
    auto real = folderRealPath(p);
    if (!real || !sub || !isSingleComponent(name))
        return -1;
    auto child = resolveChild(*real, name);
    t_fsref ref;
    if (!child || !fsrefFromRealPath(*child, true, &ref))
        return -1;
    return pathobject_fromfsref(sub, &ref);
}

short path_getpath(short parent, const char *name, short *path)
{
    t_pathobject *p = path_indexlookup(parent);
    t_pathobject sub{};
    if (!p || !path || pathobject_subfolder(p, name, &sub) != 0)
        return -1;
    short id = pathobject_genpath_dir(&sub);
    if (!id)
        return -1;
    *path = id;
    return 0;
}

short path_getpath_pack(short parent, const char *name, short *path, long)
{
    return path_getpath(parent, name, path);
}

short path_getname(short path, char *name, short *parent)
{
    t_pathobject *p = path_indexlookup(path);
    if (!p || !name)
        return -1;
    if (pathobject_getname(p, name) != 0)
        return -1;
    t_pathobject up{};
    if (pathobject_getparent(p, &up) != 0)
        return -1;
    short id = pathobject_genpath_dir(&up);
    if (!id)
        return -1;
    if (parent)
        *parent = id;
    return 0;
}

} // extern "C"

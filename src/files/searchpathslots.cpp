/* The search-path slots: the remembered search-path folders that the File Preferences window
   edits, numbered from 1, with the help and start-up path names.

   Slot 0 and slots above 4,096 are refused with a console line. */
#include <cstring>
#include <string>
#include <vector>

#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/searchpathinternal.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"

namespace zov::files {
namespace {

// The first table has at least this many slots, or more when the first request names a higher one:
// a first call for slot 20 makes 20 entries.
constexpr long kFirstTableSize = 16;
constexpr long kGrowth = 10;

struct Slot {
    t_symbol *path;
    t_symbol *label;
    t_atom_long flags;
};

struct Slots {
    std::vector<Slot> table; // entry i is slot i + 1; made on first use
    // Kept apart from the table's size so that creation runs once; forgetSearchPathSlots sets it
    // back to false.
    bool made = false;
    t_symbol *help = nullptr;
    t_symbol *startup = nullptr;
};

Slots &slots()
{
    static Slots s; // guarded by searchPathLock()
    return s;
}

// gensym gives the same pointer for the same text, so isNone can compare pointers instead of
// strings.
t_symbol *none()
{
    return gensym("<none>");
}

Slot emptySlot()
{
    return Slot{none(), none(), 0};
}

bool isNone(t_symbol *s)
{
    return !s || s == none();
}

/* The name in the program's own form; the name as given when it cannot be converted. */
t_symbol *conformed(t_symbol *name, bool *ok)
{
    // The fixed buffer only has to last until gensym has made a symbol from it.
    char out[MAX_PATH_CHARS] = {};
    bool converted = path_nameconform(name->s_name, out, PATH_STYLE_MAX, PATH_TYPE_IGNORE) == 0;
    if (ok)
        *ok = converted;
    return converted ? gensym(out) : name;
}

bool validSlot(long slot)
{
    if (slot == 0 || slot > PATH_MAX_SLOTS) {
        error("search path slot %ld refused", slot);
        return false;
    }
    return true;
}

/* The slot clamped to the table; the table is made when missing. */
Slot &clampedSlot(long slot)
{
    // Readers don't refuse a bad number: with 16 slots, -3 and 0 read slot 1 and 99 reads slot 16.
    // The reference points into the vector, so use it under the lock and before anything resizes
    // the table.
    Slots &s = slots();
    // Asking for slot 1 creates a missing table but never grows an existing one, so the clamp has
    // at least one entry to land on.
    path_expandsearchnames(1);
    long index = slot < 1 ? 1 : (slot > long(s.table.size()) ? long(s.table.size()) : slot);
    return s.table[index - 1];
}

} // namespace

void forgetSearchPathSlots()
{
    SearchHold hold(searchPathLock());
    slots() = Slots{};
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

// Turns a request into a usable slot number. A positive slot is returned as is, with the table
// grown to reach it; zero or less asks for the first slot without a path. No upper limit is
// applied here, so callers check explicit numbers first. Callers may already hold the lock, so it
// must allow re-entry by the same thread.
long path_expandsearchnames(long slot)
{
    SearchHold hold(searchPathLock());
    Slots &s = slots();
    if (!s.made) {
        s.made = true;
        s.table.assign(slot > kFirstTableSize ? slot : kFirstTableSize, emptySlot());
        if (slot >= 1)
            return slot;
        if (slot == 0)
            return 1;
    }
    long count = long(s.table.size());
    if (slot > count) {
        s.table.resize(slot, emptySlot());
        return slot;
    }
    if (slot >= 1)
        return slot;
    // Only the path decides whether a slot is free; a label alone doesn't reserve it. With all 16
    // taken, the result is 26, and the next search returns 17.
    for (long i = 0; i < count; ++i)
        if (isNone(s.table[i].path))
            return i + 1;
    // Every slot is taken: ten more, and the path takes the last of them.
    s.table.resize(count + kGrowth, emptySlot());
    return count + kGrowth;
}

// The argument is a zero-based index, not a slot number: 3 clears from slot 4 onward. The table
// keeps its size.
void path_fillsearchnames(long first)
{
    SearchHold hold(searchPathLock());
    Slots &s = slots();
    for (long i = first < 0 ? 0 : first; i < long(s.table.size()); ++i)
        s.table[i] = emptySlot();
}

short path_setprefstring(long kind, long slot, t_symbol *name, t_atom_long flags, t_symbol *label, long)
{
    if (!name)
        return -1;
    SearchHold hold(searchPathLock());
    t_symbol *stored = isNone(name) ? none() : conformed(name, nullptr);
    switch (kind) {
    case PATHLIST_SEARCH: {
        // The free slot is chosen before the check, so the upper limit applies to it too.
        if (slot < 0)
            slot = path_expandsearchnames(-1);
        if (!validSlot(slot))
            return -1;
        long index = path_expandsearchnames(slot);
        // The table is fetched after the expansion, which may have moved its storage. The whole
        // entry is replaced, so a null label erases the earlier one.
        slots().table[index - 1] = Slot{stored, label ? label : none(), flags};
        return 0;
    }
    case PATHLIST_HELP:
        slots().help = stored;
        return 0;
    case PATHLIST_STARTUP:
        slots().startup = stored;
        return 0;
    default:
        return -1;
    }
}

short path_getprefstring(long kind, long slot, t_symbol **name)
{
    if (!name)
        return 0;
    SearchHold hold(searchPathLock());
    t_symbol *found = nullptr;
    switch (kind) {
    case PATHLIST_SEARCH:
        found = clampedSlot(slot).path;
        break;
    case PATHLIST_HELP:
        *name = slots().help ? slots().help : none();
        return isNone(*name);
    case PATHLIST_STARTUP:
        found = gensym("zov-startup");
        break;
    default:
        *name = none();
        return 0;
    }
    if (isNone(found)) {
        *name = none();
        return 0;
    }
    bool ok = true;
    *name = conformed(found, &ok);
    // The caller still gets the stored name, unconverted.
    if (!ok)
        post("path_getprefstring: path_nameconform");
    return isNone(*name);
}

short path_getpreflabel(long kind, long slot, t_symbol **label)
{
    if (!label || kind != PATHLIST_SEARCH)
        return -1;
    SearchHold hold(searchPathLock());
    *label = clampedSlot(slot).label;
    return 0;
}

short path_getprefflags(long kind, long slot, t_atom_long *flags)
{
    if (!flags || kind != PATHLIST_SEARCH)
        return -1;
    SearchHold hold(searchPathLock());
    *flags = clampedSlot(slot).flags;
    return 0;
}

// The highest slot with a path or label, gaps included: slots 1 and 5 in use give 5. An empty or
// unmade table gives 1.
long path_getprefsize(long kind)
{
    if (kind != PATHLIST_SEARCH)
        return 1;
    SearchHold hold(searchPathLock());
    const std::vector<Slot> &table = slots().table;
    for (long i = long(table.size()) - 1; i >= 0; --i)
        if (!isNone(table[i].path) || !isNone(table[i].label))
            return i + 1;
    return 1;
}

t_zov_err path_setsearchpath(t_object *, t_symbol *s, long argc, t_atom *argv)
{
    // A negative slot means the first free one, which is also the result when the message starts
    // with the path.
    long slot = -1;
    long i = 0;
    if (i < argc && argv && atom_gettype(argv + i) == ATOM_LONG)
        slot = static_cast<long>(atom_getlong(argv + i++));
    if (i >= argc || !argv || atom_gettype(argv + i) != ATOM_SYMBOL)
        return -1;
    t_symbol *path = atom_getsym(argv + i++);
    t_symbol *label = i < argc && atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i) : none();
    if (!validSlot(slot < 0 ? 1 : slot))
        return -1;
    long recursive = s && s == gensym("setsearchpath_nonrecursive") ? 0 : 1;
    // Held across choosing and storing, so no other thread can take the chosen slot in between.
    SearchHold hold(searchPathLock());
    // The placeholder name skips the folder lookup and just empties the slot's path. A folder that
    // can't be resolved is still remembered below, though not added to the live list.
    if (!isNone(path)) {
        t_pathobject folder{};
        if (pathobject_fromstring(&folder, path->s_name) == 0 && pathobject_genpath_dir(&folder))
            path_build(&zov::files::pathLists().search, folder.po_id, recursive);
    }
    path_setprefstring(PATHLIST_SEARCH, path_expandsearchnames(slot), path, recursive, label, 0);
    return 0;
}

t_zov_err path_sethelppath(t_object *, t_symbol *name)
{
    if (!name)
        return -1;
    SearchHold hold(searchPathLock());
    if (!isNone(name)) {
        t_pathobject folder{};
        if (pathobject_fromstring(&folder, name->s_name) == 0 && pathobject_genpath_dir(&folder))
            path_build(&zov::files::pathLists().help, folder.po_id, 1);
    }
    // The help path has no slots, so the 0 passed here is ignored.
    path_setprefstring(PATHLIST_HELP, 0, name, 0, none(), 0);
    return 0;
}

t_zov_err path_setactionpath(t_object *, t_symbol *)
{
    return 0;
}

void path_saveprefpaths(void) {}

void path_setpermanent(short, long) {}

} // extern "C"

/* Merge actions of a frozen device's entries: each entry is compared with the file of its name
   that the search path (or the project) finds on disk, and given the action that says which
   copy wins. A conflict is a disk copy whose date (or, but for externals, size) differs from
   the entry's; an action chosen by the user survives until the disk file changes again. The
   counts are cached in the collective and recomputed when marked stale. */

#include <cstring>

#include "collectives/collectiveinternal.h"
#include "files/fileoperations.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

// Rebuilds both totals in one walk and clears c_stale. Whatever changes an entry's dates, sizes or
// action has to set c_stale, as initMerge and xpcentry_setmergeaction do, or the old totals are
// returned.
void recount(t_xpcoll *x)
{
    if (!x->c_stale)
        return;
    x->c_conflicts = 0;
    x->c_unresolved = 0;
    forEachEntry(x, [&](t_xpcentry *e) {
        x->c_conflicts += xpcentry_isconflict(e);
        x->c_unresolved += xpcentry_isunresolvedconflict(e);
    });
    x->c_stale = 0;
}

/* The project asks for the global copy of that file. */
bool projectWantsGlobal(t_symbol *name)
{
    t_object *project = event_getproject();
    if (!project || !name)
        return false;
    // The answer comes back as a pointer-sized value, so anything but null means yes.
    return object_method(project, gensym("filewantsglobal"), name) != nullptr;
}

} // namespace

// The result is a set of bits: 1 when an examined entry is low priority, 2 when such an entry was
// not found on disk. Main entries are left out of this, and get no action, unless flags has bit
// value 1 set.
t_atom_long initMerge(t_xpcoll *x, t_atom_long flags)
{
    t_atom_long result = 0;
    forEachEntry(x, [&](t_xpcentry *e) {
        if ((e->e_flags & XPCENTRY_FLAG_MAIN) && !(flags & 1)) {
            e->e_mergeaction = MERGEACTION_NONE;
            return;
        }
        const bool low = e->e_flags & XPCENTRY_FLAG_LOWPRIORITY;
        if (low)
            result |= 1;
        char name[2048] = {};
        short folder = 0;
        uint32_t type = 0;
        const uint32_t wanted = e->e_type;
        const bool named = e->e_filename && std::strlen(e->e_filename->s_name) < sizeof name;
        if (named)
            std::strcpy(name, e->e_filename->s_name);
        // Open collectives are skipped because the search could otherwise answer with an entry
        // instead of a disk file. A missing name, or one too long for the buffer, is handled as
        // not found.
        if (!named || locatefile_extended_flags(name, &folder, &type, &wanted, 1, LOCATEFILE_SKIP_COLLECTIVES)) {
            // A zero date stands for no disk copy: xpcentry_isconflict answers 0 on it, and a
            // dated file that turns up later differs from it and so counts as changed.
            e->e_diskmoddate = 0;
            e->e_diskpath = 0;
            e->e_mergeaction = MERGEACTION_USECOLLECTIVE;
            if (low)
                result |= 2;
            return;
        }
        uint64_t date = 0, size = 0;
        path_getfilemoddate(name, folder, &date);
        path_getfilesize(name, folder, &size);
        const t_atom_long fallback = projectWantsGlobal(e->e_filename) ? MERGEACTION_USEDISK : MERGEACTION_USECOLLECTIVE;
        // This has to be worked out before the fields are overwritten below. Without a new date or
        // size, the action that was set earlier is kept.
        const bool changed = static_cast<t_atom_long>(date) != e->e_diskmoddate ||
                             static_cast<int32_t>(size) != e->e_disksize;
        e->e_diskmoddate = static_cast<t_atom_long>(date);
        e->e_disksize = static_cast<int32_t>(size);
        e->e_diskpath = folder;
        if (changed)
            e->e_mergeaction = low ? t_atom_long(MERGEACTION_NONE) : fallback;
        // These two cases override the action even when nothing changed. Without a date there is
        // nothing to compare; with equal copies there is nothing to choose. If both dates are 1000
        // and the sizes are 50 and 60, the action stands, but for type iLaX the size is ignored
        // and the action becomes NONE.
        if (date == 0)
            e->e_mergeaction = MERGEACTION_USECOLLECTIVE;
        else if (e->e_diskmoddate == e->e_moddate && (e->e_type == fourcc("iLaX") || e->e_disksize == e->e_size))
            e->e_mergeaction = MERGEACTION_NONE;
    });
    x->c_stale = 1;
    return result;
}

t_atom_long numConflicts(t_xpcoll *x)
{
    recount(x);
    return x->c_conflicts;
}

t_atom_long numUnresolvedConflicts(t_xpcoll *x)
{
    recount(x);
    return x->c_unresolved;
}

// Counted by a fresh walk on each call, unlike the two conflict totals, so c_stale plays no part
// in it.
t_atom_long numMergeAction(t_xpcoll *x, t_atom_long action) { return xpcentry_countmergeaction(x, action); }

t_atom_long numUseDisk(t_xpcoll *x) { return xpcentry_countmergeaction(x, MERGEACTION_USEDISK); }

t_atom_long numUseCollective(t_xpcoll *x) { return xpcentry_countmergeaction(x, MERGEACTION_USECOLLECTIVE); }

t_atom_long hasLowPriority(t_xpcoll *x)
{
    t_atom_long found = 0;
    forEachEntry(x, [&](t_xpcentry *e) { found |= xpcentry_islowpriority(e); });
    return found;
}

void addMergeMethods(t_class *c)
{
    class_addmethod(c, zov::asMethod(&initMerge), "initmerge", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numConflicts), "numconflicts", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numUnresolvedConflicts), "numunresolvedconflicts", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numMergeAction), "nummergeaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numUseDisk), "nummergeactionusedisk", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&numUseCollective), "nummergeactionusecollective", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hasLowPriority), "haslowpriority", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

t_atom_long xpcentry_mergeaction(t_xpcentry *entry) { return entry ? entry->e_mergeaction : t_atom_long(MERGEACTION_UNKNOWN); }

void xpcentry_setmergeaction(t_xpcentry *entry, t_atom_long action)
{
    if (!entry)
        return;
    // A new action can move the entry into or out of the unresolved total, so the collective's
    // cached counts are marked stale with it.
    entry->e_mergeaction = action;
    if (entry->e_coll)
        entry->e_coll->c_stale = 1;
}

// Works from the date and size that initMerge last recorded and does not look at the disk itself.
long xpcentry_isconflict(t_xpcentry *e)
{
    if (!e || e->e_diskmoddate == 0)
        return 0;
    return e->e_diskmoddate != e->e_moddate || (e->e_type != fourcc("iLaX") && e->e_disksize != e->e_size);
}

long xpcentry_isunresolvedconflict(t_xpcentry *e)
{
    return xpcentry_isconflict(e) && e->e_mergeaction == MERGEACTION_UNKNOWN;
}

t_atom_long xpcentry_countconflicts(t_xpcoll *x) { return x ? numConflicts(x) : 0; }

t_atom_long xpcentry_countmergeaction(t_xpcoll *x, t_atom_long action)
{
    t_atom_long count = 0;
    forEachEntry(x, [&](t_xpcentry *e) { count += e->e_mergeaction == action; });
    return count;
}

long xpcentry_islowpriority(t_xpcentry *e) { return e && (e->e_flags & XPCENTRY_FLAG_LOWPRIORITY) ? 1 : 0; }

} // extern "C"

/* The parameter hub of a hub-holder patcher ("param_hub" in "nobox"): creation and release,
   the name and reverse tables, its two data sets with gather and swap, adding, pruning and
   substituting parameters, the sub-hub removal, the notifications it hears and sends, and the
   console listing. Restores are in paramrestore, the host's messages in paramhost, remotes in
   paramremotes. */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "data/dictionary.h"
#include "kernel/console.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "parameters/paramhub.h"
#include "parameters/paramhubinternal.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "parameters/paraminternal.h"
#include "parameters/parameters.h"
#include "patcher/patcherseams.h"
#include "time/scheduler.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

/* Which name indexes hold a parameter (once per place in the list), so that a write of its
   long name reaches them. Main thread only, as the lists' changes are. */
std::unordered_map<t_param_object *, std::vector<DataSet *>> g_indexedIn;

/* One of p's places in set's index goes. */
void leaveMembership(DataSet *set, t_param_object *p)
{
    // One call takes away one entry, so a parameter that stands twice in a list stays registered
    // for that set until both places are gone. The key goes with its last entry, which keeps the
    // map from holding pointers to parameters that no index names any more.
    auto in = g_indexedIn.find(p);
    if (in == g_indexedIn.end())
        return;
    auto at = std::find(in->second.begin(), in->second.end(), set);
    if (at != in->second.end())
        in->second.erase(at);
    if (in->second.empty())
        g_indexedIn.erase(in);
}

// Before the index exists this does nothing, because makeNameIndex will read the whole list when a
// name is first looked up. After that, byName and g_indexedIn grow together: one entry in each for
// every place in the list.
void indexAdd(DataSet *set, t_param_object *p)
{
    if (!set->byNameMade)
        return;
    set->byName.emplace(p->longname, p);
    g_indexedIn[p].push_back(set);
}

/* Drops one entry of p from set's index, found under name. */
void indexRemoveOne(DataSet *set, t_param_object *p, t_symbol *name)
{
    // The name must be the one the entry was filed under, normally the current long name, since
    // setLongname refiles entries whenever that name changes. The membership is dropped even if no
    // entry turns up under the name.
    auto range = set->byName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == p) {
            set->byName.erase(it);
            break;
        }
    }
    leaveMembership(set, p);
}

// Built on the first lookup by name and kept up to date from then on. The flag has to be set
// before the loop, because indexAdd returns at once while it is false and the index would stay
// empty.
void makeNameIndex(DataSet *set)
{
    if (set->byNameMade)
        return;
    set->byNameMade = true;
    set->byName.reserve(set->parameters.size());
    for (t_param_object *p : set->parameters)
        indexAdd(set, p);
}

/* The first list element named name, as a walk of the list would find it. */
t_param_object *firstNamed(DataSet *set, t_symbol *name)
{
    makeNameIndex(set);
    auto range = set->byName.equal_range(name);
    // No entry means no such name, and a single entry is the answer without a walk. With several
    // entries the index cannot tell which stands first in the list, so the list itself is walked
    // to find it.
    if (range.first == range.second)
        return nullptr;
    if (std::next(range.first) == range.second)
        return range.first->second;
    for (t_param_object *e : set->parameters)
        if (e->longname == name)
            return e;
    return nullptr;
}

} // namespace

// Call this before the list is replaced or cleared as a whole. It gives back one membership for
// each index entry, so g_indexedIn no longer points at this set, and the next firstNamed builds a
// new index from whatever the list holds then.
void zov::parameters::dropNameIndex(DataSet *set)
{
    if (!set->byNameMade)
        return;
    for (const auto &entry : set->byName)
        leaveMembership(set, entry.second);
    set->byName.clear();
    set->byNameMade = false;
}

void zov::parameters::eraseFromList(DataSet *set, t_param_object *p)
{
    // Every place of p goes, not just the first, and a made index loses one entry for each. The
    // search goes on from the iterator that erase returns, because the old one is invalid by then.
    // p must still be readable, as its long name is the key for the index.
    auto &list = set->parameters;
    for (auto it = std::find(list.begin(), list.end(), p); it != list.end(); it = std::find(it, list.end(), p)) {
        if (set->byNameMade)
            indexRemoveOne(set, p, p->longname);
        it = list.erase(it);
    }
}

void zov::parameters::leaveNameIndexes(t_param_object *p)
{
    auto in = g_indexedIn.find(p);
    if (in == g_indexedIn.end())
        return;
    // The loop works on a copy because indexRemoveOne erases from this same vector and, with the
    // last entry, removes it from the map. A set in which p stands twice occurs twice here, so
    // both of its entries are taken out. The lists themselves keep p.
    const std::vector<DataSet *> sets = in->second;
    for (DataSet *set : sets)
        indexRemoveOne(set, p, p->longname);
}

void zov::parameters::setLongname(t_param_object *x, t_symbol *name)
{
    // The parameter's own lock covers just the exchange of the name. The old name is kept because
    // the index entries are still filed under it and could not be found by the new one.
    t_symbol *old = nullptr;
    {
        Locked lock(x);
        old = x->longname;
        x->longname = name;
    }
    if (old == name)
        return;
    auto in = g_indexedIn.find(x);
    if (in == g_indexedIn.end())
        return;
    // Each pass moves one entry from the old name to the new one. If p stands twice in a set, that
    // set comes up twice here: the first pass moves one entry, and the second finds the other
    // still under the old name.
    for (DataSet *set : in->second) {
        auto range = set->byName.equal_range(old);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == x) {
                set->byName.erase(it);
                break;
            }
        }
        set->byName.emplace(name, x);
    }
}

namespace {

using ParamHub = t_param_hub;

// Null until registerHubClass has run. hubNew allocates from it, and registerHubClass uses it to
// tell that the class already exists.
t_class *g_hubClass = nullptr;

struct HubNames {
    t_symbol *pluginterface, *plugdevice, *plugcontext, *loadbang_start, *pupdate, *hashtab_entry_new;
    t_symbol *hashtab_entry_free, *param_add, *param_remove, *param_modify, *order, *lval, *bogus, *underHub;
    t_symbol *remote;
};

// The symbols are made once, on the first call. The values are matched to the members of HubNames
// by position, so a new member needs its gensym at the same place in this list.
const HubNames &hn()
{
    static const HubNames n{gensym("##pluginterface##"), gensym("##plugdevice##"), gensym("plugcontext"),
                            gensym("loadbang_start"),    gensym("pupdate"),        gensym("hashtab_entry_new"),
                            gensym("hashtab_entry_free"), gensym("param_add"),     gensym("param_remove"),
                            gensym("param_modify"),      gensym("parameter_order"), gensym("parameter_lval"),
                            gensym("parameter_bogus"),   gensym("_parameter_hub"), gensym("uvra.remote~")};
    return n;
}

// The table is looked up through its registration each time and not kept in the hub. Once
// param_hub_delete_hash has unregistered it, callers get null here instead of an old pointer, so
// they all have to test the result.
t_hashtab *nameTable(t_symbol *registry)
{
    return registry ? static_cast<t_hashtab *>(object_findregistered(names().parameter, registry)) : nullptr;
}

// The reverse table hangs on the registry symbol itself. The symbol must not be null; the result
// is null when no table was made or when it has been released.
t_hashtab *reverseTable(t_symbol *registry) { return reinterpret_cast<t_hashtab *>(registry->s_thing); }

// The set that may be rebuilt while the other one is in use. With no current set yet this is
// sets[0], so the first gather fills sets[0] and the first swap makes it current.
DataSet *spareSet(ParamHub *x) { return x->current == &x->sets[0] ? &x->sets[1] : &x->sets[0]; }

bool automatable(const t_param_object *p)
{
    return p->owner && p->type <= PARAM_TYPE_ENUM && p->bogus == 0 && p->invisible == PARAM_VIS_AUTOMATED;
}

struct TableWalk {
    std::vector<t_param_object *> *out;
    bool bogus; /* some entry is deleted or replaced: a prune has work */
};

// Called for each table entry by hashtab_funall. Entries without a value are passed over, and the
// flag stays true once a parameter with bogus 2 or 3 has been met.
void *collectEntry(t_hashtab_entry *entry, TableWalk *walk)
{
    if (auto *p = reinterpret_cast<t_param_object *>(entry->value)) {
        walk->out->push_back(p);
        walk->bogus = walk->bogus || p->bogus == 2 || p->bogus == 3;
    }
    return nullptr;
}

/* Every parameter object of the name table, in the table's order, in one walk of its entries
   (its keys and a lookup of each cost twice the walk); bogus tells whether one of them waits
   for a prune. */
std::vector<t_param_object *> tableParameters(t_hashtab *table, bool *bogus = nullptr)
{
    // A null table gives an empty list and a false bogus flag, so callers need no test of their
    // own before walking the result.
    std::vector<t_param_object *> out;
    TableWalk walk{&out, false};
    if (table) {
        out.reserve(static_cast<size_t>(hashtab_getsize(table)));
        hashtab_funall(table, asMethod(&collectEntry), &walk);
    }
    if (bogus)
        *bogus = walk.bogus;
    return out;
}

/* Parameter order: ascending order, then the long name in byte order. */
bool orderBefore(t_atom_long aorder, const char *aname, t_atom_long border, const char *bname)
{
    // Names count only when the orders are equal: order 1 \"a\" comes after order 0 \"z\", while
    // at the same order \"B\" comes before \"a\", because strcmp compares bytes and puts capitals
    // first.
    return aorder != border ? aorder < border : std::strcmp(aname, bname) < 0;
}

/* Parameter order, with each parameter's order and name read once into the key rather than at
   every comparison. */
void sortParameters(std::vector<t_param_object *> &list)
{
    struct Key {
        t_atom_long order;
        const char *name;
        t_param_object *p;
    };
    std::vector<Key> keys;
    keys.reserve(list.size());
    for (t_param_object *p : list)
        keys.push_back({p->order, p->longname ? p->longname->s_name : "", p});
    // The sort is stable, so parameters with the same order and name keep the sequence they came
    // in. A parameter without a long name sorts as if its name were empty. placeByOrder relies on
    // the stability when it puts a parameter back before sorting.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return orderBefore(a.order, a.name, b.order, b.name);
    });
    for (size_t i = 0; i < keys.size(); ++i)
        list[i] = keys[i].p;
}

void attachSet(ParamHub *x, DataSet *set)
{
    // The attached flag makes a second call harmless, and it is what moveAttachment consults to
    // decide whether a set's parameters can be compared with another's.
    if (!set || set->attached)
        return;
    for (t_param_object *p : set->parameters)
        object_attach_byptr(x, p);
    attachRemotes(x, set);
    set->attached = true;
}

void detachSet(ParamHub *x, DataSet *set)
{
    if (!set || !set->attached)
        return;
    // The list may still name a parameter that has been freed, so each pointer is looked up among
    // the live objects before it is used. attachSet makes no such check and expects a list of
    // living parameters.
    for (t_param_object *p : set->parameters) {
        if (zov::live_object_contains(p))
            object_detach_byptr(x, p);
    }
    detachRemotes(x, set);
    set->attached = false;
}

// std::set_difference needs sorted input. The copy leaves the list itself in parameter order,
// which the caller still depends on.
std::vector<t_param_object *> sortedByAddress(const std::vector<t_param_object *> &list)
{
    std::vector<t_param_object *> out(list);
    std::sort(out.begin(), out.end());
    return out;
}

/* The hub moves from the old current set to the new one. Each attach and detach is a step of
   the global registration, and the two sets of a swap mostly hold the same parameters, so
   only the difference changes: the hub ends attached to exactly what detaching the old set
   and attaching the new one would leave. */
void moveAttachment(ParamHub *x, DataSet *old, DataSet *fresh)
{
    // The comparison holds only if the hub is attached to the old set and not yet to the new one.
    // In any other case, such as the first swap with no old set, the plain detach and attach are
    // used.
    if (!old || !old->attached || fresh->attached) {
        detachSet(x, old);
        attachSet(x, fresh);
        return;
    }
    const std::vector<t_param_object *> was = sortedByAddress(old->parameters);
    const std::vector<t_param_object *> now = sortedByAddress(fresh->parameters);
    std::vector<t_param_object *> change;
    // With A, B, C in the old set and B, C, D in the new one, the first difference is A, which is
    // detached, and the second is D, which is attached. B and C are left alone. Remotes are not
    // compared but detached and attached as a whole.
    std::set_difference(was.begin(), was.end(), now.begin(), now.end(), std::back_inserter(change));
    for (t_param_object *p : change) {
        if (zov::live_object_contains(p))
            object_detach_byptr(x, p);
    }
    detachRemotes(x, old);
    old->attached = false;
    change.clear();
    std::set_difference(now.begin(), now.end(), was.begin(), was.end(), std::back_inserter(change));
    for (t_param_object *p : change)
        object_attach_byptr(x, p);
    attachRemotes(x, fresh);
    fresh->attached = true;
}

/* A parameter's order changed: it moves to where sorting the list would put it. With the rest
   of the list in order and no equal neighbour that is one move in linear time; anything else
   sorts the whole list. */
void placeByOrder(std::vector<t_param_object *> &list, t_param_object *p)
{
    auto before = [](t_param_object *a, t_param_object *b) { return param_hub_param_sort_byorder(a, b) != 0; };
    // If p is not in the list, or is in it twice, no single move can be right, so the list is
    // sorted unless it is in order already.
    auto at = std::find(list.begin(), list.end(), p);
    if (at == list.end() || std::find(at + 1, list.end(), p) != list.end()) {
        if (!std::is_sorted(list.begin(), list.end(), before))
            sortParameters(list);
        return;
    }
    const size_t i = static_cast<size_t>(at - list.begin());
    list.erase(at);
    // Say the orders were 1, 2, 3 and the middle one became 9: without it the list is 1, 3, the
    // lower bound is the end, and the result is 1, 3, 9. If the rest is out of order, or the
    // element at the bound compares equal to p, p goes back to its old place first, so the stable
    // sort treats ties as it would have in the untouched list.
    auto lo = std::lower_bound(list.begin(), list.end(), p, before);
    if (!std::is_sorted(list.begin(), list.end(), before) || (lo != list.end() && !before(p, *lo))) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), p);
        sortParameters(list);
        return;
    }
    list.insert(lo, p);
}

void freeSet(DataSet *set)
{
    if (!set)
        return;
    // The name index goes first, as its entries are what tells which memberships to give back. A
    // count of -1 marks the set as not gathered, which hubHasGathered tests. The attached flag is
    // not touched here, so a caller has to detach the set beforehand.
    dropNameIndex(set);
    set->parameters.clear();
    set->hasList = false;
    set->index.clear();
    set->count = -1;
    set->filerefs.clear();
    set->filerefCount = -1;
    set->remotes.clear();
    set->remoteCount = -1;
}

/* A parameter that is going away leaves every list and index slot that names it; a host
   thread working on it finishes first. */
void forgetParameter(ParamHub *x, t_param_object *p)
{
    // The parameter leaves the lists and slots before the wait, so no other thread can find it
    // there again while the wait lets go of the lock.
    std::unique_lock<std::mutex> guard(x->host->lock);
    for (int i = 0; i < 2; ++i) {
        DataSet &set = x->sets[i];
        eraseFromList(&set, p);
        // The slot is emptied and not erased, because the other parameters' indexes must not
        // shift: A, B, C without B becomes A, null, C, and C keeps index 2. The file references
        // below have no such fixed places, so they close up and their count is lowered to fit.
        std::replace(set.index.begin(), set.index.end(), p, static_cast<t_param_object *>(nullptr));
        set.filerefs.erase(std::remove(set.filerefs.begin(), set.filerefs.end(), p), set.filerefs.end());
        if (set.filerefCount > static_cast<long>(set.filerefs.size()))
            set.filerefCount = static_cast<long>(set.filerefs.size());
    }
    if (x->selected == p)
        x->selected = nullptr;
    waitUntilReleased(x, guard, p);
    // After the wait: the host thread may have scheduled it again meanwhile.
    forgetPending(x, p);
}

bool isParameterObject(void *o) { return o && object_classname(o) == names().param_object; }


/* Queued with the device as its object: freeing the device takes the call off the queue. */
void sendBlobChanged(t_object *device, t_symbol *, short, t_atom *)
{
    object_method_typed(device, gensym("blob_changed"), 0, nullptr, nullptr);
}

void attributeModified(ParamHub *x, t_param_object *p, t_object *attr)
{
    t_symbol *name = attr ? static_cast<t_symbol *>(object_method(attr, names().getname)) : nullptr;
    const HubNames &n = hn();
    if (name == n.order && x->current) {
        // Other threads read this list under the same lock, so the move must happen inside it. The
        // guard ends with this block because hubRestoreTableExists further down takes the same
        // mutex, which a thread cannot lock twice.
        std::lock_guard<std::mutex> guard(x->host->lock);
        placeByOrder(x->current->parameters, p);
    }
    if (name == n.bogus && x->selected == p)
        x->selected = nullptr;
    // Automation is created for a changed value only while outdepth is zero. The atomic load is
    // there because another thread may be changing that counter.
    if (name == n.lval && __atomic_load_n(&p->outdepth, __ATOMIC_ACQUIRE) == 0)
        param_hub_create_param_automation(x, p);
    // The device hears of a change to a stored parameter's value unless a restore table is waiting
    // or the hub is setting a blob itself. The message is deferred, so it is not sent from inside
    // this notification, which may be running on a host thread.
    if ((name == n.lval || name == names().valueof) && isStoredParameter(p) && !hubRestoreTableExists(x) && !x->settingblob && p->ownermod_guard) {
        t_object *device = nullptr;
        if (object_parameter_getplugdevice(reinterpret_cast<t_object *>(p), &device) == ZOV_ERR_NONE && device)
            defer(device, asMethod(&sendBlobChanged), nullptr, 0, nullptr);
    }
    // Listeners get the parameter, the attribute's name and the attribute object, in that order.
    // The array lives on this stack, so it is valid only while object_notify runs. A missing
    // attribute gives the empty symbol as its name.
    t_atom words[3];
    atom_setobj(words, p);
    atom_setsym(words + 1, name ? name : names().empty);
    atom_setobj(words + 2, attr);
    object_notify(x, n.param_modify, words);
}

void freeBogusParameters(t_hashtab *table)
{
    // Frees each parameter whose bogus value is not zero, so unlike param_hub_prune it takes the
    // inactive ones (1) as well. The keys are fetched first, so freeing parameters cannot upset a
    // walk of the table, and the key array has to be freed here.
    long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_object *found = nullptr;
        if (hashtab_lookup(table, keys[i], &found) == ZOV_ERR_NONE && found &&
            reinterpret_cast<t_param_object *>(found)->bogus != 0)
            object_free(found);
    }
    sysmem_freeptr(keys);
}

void *hubNew(t_object *patcher)
{
    auto *x = static_cast<ParamHub *>(object_alloc(g_hubClass));
    if (!x)
        return nullptr;
    return param_hub_new_into(x, patcher);
}

void hubFree(ParamHub *x) { param_hub_free(x); }

void *hubGetScheduler(ParamHub *x) { return x->patcher ? scheduler_fromobject(x->patcher) : nullptr; }

void *hubGetOwner(ParamHub *x) { return x->patcher; }

long hubHasGathered(ParamHub *x)
{
    // A count below zero means that neither a gather nor a swap has settled the current set. A
    // count of 0 is a valid result and answers 1.
    std::lock_guard<std::mutex> guard(x->host->lock);
    return x->current && x->current->count >= 0 ? 1 : 0;
}

void hubGather(ParamHub *x, long toplevel) { param_hub_gather(x, static_cast<char>(toplevel)); }

void hubSwap(ParamHub *x) { param_hub_swap_data(x); }

void hubShowWindow(ParamHub *x)
{
    if (auto show = zov::parameters::parameterSeams().showWindow)
        show(x);
}

void hubSubstituteCurdata(ParamHub *x, t_param_object *predecessor, t_param_object *parameter)
{
    // Works on the current set in place, without a gather and swap. The new list comes in the
    // table's order and is not sorted here. Only the first slot holding the predecessor is handed
    // over, so the new parameter answers to the same index and no other index moves.
    t_hashtab *table = nameTable(x->registry);
    if (!x->current || !table || !x->current->hasList)
        return;
    std::vector<t_param_object *> fresh = tableParameters(table);
    // The name index describes the old list and must go before that list is exchanged. The next
    // lookup by name makes a new one.
    dropNameIndex(x->current);
    std::lock_guard<std::mutex> guard(x->host->lock);
    x->current->parameters.swap(fresh);
    for (long i = 0; i < x->current->count && i < static_cast<long>(x->current->index.size()); ++i) {
        if (x->current->index[static_cast<size_t>(i)] == predecessor) {
            x->current->index[static_cast<size_t>(i)] = parameter;
            break;
        }
    }
}

void hubNotify(ParamHub *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The tests run from the particular to the general: attribute changes, then the name table,
    // then the patcher, and last the \"free\" of a window, parameter or remote. Each of the first
    // three branches returns, so a freed patcher never reaches the general \"free\" handling at
    // the end.
    const HubNames &n = hn();
    const Names &nn = names();
    // Attribute changes may arrive on a host thread ticking the parameter.
    if (msg == nn.attr_modified && isParameterObject(sender)) {
        attributeModified(x, reinterpret_cast<t_param_object *>(sender), static_cast<t_object *>(data));
        return;
    }
    t_hashtab *table = nameTable(x->registry);
    // Here data is the key of the entry, not the parameter, so the parameter has to be looked up.
    // A new entry joins the current set and is then announced. A removed one is detached and
    // announced, while the lists drop it through param_hub_prune or forgetParameter.
    if ((msg == n.hashtab_entry_new || msg == n.hashtab_entry_free) && table && sender == table) {
        t_object *found = nullptr;
        if (hashtab_lookup(table, static_cast<t_symbol *>(data), &found) != ZOV_ERR_NONE || !found)
            return;
        auto *p = reinterpret_cast<t_param_object *>(found);
        if (msg == n.hashtab_entry_new) {
            param_hub_add_parameter(x, p);
            object_notify(x, n.param_add, p);
        } else {
            object_detach_byptr(x, p);
            object_notify(x, n.param_remove, p);
        }
        return;
    }
    if (sender && sender == x->patcher) {
        if (msg == n.pupdate) {
            param_hub_gather(x, 1);
            // Without a device the gathered set becomes current at once. With one it stays in the
            // spare set until a swap is requested, so the indexes in use do not change here.
            if (!x->device)
                param_hub_swap_data(x);
        } else if (msg == n.loadbang_start) {
            // If creation already queued the removal of the sub-hubs, the queue element does the
            // work and nothing is needed here.
            if (!x->highlanderScheduled)
                param_hub_highlander(x);
        } else if (msg == nn.free) {
            // When the freed patcher is its own hub holder, the parameters left in the list have
            // lost their owners, and param_hub_free reads this flag to know that it must free
            // them.
            if (jpatcher_get_hubholder(x->patcher) == x->patcher)
                x->holderFreed = 1;
            object_detach_byptr(x, x->patcher);
            // This must come before the patcher pointer is cleared, because param_hub_delete_hash
            // returns without doing anything when the hub has no patcher.
            param_hub_delete_hash(x);
            x->patcher = nullptr;
        }
        return;
    }
    if (msg != nn.free || !sender)
        return;
    // The window has been freed by someone else. Clearing the pointer keeps param_hub_free from
    // detaching and freeing it a second time.
    if (sender == x->window) {
        object_detach_byptr(x, sender);
        x->window = nullptr;
        return;
    }
    if (isParameterObject(sender)) {
        auto *p = static_cast<t_param_object *>(sender);
        // The hub detaches first, then clears the parameter from its sets, and only then announces
        // the removal, so a listener that asks the hub during param_remove no longer finds the
        // parameter.
        object_detach_byptr(x, p);
        forgetParameter(x, p);
        object_notify(x, n.param_remove, p);
    } else if (object_classname(sender) == n.remote) {
        // The remote's places are set to null instead of being erased, so the other remotes keep
        // their positions.
        object_detach_byptr(x, sender);
        for (int i = 0; i < 2; ++i)
            std::replace(x->sets[i].remotes.begin(), x->sets[i].remotes.end(), static_cast<t_object *>(sender),
                         static_cast<t_object *>(nullptr));
    }
}

long highlanderStep(t_jpatcher *patcher, void *arg)
{
    auto *top = static_cast<ParamHub *>(arg);
    auto *p = reinterpret_cast<t_object *>(patcher);
    // The top patcher keeps its hub, and so does any patcher that is its own hub holder. Any other
    // patcher in the walk gives its hub up.
    if (p == top->patcher || jpatcher_get_hubholder(p) == p)
        return 0;
    t_object *hub = nullptr;
    if (object_obex_lookup(p, hn().underHub, &hub) == ZOV_ERR_NONE && hub) {
        // The sub-hub's tables go first, while the hub can still reach its patcher. Then its entry
        // is taken out of the patcher before the hub is freed, so a lookup cannot return a freed
        // hub.
        param_hub_delete_hash(reinterpret_cast<ParamHub *>(hub));
        object_obex_chuck(p, hn().underHub);
        object_free(hub);
    }
    return 0;
}

void runHighlander(ParamHub *x) { param_hub_highlander(x); }

const char *stateText(const t_param_object *p)
{
    if (p->bogus == 2 || p->bogus == 3)
        return "bogus";
    return p->bogus == 1 ? "inactive" : "";
}


} // namespace

/* Creation of the hub in memory already allocated for it. */
void *param_hub_new_into(ParamHub *x, t_object *patcher)
{
    const HubNames &n = hn();
    x->patcher = patcher;
    x->saved = nullptr;
    x->registry = param_object_patcher_to_hashtab_name(patcher);
    // sets, pending and host belong to the hub and are deleted in param_hub_free. They are raw
    // pointers because the hub's memory comes from object_alloc, which runs no C++ constructors.
    x->sets = new DataSet[2];
    x->current = nullptr;
    x->interface = nullptr;
    x->device = nullptr;
    x->selected = nullptr;
    x->holderFreed = 0;
    x->highlanderScheduled = 0;
    x->highlanderq = nullptr;
    x->autostateq = nullptr;
    x->restore = nullptr;
    x->inrestore = nullptr;
    x->pending = new Pending();
    x->host = new HostShare();
    x->blobbuffer = nullptr;
    x->window = nullptr;
    x->savedblob = nullptr;
    x->savedblobsize = 0;
    x->settingblob = 0;
    x->devicestate = 0;
    x->samplerate = 0;
    x->sampleperiod = 0;
    if (patcher) {
        object_attach_byptr(x, patcher);
        t_object *interface = nullptr;
        // An interface counts only if it has the plugcontext attribute and its value is 1.
        // Otherwise both interface and device stay null, and the hub swaps its sets by itself on a
        // patcher update.
        if (object_obex_lookup(patcher, n.pluginterface, &interface) == ZOV_ERR_NONE && interface &&
            object_attr_get(interface, n.plugcontext) && object_attr_getlong(interface, n.plugcontext) == 1) {
            x->interface = interface;
            t_object *device = nullptr;
            if (object_obex_lookup(patcher, n.plugdevice, &device) == ZOV_ERR_NONE)
                x->device = device;
        }
    }
    // Being attached to the name table is what makes hubNotify hear of new and removed entries.
    // The table must therefore exist before the hub does, and realHubForPatcher sees to that.
    if (t_hashtab *table = nameTable(x->registry))
        object_attach_byptr(x, table);
    // The whole chain of event contexts is searched, since the load may be an outer one. During a
    // load the sub-hub removal waits for loadbang_start in hubNotify; otherwise it is queued here,
    // to run after this creation has returned.
    bool loading = false;
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous)
        loading = loading || ec->ec_class == EVENTCONTEXT_CLASS_LOADING;
    if (!loading) {
        x->highlanderScheduled = 1;
        x->highlanderq = qelem_new(x, asMethod(&runHighlander));
        if (x->highlanderq)
            qelem_set(x->highlanderq);
    }
    return x;
}

t_object *zov::parameters::hubWindow(t_param_hub *x) { return x ? x->window : nullptr; }

void zov::parameters::setHubWindow(t_param_hub *x, t_object *window)
{
    if (x)
        x->window = window;
}

t_hashtab *zov::parameters::hubNameTable(t_param_hub *x) { return x ? nameTable(x->registry) : nullptr; }

bool zov::parameters::isStoredParameter(t_param_object *p)
{
    // For the types up to PARAM_TYPE_ENUM the visibility alone decides. Beyond them a hidden
    // parameter is not stored, a blob is, a file is unless it belongs to the Uvra case tested
    // here, and other types are not.
    if (p->type <= PARAM_TYPE_ENUM)
        return p->invisible == PARAM_VIS_STORED;
    if (p->invisible == PARAM_VIS_HIDDEN)
        return false;
    if (p->type == PARAM_TYPE_BLOB)
        return true;
    return p->type == PARAM_TYPE_FILE && !object_parameter_is_in_Uvra(reinterpret_cast<t_object *>(p));
}

bool zov::parameters::hubRestoring(t_param_hub *x)
{
    if (!x)
        return false;
    // True from the moment a restore table is set until takeRestoreTables removes it, including
    // the time it is in use. hubRestoreTableExists covers just the first part, before
    // restoreTableInUse moves the table to inrestore.
    std::lock_guard<std::mutex> guard(x->host->lock);
    return x->restore || x->inrestore;
}

bool zov::parameters::hubRestoreTableExists(t_param_hub *x)
{
    std::lock_guard<std::mutex> guard(x->host->lock);
    return x->restore != nullptr;
}

void zov::parameters::setRestoreTable(t_param_hub *x, t_hashtab *table)
{
    // A table already set is overwritten without being freed, so the caller must have dealt with
    // it.
    std::lock_guard<std::mutex> guard(x->host->lock);
    x->restore = table;
}

void zov::parameters::restoreTableInUse(t_param_hub *x)
{
    std::lock_guard<std::mutex> guard(x->host->lock);
    x->inrestore = x->restore;
    x->restore = nullptr;
}

void zov::parameters::takeRestoreTables(t_param_hub *x)
{
    // Both pointers are taken out under the lock and the tables are freed after it. No other
    // thread can pick up a table that is about to go, and code run by object_free may itself take
    // the hub's lock.
    t_hashtab *restore = nullptr, *inrestore = nullptr;
    {
        std::lock_guard<std::mutex> guard(x->host->lock);
        std::swap(restore, x->restore);
        std::swap(inrestore, x->inrestore);
    }
    if (restore)
        object_free(restore);
    if (inrestore)
        object_free(inrestore);
}

t_param_object *zov::parameters::slotOf(t_param_hub *x, long index)
{
    // Takes no lock, so a caller that shares the hub with other threads must hold the host lock.
    // The index is tested against the count and the vector's size, as the two can differ. A valid
    // slot may still hold null after its parameter has gone.
    if (!x->current || index < 0 || index >= x->current->count ||
        static_cast<size_t>(index) >= x->current->index.size())
        return nullptr;
    return x->current->index[static_cast<size_t>(index)];
}

void zov::parameters::markInUse(t_param_hub *x, t_param_object *p)
{
    // The caller holds the host lock. A parameter may be entered several times, even by one
    // thread, and each entry needs its own release. The thread id is kept so that
    // waitUntilReleased can leave out the marks of the waiting thread.
    x->host->inUse.emplace_back(p, std::this_thread::get_id());
}

void zov::parameters::releaseInUse(t_param_hub *x, t_param_object *const *parameters, size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(x->host->lock);
        auto &in = x->host->inUse;
        const std::thread::id self = std::this_thread::get_id();
        for (size_t i = 0; i < count; ++i) {
            t_param_object *p = parameters[i];
            // Only a mark made by this same thread is taken off, and one for each item of the
            // array, so the release has to happen on the thread that did the marking.
            auto at = std::find(in.begin(), in.end(), std::make_pair(p, self));
            if (at != in.end())
                in.erase(at);
        }
    }
    // The waiting thread is woken after the lock is given up, so it need not block on it again at
    // once.
    x->host->released.notify_all();
}

void zov::parameters::waitUntilReleased(t_param_hub *x, std::unique_lock<std::mutex> &guard, t_param_object *p)
{
    // A parameter freed by the thread working on it (its owner's answer to a value) cannot wait
    // for itself.
    const std::thread::id self = std::this_thread::get_id();
    // The guard must be locked on entry. The wait unlocks it while sleeping and holds it again on
    // return, so anything the caller read under the lock before may have changed.
    x->host->released.wait(guard, [&] {
        return std::none_of(x->host->inUse.begin(), x->host->inUse.end(),
                            [&](const auto &e) { return e.first == p && e.second != self; });
    });
}

zov::parameters::InUse::InUse(t_param_hub *x, long index) : x_(x)
{
    // Lookup, life check and mark happen under one lock, so forgetParameter either clears the slot
    // first or finds the mark and waits. p_ is set only for a parameter that was marked, which is
    // how the destructor knows whether there is anything to release.
    std::lock_guard<std::mutex> guard(x->host->lock);
    t_param_object *p = slotOf(x, index);
    if (p && zov::live_object_contains(p)) {
        markInUse(x, p);
        p_ = p;
    }
}

zov::parameters::InUse::~InUse()
{
    if (p_)
        releaseInUse(x_, &p_, 1);
}

extern "C" {

void param_hub_free(t_param_hub *x)
{
    if (!x)
        return;
    // The pointer is cleared and the hub detached before the window is freed, so the window's own
    // \"free\" message does not come back to a hub that is being taken down.
    if (t_object *window = x->window) {
        x->window = nullptr;
        object_detach_byptr(x, window);
        object_free(window);
    }
    /* Queued work must not reach a freed hub. */
    if (x->highlanderq)
        qelem_free(x->highlanderq);
    x->highlanderq = nullptr;
    if (x->autostateq)
        qelem_free(x->autostateq);
    x->autostateq = nullptr;
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    if (DataSet *current = x->current) {
        {
            // Readers under the lock see no current set from here on, so slotOf gives them null.
            // The lock is held for just this step, since the detaching and freeing below may run
            // code that takes it.
            std::lock_guard<std::mutex> guard(x->host->lock);
            x->current = nullptr;
        }
        detachSet(x, current);
        // With the holder gone its boxes went first, so what the list still holds are parameters
        // whose owners went: the hub frees them with the list. A parameter already freed has
        // left the list through its "free" notification.
        std::vector<t_param_object *> elements;
        // The list is copied because freeSet empties it. The parameters are freed after the hub
        // has detached from them, and each is checked again just before, since freeing one may
        // have taken another with it.
        if (x->holderFreed)
            elements = current->parameters;
        freeSet(current);
        for (t_param_object *p : elements)
            if (zov::live_object_contains(p))
                object_free(p);
    }
    if (x->saved)
        object_free(x->saved);
    x->saved = nullptr;
    takeRestoreTables(x);
    // Null if param_hub_delete_hash has already run, as it does when the patcher goes first. The
    // reverse table is gone too in that case, and the steps below find nothing to do.
    t_hashtab *table = nameTable(x->registry);
    if (table)
        object_detach_byptr(x, table);
    freeBogusParameters(table);
    if (table) {
        object_unregister(table);
        object_free(table);
    }
    if (x->patcher)
        object_obex_chuck(x->patcher, names().parameterHash);
    if (x->registry) {
        if (t_hashtab *reverse = reverseTable(x->registry)) {
            x->registry->s_thing = nullptr;
            object_free(reverse);
        }
    }
    // The spare set was not covered by freeSet above. An index left on either set would leave
    // pointers to it in g_indexedIn, which outlives the hub.
    dropNameIndex(&x->sets[0]);
    dropNameIndex(&x->sets[1]);
    delete[] x->sets;
    x->sets = nullptr;
    delete x->pending;
    x->pending = nullptr;
    // The host share goes this late because several steps above, takeRestoreTables among them,
    // still lock its mutex.
    delete x->host;
    x->host = nullptr;
    freeBlobs(x, true);
}

void param_hub_gather(t_param_hub *x, char toplevel)
{
    if (!x)
        return;
    // Everything is built in the spare set, so the current indexes stay valid for their users
    // until param_hub_swap_data makes the change.
    DataSet *target = spareSet(x);
    if (t_hashtab *table = nameTable(x->registry)) {
        bool bogus = false;
        std::vector<t_param_object *> listed = tableParameters(table, &bogus);
        // Deleted or replaced parameters are pruned from the table first, and the table is then
        // read again, because the first list still names them.
        if (bogus) {
            param_hub_prune(x);
            listed = tableParameters(table);
        }
        // The index has to go before the list is replaced, or its entries and memberships would
        // describe parameters no longer in the list.
        dropNameIndex(target);
        target->parameters = std::move(listed);
        target->hasList = true;
    }
    long count = 0;
    if (target->hasList) {
        sortParameters(target->parameters);
        for (t_param_object *p : target->parameters) {
            if (!automatable(p))
                continue;
            // At top level, a parameter that has no index yet and whose owner sits directly in the
            // hub's patcher is not counted. One that already has an index is counted wherever its
            // owner sits. With five automatable parameters, one of them such a newcomer, the count
            // is 4.
            if (toplevel && p->index < 0 && param_hub_toplevel_filter(x, p->owner))
                continue;
            ++count;
        }
    }
    target->count = count;
    gatherRemotes(x, target, toplevel != 0);
    gatherFilerefs(target);
}

void param_hub_swap_data(t_param_hub *x)
{
    if (!x)
        return;
    DataSet *fresh = spareSet(x);
    DataSet *old = x->current;
    // The indexes, the slots and the current pointer change under one lock, so a host thread sees
    // either the old arrangement or the complete new one.
    std::unique_lock<std::mutex> guard(x->host->lock);
    fresh->index.assign(static_cast<size_t>(fresh->count > 0 ? fresh->count : 0), nullptr);
    long i = 0;
    for (t_param_object *p : fresh->parameters) {
        if (i >= fresh->count)
            break;
        // Indexes are dealt out in list order. With a count of 2 and the list A automated, B
        // stored, C automated, A gets 0, B gets -1 and C gets 1. The test on the count above keeps
        // the writes inside the slots just assigned.
        if (p->type <= PARAM_TYPE_ENUM && p->bogus == 0 && p->invisible == PARAM_VIS_AUTOMATED) {
            p->index = i;
            fresh->index[static_cast<size_t>(i)] = p;
            ++i;
        } else {
            p->index = -1;
        }
    }
    // A swap without a gather before it leaves zero slots and not -1, so the set counts as
    // gathered from now on.
    if (fresh->count < 0)
        fresh->count = 0;
    x->current = fresh;
    // Attaching and detaching run outside the lock. The old set is emptied only after that,
    // because moveAttachment still needs its list to find what changed.
    guard.unlock();
    moveAttachment(x, old, fresh);
    if (old && old != fresh)
        freeSet(old);
    if (x->device) {
        // The queue element is made at the first swap and kept until the hub is freed. Several
        // swaps before it runs lead to one gathering of the automation state.
        if (!x->autostateq)
            x->autostateq = qelem_new(x, asMethod(&param_hub_gather_automation_state));
        if (x->autostateq)
            qelem_set(x->autostateq);
    }
}

void param_hub_add_parameter(t_param_hub *x, t_param_object *p)
{
    if (!x || !p)
        return;
    std::unique_lock<std::mutex> guard(x->host->lock);
    // A parameter may arrive before any gather or swap; sets[0] then becomes current to hold it.
    if (!x->current)
        x->current = &x->sets[0];
    DataSet *set = x->current;
    set->hasList = true;
    if (t_param_object *found = firstNamed(set, p->longname)) {
        // The very same object is already listed, so only the attachment is made sure of.
        if (found->bogus <= 1 && found == p) {
            guard.unlock();
            object_attach_byptr(x, p);
            return;
        }
        *std::find(set->parameters.begin(), set->parameters.end(), found) = p;
        // The place in the list already belongs to p at this point, so the old parameter's index
        // entry is removed directly and p's is added. Its slots pass to p below, and the host goes
        // on finding the name under the same index.
        indexRemoveOne(set, found, found->longname);
        indexAdd(set, p);
        for (size_t i = 0; i < set->index.size(); ++i) {
            if (set->index[i] == found) {
                set->index[i] = p;
                p->index = static_cast<t_atom_long>(i);
            }
        }
        guard.unlock();
        // The replacement has been made by now in either case; the message just reports that the
        // one replaced was not marked as deleted or replaced.
        if (found->bogus <= 1)
            object_error(nullptr, "attempting to replace a non-bogus object in param_hub_add_parameter!");
        object_attach_byptr(x, p);
        return;
    }
    // Only the order is compared, so p goes in front of others with the same order: adding order 1
    // to 0, 1, 1, 3 puts it before the first 1. The names are sorted at the next gather, and p is
    // given no index here.
    auto at = std::find_if(set->parameters.begin(), set->parameters.end(),
                           [p](t_param_object *e) { return e->order >= p->order; });
    set->parameters.insert(at, p);
    indexAdd(set, p);
    guard.unlock();
    object_attach_byptr(x, p);
}

void param_hub_prune(t_param_hub *x)
{
    t_hashtab *table = x ? nameTable(x->registry) : nullptr;
    if (!table)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    // The keys are a separate array, so entries can be deleted from the table during the loop.
    // Inactive parameters (bogus 1) stay.
    if (hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_object *found = nullptr;
        if (hashtab_lookup(table, keys[i], &found) != ZOV_ERR_NONE || !found)
            continue;
        auto *p = reinterpret_cast<t_param_object *>(found);
        if (p->bogus != 2 && p->bogus != 3)
            continue;
        if (DataSet *set = x->current) {
            std::lock_guard<std::mutex> guard(x->host->lock);
            eraseFromList(set, p);
            // The parameter's index may be out of date, so the slot is emptied only if it really
            // holds p. Emptying it leaves the other indexes as they are.
            if (p->index >= 0 && p->index < set->count && static_cast<size_t>(p->index) < set->index.size() &&
                set->index[static_cast<size_t>(p->index)] == p)
                set->index[static_cast<size_t>(p->index)] = nullptr;
        }
        // The lock is already given up here. The deletion can bring notifications back to the hub,
        // and their handlers take the same mutex.
        hashtab_delete(table, keys[i]);
    }
    sysmem_freeptr(keys);
}

void param_hub_highlander(t_param_hub *x)
{
    // Only the hub of a patcher that is its own hub holder may remove others; without this test a
    // sub-hub could clear the hubs below it.
    if (!x || !x->patcher || jpatcher_get_hubholder(x->patcher) != x->patcher)
        return;
    jpatcher_traverse(reinterpret_cast<t_jpatcher *>(x->patcher), asMethod(&highlanderStep), x, nullptr);
}

void param_hub_delete_hash(t_param_hub *x)
{
    if (!x || !x->patcher)
        return;
    t_hashtab *table = nameTable(x->registry);
    if (!table)
        return;
    // The hub detaches before the table is unregistered and emptied, so it gets no entry messages
    // for parameters it is letting go. A second call finds no registered table and returns early.
    object_obex_chuck(x->patcher, names().parameterHash);
    object_detach_byptr(x, table);
    object_unregister(table);
    if (t_hashtab *reverse = reverseTable(x->registry)) {
        x->registry->s_thing = nullptr;
        object_free(reverse);
    }
    /* Bogus parameters wait in the table for a successor; with the table gone none can come. */
    freeBogusParameters(table);
    hashtab_chuck(table);
}

long param_hub_param_find_byname(t_param_object *p, t_symbol *name) { return p && p->longname == name; }

// Matches the first parameter at or after the order, not just an exact one: looking for 3 among 1,
// 2, 5 stops at 5, which is the place to insert.
long param_hub_param_find_byorder(t_param_object *p, t_atom_long order) { return p && p->order >= order; }

long param_hub_param_find_bypath(t_param_object *p, t_symbol *path) { return p && p->saved_boxpath == path; }

long param_hub_param_sort_byorder(t_param_object *a, t_param_object *b)
{
    // Equal parameters give 0 in both directions, as the standard sorting and searching functions
    // require. Neither argument may be null.
    return orderBefore(a->order, a->longname ? a->longname->s_name : "", b->order,
                       b->longname ? b->longname->s_name : "");
}

long param_hub_toplevel_filter(t_param_hub *x, t_object *object)
{
    if (!x || !object)
        return 0;
    t_object *patcher = nullptr;
    object_obex_lookup(object, names().poundP, &patcher);
    // True only for an object directly in the hub's own patcher; one inside a subpatcher has a
    // different parent and gives 0.
    return patcher && patcher == x->patcher;
}

t_param_object *object_parameter_get_param_object(t_object *object, t_symbol *name)
{
    auto *x = reinterpret_cast<ParamHub *>(object_parameter_get_hub(object));
    if (!x || !x->current || !name)
        return nullptr;
    // Walks the list in order and so returns the first match, as firstNamed would, but without
    // building the name index. It takes no lock.
    for (t_param_object *p : x->current->parameters) {
        if (p->longname == name)
            return p;
    }
    return nullptr;
}

void param_hub_print(t_param_hub *x)
{
    if (!x || !x->current || !x->current->hasList)
        return;
    post("==================Zov List");
    long i = 0;
    for (t_param_object *p : x->current->parameters)
        post("%ld: %s (%ld) %s", i++, p->longname ? p->longname->s_name : "", static_cast<long>(p->order),
             stateText(p));
    if (x->current->index.empty())
        return;
    post("==================ZiU Table");
    for (long slot = 0; slot < x->current->count && static_cast<size_t>(slot) < x->current->index.size(); ++slot) {
        t_param_object *p = x->current->index[static_cast<size_t>(slot)];
        // The life check comes before the pointer is read, so a slot that is empty or names a
        // freed parameter is printed as missing.
        if (!p || !zov::live_object_contains(p))
            post("%ld: MISSING or NOGOOD!", slot);
        else
            post("%ld: %s (%ld) %s", slot, p->longname ? p->longname->s_name : "", static_cast<long>(p->order),
                 stateText(p));
    }
}

/* The hub of an object's hub holder, or null (with the console error) when there is none. */
static ParamHub *testerHub(t_object *object, bool *hadPatcher)
{
    t_object *patcher = nullptr;
    object_obex_lookup(object, names().poundP, &patcher);
    *hadPatcher = patcher != nullptr;
    if (!patcher)
        return nullptr;
    t_object *holder = jpatcher_get_hubholder(patcher);
    t_object *hub = nullptr;
    if (holder)
        object_obex_lookup(holder, hn().underHub, &hub);
    // The error is for an object that has a patcher but no hub. An object outside any patcher
    // returned above without a message, and hadPatcher tells the two cases apart.
    if (!hub)
        object_error_obtrusive(nullptr, "parameter: missing parameter hub.");
    return reinterpret_cast<ParamHub *>(hub);
}

void object_parameter_print_hub(t_object *object)
{
    bool hadPatcher = false;
    if (ParamHub *x = object ? testerHub(object, &hadPatcher) : nullptr)
        param_hub_print(x);
}

void param_hub_summon(t_object *object)
{
    bool hadPatcher = false;
    ParamHub *hub = object ? testerHub(object, &hadPatcher) : nullptr;
    if (hub)
        hubShowWindow(hub);
}

long param_hub_automatable_count(t_param_hub *x)
{
    if (!x)
        return -1;
    std::lock_guard<std::mutex> guard(x->host->lock);
    // -1 stands for no hub, no current set, or a current set whose count is still unsettled; 0
    // means a settled set without automatable parameters.
    return x->current ? x->current->count : -1;
}

t_param_object *param_hub_parameter_at(t_param_hub *x, long index)
{
    if (!x)
        return nullptr;
    // The lock ends with the return, so the pointer is not protected afterwards. InUse is the way
    // to hold a parameter while working on it.
    std::lock_guard<std::mutex> guard(x->host->lock);
    return slotOf(x, index);
}

long param_hub_parameter_count(t_param_hub *x)
{
    if (!x)
        return 0;
    std::lock_guard<std::mutex> guard(x->host->lock);
    // Counts the whole list, including parameters that cannot be automated, so it can be larger
    // than param_hub_automatable_count.
    return x->current ? static_cast<long>(x->current->parameters.size()) : 0;
}

t_param_object *param_hub_parameter_in_list(t_param_hub *x, long i)
{
    if (!x)
        return nullptr;
    std::lock_guard<std::mutex> guard(x->host->lock);
    // i is a place in the sorted list and not an automation index; the two differ as soon as a
    // parameter without an index stands before it.
    if (!x->current || i < 0 || static_cast<size_t>(i) >= x->current->parameters.size())
        return nullptr;
    return x->current->parameters[static_cast<size_t>(i)];
}

} // extern "C"

namespace {

t_object *realHubForPatcher(t_object *patcher, long create)
{
    if (!patcher)
        return nullptr;
    const Names &n = names();
    t_object *hub = nullptr;
    if (object_obex_lookup(patcher, n.parameterHub, &hub) == ZOV_ERR_NONE && hub)
        return hub;
    if (!create)
        return nullptr;
    t_symbol *registry = param_object_patcher_to_hashtab_name(patcher);
    // The tables are made before the hub, because the new hub attaches to the name table while it
    // is being created. If an earlier try made the table but not the hub, that table is found and
    // used again.
    if (!nameTable(registry)) {
        t_hashtab *table = hashtab_new(0);
        if (!table)
            return nullptr;
        hashtab_flags(table, OBJ_FLAG_REF);
        object_register(n.parameter, registry, table);
        object_obex_storeflags(patcher, n.parameterHash, reinterpret_cast<t_object *>(table), OBJ_FLAG_REF);
        t_hashtab *reverse = hashtab_new(0);
        if (reverse)
            hashtab_flags(reverse, OBJ_FLAG_DATA);
        // This may store null if the second table could not be made; the places that release the
        // reverse table test for that.
        registry->s_thing = reinterpret_cast<t_object *>(reverse);
    }
    hub = static_cast<t_object *>(object_new(n.nobox, n.param_hub, patcher));
    if (hub)
        object_obex_storeflags(patcher, n.parameterHub, hub, 0);
    return hub;
}

} // namespace

namespace zov::parameters {

void registerHubClass()
{
    // A second call must not define the class again, so it ends here.
    if (g_hubClass)
        return;
    t_class *c = class_new("param_hub", asMethod(&hubNew), asMethod(&hubFree), sizeof(ParamHub), nullptr,
                           ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetScheduler), "getscheduler", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetOwner), "getowner", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubHasGathered), "has_gathered", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSubstituteCurdata), "substitute_curdata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGather), "gather", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSwap), "swap", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubShowWindow), "show_window", ATOM_NOTCALLABLE, 0);
    // The messages handled by the other parts are added before class_register, so the class is
    // complete when it becomes known by name.
    addRestoreMethods(c);
    addHostMethods(c);
    addRemoteMethods(c);
    class_register(names().nobox, c);
    g_hubClass = c;
}

void installHub()
{
    // The present seams are read, one is changed and all are written back, so those installed by
    // others are kept.
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.parameterHub = &realHubForPatcher;
    zov::patcher::setPatcherSeams(seams);
}

} // namespace zov::parameters

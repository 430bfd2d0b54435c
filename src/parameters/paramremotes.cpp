/* Remote objects ("uvra.remote~", made by the host edition) that let a device control other
   parameters of the host. The hub numbers them by their "lastindex", keeps the numbering
   across saves and tells them to reconnect. */
#include <algorithm>
#include <cstdint>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "parameters/paramhub.h"
#include "parameters/paramhubinternal.h"
#include "parameters/paraminternal.h"
#include "box/boxaccessors.h"
#include "patcher/boxpaths.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

/* The remotes of the device, filled by the remote objects themselves. */
std::vector<t_object *> registry(t_param_hub *x)
{
    // The order follows the table's keys, so callers that need remote order sort the list
    // afterwards. Without a patcher or a table the list is empty, the same as for a table with no
    // entries.
    std::vector<t_object *> out;
    t_object *found = nullptr;
    if (!x->patcher || object_obex_lookup(x->patcher, gensym("_remote_hash"), &found) != ZOV_ERR_NONE || !found)
        return out;
    auto *table = reinterpret_cast<t_hashtab *>(found);
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return out;
    for (long i = 0; i < count; ++i) {
        t_object *r = nullptr;
        if (hashtab_lookup(table, keys[i], &r) == ZOV_ERR_NONE && r)
            out.push_back(r);
    }
    // The key array belongs to the caller; the remotes themselves stay owned elsewhere and are
    // handed out as plain pointers.
    sysmem_freeptr(keys);
    return out;
}

// Tells a missing table from an empty one, which registry() reports alike.
bool hasRegistry(t_param_hub *x)
{
    t_object *found = nullptr;
    return x->patcher && object_obex_lookup(x->patcher, gensym("_remote_hash"), &found) == ZOV_ERR_NONE && found;
}

// The unsigned cast turns -1 into the largest value, so unnumbered remotes sort last: 2, -1, 0
// becomes 0, 2, -1.
uint64_t lastIndex(t_object *remote) { return static_cast<uint64_t>(object_attr_getlong(remote, gensym("lastindex"))); }

void sendIndex(t_object *remote, long index)
{
    t_atom a = zov::longAtom(index);
    object_method_typed(remote, gensym("index"), 1, &a, nullptr);
}

/* Sorts in remote order and makes the set's table; an empty list leaves the table as it was. */
void listToTable(DataSet *set, std::vector<t_object *> list)
{
    // Stable, so remotes with the same "lastindex", such as several at -1, keep the order of the
    // incoming list.
    std::stable_sort(list.begin(), list.end(), [](t_object *a, t_object *b) { return lastIndex(a) < lastIndex(b); });
    if (list.empty())
        return;
    set->remotes = list;
    set->remoteCount = static_cast<long>(list.size());
}

// The pointer to member picks which count is tested. Here -1 asks for a new gather, while 0 is a
// finished result and does not start another one.
void gatherAndSwapWhenNeeded(t_param_hub *x, long DataSet::*count)
{
    if (!x->current || x->current->*count == -1) {
        param_hub_gather(x, 0);
        param_hub_swap_data(x);
    }
}

// The answer goes through the out pointer and the return value stays 0. A missing set or a
// negative count is reported as 0.
long getRemoteCount(t_param_hub *x, long *out)
{
    if (!out)
        return 0;
    gatherAndSwapWhenNeeded(x, &DataSet::remoteCount);
    *out = x->current && x->current->remoteCount > 0 ? x->current->remoteCount : 0;
    return 0;
}

// Answers from the current set without gathering. The result is -1 when the path resolves to
// nothing or to an object that is not in the set.
long getRemoteIndex(t_param_hub *x, t_symbol *path, long *out)
{
    if (!out)
        return 0;
    *out = -1;
    if (!x->patcher || !x->current || !path)
        return 0;
    t_object *found = jpatcher_resolveobj_boxpath(reinterpret_cast<t_jpatcher *>(x->patcher), path);
    if (!found)
        return 0;
    // The position in the vector is the remote's number, the same one attachRemotes() sends.
    auto &r = x->current->remotes;
    auto it = std::find(r.begin(), r.end(), found);
    if (it != r.end())
        *out = static_cast<long>(it - r.begin());
    return 0;
}

void resendRemotes(t_param_hub *x)
{
    if (!x->current)
        return;
    // Slots can be null, because a freed remote empties its slot.
    for (t_object *r : x->current->remotes)
        if (r)
            object_method_typed(r, gensym("relink"), 0, nullptr, nullptr);
}

// Keyed by box path, so that a number finds its remote again after loading. Remotes without a box
// or a path are skipped, and a hub without a set writes nothing yet succeeds.
long saveRemotesToDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    if (!x->current)
        return 0;
    for (t_object *r : x->current->remotes) {
        t_object *box = nullptr;
        if (!r || object_obex_lookup(r, gensym("#B"), &box) != ZOV_ERR_NONE || !box)
            continue;
        if (t_symbol *path = jbox_get_boxpath(box))
            dictionary_appendlong(d, path, object_attr_getlong(r, gensym("lastindex")));
    }
    return 0;
}

long saveRemotesToJson(t_param_hub *x, t_handle *text)
{
    return zov::parameters::hubWriteJson(x, text, &saveRemotesToDictionary);
}

// Works in three steps: every registered remote is set to -1, the saved numbers are sent by path,
// then the current set is sorted and renumbered from 0. If remotes follow the number they are
// sent, A, B, C with saved A=5 and C=2 end as C=0, A=1, B=2.
long restoreRemotesFromDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    // Must come before the saved numbers are sent, otherwise a remote missing from the dictionary
    // would keep an old number and sort among the restored ones.
    for (t_object *r : registry(x))
        sendIndex(r, -1);
    long count = 0;
    t_symbol **keys = nullptr;
    if (x->patcher && dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            t_atom_long index = 0;
            // Entries that are not numbers are passed over, as are paths that resolve to no
            // object.
            if (dictionary_getlong(d, keys[i], &index) != ZOV_ERR_NONE)
                continue;
            if (t_object *found = jpatcher_resolveobj_boxpath(reinterpret_cast<t_jpatcher *>(x->patcher), keys[i]))
                sendIndex(found, static_cast<long>(index));
        }
        dictionary_freekeys(d, count, keys);
    }
    if (x->current && x->current->remoteCount != 0) {
        std::vector<t_object *> list;
        for (t_object *r : x->current->remotes)
            if (r)
                list.push_back(r);
        listToTable(x->current, list);
        // Saved numbers can have gaps, so the final positions are sent once more after the sort.
        for (size_t i = 0; i < x->current->remotes.size(); ++i)
            sendIndex(x->current->remotes[i], static_cast<long>(i));
    }
    return 0;
}

long restoreRemotesFromJson(t_param_hub *x, const char *text)
{
    return zov::parameters::hubReadJson(x, text, &restoreRemotesFromDictionary);
}

} // namespace

namespace zov::parameters {

// With toplevel and a filled current set, remotes accepted by the filter come from that set and
// rejected ones from the registry. The filter splits the two sources, so one remote is not listed
// twice. Otherwise the whole registry is taken.
void gatherRemotes(t_param_hub *x, DataSet *target, bool toplevel)
{
    // Set before any early return, so a patcher without remotes counts as gathered and not as -1.
    target->remoteCount = 0;
    std::vector<t_object *> list;
    if (toplevel && x->current && !x->current->remotes.empty()) {
        for (t_object *r : x->current->remotes)
            if (r && param_hub_toplevel_filter(x, r))
                list.push_back(r);
        for (t_object *r : registry(x))
            if (!param_hub_toplevel_filter(x, r))
                list.push_back(r);
    } else {
        if (!hasRegistry(x))
            return;
        list = registry(x);
    }
    listToTable(target, list);
}

// A remote's number is its slot, and null slots are skipped without shifting the numbers behind
// them.
void attachRemotes(t_param_hub *x, DataSet *set)
{
    for (size_t i = 0; i < set->remotes.size(); ++i) {
        if (t_object *r = set->remotes[i]) {
            /* Registered, so that its "free" reaches the hub and empties the slot. */
            object_attach_byptr_register(x, r, gensym("nobox"));
            sendIndex(r, static_cast<long>(i));
        }
    }
}

void detachRemotes(t_param_hub *x, DataSet *set)
{
    // The set holds plain pointers, which can outlast their objects, so the live objects are asked
    // before the hub detaches.
    for (t_object *r : set->remotes)
        if (r && zov::live_object_contains(r))
            object_detach_byptr(x, r);
}

void addRemoteMethods(t_class *c)
{
    // These methods take native arguments such as out pointers and symbols, not atom lists, so
    // callers must match the C++ signatures exactly.
    class_addmethod(c, asMethod(&getRemoteCount), "getremotecount", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getRemoteIndex), "getremoteindex", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&resendRemotes), "resendremotes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&saveRemotesToDictionary), "saveremotestodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&saveRemotesToJson), "saveremotestojson", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&restoreRemotesFromDictionary), "restoreremotesfromdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&restoreRemotesFromJson), "restoreremotesfromjson", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::parameters

/* Registration of a parameter with the hub of its hub holder: a long name unique among the
   hub's parameters (a taken name gets the free suffix "[n]" found by a binary search), the
   name and reverse tables, the speed-limit clock on the hub's scheduler, the description the
   hub remembers for the box, the initial value, and the takeover of a bogus predecessor. */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "parameters/paraminternal.h"
#include "box/boxaccessors.h"
#include "patcher/patcher.h"
#include "patcher/patchernames.h"

using namespace zov::parameters;

namespace {

// What a parameter is about to register with: its own names, or those the hub remembers for its
// box. An order of -1 means none is remembered. The value array belongs to the candidate, so each
// way out of param_object_loadfn has to free it.
struct Candidate {
    t_symbol *longname;
    t_symbol *shortname;
    t_atom_long order = -1;
    t_atomarray *value = nullptr; /* the cached value, owned */
};

t_symbol *symbolOf(const t_atom *a)
{
    t_atom fixed;
    parameter_atom_fix_objects(a, &fixed, 0);
    if (fixed.a_type == ATOM_SYMBOL)
        return atom_getsym(&fixed);
    // Here the fixed atom is a dictionary clone made just above, which is of no use as a name and
    // would leak if kept.
    if (fixed.a_type == ATOM_OBJECT)
        object_free(atom_getobj(&fixed));
    char text[64];
    if (a->a_type == ATOM_LONG)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(atom_getlong(a)));
    else if (a->a_type == ATOM_FLOAT)
        std::snprintf(text, sizeof text, "%g", atom_getfloat(a));
    else
        text[0] = '\0';
    return gensym(text);
}

// Starts from the parameter's own names and lets the hub's array override them. The array holds
// the long name, short name, order and value in that place order, and may stop early; when it has
// more than four atoms only the long name is taken.
void readCachedDescription(t_param_object *x, t_object *hub, Candidate &c)
{
    c.longname = x->longname;
    c.shortname = x->shortname;
    if (!hub)
        return;
    auto *cached = static_cast<t_atomarray *>(
        object_method(hub, names().getcachedvalsforboxpath, param_object_get_boxpath(x)));
    if (!cached)
        return;
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(cached, &ac, &av);
    if (ac >= 1)
        c.longname = symbolOf(av);
    if (ac >= 2 && ac <= 4) {
        c.shortname = symbolOf(av + 1);
        if (ac >= 3 && av[2].a_type == ATOM_LONG)
            c.order = atom_getlong(av + 2);
        else if (ac >= 3 && av[2].a_type == ATOM_FLOAT)
            c.order = saturate(atom_getfloat(av + 2));
        if (ac == 4) {
            // The value is cloned or wrapped in an array of its own, because the description it
            // sits in is freed at the end of this function.
            if (atomisatomarray(av + 3))
                c.value = atomarray_clone(static_cast<t_atomarray *>(atom_getobj(av + 3)));
            else
                c.value = atomarray_new(1, av + 3);
        }
    }
    object_free(cached);
}

/* Drops the name x is in the tables under, if any. */
void leaveReverseEntry(t_param_object *x, t_hashtab *table, t_hashtab *reverse)
{
    // The reverse table is keyed by the parameter's address, cast to a symbol pointer, and yields
    // the long name it is entered under.
    t_symbol *held = nullptr;
    if (!reverse || hashtab_lookupsym(reverse, reinterpret_cast<t_symbol *>(x), &held) != ZOV_ERR_NONE)
        return;
    t_object *holder = nullptr;
    // The name is removed only while x still holds it; another parameter may have been entered
    // under it since, and must not lose its entry.
    if (table && held && hashtab_lookup(table, held, &holder) == ZOV_ERR_NONE &&
        holder == reinterpret_cast<t_object *>(x))
        hashtab_chuckkey(table, held);
    hashtab_chuckkey(reverse, reinterpret_cast<t_symbol *>(x));
}

// Takes a bogus parameter out of both tables so that a newcomer can have its name. With its
// registry name emptied, leaveTables returns at once when the bogus parameter is freed later, and
// cannot disturb the new entry.
void dropBogus(t_param_object *bogus, t_symbol *name, t_hashtab *table, t_hashtab *reverse)
{
    if (table)
        hashtab_chuckkey(table, name);
    if (reverse)
        hashtab_chuckkey(reverse, reinterpret_cast<t_symbol *>(bogus));
    bogus->hashtab_name = names().empty;
}

// Decides whether the stored initial value is to be set at registration. It needs initial_enable,
// a value and an owner, and is refused under a zovtilde device. Under an Uvra device the parameter
// must not be automated, and either the hub answers has_gathered with nonzero or the parameter is
// hidden.
bool applyInitial(t_param_object *x, t_object *hub)
{
    if (!x->initial || !x->initial_enable || !x->owner)
        return false;
    t_object *self = reinterpret_cast<t_object *>(x);
    if (object_parameter_is_in_zovtilde(self))
        return false;
    if (object_parameter_is_in_Uvra(self)) {
        const long gathered = hub ? reinterpret_cast<t_atom_long>(object_method(hub, names().has_gathered)) : 0;
        if (object_parameter_is_automated(x->owner) || !(gathered || x->invisible == PARAM_VIS_HIDDEN))
            return false;
    }
    return true;
}

// Goes through the parameter_mval attribute rather than the field, so that its setter runs. A null
// or empty array changes nothing.
void setMval(t_param_object *x, t_atomarray *values)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (values && atomarray_getatoms(values, &ac, &av) == ZOV_ERR_NONE && ac > 0)
        object_attr_setvalueof(x, names().mval, ac, av);
}

/* A name made by the free-name search: base and suffix. The base is cut to 255 bytes, so the
   text always fits. Written by hand: formatting through snprintf was a quarter of a whole
   registration, the search making about a dozen names for each. */
t_symbol *suffixed(const std::string &base, long n)
{
    // Room for the worst case: 255 bytes of base, a bracket, at most 20 characters of a 64-bit
    // number, the closing bracket and the terminator make 278 of 279 bytes.
    char text[255 + 24];
    const size_t length = std::min<size_t>(base.size(), 255);
    std::memcpy(text, base.data(), length);
    char *at = text + length;
    *at++ = '[';
    // The limit stops two bytes short of the end, which keeps room for the closing bracket and the
    // terminator.
    at = std::to_chars(at, text + sizeof text - 2, n).ptr;
    *at++ = ']';
    *at = 0;
    return gensym(text);
}

void setReady(t_param_object *x)
{
    // The flag is raised under the lock, so code that holds the lock sees it together with the
    // settings written before it.
    Locked lock(x);
    x->ready = 1;
}

} // namespace

extern "C" {

// Walks from the owner's patcher up to the hub holder, which itself is not examined. One patcher
// on the way with a file path makes the parameter read-only; an owner directly inside the hub
// holder gives 0 even if the holder has a path.
long param_object_determine_readonly(t_param_object *x)
{
    if (!x || !x->owner)
        return 0;
    t_object *patcher = ownerPatcher(x->owner);
    if (!patcher)
        return 0;
    t_object *holder = jpatcher_get_hubholder(patcher);
    for (t_object *p = patcher; p && p != holder; p = jpatcher_get_parentpatcher(p)) {
        t_symbol *path = object_attr_getsym(p, names().filepath);
        if (path && *path->s_name)
            return 1;
    }
    return 0;
}

// Names, order, assignment texts and file references are copied in each case. The definition
// (type, range, enum items, initial value and so on) is copied only when the source is not
// read-only. Afterwards the target counts as ready.
void param_object_copy(t_param_object *from, t_param_object *to)
{
    if (!from || !to || from == to)
        return;
    setLongname(to, from->longname);
    to->shortname = from->shortname;
    to->order = from->order;
    to->index = from->index;
    to->autostate = from->autostate;
    to->dirty = from->dirty;
    to->assign_midi = from->assign_midi;
    to->assign_key = from->assign_key;
    to->assign_macro = from->assign_macro;
    to->mapping_index = from->mapping_index;
    to->learning_mode = from->learning_mode;
    to->fileref_path = from->fileref_path;
    to->fileref_displaypath = from->fileref_displaypath;
    to->fileref_displayname = from->fileref_displayname;
    if (!from->readonly) {
        Locked lock(to);
        to->type = from->type;
        to->type_enabled = from->type_enabled;
        to->mmin = from->mmin;
        to->mmax = from->mmax;
        t_atom *items = nullptr;
        if (from->enum_count > 0) {
            const long bytes = from->enum_count * static_cast<long>(sizeof(t_atom));
            // The target gets its own block of items, since each parameter frees its enum_items
            // when it is freed.
            items = reinterpret_cast<t_atom *>(sysmem_newptr(bytes));
            if (items)
                std::memcpy(items, from->enum_items, static_cast<size_t>(bytes));
        }
        sysmem_freeptr(to->enum_items);
        to->enum_items = items;
        // If the allocation failed the count must be 0, or readers would index a null array.
        to->enum_count = items ? from->enum_count : 0;
        to->lmin = from->lmin;
        to->lmax = from->lmax;
        to->modmode = from->modmode;
        to->modmin = from->modmin;
        to->modmax = from->modmax;
        to->initial_enable = from->initial_enable;
        if (to->initial)
            object_free(to->initial);
        // Cloned rather than shared, because both parameters free their own array; storedval below
        // follows the same rule.
        to->initial = from->initial ? atomarray_clone(from->initial) : nullptr;
        to->initial_applied = from->initial_applied;
        to->unitstyle = from->unitstyle;
        to->exponent = from->exponent;
        to->steps = from->steps;
        to->speedlim = from->speedlim;
        to->defer = from->defer;
        to->units = from->units;
        to->info = from->info;
        to->annotation_name = from->annotation_name;
        to->invisible = from->invisible;
        if (to->storedval)
            object_free(to->storedval);
        to->storedval = from->storedval ? atomarray_clone(from->storedval) : nullptr;
    }
    // setReady takes the lock itself, so it stands after the block that holds it.
    setReady(to);
}

// Registers x, or registers it anew when its hub holder has changed. The order matters: the name
// is settled first, then the tables are written, then values are set, and a bogus predecessor is
// freed last.
void param_object_loadfn(t_param_object *x)
{
    const Names &n = names();
    // Cleared before the early returns, so that a load that ends early does not leave the
    // parameter marked as queued.
    x->loadqueued = 0;
    // Remembered to decide at the end whether the long name has changed and its watchers must be
    // told.
    t_symbol *const heldLong = x->longname;
    t_object *holder = param_object_toplevelpatcher(x);
    if (!holder)
        return;
    if (x->bogus && !x->ready)
        return;
    // A new hub holder means new tables, another hub and perhaps another scheduler, so even a
    // ready parameter goes through the whole registration again. A ready one whose holder is the
    // same has nothing left to do.
    if (holder != x->patcher) {
        if (x->patcher)
            object_detach_byptr(x, x->patcher);
        x->patcher = holder;
        object_attach_byptr_register(x, holder, n.nobox);
    } else if (x->ready) {
        return;
    }
    t_object *hub = parameter_get_hub_for_patcher(holder, 1);
    // A missing hub or table is only reported. The rest goes on, and each later use of the hub and
    // of either table tests for null.
    if (!hub)
        object_post(nullptr, "missing phub in loadfn");
    // An existing clock belongs to the scheduler it was made with, so it is replaced rather than
    // reused.
    if (x->slclock)
        clock_free(x->slclock);
    auto *scheduler = hub ? static_cast<struct scheduler *>(object_method(hub, n.getscheduler)) : nullptr;
    x->slclock = scheduler ? clock_new_withscheduler(x, zov::asMethod(&param_object_slclock), scheduler)
                           : clock_new(x, zov::asMethod(&param_object_slclock));
    x->hashtab_name = param_object_patcher_to_hashtab_name(holder);
    // Two tables per hub holder: this one leads from long name to parameter, the reverse one, kept
    // in the s_thing of the registry name, from parameter to long name.
    auto *table = static_cast<t_hashtab *>(object_findregistered(n.parameter, x->hashtab_name));
    auto *reverse = reinterpret_cast<t_hashtab *>(x->hashtab_name->s_thing);
    if (!table)
        object_post(nullptr, "missing htab in loadfn");
    if (!reverse)
        object_post(nullptr, "missing rtab in loadfn");

    Candidate c;
    readCachedDescription(x, hub, c);
    bool nameMade = false;
    // A name the hub remembers for the box (a replaced box's parameter) wins over a made one.
    if (!*x->longname->s_name && (!c.longname || !*c.longname->s_name)) {
        // With no name from either side, the box's scripting name is used, then a unique name made
        // from the owner's class, and as the last resort "param_object".
        t_object *box = x->owner ? ownerBox(x->owner) : nullptr;
        t_symbol *made = box ? jbox_get_varname(box) : nullptr;
        if (!made || !*made->s_name) {
            char *cls = x->owner ? object_classname(x->owner)->s_name : nullptr;
            made = cls ? jpatcher_uniqueboxname(reinterpret_cast<t_jpatcher *>(holder), &cls) : nullptr;
        }
        c.longname = made && *made->s_name ? made : n.param_object;
        setLongname(x, c.longname);
        nameMade = true;
    }

    t_symbol *finalName = c.longname;
    t_param_object *predecessor = nullptr;
    bool copySettings = false;
    t_object *found = nullptr;
    if (table && hashtab_lookup(table, c.longname, &found) == ZOV_ERR_NONE && found) {
        auto *other = reinterpret_cast<t_param_object *>(found);
        // The parameter is already entered under this name, so only the ready flag is left to set.
        // The candidate's value is dropped, not applied.
        if (other == x) {
            setReady(x);
            if (c.value)
                object_free(c.value);
            return;
        }
        // A bogus holder gives up the name. State 2, a deleted owner, also passes on its settings;
        // state 3, a replaced one, passes on the name alone.
        if (other->bogus == 2 || other->bogus == 3) {
            // The old entry has to go while the reverse table still tells which name x is under.
            leaveReverseEntry(x, table, reverse);
            copySettings = other->bogus == 2;
            if (copySettings)
                param_object_copy(other, x);
            x->bogus = 0;
            dropBogus(other, c.longname, table, reverse);
            if (x->owner)
                object_obex_storeflags(x->owner, n.underParameter, reinterpret_cast<t_object *>(x), OBJ_FLAG_REF);
            predecessor = other;
        } else {
            // The free suffix: a binary search over base[lo .. hi], widening while names are taken.
            std::string base(c.longname->s_name);
            // The suffix is cut off first, so a copy of "gain[3]" tries "gain[1]" and its like,
            // not "gain[3][1]".
            base = base.substr(0, base.find('['));
            char cut[256];
            copyText(cut, sizeof cut, base.c_str());
            base = cut;
            // With n names in the table, at least one of the n + 1 suffixes 1 to n + 1 is free.
            // For a table holding only "gain", hi is 2 and the first k is 2: "gain[2]" is free,
            // then "gain[1]" is free, and "gain[1]" is taken.
            long hi = std::max<long>(2, static_cast<long>(hashtab_getsize(table)) + 1);
            long lo = 1;
            long k = static_cast<long>((hi + 1) * 0.5 + 0.5);
            for (;;) {
                t_symbol *name = suffixed(base, k);
                t_object *holderOf = nullptr;
                if (hashtab_lookup(table, name, &holderOf) != ZOV_ERR_NONE || !holderOf) {
                    // A free name is not accepted at once; the search goes on below it until the
                    // range is empty, which favours low suffixes.
                    hi = k - 1;
                    if (lo <= hi) {
                        k = static_cast<long>((lo + hi) * 0.5 + 0.5);
                        continue;
                    }
                    finalName = name;
                    leaveReverseEntry(x, table, reverse);
                    break;
                }
                // Widening by one makes the midpoint land above k even when the range is used up.
                // With "gain" and "gain[1]" present, k goes 2 (free), 1 (taken), then 2 again, and
                // "gain[2]" is the result.
                hi = std::max(hi, lo) + 1;
                auto *p = reinterpret_cast<t_param_object *>(holderOf);
                // Its own entry turns up when x asks for a base name that another parameter holds.
                // Registering a further suffix would rename it at each load.
                if (p == x) {
                    // It holds this name already: keep it, and it is registered.
                    if (x->longname != name) {
                        setLongname(x, name);
                        object_attr_touch(reinterpret_cast<t_object *>(x), n.longname);
                    }
                    setReady(x);
                    if (c.value)
                        object_free(c.value);
                    return;
                }
                // A bogus parameter met during the search gives up its suffixed name, but its
                // settings are not copied here.
                if (p->bogus == 2 || p->bogus == 3) {
                    dropBogus(p, name, table, reverse);
                    finalName = name;
                    predecessor = p;
                    break;
                }
                lo = k + 1;
                k = static_cast<long>((k + hi) * 0.5 + 0.5);
                hi = hi - 1;
            }
        }
    } else {
        leaveReverseEntry(x, table, reverse);
    }

    // Register.
    setLongname(x, finalName);
    bool shortChanged = false;
    // A remembered short name wins when it differs. Without one the short name follows the long
    // name, suffix included, whatever it was before.
    if (c.shortname != x->shortname && c.shortname && *c.shortname->s_name) {
        x->shortname = c.shortname;
        shortChanged = true;
    } else if (!c.shortname || !*c.shortname->s_name) {
        shortChanged = x->shortname != x->longname;
        x->shortname = x->longname;
    }
    if (c.order >= 0 && c.order != x->order)
        x->order = c.order;
    x->readonly = static_cast<char>(param_object_determine_readonly(x));
    if (table)
        hashtab_storeflags(table, x->longname, reinterpret_cast<t_object *>(x), OBJ_FLAG_REF);
    // The reverse entry stores a symbol under an object's address, and is therefore flagged as
    // plain data.
    if (reverse)
        hashtab_storeflags(reverse, reinterpret_cast<t_symbol *>(x), reinterpret_cast<t_object *>(x->longname),
                           OBJ_FLAG_DATA);
    // The hub is told while both parameters exist; the predecessor is freed further down.
    if (predecessor && hub)
        object_method(hub, n.substitute_curdata, predecessor, x);
    setReady(x);
    {
        // The value is re-applied to the settings loaded; a host thread may be ticking it.
        zov::parameters::Locked lock(x);
        param_object_parameter_do_lval_set(x, x->lval);
    }
    if (applyInitial(x, hub))
        setMval(x, x->initial);
    // Set after the initial value, so the value remembered for the box has the last word when both
    // exist.
    if (c.value) {
        setMval(x, c.value);
        object_free(c.value);
    }
    // Freed only now that its settings, its name and the hub's data have been dealt with.
    if (predecessor)
        object_free(predecessor);
    param_object_get_automation_state(x);
    // Watchers hear of the long name only if it ended up different, as when "gain" became
    // "gain[1]", or was made here.
    if (finalName != heldLong || nameMade)
        object_attr_touch(reinterpret_cast<t_object *>(x), n.longname);
    if (shortChanged)
        object_attr_touch(reinterpret_cast<t_object *>(x), n.shortname);
}

} // extern "C"

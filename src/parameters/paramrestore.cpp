/* Parameters saved and restored by the hub: the descriptions written into the patcher file,
   the value dictionary (and its JSON text) exchanged with the host and with patcher snapshots,
   and the restore guard. Between "beginrestore" and "endrestore" values are collected by long
   name; "endrestore" applies them together in parameter order, so owners see one consistent
   state and the host is told once. */
#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "data/jsonstream.h"
#include "data/jsonwriter.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "parameters/paramhubinternal.h"
#include "parameters/paraminternal.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

// The initializer in rn() fills these by position, so a new field needs its symbol at the same
// place there.
struct RestoreNames {
    t_symbol *parameters, *path, *blob, *fileref, *parameter_values, *automation_value, *mval, *valueof;
};

const RestoreNames &rn()
{
    // Built on the first call and shared afterwards; the language makes this initialization happen
    // once even when threads race.
    static const RestoreNames n{gensym("parameters"),       gensym("parameter_path"),
                                gensym("blob"),             gensym("fileref"),
                                gensym("parameter_values"), gensym("parameter_automation_value"),
                                gensym("parameter_mval"),   gensym("valueof")};
    return n;
}

// Returns a copy of the list, so a loop stays valid if a setter called inside it leads to another
// set being swapped in. The parameters themselves are not kept alive by it. A hub without a
// gathered list gives an empty one.
std::vector<t_param_object *> currentList(t_param_hub *x)
{
    if (!x->current || !x->current->hasList)
        return {};
    return x->current->parameters;
}

// File parameters outside this rule are treated by hubEndRestore() like ordinary stored values,
// with all their atoms.
bool isFileref(t_param_object *p)
{
    return p->type == PARAM_TYPE_FILE &&
           (p->invisible == PARAM_VIS_HIDDEN || object_parameter_is_in_Uvra(reinterpret_cast<t_object *>(p)));
}

// A later store under the same name takes the place of the earlier one; a restore relies on this
// to lay incoming values over those hubBeginRestore() put in. With ATOMARRAY_FLAG_FREECHILDREN the
// array also owns the objects inside its atoms.
void storeEntry(t_hashtab *table, t_symbol *name, long ac, t_atom *av, long flags = 0)
{
    if (t_atomarray *a = atomarray_new(ac, av)) {
        atomarray_flags(a, flags);
        hashtab_store(table, name, reinterpret_cast<t_object *>(a));
    }
}

// The atoms still belong to the array in the table, so callers use them while the table lives and
// do not free them. A null table counts as having no entry.
bool entryOf(t_hashtab *table, t_symbol *name, long *ac, t_atom **av)
{
    t_object *found = nullptr;
    if (!table || hashtab_lookup(table, name, &found) != ZOV_ERR_NONE || !found)
        return false;
    return atomarray_getatoms(reinterpret_cast<t_atomarray *>(found), ac, av) == ZOV_ERR_NONE;
}

// A non-empty path attribute on the value attribute's object wins over the box path. The result
// can still be null or empty, which the caller has to test.
t_symbol *pathOf(t_param_object *p)
{
    t_symbol *path = nullptr;
    if (p->valueattr && object_attr_get(p->valueattr, rn().path)) {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(p->valueattr, rn().path, &ac, &av) == ZOV_ERR_NONE && ac > 0)
            path = atom_getsym(av);
        // The attribute getter hands out its own atom block, so it is freed here; the symbol taken
        // from it stays valid.
        sysmem_freeptr(av);
    }
    if (!path || !*path->s_name)
        path = param_object_get_boxpath(p);
    return path;
}

void gatherAndSwap(t_param_hub *x)
{
    param_hub_gather(x, 0);
    param_hub_swap_data(x);
}

void gatherWhenNeeded(t_param_hub *x)
{
    // A negative count means the set was not gathered yet; 0 is a gathered set without indexed
    // parameters and is left alone.
    if (!x->current || x->current->count < 0)
        gatherAndSwap(x);
}

/* Applies a value as the linear value without the hub echoing it to the host. */
void applyLinear(t_param_object *p, double v)
{
    {
        // The lock covers just these two fields and ends with the block, so the setter below does
        // not run while it is held. Setting autoval as well makes the next save report the
        // restored value.
        Locked lock(p);
        p->autoval = v;
        p->autostep = 0;
    }
    // A depth and not a flag, so nested or concurrent calls can overlap; the echo stays off until
    // the last of them has counted down again.
    __atomic_add_fetch(&p->outdepth, 1, __ATOMIC_ACQ_REL);
    param_object_parameter_setlval(p, v);
    __atomic_sub_fetch(&p->outdepth, 1, __ATOMIC_ACQ_REL);
}

/* Rounding half away from zero of the value in single precision. */
t_atom_long roundSingle(double v)
{
    // Narrowing comes first and can decide the result: 2.4999999999 becomes 2.5 in single
    // precision and ends as 3, while 2.4 gives 2.9 and ends as 2. Negative values mirror this,
    // -2.5 giving -3.
    const float f = static_cast<float>(v);
    return saturate(f < 0 ? static_cast<double>(f) - 0.5 : static_cast<double>(f) + 0.5);
}

/* A number from a file or the host, clamped and stepped by the parameter (NaN gives the
   minimum, infinities the ends). */
double clipped(t_param_object *p, double v)
{
    double lo = 0, hi = 0;
    valueRange(p, &lo, &hi);
    // NaN compares false with both ends of a range and could slip through a clamp, so it is
    // replaced before clipping. Infinities compare normally and need no case of their own.
    if (std::isnan(v))
        v = lo;
    return param_object_clip_and_step(p, v);
}

// Writes one entry per parameter under its path: long name, short name and order. Values are not
// part of it; they go through hubSaveToDictionary().
long hubAppendToDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    t_hashtab *table = hubNameTable(x);
    long count = 0;
    t_symbol **keys = nullptr;
    // With no named parameters the "parameters" entry is left out altogether.
    if (table && hashtab_getkeys(table, &count, &keys) == ZOV_ERR_NONE && count > 0) {
        // The table hands its keys out by their symbols' addresses, which differ from one run of
        // the program to the next: by the names' text, the same patcher saves the same bytes in
        // every process.
        std::sort(keys, keys + count, [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
        t_dictionary *out = dictionary_new();
        for (long i = 0; out && i < count; ++i) {
            t_object *found = nullptr;
            if (hashtab_lookup(table, keys[i], &found) != ZOV_ERR_NONE || !found)
                continue;
            auto *p = reinterpret_cast<t_param_object *>(found);
            // A parameter without an owner, or whose owner has no value attribute, has nothing to
            // describe and is skipped.
            if (!p->owner || !object_attr_get(p->owner, rn().valueof))
                continue;
            t_symbol *path = pathOf(p);
            if (!path || !*path->s_name)
                continue;
            // hubCachedValsForBoxpath() builds its entries with the same first three atoms, so
            // both must change together.
            t_atom entry[3] = {zov::symbolAtom(p->longname), zov::symbolAtom(p->shortname), zov::longAtom(p->order)};
            dictionary_appendatoms(out, path, 3, entry);
            if (p->index >= 0)
                p->dirty = 0;
        }
        // The outer dictionary takes over the inner one, so it is not freed here.
        if (out)
            dictionary_appenddictionary(d, rn().parameters, reinterpret_cast<t_object *>(out));
    }
    // Outside the branch, because the key array has to be released even when the count was 0.
    sysmem_freeptr(keys);
    if (!x->device)
        gatherAndSwap(x);
    return 0;
}

// Applies nothing by itself; it keeps the descriptions until hubCachedValsForBoxpath() asks for
// them. A clone is needed because that method deletes the entries it hands out, which must not
// change the caller's dictionary. A null dictionary drops what was kept.
void hubRestoreFromDictionary(t_param_hub *x, t_dictionary *d)
{
    if (x->saved)
        object_free(x->saved);
    x->saved = d ? dictionary_clone(d) : nullptr;
}

// Looks in the saved descriptions first, then among the parameters of the current set that
// remember a box path. The caller owns the returned array; null means nothing is known for the
// path.
t_atomarray *hubCachedValsForBoxpath(t_param_hub *x, t_symbol *path)
{
    if (!path)
        return nullptr;
    if (x->saved && dictionary_hasentry(x->saved, path)) {
        long ac = 0;
        t_atom *av = nullptr;
        t_atomarray *result = nullptr;
        if (dictionary_getatoms(x->saved, path, &ac, &av) == ZOV_ERR_NONE && ac > 0)
            result = atomarray_new(ac, av);
        // An entry is handed out once. The array is made before the deletion because the atoms
        // still belong to the entry. An entry without atoms is removed too and gives null, without
        // trying the second source.
        dictionary_deleteentry(x->saved, path);
        return result;
    }
    // The global test saves the walk over all parameters when none has a saved path.
    if (!anySavedBoxPath() || !x->current || !x->current->hasList)
        return nullptr;
    for (t_param_object *p : x->current->parameters) {
        if (p->saved_boxpath != path)
            continue;
        // The first parameter with this path decides: if its state does not qualify, the search
        // ends instead of going on to later ones.
        if (p->bogus != 2 && p->bogus != 3)
            return nullptr;
        t_atom entry[4] = {zov::symbolAtom(p->longname), zov::symbolAtom(p->shortname), zov::longAtom(p->order), {}};
        long n = 3;
        t_atomarray *cached = nullptr;
        // The cached value travels as a nested array in a fourth atom. Without one the entry has
        // three atoms, so readers must check the length.
        if (p->cached_count > 0 && (cached = atomarray_new(static_cast<long>(p->cached_count), p->cached))) {
            atom_setobj(entry + 3, cached);
            n = 4;
        }
        t_atomarray *result = atomarray_new(n, entry);
        // The flag passes ownership of the nested array to the outer one. If the outer array could
        // not be made, nobody else would free the nested one, so it is freed here.
        if (result && cached)
            atomarray_flags(result, ATOMARRAY_FLAG_FREECHILDREN);
        else if (cached)
            object_free(cached);
        return result;
    }
    return nullptr;
}

// Collects the stored parameters' values by long name. The result is null when there is nothing to
// store, and otherwise belongs to the caller.
t_dictionary *blobDictionary(t_param_hub *x)
{
    t_dictionary *d = nullptr;
    for (t_param_object *p : currentList(x)) {
        if (!p->owner || !isStoredParameter(p) || p->bogus != 0)
            continue;
        // A parameter that has no stored value yet is asked through its owner, and the answer is
        // kept in the parameter, so the next save can read it from there.
        if (!p->storedval) {
            long ac = 0;
            t_atom *av = nullptr;
            if (object_getvalueof_ext(p->owner, &ac, &av, p) == ZOV_ERR_NONE && ac > 0)
                param_object_parameter_setblobval(p, ac, av);
            sysmem_freeptr(av);
        }
        long ac = 0;
        t_atom *av = nullptr;
        if (!p->storedval || atomarray_getatoms(p->storedval, &ac, &av) != ZOV_ERR_NONE || ac <= 0)
            continue;
        // Objects inside the atoms are fixed up into a separate copy, so the dictionary is filled
        // from that copy and the parameter's stored atoms are left as they are.
        std::vector<t_atom> fixed(static_cast<size_t>(ac));
        for (long i = 0; i < ac; ++i)
            parameter_atom_fix_objects(av + i, &fixed[static_cast<size_t>(i)], 0);
        // Created with the first real value, so that null can stand for "no section" in the saved
        // text.
        if (!d)
            d = dictionary_new();
        if (d)
            dictionary_appendatoms(d, p->longname, ac, fixed.data());
    }
    return d;
}

t_dictionary *filerefDictionary(t_param_hub *x)
{
    t_dictionary *d = nullptr;
    for (t_param_object *p : currentList(x)) {
        if (!isFileref(p))
            continue;
        if (!d)
            d = dictionary_new();
        // A reference without a file is written as an empty symbol, so it differs from one that is
        // absent from the dictionary.
        if (d)
            dictionary_appendsym(d, p->longname, p->fileref_path ? p->fileref_path : names().empty);
    }
    return d;
}

/* The automation value of every index slot with a long name, in index order, in single
   precision (0 without an owner). */
std::vector<std::pair<t_symbol *, double>> automationValues(t_param_hub *x)
{
    std::vector<std::pair<t_symbol *, double>> out;
    if (!x->current)
        return out;
    out.reserve(x->current->index.size());
    // Both limits are needed: the count can be -1 before a gather, which ends the loop at once,
    // and it must not run past the vector.
    for (long i = 0; i < x->current->count && static_cast<size_t>(i) < x->current->index.size(); ++i) {
        t_param_object *p = x->current->index[static_cast<size_t>(i)];
        if (!p || !p->longname || !*p->longname->s_name)
            continue;
        double v = 0;
        if (p->owner) {
            // Each value is read under its own parameter's lock, so a single value is consistent
            // but the list as a whole is not one instant.
            Locked lock(p);
            // The detour through float changes the digits written: 0.1 is saved as
            // 0.10000000149011612.
            v = static_cast<float>(p->autoval);
        }
        out.emplace_back(p->longname, v);
    }
    return out;
}

// Reads the current set as it stands; hubGetValueDictionary() gathers first when that is needed.
// The order of values, blob and fileref has to match hubSaveToJson(), which promises the same
// text.
long hubSaveToDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    for (const auto &[name, v] : automationValues(x))
        dictionary_appendfloat(d, name, v);
    // The sub-dictionaries pass to the outer dictionary here, unlike in hubSaveToJson(), which
    // frees them itself.
    if (t_dictionary *b = blobDictionary(x))
        dictionary_appenddictionary(d, rn().blob, reinterpret_cast<t_object *>(b));
    if (t_dictionary *f = filerefDictionary(x))
        dictionary_appenddictionary(d, rn().fileref, reinterpret_cast<t_object *>(f));
    return 0;
}

/* Whether the members would write the same text as the dictionary they make: a dictionary
   keeps one entry per key, so a repeated long name, or one that is also a sub-dictionary's key,
   is left to the dictionary. */
bool membersAreDistinct(const std::vector<std::pair<t_symbol *, double>> &values, bool blob, bool fileref)
{
    // Symbols are unique per text, so comparing pointers compares names. Two parameters both named
    // "Gain" make the second insert fail and the answer false.
    std::unordered_set<t_symbol *> seen;
    seen.reserve(values.size());
    for (const auto &member : values)
        if (!seen.insert(member.first).second || (blob && member.first == rn().blob) ||
            (fileref && member.first == rn().fileref))
            return false;
    return true;
}

// Borrows the dictionary, which the caller still has to free.
void streamSubDictionary(zov::data::JsonStream &doc, t_symbol *key, t_dictionary *d)
{
    doc.member(key->s_name);
    doc.open();
    doc.entries(d);
    doc.close();
}

/* The value dictionary's text, written straight from the parameters: building the dictionary
   of 10,000 numbers and freeing it again cost several times writing its text. The text is the
   writer's for that dictionary, byte for byte. */
long hubSaveToJson(t_param_hub *x, t_handle *text)
{
    // The handle must arrive empty, since it is overwritten with a new one and an existing text
    // would be lost.
    if (!x || !text || *text)
        return -1;
    const std::vector<std::pair<t_symbol *, double>> values = automationValues(x);
    t_dictionary *blob = blobDictionary(x);
    t_dictionary *fileref = filerefDictionary(x);
    long result = -1;
    // With clashing names the text is made through a real dictionary, which settles which entry
    // stays. The two sub-dictionaries built above are then unused but are still freed at the end.
    if (!membersAreDistinct(values, blob != nullptr, fileref != nullptr)) {
        result = zov::parameters::hubWriteJson(x, text, &hubSaveToDictionary);
    } else if (t_jsonwriter *w = jsonwriter_new()) {
        zov::data::JsonStream doc(w);
        doc.open();
        for (const auto &[name, v] : values) {
            doc.member(name->s_name);
            // Written as a float atom, the same kind of value hubSaveToDictionary() appends, so
            // whole numbers look alike in both texts.
            const t_atom a = zov::floatAtom(v);
            jsonwriter_writeatom(w, &a);
        }
        if (blob)
            streamSubDictionary(doc, rn().blob, blob);
        if (fileref)
            streamSubDictionary(doc, rn().fileref, fileref);
        doc.close();
        if (jsonwriter_getoutput(w, text) == ZOV_ERR_NONE && *text) {
            // Detached before the writer is freed, so the text stays with the caller.
            jsonwriter_detachoutput(w, 1);
            result = 0;
        }
        object_free(w);
    }
    // These were streamed and not handed to a parent dictionary, so they are freed here on each
    // way through.
    for (t_dictionary *d : {blob, fileref})
        if (d)
            object_free(d);
    return result;
}

// During a restore the values join the collecting table and wait for hubEndRestore(). Outside one,
// a temporary table is filled, applied at once and freed. Parameters missing from the dictionary
// are left as they are.
long hubSetBlobDictionary(t_param_hub *x, t_dictionary *b)
{
    if (!x || !b)
        return -1;
    const bool restoring = x->restore != nullptr;
    t_hashtab *table = restoring ? x->restore : hashtab_new(0);
    if (!table)
        return -1;
    for (t_param_object *p : currentList(x)) {
        if (!isStoredParameter(p))
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(b, p->longname, &ac, &av) != ZOV_ERR_NONE || ac <= 0 || !av)
            continue;
        std::vector<t_atom> copy(static_cast<size_t>(ac));
        for (long i = 0; i < ac; ++i) {
            t_atom a = av[i];
            // Numbers read from text can arrive as floats even for whole-number types, so they are
            // rounded here: 2.5 becomes 3.
            if ((p->type == PARAM_TYPE_INT || p->type == PARAM_TYPE_ENUM) && a.a_type == ATOM_FLOAT)
                atom_setlong(&a, roundSingle(atom_getfloat(&a)));
            parameter_atom_fix_objects(&a, &copy[static_cast<size_t>(i)], 0);
        }
        // The copy holds clones of the dictionaries in the entry: the table's array owns them.
        storeEntry(table, p->longname, ac, copy.data(), ATOMARRAY_FLAG_FREECHILDREN);
    }
    // Owners are set in a second pass, after every entry has been copied, so no setter runs while
    // the source dictionary is still being read.
    if (!restoring) {
        for (t_param_object *p : currentList(x)) {
            long ac = 0;
            t_atom *av = nullptr;
            if (p->owner && isStoredParameter(p) && entryOf(table, p->longname, &ac, &av))
                object_attr_setvalueof(p->owner, rn().valueof, ac, av);
        }
        // Frees the temporary table only; a table of a running restore belongs to the hub.
        object_free(table);
    }
    return 0;
}

// Works only between begin and end of a restore and returns -1 otherwise. One atom per parameter
// is taken, the path, and it reaches the owner in hubEndRestore().
long hubSetFilerefDictionary(t_param_hub *x, t_dictionary *f)
{
    if (!x || !f || !x->restore)
        return -1;
    for (t_param_object *p : currentList(x)) {
        if (p->type != PARAM_TYPE_FILE)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(f, p->longname, &ac, &av) == ZOV_ERR_NONE && ac > 0 && av)
            storeEntry(x->restore, p->longname, 1, av);
    }
    return 0;
}

// Opens the collecting table and fills it with the parameters' present values, so a parameter the
// incoming data does not mention gets its own value back at the end instead of being reset.
void hubBeginRestore(t_param_hub *x)
{
    if (x->restore)
        post("param hub restore -- recursive restore: THIS IS BAD");
    if (x->inrestore)
        post("param hub restore -- recursive restore (inrestore): THIS IS BAD");
    // A restore that is still open is reported but not refused: its tables are dropped here and a
    // new, separate collection starts. If the new table cannot be made, the hub stays outside a
    // restore.
    takeRestoreTables(x);
    setRestoreTable(x, hashtab_new(0));
    if (!x->restore)
        return;
    for (t_param_object *p : currentList(x)) {
        if (!p->owner)
            continue;
        // Cleared for each owned parameter here and set again in hubEndRestore(), so the field
        // shows whether the parameter has been through the current restore.
        p->restored = 0;
        const bool snapshot = isStoredParameter(p) || (p->invisible != PARAM_VIS_HIDDEN &&
                                                       object_parameter_is_in_zovtilde(reinterpret_cast<t_object *>(p)));
        if (!snapshot)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        // For a parameter whose initial value is not enabled, the first restore offers that
        // initial value once. Later restores find the mark set and read the owner's current value
        // instead. Without an initial array nothing is stored this first time.
        if (!p->initial_enable && !p->initial_applied) {
            p->initial_applied = 1;
            if (p->initial)
                atomarray_copyatoms(p->initial, &ac, &av);
        } else {
            object_attr_getvalueof(p->owner, rn().valueof, &ac, &av);
        }
        if (ac > 0 && av)
            storeEntry(x->restore, p->longname, ac, av);
        // Both sources above fill a block that belongs to this method, so one release covers them.
        sysmem_freeptr(av);
    }
}

// Applies the collected table in the order of the current list. Each type has its own way for a
// value that is present and one that is absent; the host-side notice is sent once, after the last
// parameter.
void hubEndRestore(t_param_hub *x)
{
    if (!x->restore) {
        post("param hub restore -- end restore called without begin: THIS IS BAD");
        return;
    }
    // From here on the collected values are read through x->inrestore.
    restoreTableInUse(x);
    bool changed = false;
    const std::vector<t_param_object *> list = currentList(x);
    // An empty table applies nothing, not even the fallbacks for absent values below.
    if (hashtab_getsize(x->inrestore) > 0) {
        for (t_param_object *p : list) {
            if (!p->owner)
                continue;
            p->restored = 1;
            long ac = 0;
            t_atom *av = nullptr;
            const bool present = entryOf(x->inrestore, p->longname, &ac, &av) && ac > 0;
            if (p->type <= PARAM_TYPE_ENUM) {
                // Automated parameters take the linear value without an echo and do not count as a
                // change of stored data. Other numeric parameters go through the owner's value
                // attribute and do count.
                if (present && p->index >= 0 && p->invisible == PARAM_VIS_AUTOMATED) {
                    applyLinear(p, clipped(p, atom_getfloat(av)));
                } else if (present) {
                    object_attr_setvalueof(p->owner, rn().valueof, ac, av);
                    changed = true;
                } else if (p->invisible != PARAM_VIS_HIDDEN) {
                    double lval = 0;
                    {
                        // The value is copied out and the lock released first, because
                        // applyLinear() takes the same lock.
                        Locked lock(p);
                        lval = p->lval;
                    }
                    // Applying the parameter's own value looks idle, but it also brings autoval
                    // back in line with it and clears autostep.
                    applyLinear(p, lval);
                }
            } else if (p->type == PARAM_TYPE_BLOB) {
                // A blob without a collected value is left untouched.
                if (present) {
                    object_attr_setvalueof(p->owner, rn().valueof, ac, av);
                    changed = true;
                }
            } else if (p->type == PARAM_TYPE_FILE) {
                if (present && isFileref(p)) {
                    t_atom s = zov::symbolAtom(atom_getsym(av));
                    // A file reference is set from its first atom, inside an event context owners
                    // can query. It does not raise the change mark, since the host manages the
                    // file itself.
                    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_RESTORE_INITIAL, 0,
                                       reinterpret_cast<t_object *>(p));
                    object_attr_setvalueof(p->owner, rn().valueof, 1, &s);
                    eventcontext_end();
                } else if (present) {
                    object_attr_setvalueof(p->owner, rn().valueof, ac, av);
                    changed = true;
                } else {
                    // With no collected path the reference falls back to the one the parameter
                    // holds, or to none.
                    t_atom s = zov::symbolAtom(p->fileref_path ? p->fileref_path : names().empty);
                    object_attr_setvalueof(p->owner, rn().valueof, 1, &s);
                }
            }
        }
    }
    t_hashtab *used = nullptr;
    {
        // The exchange happens under the host's lock, so code that takes the lock finds either the
        // whole table or null. Freeing waits until the lock is gone.
        std::lock_guard<std::mutex> guard(x->host->lock);
        std::swap(used, x->inrestore);
    }
    object_free(used);
    freeBlobs(x, true);
    // Sent after the tables are gone, and only if a value went through an owner as stored data. A
    // device that is finishing a preset restore is not told.
    if (changed && x->device && !object_parameter_is_in_endrestorepreset(x->device))
        object_method_typed(x->device, gensym("blob_changed"), 0, nullptr, nullptr);
}

void hubEndRestorePreset(t_param_hub *x)
{
    // The context spans the whole of hubEndRestore(), so every owner set there runs inside it.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_RESTORE, 0, x->device);
    hubEndRestore(x);
    eventcontext_end();
}

// Ends a restore by throwing the collected values away, so no owner is called. The block kept by
// hubSetBlob() goes too, because it belonged to the abandoned state.
void hubEndRestoreInvalid(t_param_hub *x)
{
    takeRestoreTables(x);
    sysmem_freeptr(x->savedblob);
    x->savedblob = nullptr;
    x->savedblobsize = 0;
}

// A complete restore in one call: begin, lay the dictionary's values over the present ones, end.
// Blob and file sections come after the numbers, so for the same name they win.
long hubRestoreFromValueDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    hubBeginRestore(x);
    if (x->current && x->restore) {
        for (long i = 0; i < x->current->count && static_cast<size_t>(i) < x->current->index.size(); ++i) {
            t_param_object *p = x->current->index[static_cast<size_t>(i)];
            double v = 0;
            // A missing or non-numeric entry keeps what hubBeginRestore() stored for this name.
            if (!p || !p->longname || dictionary_getfloat(d, p->longname, &v) != ZOV_ERR_NONE)
                continue;
            t_atom a;
            // Clipped before it enters the table, so owners set directly from the table also get a
            // value within range.
            atom_setfloat(&a, clipped(p, v));
            storeEntry(x->restore, p->longname, 1, &a);
        }
    }
    t_object *sub = nullptr;
    if (dictionary_getdictionary(d, rn().blob, &sub) == ZOV_ERR_NONE && sub)
        hubSetBlobDictionary(x, reinterpret_cast<t_dictionary *>(sub));
    sub = nullptr;
    if (dictionary_getdictionary(d, rn().fileref, &sub) == ZOV_ERR_NONE && sub)
        hubSetFilerefDictionary(x, reinterpret_cast<t_dictionary *>(sub));
    hubEndRestore(x);
    return 0;
}

long hubRestoreFromJson(t_param_hub *x, const char *text)
{
    return zov::parameters::hubReadJson(x, text, &hubRestoreFromValueDictionary);
}

long hubGetValueDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    // hubSaveToDictionary() does not gather, so without this a hub that was never gathered would
    // save no values.
    gatherWhenNeeded(x);
    t_dictionary *values = dictionary_new();
    if (!values)
        return -1;
    const long result = hubSaveToDictionary(x, values);
    // Until it is appended the inner dictionary belongs to this method, so a failure has to free
    // it.
    if (result != 0) {
        object_free(values);
        return result;
    }
    dictionary_appenddictionary(d, rn().parameter_values, reinterpret_cast<t_object *>(values));
    return 0;
}

long hubSetValueDictionary(t_param_hub *x, t_dictionary *d)
{
    if (!x || !d)
        return -1;
    gatherWhenNeeded(x);
    t_object *values = nullptr;
    // The inner dictionary stays part of the outer one and is not freed. Without it the call
    // returns -1 before any restore begins.
    if (dictionary_getdictionary(d, rn().parameter_values, &values) != ZOV_ERR_NONE || !values)
        return -1;
    return hubRestoreFromValueDictionary(x, reinterpret_cast<t_dictionary *>(values));
}

// Touches just the parameters with an enabled, non-empty initial value. The value is set on the
// parameter itself, not on its owner.
void hubBackToDefault(t_param_hub *x)
{
    for (t_param_object *p : currentList(x)) {
        long ac = 0;
        t_atom *av = nullptr;
        // These atoms belong to the initial array and are not freed, unlike the copy
        // hubBeginRestore() asks for.
        if (!p->owner || !p->initial_enable || !p->initial || atomarray_getatoms(p->initial, &ac, &av) != ZOV_ERR_NONE ||
            ac <= 0)
            continue;
        object_attr_setvalueof(p, rn().mval, ac, av);
    }
}


/* Blobs: the stored values as one JSON text the host keeps with its document. */
enum : long { kMaxBlobBytes = 64L * 1024 * 1024 };

// Copies raw bytes and adds no terminator, so the size has to travel with the block. Null means
// the memory was not available.
char *copyBlock(const char *src, long size)
{
    char *copy = sysmem_newptr(size);
    if (copy)
        std::memcpy(copy, src, static_cast<size_t>(size));
    return copy;
}

long hubGetBlob(t_param_hub *x, char **block, long *size)
{
    // The hub owns the block it hands out and releases the previous one at each call, even one
    // that then fails, so callers must not free it or keep it across calls.
    freeBlobs(x, false);
    if (!block || !size)
        return -1;
    *block = nullptr;
    *size = 0;
    // During a restore the values are still waiting in the table, so the parameters would give the
    // old state. The bytes hubSetBlob() received are returned instead.
    if (x->restore && x->savedblob) {
        x->blobbuffer = copyBlock(x->savedblob, x->savedblobsize);
        if (!x->blobbuffer)
            return -1;
        *block = x->blobbuffer;
        *size = x->savedblobsize;
        return 0;
    }
    // Null here means no parameter has a stored value, which is reported as -1 with an empty
    // block.
    t_dictionary *d = blobDictionary(x);
    if (!d)
        return -1;
    t_handle text = nullptr;
    long result = -1;
    object_method(d, gensym("serializeblob"), &text);
    if (text) {
        // The size is taken from the handle, because the text is passed on as counted bytes; an
        // empty text counts as failure.
        const long n = sysmem_handlesize(text);
        x->blobbuffer = n > 0 ? copyBlock(*text, n) : nullptr;
        sysmem_freehandle(text);
        if (x->blobbuffer) {
            *block = x->blobbuffer;
            *size = n;
            result = 0;
        }
    }
    object_free(d);
    return result;
}

long hubSetBlob(t_param_hub *x, const char *block, long size)
{
    if (!block || size <= 0)
        return 0;
    // The limit is 67,108,864 bytes: a block of exactly that size is accepted, one byte more is
    // reported and ignored. The return value is 0 in both cases.
    if (size > kMaxBlobBytes) {
        post("param hub: blob of %ld bytes is too large, ignored", size);
        return 0;
    }
    if (x->restore) {
        freeBlobs(x, true);
        x->savedblob = copyBlock(block, size);
        x->savedblobsize = x->savedblob ? size : 0;
    }
    t_dictionary *d = dictionary_new();
    if (!d)
        return 0;
    // Stays raised through the parsing and the setting of owners, so code reached from there can
    // tell where the change comes from.
    x->settingblob = 1;
    // The size is passed as a pointer-sized argument, and a returned 0 means the text was read. On
    // any other answer no parameter is touched.
    if (reinterpret_cast<long>(object_method(d, gensym("deserializeblob"), reinterpret_cast<void *>(size), block)) ==
        0)
        hubSetBlobDictionary(x, d);
    object_free(d);
    x->settingblob = 0;
    return 0;
}

void hubBlobTest(t_param_hub *x)
{
    hubBeginRestore(x);
    char *block = nullptr;
    long size = 0;
    if (hubGetBlob(x, &block, &size) == 0)
        hubSetBlob(x, block, size);
    hubEndRestore(x);
}

/* File references: the File parameters whose files the host manages. */
t_param_object *filerefNamed(t_param_hub *x, const char *name)
{
    if (!x->current || !name)
        return nullptr;
    // Interning the name lets the loop compare pointers. A match also needs an owner, which the
    // callers use without a further test.
    t_symbol *s = gensym(name);
    for (t_param_object *p : x->current->filerefs)
        if (p->longname == s && p->owner)
            return p;
    return nullptr;
}

// Gathers first when the count is -1, then reads the set again because the swap can have replaced
// it.
long hubGetFilerefCount(t_param_hub *x, long *out)
{
    if (!out)
        return 0;
    if (!x->current || x->current->filerefCount == -1) {
        param_hub_gather(x, 0);
        param_hub_swap_data(x);
    }
    *out = x->current && x->current->filerefCount > 0 ? x->current->filerefCount : 0;
    return 0;
}

// Positions refer to the current set and are not gathered here, so ask for the count first. A
// position out of range gives an empty string. The text belongs to the symbol and is not freed.
long hubGetFilerefName(t_param_hub *x, long position, const char **out)
{
    if (!out)
        return 0;
    *out = "";
    if (x->current && position >= 0 && position < x->current->filerefCount &&
        static_cast<size_t>(position) < x->current->filerefs.size())
        *out = x->current->filerefs[static_cast<size_t>(position)]->longname->s_name;
    return 0;
}

// The three fields change at once, even during a restore, while the owner hears of the path only
// when it is applied: at hubEndRestore() if a table is open, otherwise right here.
void setFileref(t_param_hub *x, t_param_object *p, t_symbol *display, t_symbol *displayPath, t_symbol *path)
{
    p->fileref_path = path;
    p->fileref_displaypath = displayPath;
    p->fileref_displayname = display;
    t_atom a = zov::symbolAtom(path);
    if (x->restore) {
        storeEntry(x->restore, p->longname, 1, &a);
        return;
    }
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_RESTORE_INITIAL, 0, reinterpret_cast<t_object *>(p));
    object_attr_setvalueof(p->owner, rn().valueof, 1, &a);
    eventcontext_end();
}

// Null strings become empty ones. An unknown name changes nothing and still returns 0.
long hubOpenFileref(t_param_hub *x, const char *name, const char *display, const char *displayPath, const char *path)
{
    if (t_param_object *p = filerefNamed(x, name))
        setFileref(x, p, gensym(display ? display : ""), gensym(displayPath ? displayPath : ""),
                   gensym(path ? path : ""));
    return 0;
}

// Clearing is opening with three empty symbols; the parameter stays in the list of references and
// can be opened again.
long hubClearFileref(t_param_hub *x, const char *name)
{
    if (t_param_object *p = filerefNamed(x, name))
        setFileref(x, p, names().empty, names().empty, names().empty);
    return 0;
}

long hubFilerefProgress(t_param_hub *x, const char *name, long progress)
{
    if (t_param_object *p = filerefNamed(x, name))
        object_attr_setlong(p->owner, gensym("filerefprogress"), progress);
    return 0;
}

// The out value is written only when the name is found, so callers should set it beforehand.
long hubFilerefDecodeMode(t_param_hub *x, const char *name, long *out)
{
    t_param_object *p = out ? filerefNamed(x, name) : nullptr;
    if (p)
        *out = static_cast<long>(object_attr_getlong(p->owner, gensym("decodemode")));
    return 0;
}

void hubFilerefChanged(t_param_hub *x, t_symbol *name, t_symbol *path)
{
    param_hub_fileref_changed(x, name, path);
}

} // namespace

// Tells the device about a new path without changing the parameter. The first reference with this
// long name ends the search, and a null path is sent as an empty symbol.
extern "C" void param_hub_fileref_changed(t_param_hub *x, t_symbol *name, t_symbol *path)
{
    if (!x || !x->current || !x->device || !name)
        return;
    for (t_param_object *p : x->current->filerefs) {
        if (p->longname != name)
            continue;
        t_atom av[2] = {zov::symbolAtom(name), zov::symbolAtom(path ? path : names().empty)};
        object_method_typed(x->device, gensym("fileref_changed"), 2, av, nullptr);
        return;
    }
}

namespace zov::parameters {

// Takes every File parameter of the list whose bogus field is 0, a wider rule than isFileref().
// The count becomes 0 even without a list, so it no longer asks for a gather.
void gatherFilerefs(DataSet *target)
{
    target->filerefCount = 0;
    target->filerefs.clear();
    if (!target->hasList)
        return;
    for (t_param_object *p : target->parameters)
        if (p->type == PARAM_TYPE_FILE && p->bogus == 0)
            target->filerefs.push_back(p);
    target->filerefCount = static_cast<long>(target->filerefs.size());
}

// The pointers are cleared after freeing, so repeated calls do no harm. The flag decides whether
// the block kept for a running restore goes as well.
void freeBlobs(t_param_hub *x, bool saved)
{
    sysmem_freeptr(x->blobbuffer);
    x->blobbuffer = nullptr;
    if (saved) {
        sysmem_freeptr(x->savedblob);
        x->savedblob = nullptr;
        x->savedblobsize = 0;
    }
}

} // namespace zov::parameters

namespace zov::parameters {

// Shared by the value and the remote savers: fill writes into a temporary dictionary, which is
// turned into text and freed. The handle must arrive empty, and on success the caller owns it.
long hubWriteJson(t_param_hub *x, t_handle *text, long (*fill)(t_param_hub *, t_dictionary *))
{
    if (!x || !text || *text)
        return -1;
    t_dictionary *d = dictionary_new();
    if (!d)
        return -1;
    fill(x, d);
    t_jsonwriter *w = jsonwriter_new();
    long result = -1;
    if (w && jsonwriter_writedictionary(w, d) == ZOV_ERR_NONE && jsonwriter_getoutput(w, text) == ZOV_ERR_NONE &&
        *text) {
        // Without this the text would still belong to the writer freed just below.
        jsonwriter_detachoutput(w, 1);
        result = 0;
    }
    if (w)
        object_free(w);
    object_free(d);
    return result;
}

// The dictionary lives only for the duration of the reader, so a reader has to copy whatever it
// wants to keep. Text that cannot be parsed gives -1 before the reader runs; otherwise the
// reader's own result is returned.
long hubReadJson(t_param_hub *x, const char *text, long (*read)(t_param_hub *, t_dictionary *))
{
    if (!x || !text)
        return -1;
    t_dictionary *d = dictionary_fromjson(text);
    if (!d)
        return -1;
    const long result = read(x, d);
    object_free(d);
    return result;
}

void addRestoreMethods(t_class *c)
{
    // Callers reach these by the message names, which often differ from the function names, and
    // pass native arguments. A changed signature here therefore breaks callers without a compile
    // error.
    class_addmethod(c, asMethod(&hubAppendToDictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubRestoreFromDictionary), "restorefromdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubCachedValsForBoxpath), "getcachedvalsforboxpath", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSaveToDictionary), "saveparamstodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSaveToJson), "saveparamstojson", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubRestoreFromValueDictionary), "restoreparamsfromdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubRestoreFromJson), "restoreparamsfromjson", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetValueDictionary), "getvaluedictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSetValueDictionary), "setvaluedictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubBeginRestore), "beginrestore", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubEndRestore), "endrestore", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubEndRestorePreset), "endrestorepreset", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubEndRestoreInvalid), "endrestorepreset_invalid", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubBackToDefault), "backtodefault", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetBlob), "getblob", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubSetBlob), "setblob", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubBlobTest), "blobtest", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetFilerefCount), "getfilerefcount", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubGetFilerefName), "getfilerefname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubOpenFileref), "openfileref", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubClearFileref), "clearfileref", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubFilerefProgress), "filerefprogress", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubFilerefDecodeMode), "filerefdecodemode", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&hubFilerefChanged), "fileref", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::parameters

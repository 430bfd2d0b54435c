/* The dictionary classes, storing, reading, removing and copying entries.

   Values are integers, floats, symbols, atom arrays, nested dictionaries, string objects, other
   objects, the punctuation and dollar atoms, and type 0 for null. The linked list owns the
   entries; each entry keeps its node in the order list, so deleting a key never walks the list.
   Large dictionaries stay fast through the hash table's slot indexes (kernel/hashtabindex).

   zov::data::freeValueDeep frees a value of any depth without recursion. Containers with no
   side records (no store: not retained, registered or watched) are taken apart in one pass,
   their entries released without the full release sequence each; any other container goes
   through object_free, which keeps it whole while someone retains it. prefetchDictionary asks
   for the table, the entries, their order nodes and object values. */
#include "data/dictionary.h"

#include <atomic>
#include <utility>
#include <cstring>
#include <optional>

#include "data/dataseams.h"
#include "data/dictionaryinternals.h"
#include "data/stringobject.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/objectfree.h"
#include "kernel/reclaim.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

t_class *g_dictionaryClass = nullptr;
t_class *g_entryClass = nullptr;
std::atomic<long> g_instances{0};

constexpr t_atom_long kNotOwned = DICTIONARY_ENTRY_REFERENCE | DICTIONARY_ENTRY_NOT_OWNED;

bool ownsObject(const t_atom &value, t_atom_long flags)
{
    return value.a_type == ATOM_OBJECT && value.a_w.w_obj && !(flags & kNotOwned);
}

void releaseValue(const t_atom &value, t_atom_long flags)
{
    if (ownsObject(value, flags))
        zov::freeOwnedObject(value.a_w.w_obj);
}

void publishInstances(long count) { zov::data::dataSeams().publishInstanceCount(count); }

/* Containers of a dictionary: the table only refers to the entries, the list owns them. */
bool makeContainers(t_dictionary *d, long hashsize)
{
    d->d_hashtab = hashtab_new(hashsize);
    d->d_linklist = linklist_new();
    if (d->d_hashtab)
        hashtab_flags(d->d_hashtab, OBJ_FLAG_REF);
    return d->d_hashtab && d->d_linklist;
}

void freeContainers(t_dictionary *d)
{
    if (d->d_hashtab)
        object_free(d->d_hashtab);
    if (d->d_linklist)
        object_free(d->d_linklist);
    d->d_hashtab = nullptr;
    d->d_linklist = nullptr;
}

/* Frees an entry that never made it into both containers, leaving its value to the caller. */
void discardEntry(t_dictionary_entry *e)
{
    e->value.a_type = ATOM_LONG;
    e->value.a_w.w_long = 0;
    object_free(e);
}

/* Puts an entry the table holds already onto the end of the order list; takes it out of the
   table again when the list refuses it. The list is left unlocked only for a dictionary no
   other thread can see yet. */
t_zov_err appendStoredEntry(t_dictionary *d, t_dictionary_entry *e, bool lockList)
{
    {
        std::optional<zov::LinklistGuard> guard;
        if (lockList)
            guard.emplace(d->d_linklist);
        if (linklist_append_nolock(d->d_linklist, e) >= 0) {
            e->node = d->d_linklist->tail;
            return ZOV_ERR_NONE;
        }
    }
    hashtab_chuckkey(d->d_hashtab, e->key);
    discardEntry(e);
    return ZOV_ERR_GENERIC;
}

/* A new entry for a key the dictionary does not hold yet: into the table, then onto the end of
   the order list. Every key is in both containers or in neither. */
t_zov_err appendNewEntry(t_dictionary *d, t_symbol *key, const t_atom &value, t_atom_long flags, bool lockList)
{
    t_dictionary_entry *e = dictionary_entry_new(key, &value);
    if (!e)
        return ZOV_ERR_GENERIC;
    e->flags = flags;
    t_zov_err err = hashtab_storeflags(d->d_hashtab, key, reinterpret_cast<t_object *>(e), 0);
    if (err != ZOV_ERR_NONE) {
        discardEntry(e);
        return err;
    }
    return appendStoredEntry(d, e, lockList);
}

/* The one store behind the append family. */
t_zov_err storeEntry(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags)
{
    if (!d || !key || !value || !d->d_hashtab || !d->d_linklist)
        return ZOV_ERR_GENERIC;
    if (t_dictionary_entry *e = zov::data::entryOf(d, key)) {
        const t_atom old = e->value;
        const t_atom_long oldflags = e->flags;
        e->value = *value;
        e->flags = flags;
        if (!(old.a_type == ATOM_OBJECT && value->a_type == ATOM_OBJECT && old.a_w.w_obj == value->a_w.w_obj))
            releaseValue(old, oldflags);
        /* Storing the same entry again keeps it and its flags and tells the table's clients
           (unless the key is silent), as a replacement should. */
        hashtab_store_safe(d->d_hashtab, key, reinterpret_cast<t_object *>(e));
        return ZOV_ERR_NONE;
    }
    return appendNewEntry(d, key, *value, flags, true);
}

/* The store of a key the dictionary seldom holds: the table is asked and written under one
   hold of the key's slot. A key it holds already (or a table that cannot take the key) goes
   the ordinary way, as if this were never tried. */
t_zov_err storeUsuallyAbsent(t_dictionary *d, t_symbol *key, const t_atom &value, t_atom_long flags)
{
    if (!d || !key || !d->d_hashtab || !d->d_linklist)
        return ZOV_ERR_GENERIC;
    t_dictionary_entry *e = dictionary_entry_new(key, &value);
    if (!e)
        return ZOV_ERR_GENERIC;
    e->flags = flags;
    if (zov::storeIfAbsent(d->d_hashtab, key, reinterpret_cast<t_object *>(e), 0, nullptr) != ZOV_ERR_NONE) {
        discardEntry(e);
        return storeEntry(d, key, &value, flags);
    }
    return appendStoredEntry(d, e, true);
}

/* A store of an object this call made: freed again when the store fails. */
t_zov_err storeMade(t_dictionary *d, t_symbol *key, t_object *made, t_atom_long flags)
{
    if (!made)
        return ZOV_ERR_GENERIC;
    t_atom a = zov::objectAtom(made);
    t_zov_err err = storeEntry(d, key, &a, flags);
    if (err != ZOV_ERR_NONE)
        object_free(made);
    return err;
}

/* Reads of an entry stay inside a read section from its look-up on: a removal racing the
   read retires the entry instead of freeing it under the reader. */
t_zov_err readAtom(t_dictionary *d, t_symbol *key, t_atom *value, bool convert)
{
    zov::reclaim::ReadSection reading;
    t_dictionary_entry *e = zov::data::entryOf(d, key);
    if (!e)
        return ZOV_ERR_GENERIC;
    /* Only an object can be a string; most values are numbers and symbols. */
    if (convert && e->value.a_type == ATOM_OBJECT)
        string_toatom(&e->value);
    if (value)
        *value = e->value;
    return ZOV_ERR_NONE;
}

t_zov_err readObjectOfClass(t_dictionary *d, t_symbol *key, t_object **value, t_symbol *classname)
{
    t_zov_err err = dictionary_getobject(d, key, value);
    if (err != ZOV_ERR_NONE)
        return err;
    return object_classname(*value) == classname ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

/* The text of a value read without conversion; null when the value has none. */
const char *textOfValue(const t_atom &a)
{
    static const char *const dollars[] = {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"};
    switch (a.a_type) {
    case ATOM_SYMBOL:
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    case ATOM_SEMICOLON:
        return ";";
    case ATOM_COMMA:
        return ",";
    case ATOM_DOLLAR:
        return dollars[a.a_w.w_long >= 0 && a.a_w.w_long <= 9 ? a.a_w.w_long : 0];
    case ATOM_DOLLARSYM:
        return gensym((std::string("$") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "")).c_str())->s_name;
    case ATOM_OBJECT:
        if (t_string *s = zov::data::stringInAtom(&a))
            return s->s_text ? s->s_text : "";
        return "";
    default:
        return "";
    }
}

t_zov_err keysInto(t_dictionary *d, long *numkeys, t_symbol ***keys, bool ordered)
{
    if (!numkeys || !keys)
        return ZOV_ERR_GENERIC;
    *numkeys = 0;
    *keys = nullptr;
    if (!d)
        return ZOV_ERR_GENERIC;
    if (!ordered)
        return hashtab_getkeys(d->d_hashtab, numkeys, keys);
    zov::LinklistGuard guard(d->d_linklist);
    const t_atom_long count = linklist_getsize(d->d_linklist);
    if (count == 0)
        return ZOV_ERR_NONE;
    auto *array = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(t_symbol *)));
    if (!array)
        return ZOV_ERR_GENERIC;
    long n = 0;
    for (t_llelem *node = d->d_linklist->head; node && n < count; node = node->next)
        if (node->thing)
            array[n++] = static_cast<t_dictionary_entry *>(node->thing)->key;
    *numkeys = n;
    *keys = array;
    return ZOV_ERR_NONE;
}

/* The last of an entry taken out of its dictionary, once no read section can still reach it;
   its value went (or stayed with its owner) at the removal. */
void freeRemovedEntry(void *memory)
{
    auto *e = static_cast<t_dictionary_entry *>(memory);
    e->value.a_type = ATOM_LONG;
    e->value.a_w.w_long = 0;
    object_free(e);
}

/* Readers find entries without a lock, so a removed entry is retired rather than freed, and
   nothing is written into it meanwhile: a reader racing the removal reads it whole. An owned
   value is freed at once, as callers expect. */
t_zov_err removeEntry(t_dictionary *d, t_symbol *key, bool keepValue)
{
    t_object *found = nullptr;
    if (!d || !key || !d->d_hashtab || zov::lookupBeforeRemoval(d->d_hashtab, key, &found) != ZOV_ERR_NONE || !found)
        return ZOV_ERR_GENERIC;
    auto *e = reinterpret_cast<t_dictionary_entry *>(found);
    hashtab_chuckkey(d->d_hashtab, key);
    linklist_chuckptr(d->d_linklist, e->node);
    if (!keepValue)
        releaseValue(e->value, e->flags);
    zov::reclaim::retire(e, freeRemovedEntry);
    return ZOV_ERR_NONE;
}

/* Copies every entry of src into dst in order; clearing first when asked. */
t_zov_err copyAll(const t_dictionary *src, t_dictionary *dst, bool clearFirst)
{
    if (!src || !dst || src == dst)
        return ZOV_ERR_GENERIC;
    if (clearFirst)
        dictionary_clear(dst);
    zov::data::forEachEntry(const_cast<t_dictionary *>(src), [&](t_dictionary_entry *e) {
        zov::data::copyEntryInto(dst, e, "dictionary_clone_cb");
    });
    return ZOV_ERR_NONE;
}

long entryHoldsClass(t_dictionary *d, t_symbol *key, t_symbol *classname)
{
    t_atom a;
    if (readAtom(d, key, &a, true) != ZOV_ERR_NONE)
        return 0;
    return zov::data::objectOfClass(&a, classname) ? 1 : 0;
}

} // namespace

namespace zov::data {

const DictionaryNames &dictionaryNames()
{
    static const DictionaryNames n{gensym("atomarray"), gensym("dictionary"), gensym("string"),
                                   gensym("prototype"), gensym("getatoms"), gensym("copyatoms"),
                                   gensym("getptr"), gensym("attr_offset_array"), gensym("dictionary_instances"),
                                   gensym("")};
    return n;
}

t_dictionary_entry *entryOf(t_dictionary *d, t_symbol *key)
{
    if (!d || !key || !d->d_hashtab)
        return nullptr;
    t_object *e = nullptr;
    if (hashtab_lookup(d->d_hashtab, key, &e) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary_entry *>(e);
}

t_object *objectOfClass(const t_atom *a, t_symbol *classname)
{
    if (!a || a->a_type != ATOM_OBJECT)
        return nullptr;
    t_object *o = a->a_w.w_obj;
    if (!o || !zov::live_object_contains(o) || o->o_magic != OBJECT_VALIDITY)
        return nullptr;
    return object_classname(o) == classname ? o : nullptr;
}

void entryAtoms(t_dictionary_entry *e, bool convert, long *argc, t_atom **argv)
{
    *argc = 1;
    *argv = &e->value;
    /* The value is asked once whether it is a live object and for its class name: most
       values are plain atoms or an atom array of numbers, and only an object named "string"
       can be a string object to turn into a symbol. */
    const t_object *o = e->value.a_type == ATOM_OBJECT ? e->value.a_w.w_obj : nullptr;
    if (!o || !zov::live_object_contains(o) || o->o_magic != OBJECT_VALIDITY)
        return;
    t_symbol *classname = object_classname(const_cast<t_object *>(o));
    if (classname == dictionaryNames().string) {
        if (convert)
            string_toatom(&e->value);
        return;
    }
    if (classname != dictionaryNames().atomarray)
        return;
    auto *aa = reinterpret_cast<t_atomarray *>(e->value.a_w.w_obj);
    if (convert)
        for (t_atom_long i = 0; i < aa->ac; ++i)
            if (aa->av[i].a_type == ATOM_OBJECT)
                string_toatom(aa->av + i);
    *argc = static_cast<long>(aa->ac);
    *argv = aa->av;
}

void gatherEntries(t_dictionary *d, std::vector<void *> &out)
{
    t_linklist *list = d ? d->d_linklist : nullptr;
    if (!list)
        return;
    zov::LinklistGuard guard(list);
    for (t_llelem *node = list->head; node; node = node->next) {
        if (!node->thing)
            continue;
        __builtin_prefetch(node->thing);
        out.push_back(node->thing);
    }
}

t_zov_err appendAbsentKey(t_dictionary *d, t_symbol *key, const t_atom &value, t_atom_long flags)
{
    return appendNewEntry(d, key, value, flags, false);
}

void releaseContentsOfUnreachable(t_dictionary *d, std::vector<t_object *> &owned)
{
    /* As the free function does: the table, which only refers to the entries, goes first. */
    zov::freeUnreachableTable(d->d_hashtab);
    d->d_hashtab = nullptr;
    /* A list someone holds keeps its entries, and they their values, as object_free would. */
    t_linklist *list = d->d_linklist;
    if (!list || !zov::isUnreachableList(list))
        return;
    d->d_linklist = nullptr;
    bool (*const hasSideRecords)(t_object *) = zov::freeObjectHooks().hasSideRecords;
    for (t_llelem *node = list->head; node; node = node->next) {
        auto *e = static_cast<t_dictionary_entry *>(node->thing);
        if (!e)
            continue;
        if (node->next && node->next->thing)
            __builtin_prefetch(node->next->thing);
        /* An entry somebody retained, registered or attached to takes the full release, which
           keeps it for them and tells them; its value goes with it as usual. */
        if (hasSideRecords(&e->ob)) {
            node->thing = nullptr;
            object_free(&e->ob);
            continue;
        }
        if (ownsObject(e->value, e->flags))
            owned.push_back(e->value.a_w.w_obj);
        /* The list no longer frees it: the entry goes here, its value with the caller. */
        node->thing = nullptr;
        zov::freeUnreachedObject(&e->ob);
    }
    zov::freeUnreachableList(list, true);
}

/* The copy of an entry's value and its flags, by the copy rule. The copied object, when one
   was made, belongs to the caller until it is stored. */
struct CopiedValue {
    t_atom value;
    t_atom_long flags;
    t_object *made;
};

CopiedValue copiedValue(const t_dictionary_entry *e, const char *caller)
{
    if (e->value.a_type != ATOM_OBJECT)
        return {e->value, 0, nullptr};
    if (e->flags & kNotOwned)
        return {e->value, e->flags, nullptr};
    t_object *source = e->value.a_w.w_obj;
    auto *clone = source ? static_cast<t_object *>(object_clone(source)) : nullptr;
    if (!clone) {
        t_symbol *classname = source ? object_classname(source) : nullptr;
        cpost("%s: non-clonable entity for key %s; class is %s", caller, e->key->s_name,
              classname && classname->s_name ? classname->s_name : "<NULL>");
    }
    return {zov::objectAtom(clone), 0, clone};
}

t_zov_err copyEntryInto(t_dictionary *dst, const t_dictionary_entry *e, const char *caller)
{
    CopiedValue copy = copiedValue(e, caller);
    t_zov_err err = storeEntry(dst, e->key, &copy.value, copy.flags);
    if (err != ZOV_ERR_NONE && copy.made)
        object_free(copy.made);
    return err;
}

t_zov_err moveEntriesInto(t_dictionary *from, t_dictionary *to)
{
    if (!from || !to || from == to)
        return ZOV_ERR_GENERIC;
    if (t_zov_err err = dictionary_clear(to))
        return err;
    std::swap(from->d_hashtab, to->d_hashtab);
    std::swap(from->d_linklist, to->d_linklist);
    return ZOV_ERR_NONE;
}

long dictionaryInstances() { return g_instances.load(); }

long readKeys(t_dictionary *d, t_symbol **keys, long max)
{
    t_linklist *list = d ? d->d_linklist : nullptr;
    if (!list)
        return -1;
    zov::LinklistGuard guard(list);
    long n = 0;
    for (const t_llelem *node = list->head; node; node = node->next) {
        if (!node->thing)
            continue;
        if (n == max)
            return -1;
        keys[n++] = static_cast<const t_dictionary_entry *>(node->thing)->key;
    }
    return n;
}

t_zov_err appendObjectUsuallyAbsent(t_dictionary *d, t_symbol *key, t_object *value, t_atom_long flags)
{
    return storeUsuallyAbsent(d, key, zov::objectAtom(value), flags);
}

void prefetchDictionary(t_dictionary *d)
{
    if (!d || !d->d_hashtab)
        return;
    constexpr int kMostEntries = 32;
    void *values[kMostEntries];
    const int n = zov::prefetchReadOnlyTable(d->d_hashtab, values, kMostEntries);
    if (n == 0)
        return;
    if (const t_linklist *order = d->d_linklist) {
        __builtin_prefetch(&order->head);
        __builtin_prefetch(&order->readonly);
    }
    for (int k = 0; k < n; ++k) {
        /* An entry's key and its node lie in two lines. */
        auto *e = static_cast<const t_dictionary_entry *>(values[k]);
        __builtin_prefetch(&e->key);
        __builtin_prefetch(&e->node);
    }
    /* The table's values are the entries; the next level is what they hold and their places
       in the order list, which walks read. */
    for (int k = 0; k < n; ++k) {
        auto *e = static_cast<const t_dictionary_entry *>(values[k]);
        __builtin_prefetch(e->node);
        if (e->value.a_type == ATOM_OBJECT && e->value.a_w.w_obj)
            __builtin_prefetch(e->value.a_w.w_obj);
    }
}

} // namespace zov::data

extern "C" {

/* Creation, mode and lifetime */

t_dictionary *dictionary_new(void) { return dictionary_new_hashsize(HASHTAB_DEFAULT_SLOTS); }

t_dictionary *dictionary_new_hashsize(long hashsize)
{
    dictionary_initclass();
    auto *d = static_cast<t_dictionary *>(object_alloc(g_dictionaryClass));
    if (!d)
        return nullptr;
    d->d_hashtab = nullptr;
    d->d_linklist = nullptr;
    publishInstances(++g_instances);
    if (!makeContainers(d, hashsize)) {
        object_free(d);
        return nullptr;
    }
    return d;
}

void dictionary_free(t_dictionary *d)
{
    if (!d)
        return;
    freeContainers(d);
    publishInstances(--g_instances);
}

t_zov_err dictionary_clear(t_dictionary *d)
{
    if (!d)
        return ZOV_ERR_GENERIC;
    freeContainers(d);
    return makeContainers(d, HASHTAB_DEFAULT_SLOTS) ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
}

t_zov_err dictionary_readonly(t_dictionary *d, long readonly)
{
    if (!d)
        return ZOV_ERR_GENERIC;
    hashtab_readonly(d->d_hashtab, readonly);
    linklist_readonly(d->d_linklist, readonly);
    return ZOV_ERR_NONE;
}

t_dictionary *dictionary_prototypefromclass(t_class *c)
{
    if (!c)
        return nullptr;
    t_symbol *prototype = zov::data::dictionaryNames().prototype;
    if (auto *d = static_cast<t_dictionary *>(class_extra_lookup(c, prototype)))
        return d;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_readonly(d, 1);
    if (class_extra_store(c, prototype, reinterpret_cast<t_object *>(d)) != ZOV_ERR_NONE) {
        object_free(d);
        return nullptr;
    }
    return d;
}

/* Storing */

t_zov_err dictionary_appendatom_flags(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags)
{
    return storeEntry(d, key, value, flags);
}

t_zov_err dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value) { return storeEntry(d, key, value, 0); }

t_zov_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value)
{
    t_atom a = zov::longAtom(value);
    return storeEntry(d, key, &a, 0);
}

t_zov_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value)
{
    t_atom a = zov::floatAtom(value);
    return storeEntry(d, key, &a, 0);
}

t_zov_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value)
{
    t_atom a = zov::symbolAtom(value);
    return storeEntry(d, key, &a, 0);
}

t_zov_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value)
{
    return dictionary_appendobject_flags(d, key, value, 0);
}

t_zov_err dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value, t_atom_long flags)
{
    t_atom a = zov::objectAtom(value);
    return storeEntry(d, key, &a, flags);
}

t_zov_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value)
{
    if (!d || !key || !value)
        return ZOV_ERR_GENERIC;
    return storeMade(d, key, reinterpret_cast<t_object *>(string_new(value)), 0);
}

t_zov_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, long argc, t_atom *argv)
{
    return dictionary_appendatoms_flags(d, key, argc, argv, 0);
}

t_zov_err dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, long argc, t_atom *argv, t_atom_long flags)
{
    if (!d || !key || argc < 0 || (argc > 0 && !argv))
        return ZOV_ERR_GENERIC;
    t_atomarray *array = atomarray_new(argc, argv);
    if (!array)
        return ZOV_ERR_GENERIC;
    if (argc > 0 && array->ac != argc) {
        object_free(array);
        return ZOV_ERR_OUT_OF_MEM;
    }
    if (!(flags & kNotOwned))
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    return storeMade(d, key, reinterpret_cast<t_object *>(array), flags & ~kNotOwned);
}

t_zov_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value)
{
    t_atom a = zov::objectAtom(value);
    if (!zov::data::objectOfClass(&a, zov::data::dictionaryNames().atomarray))
        return ZOV_ERR_GENERIC;
    return storeEntry(d, key, &a, 0);
}

t_zov_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value)
{
    t_atom a = zov::objectAtom(value);
    if (!zov::data::objectOfClass(&a, zov::data::dictionaryNames().dictionary))
        return ZOV_ERR_GENERIC;
    return storeEntry(d, key, &a, 0);
}

t_zov_err dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, void *value)
{
    if (!d || !key || !value)
        return ZOV_ERR_GENERIC;
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array)
        return ZOV_ERR_GENERIC;
    long typeIndex = 0;
    long valueOffset = 0;
    t_atom a;
    while (binbuf_getatom(value, &typeIndex, &valueOffset, &a) == 0) {
        if (atomarray_appendatom(array, &a) != ZOV_ERR_NONE) {
            object_free(array);
            return ZOV_ERR_GENERIC;
        }
    }
    if (array->ac == 0) {
        object_free(array);
        return ZOV_ERR_GENERIC;
    }
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    return storeMade(d, key, reinterpret_cast<t_object *>(array), 0);
}

/* Reading */

t_zov_err dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value)
{
    if (!value)
        return ZOV_ERR_GENERIC;
    return readAtom(d, key, value, true);
}

t_zov_err dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value)
{
    t_atom a;
    t_zov_err err = readAtom(d, key, &a, true);
    if (err == ZOV_ERR_NONE && value)
        *value = a.a_type == ATOM_LONG ? a.a_w.w_long : atom_getlong(&a);
    return err;
}

t_zov_err dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value)
{
    t_atom a;
    t_zov_err err = readAtom(d, key, &a, true);
    if (err == ZOV_ERR_NONE && value)
        *value = atom_getfloat(&a);
    return err;
}

t_zov_err dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value)
{
    t_atom a;
    t_zov_err err = readAtom(d, key, &a, true);
    if (err != ZOV_ERR_NONE)
        return err;
    if (a.a_type != ATOM_SYMBOL) {
        if (value)
            *value = zov::data::dictionaryNames().empty;
        return ZOV_ERR_GENERIC;
    }
    if (value)
        *value = a.a_w.w_sym;
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value)
{
    if (!value)
        return ZOV_ERR_GENERIC;
    *value = nullptr;
    t_atom a;
    t_zov_err err = readAtom(d, key, &a, true);
    if (err != ZOV_ERR_NONE)
        return err;
    if (a.a_type != ATOM_OBJECT)
        return ZOV_ERR_GENERIC;
    *value = a.a_w.w_obj;
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_object **value)
{
    return readObjectOfClass(d, key, value, zov::data::dictionaryNames().atomarray);
}

t_zov_err dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_object **value)
{
    return readObjectOfClass(d, key, value, zov::data::dictionaryNames().dictionary);
}

t_zov_err dictionary_getatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv)
{
    return dictionary_getatoms_ext(d, key, 1, argc, argv);
}

t_zov_err dictionary_getatoms_ext(t_dictionary *d, t_symbol *key, long stringstosymbols, long *argc, t_atom **argv)
{
    if (!d || !argc || !argv)
        return ZOV_ERR_GENERIC;
    zov::reclaim::ReadSection reading;
    t_dictionary_entry *e = zov::data::entryOf(d, key);
    if (!e)
        return ZOV_ERR_GENERIC;
    zov::data::entryAtoms(e, stringstosymbols != 0, argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_copyatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    long count = 0;
    t_atom *atoms = nullptr;
    t_zov_err err = dictionary_getatoms(d, key, &count, &atoms);
    if (err != ZOV_ERR_NONE)
        return err;
    return copyatoms(count, atoms, argc, argv);
}

t_zov_err dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value)
{
    zov::reclaim::ReadSection reading;
    t_dictionary_entry *e = zov::data::entryOf(d, key);
    if (!e)
        return ZOV_ERR_GENERIC;
    if (value)
        *value = textOfValue(e->value);
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value, t_atom_long def)
{
    t_zov_err err = dictionary_getlong(d, key, value);
    if (err != ZOV_ERR_NONE && value)
        *value = def;
    return err;
}

t_zov_err dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def)
{
    t_zov_err err = dictionary_getfloat(d, key, value);
    if (err != ZOV_ERR_NONE && value)
        *value = def;
    return err;
}

t_zov_err dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def)
{
    t_zov_err err = dictionary_getsym(d, key, value);
    if (err != ZOV_ERR_NONE && value)
        *value = def;
    return err;
}

t_zov_err dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value, const char *def)
{
    t_zov_err err = dictionary_getstring(d, key, value);
    if (err != ZOV_ERR_NONE && value)
        *value = def;
    return err;
}

t_zov_err dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, t_atom *def)
{
    t_zov_err err = dictionary_getatom(d, key, value);
    if (err != ZOV_ERR_NONE && value && def)
        *value = *def;
    return err;
}

t_zov_err dictionary_getdefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def)
{
    t_zov_err err = dictionary_getatoms_ext(d, key, 1, argc, argv);
    if (err != ZOV_ERR_NONE && argv)
        *argv = def;
    return err;
}

t_zov_err dictionary_copydefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def)
{
    return dictionary_getdefatoms(d, key, argc, argv, def);
}

long dictionary_entryisstring(t_dictionary *d, t_symbol *key)
{
    zov::reclaim::ReadSection reading;
    t_dictionary_entry *e = zov::data::entryOf(d, key);
    return e && zov::data::stringInAtom(&e->value) ? 1 : 0;
}

long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key)
{
    return entryHoldsClass(d, key, zov::data::dictionaryNames().atomarray);
}

long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key)
{
    return entryHoldsClass(d, key, zov::data::dictionaryNames().dictionary);
}

long dictionary_hasentry(t_dictionary *d, t_symbol *key) { return zov::data::entryOf(d, key) ? 1 : 0; }

t_atom_long dictionary_getentrycount(t_dictionary *d) { return d ? linklist_getsize(d->d_linklist) : 0; }

t_zov_err dictionary_getkeys(t_dictionary *d, long *numkeys, t_symbol ***keys)
{
    return keysInto(d, numkeys, keys, false);
}

t_zov_err dictionary_getkeys_ordered(t_dictionary *d, long *numkeys, t_symbol ***keys)
{
    return keysInto(d, numkeys, keys, true);
}

void dictionary_freekeys(t_dictionary *, long, t_symbol **keys) { sysmem_freeptr(keys); }

t_symbol *dictionary_getorderedkey(t_dictionary *d, t_atom_long index)
{
    if (!d)
        return nullptr;
    auto *e = static_cast<t_dictionary_entry *>(linklist_getindex(d->d_linklist, index));
    return e ? e->key : nullptr;
}

/* Removing, walking and copying */

t_zov_err dictionary_deleteentry(t_dictionary *d, t_symbol *key) { return removeEntry(d, key, false); }

t_zov_err dictionary_chuckentry(t_dictionary *d, t_symbol *key) { return removeEntry(d, key, true); }

void dictionary_funall(t_dictionary *d, method fun, void *arg)
{
    if (d && fun)
        linklist_funall(d->d_linklist, fun, arg);
}

t_symbol *dictionary_entry_getkey(t_dictionary_entry *x) { return x ? x->key : nullptr; }

void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value)
{
    if (x && value)
        *value = x->value;
}

void dictionary_entry_getvalues(t_dictionary_entry *x, long *argc, t_atom **argv)
{
    dictionary_entry_getvalues_ext(x, 1, argc, argv);
}

void dictionary_entry_getvalues_ext(t_dictionary_entry *x, long stringstosymbols, long *argc, t_atom **argv)
{
    if (x && argc && argv)
        zov::data::entryAtoms(x, stringstosymbols != 0, argc, argv);
}

t_dictionary *dictionary_clone(t_dictionary *d)
{
    if (!d)
        return nullptr;
    t_dictionary *clone = dictionary_new();
    if (!clone)
        return nullptr;
    /* The clone is new and nobody else sees it yet, and the source's keys are distinct: each
       copy goes straight in without a look-up. */
    std::vector<void *> entries;
    zov::data::gatherEntries(d, entries);
    for (void *entry : entries) {
        const auto *e = static_cast<const t_dictionary_entry *>(entry);
        zov::data::CopiedValue copy = zov::data::copiedValue(e, "dictionary_clone_cb");
        if (zov::data::appendAbsentKey(clone, e->key, copy.value, copy.flags) != ZOV_ERR_NONE && copy.made)
            object_free(copy.made);
    }
    return clone;
}

t_zov_err dictionary_clone_to_existing(const t_dictionary *d, t_dictionary *dc) { return copyAll(d, dc, true); }

t_zov_err dictionary_copy_to_existing(const t_dictionary *d, t_dictionary *dc) { return copyAll(d, dc, false); }

t_zov_err dictionary_merge_to_existing(const t_dictionary *d, t_dictionary *dc) { return copyAll(d, dc, false); }

t_zov_err dictionary_copyunique(t_dictionary *d, t_dictionary *copyfrom)
{
    if (!d || !copyfrom || d == copyfrom)
        return ZOV_ERR_NONE;
    zov::data::forEachEntry(copyfrom, [&](t_dictionary_entry *e) {
        if (!dictionary_hasentry(d, e->key))
            zov::data::copyEntryInto(d, e, "dictionary_copyunique_cb");
    });
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys)
{
    if (!src || !dst || !keys || src == dst)
        return ZOV_ERR_NONE;
    zov::data::forEachEntry(src, [&](t_dictionary_entry *e) {
        for (t_symbol **k = keys; *k; ++k) {
            if (*k == e->key) {
                zov::data::copyEntryInto(dst, e, "dictionary_clone_some_entries_cb");
                return;
            }
        }
    });
    return ZOV_ERR_NONE;
}

/* Entries */

t_dictionary_entry *dictionary_entry_new(t_symbol *key, const t_atom *value)
{
    dictionary_initclass();
    auto *x = static_cast<t_dictionary_entry *>(object_alloc(g_entryClass));
    if (!x)
        return nullptr;
    x->key = key;
    if (value) {
        x->value = *value;
    } else {
        x->value.a_type = ATOM_NONE;
        x->value.a_w.w_long = 0;
    }
    x->flags = 0;
    x->node = nullptr;
    return x;
}

void dictionary_entry_free(t_dictionary_entry *x)
{
    if (!x)
        return;
    releaseValue(x->value, x->flags);
    x->value.a_type = ATOM_NONE;
    x->value.a_w.w_long = 0;
}

/* The classes */

void dictionary_initclass(void)
{
    if (g_dictionaryClass)
        return;
    zov::data::dictionaryNames();
    t_class *entry = class_new("dictionary_entry", zov::asMethod(&dictionary_entry_new),
                               zov::asMethod(&dictionary_entry_free), sizeof(t_dictionary_entry), nullptr,
                               ATOM_NOTCALLABLE, 0);
    t_class *c = class_new("dictionary", zov::asMethod(&dictionary_new), zov::asMethod(&dictionary_free),
                           sizeof(t_dictionary), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c || !entry)
        return;
    struct Message {
        const char *name;
        method fun;
    };
    const Message messages[] = {
        {"appendlong", zov::asMethod(&dictionary_appendlong)},
        {"appendfloat", zov::asMethod(&dictionary_appendfloat)},
        {"appendsym", zov::asMethod(&dictionary_appendsym)},
        {"appendatom", zov::asMethod(&dictionary_appendatom)},
        {"appendattribute", zov::asMethod(&dictionary_appendattribute)},
        {"appendatoms", zov::asMethod(&dictionary_appendatoms)},
        {"appendatomarray", zov::asMethod(&dictionary_appendatomarray)},
        {"appenddictionary", zov::asMethod(&dictionary_appenddictionary)},
        {"getlong", zov::asMethod(&dictionary_getlong)},
        {"getfloat", zov::asMethod(&dictionary_getfloat)},
        {"getsym", zov::asMethod(&dictionary_getsym)},
        {"getatom", zov::asMethod(&dictionary_getatom)},
        {"getattribute", zov::asMethod(&dictionary_getattribute)},
        {"getatoms", zov::asMethod(&dictionary_getatoms)},
        {"copyatoms", zov::asMethod(&dictionary_copyatoms)},
        {"getatomarray", zov::asMethod(&dictionary_getatomarray)},
        {"getdictionary", zov::asMethod(&dictionary_getdictionary)},
        {"get_ex", zov::asMethod(&dictionary_get_ex)},
        {"getentrycount", zov::asMethod(&dictionary_getentrycount)},
        {"getkeys", zov::asMethod(&dictionary_getkeys)},
        {"getorderedkeys", zov::asMethod(&dictionary_getkeys_ordered)},
        {"freekeys", zov::asMethod(&dictionary_freekeys)},
        {"deleteentry", zov::asMethod(&dictionary_deleteentry)},
        {"clear", zov::asMethod(&dictionary_clear)},
        {"funall", zov::asMethod(&dictionary_funall)},
        {"object_clone", zov::asMethod(&dictionary_clone)},
        {"newcopy", zov::asMethod(&dictionary_clone)},
        {"copyunique", zov::asMethod(&dictionary_copyunique)},
        {"readonly", zov::asMethod(&dictionary_readonly)},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
    class_addmethod(entry, zov::asMethod(&dictionary_entry_getkey), "getkey", ATOM_NOTCALLABLE, 0);
    class_addmethod(entry, zov::asMethod(&dictionary_entry_getvalue), "getvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(entry, zov::asMethod(&dictionary_entry_getvalues), "getvalues", ATOM_NOTCALLABLE, 0);
    t_symbol *nobox = gensym("nobox");
    class_register(nobox, entry);
    class_register(nobox, c);
    g_entryClass = entry;
    g_dictionaryClass = c;
}

} // extern "C"

/*
 * Gives objects a keyed store: a hash table whose reserved field points to an ObexRecord with
 * direct slots for a few fixed keys. The class decides where the store hangs: in a field of the
 * instance, or behind the inlet word, either in a small container object or in the first inlet
 * record. object_obex_get only finds a store, object_obex_enforce makes a missing one, and the
 * store, look-up and sticky calls build on these two. installStore must run at start-up to plug
 * the functions into the object seams and the freeing hooks. On freeing, servers and subscriptions
 * are dropped while the record still exists, then the record and table go, and last the object's
 * pointer is cleared.
 */
#include "object/objectstore.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/registration.h"

using zov::object::function_cast;
using zov::object::names;
using zov::store::ObexRecord;

namespace {

enum { OBEX_SLOTS = 3 };

/* Made once by obex_container_init; read without a lock afterwards. */
std::atomic<t_class *> g_containerClass{nullptr};

// Symbols from gensym are unique per name, so keys are compared by pointer and not by text.
struct FixedKeys {
    t_symbol *poundP, *poundB, *poundS, *attributes, *time, *dumpout, *all;
};

// Made on the first call, not during static initialisation; the language makes that first call run
// once even when threads meet in it.
const FixedKeys &keys()
{
    static const FixedKeys k{gensym("#P"), gensym("#B"), gensym("#S"), gensym("attributes"),
                             gensym("time"), gensym("dumpout"), gensym("all")};
    return k;
}

// Values under these three keys live in the record's slots and are not entered in the table by
// object_obex_storeflags, whereas "attributes" and "time" go to both places.
bool isRecordOnlyKey(t_symbol *key)
{
    const FixedKeys &k = keys();
    return key == k.poundP || key == k.poundB || key == k.poundS;
}

bool isValid(const void *x) { return x && static_cast<const t_object *>(x)->o_magic == OBJECT_VALIDITY; }

// Gives the address of the field, c_obexoffset bytes into the instance. Call it only when the
// offset is above zero.
t_hashtab **storeField(void *x, const t_class *c)
{
    return reinterpret_cast<t_hashtab **>(static_cast<char *>(x) + c->c_obexoffset);
}

/* The container in an object's inlet word, or null when the word is empty or holds an inlet. */
t_obex_container *containerOf(void *x)
{
    auto *inlet = reinterpret_cast<t_object *>(static_cast<t_object *>(x)->o_inlet);
    t_class *containerClass = g_containerClass.load(std::memory_order_acquire);
    // The word may hold an inlet instead of a container, so the class is compared before the cast.
    // The acquire load above pairs with the release in obex_container_init.
    if (!inlet || !containerClass || !inlet->o_messlist || object_class(inlet) != containerClass)
        return nullptr;
    return reinterpret_cast<t_obex_container *>(inlet);
}

/* A class whose instances can carry a store: a store field, or a full header for the
   container. */
bool classAllowsStore(const t_class *c)
{
    // The offset has three ranges: above zero it locates the store field, zero means the store
    // hangs on the inlet word, and below zero the class allows no store. A tiny class at zero is
    // refused too.
    if (c->c_obexoffset > 0)
        return true;
    return c->c_obexoffset == 0 && !c->c_tiny;
}

ObexRecord *recordOfTable(t_hashtab *obex)
{
    return obex ? static_cast<ObexRecord *>(obex->reserved) : nullptr;
}

ObexRecord *newRecord()
{
    void *memory = sysmem_newptrclear(sizeof(ObexRecord));
    if (!memory)
        return nullptr;
    // The record has atomic members, so it is constructed in place in the cleared memory;
    // freeRecord must for the same reason call the destructor by hand before giving the memory
    // back.
    auto *record = new (memory) ObexRecord{};
    record->notify.store(zov::store::notifyNotLookedUp());
    record->refcount.store(1);
    return record;
}

void freeRecord(ObexRecord *record)
{
    if (!record)
        return;
    // The servers field has two shapes: with one server it points to that server itself, and from
    // two on it points to a list. Only the list belongs to the record, so with a count of 0 or 1
    // there is nothing to release here.
    if (record->servercount >= 2)
        linklist_chuck(static_cast<t_linklist *>(record->servers));
    record->~ObexRecord();
    sysmem_freeptr(record);
}

// Makes table and record together and attaches them to the object; if any step fails, both are
// released and the object gets no store.
t_hashtab *makeObex(void *x)
{
    t_hashtab *obex = hashtab_new(OBEX_SLOTS);
    ObexRecord *record = newRecord();
    if (!obex || !record) {
        freeRecord(record);
        object_free(obex);
        return nullptr;
    }
    /* Nobody attaches to a store itself: its changes need not be announced. */
    hashtab_flags(obex, OBJ_FLAG_SILENT);
    obex->reserved = record;
    // This can still refuse, for instance when the inlet word holds something that cannot carry a
    // store.
    if (object_obex_set(x, obex) != ZOV_ERR_NONE) {
        // Cleared first so that the table does not point to a freed record while it is being freed
        // itself.
        obex->reserved = nullptr;
        freeRecord(record);
        object_free(obex);
        return nullptr;
    }
    return obex;
}

/* The record's slot for one of the five fixed keys; null for any other key. */
t_object **recordSlot(ObexRecord *record, t_symbol *key)
{
    const FixedKeys &k = keys(); // asked once: every store look-up comes through here
    if (key == k.attributes)
        return reinterpret_cast<t_object **>(&record->attributes);
    if (key == k.poundP)
        return &record->patcher;
    if (key == k.poundB)
        return &record->box;
    if (key == k.time)
        return &record->time;
    if (key == k.poundS)
        return &record->poundS;
    return nullptr;
}

/* A slot is published with release and read with acquire: an object's instance attribute
   table is made on first use, perhaps while another thread already looks the slot up, and
   that thread must see the table whole. */
void setRecordSlot(ObexRecord *record, t_symbol *key, t_object *value)
{
    // A key without a slot is passed over silently, which lets object_obex_storeflags call this
    // for any key.
    if (t_object **slot = recordSlot(record, key))
        std::atomic_ref<t_object *>(*slot).store(value, std::memory_order_release);
}

t_object *readRecordSlot(t_object **slot) { return std::atomic_ref<t_object *>(*slot).load(std::memory_order_acquire); }

// Answers null when the store has no table of that name; making one is left to object_sticky.
t_hashtab *stickyTable(t_hashtab *obex, t_symbol *name)
{
    t_object *table = nullptr;
    if (hashtab_lookup(obex, name, &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

/* The client side of a freed object: it leaves every server it is still attached to. */
void detachFromEveryServer(void *x, ObexRecord *record)
{
    if (record->servercount < 1)
        return;
    if (g_zov_debug)
        post("warning: object %p was freed but was still attached to %d registered object(s)", x,
             static_cast<int>(record->servercount));
    // The region is held over the whole loop, because the count and the servers field are read
    // together and must not change in between.
    critical_enter(nullptr);
    while (record->servercount > 0) {
        // The shape of the field is chosen again on each pass. Starting with 3 servers, the first
        // entry of the list is taken at counts 3 and 2, and at count 1 the field is read as the
        // server itself.
        t_object *server = record->servercount >= 2
                               ? static_cast<t_object *>(linklist_getindex(static_cast<t_linklist *>(record->servers), 0))
                               : static_cast<t_object *>(record->servers);
        // Remembered to see whether the detach lowered the count; without that check an unchanged
        // count would keep the loop running forever.
        t_atom_long before = record->servercount;
        object_detach_byptr(x, server);
        /* A server that is no longer registered cannot take the client off: drop it here. */
        if (record->servercount == before)
            zov::registration::removeServer(record, server);
    }
    critical_exit(nullptr);
}

// The owner's inlet word is cleared only if it still points to this container, so that anything
// put there since is left alone.
void containerFree(t_obex_container *container)
{
    t_object *owner = container->owner;
    if (owner && reinterpret_cast<t_obex_container *>(owner->o_inlet) == container)
        owner->o_inlet = nullptr;
}

// Needs the container class to exist already; obex_container_new sees to that by calling
// obex_container_init first.
void *containerNew(t_object *owner)
{
    auto *container = static_cast<t_obex_container *>(object_alloc(g_containerClass.load()));
    if (container)
        container->owner = owner;
    return container;
}

/* The body of an instance: everything after the header. */
void copyBody(void *clone, const void *source, const t_class *c)
{
    size_t header = zov::object::headerSize(c);
    // A class no larger than its header has no body. With a header of 32 bytes and a size of 48,
    // the copy below would move 16.
    if (c->c_size <= static_cast<t_atom_long>(header))
        return;
    // The clone's own store pointer is kept across the copy. Otherwise clone and source would
    // point to one store, and freeing either object would take it from the other.
    t_hashtab *ownStore = c->c_obexoffset > 0 ? *storeField(clone, c) : nullptr;
    std::memcpy(static_cast<char *>(clone) + header, static_cast<const char *>(source) + header,
                static_cast<size_t>(c->c_size) - header);
    if (c->c_obexoffset > 0)
        *storeField(clone, c) = ownStore;
}

// Copies only the attributes added to this one object, which sit in its record's table. Each is
// cloned and not shared, so the two objects do not hold the same attribute object.
void cloneAttributes(void *clone, void *source)
{
    ObexRecord *record = zov::store::recordOf(source);
    if (!record || !record->attributes)
        return;
    long count = 0;
    t_symbol **attrNames = nullptr;
    hashtab_getkeys(record->attributes, &count, &attrNames);
    if (count > 0)
        object_obex_enforce(clone);
    for (long i = 0; i < count; ++i) {
        t_object *attr = nullptr;
        // The names were collected beforehand, so a name that no longer leads to an attribute is
        // skipped.
        if (hashtab_lookup(record->attributes, attrNames[i], &attr) != ZOV_ERR_NONE)
            continue;
        if (auto *copy = static_cast<t_object *>(object_clone(attr)))
            object_addattr(static_cast<t_object *>(clone), copy);
    }
    // The array of names was handed to this function by hashtab_getkeys and is released here, not
    // the symbols in it.
    sysmem_freeptr(attrNames);
}

/* Filled by the messaging layer with its inlet class; see setInletStoreSlotFinder. Written
   once, before the first inlet record exists, and read afterwards from any thread. */
std::atomic<zov::store::InletStoreSlotFinder> g_inletStoreSlotFinder{nullptr};

t_hashtab **storeSlotInFirstInlet(t_object *owner)
{
    // Until the messaging layer has set a finder the answer is null, as if the object had no inlet
    // record. The acquire pairs with the release in setInletStoreSlotFinder.
    zov::store::InletStoreSlotFinder finder = g_inletStoreSlotFinder.load(std::memory_order_acquire);
    return finder ? finder(owner) : nullptr;
}

/* The store of a valid object of class c (null when it has none). Asked several times for
   every object freed, most of which have no store: the common answers come from the class
   record and the inlet word, without a call. */
inline t_hashtab *storeOf(t_object *x, const t_class *c)
{
    if (!c || c->c_obexoffset < 0)
        return nullptr;
    if (c->c_obexoffset > 0)
        return *storeField(x, c);
    /* Without an inlet word there is neither a container nor a first inlet to hold a store. */
    if (c->c_tiny || !x->o_inlet)
        return nullptr;
    // The container is tried before the inlets: both use the same word, and containerOf tells them
    // apart by class.
    if (t_obex_container *container = containerOf(x))
        return container->obex;
    /* Once the object has inlets, its first inlet record carries the store. */
    t_hashtab **slot = storeSlotInFirstInlet(x);
    return slot ? *slot : nullptr;
}

} // namespace

namespace zov::store {

void setInletStoreSlotFinder(InletStoreSlotFinder finder)
{
    g_inletStoreSlotFinder.store(finder, std::memory_order_release);
}

// The value 1 is a marker that differs from null and from a real function. It may be compared, but
// must not be called.
method notifyNotLookedUp() { return reinterpret_cast<method>(static_cast<t_ptr_uint>(1)); }

// Does not make a store, so null is an ordinary answer for an object that has none.
ObexRecord *recordOf(void *x) { return recordOfTable(object_obex_get(x)); }

// Makes the store when needed; null then means that the object is not valid, its class allows no
// store, or making it failed.
ObexRecord *recordEnforced(void *x) { return recordOfTable(object_obex_enforce(x)); }

void installStore()
{
    // The container class comes first, since objects without a store field may need it as soon as
    // makeStore is in place.
    obex_container_init();

    // Starts from the installed table so that members set by other layers survive.
    ObjectSeams seams = objectSeams();
    seams.storeLookup = [](t_object *x, t_symbol *key, t_object **value) { return object_obex_lookup(x, key, value); };
    seams.storeValue = [](t_object *x, t_symbol *key, t_object *value) { return object_obex_store(x, key, value); };
    seams.storeSticky = &object_sticky;
    seams.makeStore = [](t_object *x) { object_obex_enforce(x); };
    setObjectSeams(seams);

    FreeObjectHooks hooks = freeObjectHooks();
    hooks.storeFlags = [](t_object *x) -> t_atom_long {
        ObexRecord *record = recordOf(x);
        return record ? record->flags.load() : 0;
    };
    // Goes to the internal function, because the public object_obex_free does nothing.
    hooks.freeStore = [](t_object *x) { object_obex_free_internal(x); };
    /* Every record the release sequence looks up by object hangs off the store, except the
       timer region that box classes enter and the registration of an object that cannot
       have a store. */
    hooks.hasSideRecords = [](t_object *x) {
        t_class *c = zov::classOfObject(x);
        // When the class cannot be found the answer is yes, so that the look-ups are made and not
        // skipped.
        return !c || (c->c_flags & CLASS_FLAG_BOX) || storeOf(x, c) != nullptr ||
               zov::registration::anyStorelessRegistered();
    };
    setFreeObjectHooks(hooks);
}

} // namespace zov::store

extern "C" {

t_hashtab *object_obex_get(void *x)
{
    if (!isValid(x))
        return nullptr;
    return storeOf(static_cast<t_object *>(x), zov::classOfObject(static_cast<const t_object *>(x)));
}

// Chooses the place by the class's offset. A store field is simply overwritten, and a null obex
// empties it; for the inlet word, object_obex_set_sneaky applies stricter rules.
t_zov_err object_obex_set(void *x, t_hashtab *obex)
{
    if (!isValid(x))
        return ZOV_ERR_GENERIC;
    t_class *c = object_class(x);
    if (!c || c->c_obexoffset < 0)
        return ZOV_ERR_GENERIC;
    if (c->c_obexoffset > 0) {
        *storeField(x, c) = obex;
        return ZOV_ERR_NONE;
    }
    if (c->c_tiny)
        return ZOV_ERR_GENERIC;
    return object_obex_set_sneaky(x, obex);
}

// Looks for a place in fixed order: an existing container, then the first inlet record, then a new
// container if the word is empty. Null clears the store, and a store already present can be set
// again but not replaced by another one.
t_zov_err object_obex_set_sneaky(void *x, t_hashtab *obex)
{
    if (!isValid(x))
        return ZOV_ERR_GENERIC;
    auto *owner = static_cast<t_object *>(x);
    t_obex_container *container = containerOf(x);
    if (!container) {
        if (t_hashtab **slot = storeSlotInFirstInlet(owner)) {
            // Replacing one store by another would lose the first along with its record, so the
            // old one has to be cleared beforehand.
            if (*slot && obex && *slot != obex)
                return ZOV_ERR_GENERIC;
            *slot = obex;
            return ZOV_ERR_NONE;
        }
        // Clearing where nothing is stored counts as success, and no container is made for it.
        if (!obex)
            return ZOV_ERR_NONE;
        /* The word holds something that is neither a container nor an inlet record. */
        if (owner->o_inlet)
            return ZOV_ERR_GENERIC;
        container = obex_container_new(owner);
        if (!container)
            return ZOV_ERR_GENERIC;
        owner->o_inlet = reinterpret_cast<struct inlet *>(container);
    }
    if (container->obex && obex && container->obex != obex) {
        t_symbol *stored = object_classname(container->obex);
        t_symbol *mine = object_classname(x);
        error("object_obex_set_sneaky: already existing outlet object %s for %s", stored ? stored->s_name : "",
              mine ? mine->s_name : "");
        return ZOV_ERR_GENERIC;
    }
    // After clearing, the container stays in the inlet word with an empty obex, and a later store
    // uses it again.
    container->obex = obex;
    return ZOV_ERR_NONE;
}

t_hashtab *object_obex_enforce(void *x)
{
    // An existing store is returned before anything else is checked, so repeated calls give the
    // same table.
    if (t_hashtab *obex = object_obex_get(x))
        return obex;
    if (!isValid(x))
        return nullptr;
    t_class *c = object_class(x);
    if (!c || !classAllowsStore(c))
        return nullptr;
    return makeObex(x);
}

t_zov_err object_obex_store(void *x, t_symbol *key, t_object *value)
{
    return object_obex_storeflags(x, key, value, OBJ_FLAG_OBJ);
}

t_zov_err object_obex_storeflags(void *x, t_symbol *key, t_object *value, long flags)
{
    // Tested before the store is enforced, so a null key does not leave an empty store behind.
    if (!key)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *obex = object_obex_enforce(x);
    ObexRecord *record = recordOfTable(obex);
    if (!record)
        return ZOV_ERR_GENERIC;
    setRecordSlot(record, key, value);
    // For these keys the slot is the whole storage, so the flags have no effect on them.
    if (isRecordOnlyKey(key))
        return ZOV_ERR_NONE;
    return hashtab_storeflags(obex, key, value, flags);
}

// The number itself travels in the pointer; OBJ_FLAG_DATA marks it as plain data, so it must be
// read back with object_obex_lookuplong and not used as an object.
t_zov_err object_obex_storelong(void *x, t_symbol *key, t_atom_long value)
{
    return object_obex_storeflags(x, key, reinterpret_cast<t_object *>(value), OBJ_FLAG_DATA);
}

t_zov_err object_obex_storesym(void *x, t_symbol *key, t_symbol *value)
{
    return object_obex_storeflags(x, key, reinterpret_cast<t_object *>(value), OBJ_FLAG_DATA);
}

// A fixed key answers ZOV_ERR_NONE as soon as the object has a store, even if nothing was put
// there: asking for "#P" on a new store gives success with a null value. Callers must test the
// value as well as the result.
t_zov_err object_obex_lookup(void *x, t_symbol *key, t_object **value)
{
    if (!value)
        return ZOV_ERR_GENERIC;
    *value = nullptr;
    t_hashtab *obex = object_obex_get(x);
    if (!obex || !key)
        return ZOV_ERR_GENERIC;
    if (ObexRecord *record = recordOfTable(obex)) {
        if (t_object **slot = recordSlot(record, key)) {
            *value = readRecordSlot(slot);
            return ZOV_ERR_NONE;
        }
    }
    return hashtab_lookup(obex, key, value);
}

// The value is written even when the look-up fails, and is then 0 if nothing was found; only the
// result tells a stored 0 from a missing key.
t_zov_err object_obex_lookuplong(void *x, t_symbol *key, t_atom_long *value)
{
    if (!value)
        return ZOV_ERR_GENERIC;
    t_object *found = nullptr;
    t_zov_err result = object_obex_lookup(x, key, &found);
    *value = reinterpret_cast<t_atom_long>(found);
    return result;
}

t_zov_err object_obex_lookupsym(void *x, t_symbol *key, t_symbol **value)
{
    if (!value)
        return ZOV_ERR_GENERIC;
    t_object *found = nullptr;
    t_zov_err result = object_obex_lookup(x, key, &found);
    *value = reinterpret_cast<t_symbol *>(found);
    return result;
}

t_zov_err object_obex_chuck(void *x, t_symbol *key)
{
    t_hashtab *obex = object_obex_get(x);
    if (!obex || !key)
        return ZOV_ERR_GENERIC;
    // The pointer also sits in the record for "attributes" and "time", so both copies have to go
    // together; otherwise look-ups would still find it in the slot.
    t_zov_err result = hashtab_chuckkey(obex, key);
    /* The record must not keep a value the table no longer owns. */
    if (result == ZOV_ERR_NONE && (key == keys().attributes || key == keys().time))
        setRecordSlot(recordOfTable(obex), key, nullptr);
    return result;
}

// Stores on two levels: the object's store holds a table under stickyname, and that table holds o
// under s. Storing in "sticky_attr" twice with different keys makes the table once and fills two
// entries.
t_zov_err object_sticky(t_object *x, t_symbol *stickyname, t_symbol *s, t_object *o)
{
    if (!x || !stickyname || !s || !o)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *obex = object_obex_enforce(x);
    if (!obex)
        return ZOV_ERR_GENERIC;
    t_hashtab *table = stickyTable(obex, stickyname);
    if (!table) {
        table = hashtab_new(0);
        if (!table)
            return ZOV_ERR_GENERIC;
        if (hashtab_store(obex, stickyname, reinterpret_cast<t_object *>(table)) != ZOV_ERR_NONE) {
            // The store did not take the new table, so nothing else refers to it and it must be
            // freed here.
            object_free(table);
            return ZOV_ERR_GENERIC;
        }
    }
    return hashtab_store(table, s, o);
}

t_zov_err object_sticky_clear(t_object *x, t_symbol *stickyname, t_symbol *s)
{
    t_hashtab *obex = object_obex_get(x);
    if (!obex || !stickyname)
        return ZOV_ERR_GENERIC;
    // A null key or the symbol "all" removes the whole named table, which object_sticky makes
    // again on its next use.
    if (!s || s == keys().all)
        return hashtab_delete(obex, stickyname);
    t_hashtab *table = stickyTable(obex, stickyname);
    if (!table)
        return ZOV_ERR_GENERIC;
    // The result is not passed on: removing a key that is not in the table still answers
    // ZOV_ERR_NONE, while a missing table is an error.
    hashtab_delete(table, s);
    return ZOV_ERR_NONE;
}

// Must run while the object's header is still valid, since both finding the store and clearing the
// pointer check the magic.
void object_obex_free_internal(void *x)
{
    t_hashtab *obex = object_obex_get(x);
    if (!obex)
        return;
    if (!isValid(obex)) {
        cpost("object_obex_free: %lx: bad obex object", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(obex)));
        return;
    }
    if (ObexRecord *record = recordOfTable(obex)) {
        // Leaving servers and subscriptions needs the record, so both come before obex_free.
        detachFromEveryServer(x, record);
        if (record->flags.load() & zov::registration::OBEX_FLAG_SUBSCRIBED)
            zov::registration::dropSubscriptionsOf(static_cast<t_object *>(x));
    }
    obex_free(obex);
    // Without this the object would keep a pointer to the freed table, and a later look-up would
    // follow it.
    object_obex_set(x, nullptr);
    zov::registration::storeWentAway();
}

// Does nothing, so calling it from a class's free function does not end the store early; the
// freeStore hook set by installStore does the release.
void object_obex_free(void *) {}

void obex_free(t_hashtab *obex)
{
    if (!obex)
        return;
    // The entries for "dumpout", "#P" and "#B" are taken out before the table is freed, so that
    // they are not freed along with it.
    hashtab_chuckkey(obex, keys().dumpout);
    hashtab_chuckkey(obex, keys().poundP);
    hashtab_chuckkey(obex, keys().poundB);
    freeRecord(recordOfTable(obex));
    obex->reserved = nullptr;
    if (isValid(obex))
        object_free(obex);
}

void obex_container_init(void)
{
    if (g_containerClass.load())
        return;
    t_class *c = class_new("obex_container", function_cast<method>(&containerNew), function_cast<method>(&containerFree),
                           sizeof(t_obex_container), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    // Marks the container as tiny, so classAllowsStore refuses it and a container cannot be given
    // a store of its own.
    c->c_tiny = 1;
    class_register(names().nobox, c);
    // Published last, so a thread that sees the class in containerOf also sees it complete and
    // registered.
    g_containerClass.store(c, std::memory_order_release);
}

t_obex_container *obex_container_new(t_object *owner)
{
    obex_container_init();
    if (!g_containerClass.load())
        return nullptr;
    return static_cast<t_obex_container *>(containerNew(owner));
}

// Sent as a message, so a class can answer with its own way of cloning.
void *object_clone(void *x) { return object_method(x, names().object_clone); }

long class_clonable(t_class *c)
{
    if (!c)
        return 0;
    method m = class_method(c, names().object_clone);
    // A class that answers with method_false declares itself not clonable, so having some method
    // is not enough.
    return m && m != function_cast<method>(&method_false);
}

long object_clonable(void *x) { return class_clonable(object_class(x)); }

// Allocates a new instance without running the class's constructor, then copies the bytes after
// the header and the object's own attributes. The copy is shallow: a pointer field ends up shared
// by both objects, so a class that owns memory through its fields needs its own clone method.
void *object_clone_generic(void *x)
{
    t_class *c = object_class(x);
    if (!x || !c)
        return nullptr;
    void *clone = object_alloc(c);
    if (!clone)
        return nullptr;
    copyBody(clone, x, c);
    cloneAttributes(clone, x);
    return clone;
}

} // extern "C"

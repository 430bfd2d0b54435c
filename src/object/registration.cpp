/*
 * Registers objects under a name in a namespace, counts the registrations and links client objects
 * to the servers they listen to. The namespace tables (name to record), the pointer map (object to
 * name) and the object's own store are kept in step. object_register fills them and attaches
 * clients that subscribed to the name earlier; object_unregister gives back one reference and,
 * with the last, announces "free", unlinks the clients and pools a unique name. Links change
 * inside the global critical region, which nested calls enter again. registration_startup has to
 * run first, as it makes the record classes.
 */
#include "object/registration.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/random.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"
#include "object/pointerset.h"

using zov::object::function_cast;
using zov::store::ObexRecord;

namespace {

// UNIQUE_POOL_REUSE_AT keeps a released name out of use for long: it comes back only with at least
// 10000 later ones queued behind it. NAME_TEXT_LIMIT bounds each half of an "obj:" text: 2047
// characters pass, 2048 do not.
enum {
    CLIENT_TABLE_SLOTS = 13,
    SUBSCRIBER_TABLE_SLOTS = 13,
    UNIQUE_POOL_REUSE_AT = 10001,
    NAME_TEXT_LIMIT = 2048
};

// Entry of the pointer map, leading from an object back to its names. For an object without a
// store this is the one place where registeredName can find them.
struct RegPmap {
    t_object ob;
    t_object *object;
    t_symbol *name;
    t_symbol *name_space;
    bool storeless; /* counted in g_storelessRegistered */
};

/* Registered objects without a store, found only through the pointer map. While there are
   none, the many storeless objects freed (dictionary entries, lists, arrays) skip the map. */
std::atomic<long> g_storelessRegistered{0};

// One per awaited name, kept in the table of its namespace and deleted together with its last
// subscriber.
struct SubscriptionEntry {
    t_object ob;
    t_symbol *name_space;
    t_symbol *name;
    t_hashtab *subscribers; /* client -> Subscriber */
};

// The client is a borrowed pointer. Its subscriptions must be dropped before it goes, or
// waitingSubscribers would hand out a dead object.
struct Subscriber {
    t_object ob;
    t_symbol *name_space;
    t_symbol *name;
    t_symbol *classname; /* null or empty: any class */
    t_object *client;
};

/* Made by registration_startup on the main thread before other threads exist. */
struct Classes {
    t_class *record = nullptr;
    t_class *pmap = nullptr;
    t_class *subscriptionEntry = nullptr;
    t_class *subscriber = nullptr;
};
Classes g_classes;

/* namespace -> (name -> SubscriptionEntry); guarded by the global critical region. */
t_hashtab *g_subscriptions = nullptr;

/* Set, inside the region, once g_subscriptions is made: until then a registration has no
   subscribers to look for and skips the region. A subscription made after that check finds
   the registered object itself (object_subscribe attaches after storing the entry). */
std::atomic<bool> g_anySubscriptions{false};

struct Symbols {
    t_symbol *empty, *nobox, *box, *vorlen, *dictionary, *free, *subscribe_attach, *newcopy;
};

// registration_startup makes the first call, so the symbols exist before any registration asks for
// them.
const Symbols &syms()
{
    static const Symbols s{gensym(""),         gensym("nobox"), gensym("box"),  gensym("vorlen"),
                           gensym("dictionary"), gensym("free"), gensym("subscribe_attach"), gensym("newcopy")};
    return s;
}

/* Released unique names, oldest first, waiting to be reused. Every box made and freed passes
   a name through here: the members are a flat set, so that pooling and reusing a name
   allocates nothing. */
struct UniquePool {
    std::mutex lock; /* guards everything below */
    std::deque<t_symbol *> names;
    zov::PointerSet members;
    long counter = 0;
};

UniquePool &uniquePool()
{
    static UniquePool pool;
    return pool;
}

/* Raised whenever a client leaves a server or a store goes away, so that a notification walk
   knows when the clients it took may no longer be there. */
std::atomic<uint64_t> g_attachGeneration{0};

// Holds the region for the length of a block, so that an early return leaves it too. Uses nest:
// object_register holds it while registerInRegion calls object_unregister, which enters it again.
class GlobalRegion {
public:
    GlobalRegion() { critical_enter(nullptr); }
    ~GlobalRegion() { critical_exit(nullptr); }
    GlobalRegion(const GlobalRegion &) = delete;
    GlobalRegion &operator=(const GlobalRegion &) = delete;
};

/* Tables keyed by object pointer use the pointer as the key symbol. */
t_symbol *pointerKey(const void *x) { return reinterpret_cast<t_symbol *>(const_cast<void *>(x)); }

bool isEmpty(const t_symbol *s) { return !s || !s->s_name[0]; }

// The result counts only when innerTable makes the table; an existing table keeps its size. The
// box and nobox namespaces get 10007 slots, a namespace without a case of its own 257.
long namespaceSlots(t_symbol *name_space)
{
    const Symbols &s = syms();
    if (name_space == s.box || name_space == s.nobox)
        return 10007;
    if (name_space == s.vorlen || name_space == s.dictionary)
        return 1999;
    return 257;
}

// Null stands for a missing table, a missing key and a failed lookup alike. The cast is unchecked,
// so T must be the type that was stored in this table.
template <typename T>
T *lookupAs(t_hashtab *table, t_symbol *key)
{
    t_object *value = nullptr;
    if (!table || hashtab_lookup(table, key, &value) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<T *>(value);
}

/* A table of tables keyed by namespace, the inner one made on first use. */
t_hashtab *innerTable(t_hashtab *outer, t_symbol *name_space, long slots, bool make)
{
    if (!outer || isEmpty(name_space))
        return nullptr;
    if (auto *table = lookupAs<t_hashtab>(outer, name_space))
        return table;
    if (!make)
        return nullptr;
    // Two threads may both have missed the table above. The second lookup, inside the region, lets
    // the later one find the table just made instead of storing another over it.
    GlobalRegion region;
    if (auto *table = lookupAs<t_hashtab>(outer, name_space))
        return table;
    t_hashtab *table = hashtab_new(slots);
    if (!table)
        return nullptr;
    // A table that could not be stored is known to nobody else, so it is freed here.
    if (hashtab_store(outer, name_space, reinterpret_cast<t_object *>(table)) != ZOV_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

t_reg_object *recordNamed(t_symbol *name_space, t_symbol *name)
{
    return lookupAs<t_reg_object>(reg_object_namespace_lookup(name_space), name);
}

/* The record of a name about to be unregistered: its slot of the namespace is left without a
   key index, which nothing would look up again (most names of a large namespace are unique
   names, stored and removed once each). */
t_reg_object *recordBeforeRemoval(t_symbol *name_space, t_symbol *name)
{
    t_hashtab *table = reg_object_namespace_lookup(name_space);
    t_object *value = nullptr;
    if (!table || zov::lookupBeforeRemoval(table, name, &value) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_reg_object *>(value);
}

/* The namespace and name an object is registered under: from its store, or from the pointer
   map for objects that cannot have a store. */
bool registeredName(t_object *x, t_symbol **name_space, t_symbol **name)
{
    // A store, where there is one, settles the answer: both the flag and a name must be set, and
    // the pointer map is not asked. The outputs are written only on success.
    if (ObexRecord *record = zov::store::recordOf(x)) {
        if (!(record->flags.load() & OBEX_FLAG_REGISTERED) || !record->name)
            return false;
        *name_space = record->name_space;
        *name = record->name;
        return true;
    }
    if (g_storelessRegistered.load(std::memory_order_acquire) == 0)
        return false;
    auto *pmap = lookupAs<RegPmap>(zov::registration_pointer_map(), pointerKey(x));
    if (!pmap)
        return false;
    *name_space = pmap->name_space;
    *name = pmap->name;
    return true;
}

t_object *newRecordObject(t_class *c)
{
    return c ? static_cast<t_object *>(object_alloc(c)) : nullptr;
}

t_reg_object *newRegistrationRecord(t_symbol *name, t_object *x)
{
    auto *r = reinterpret_cast<t_reg_object *>(newRecordObject(g_classes.record));
    if (!r)
        return nullptr;
    // The count of 1 stands for the registration being made. The clients table waits for the first
    // object_attach, as a record may go its whole life without a client.
    r->name = name;
    r->object = x;
    r->refcount = 1;
    r->clients = nullptr;
    return r;
}

/* Inside the global region. */
void recordRegistration(t_object *x, t_symbol *name_space, t_symbol *name)
{
    ObexRecord *record = zov::store::recordOf(x);
    if (record) {
        record->flags.fetch_or(OBEX_FLAG_REGISTERED);
        record->name_space = name_space;
        record->name = name;
    }
    auto *pmap = reinterpret_cast<RegPmap *>(newRecordObject(g_classes.pmap));
    if (!pmap) {
        t_symbol *className = object_classname(x);
        error("object_register: could not create pointer map object for %s", className ? className->s_name : "");
        return;
    }
    pmap->object = x;
    pmap->name = name;
    pmap->name_space = name_space;
    // A storeless object is counted before its entry is stored. The other way round,
    // registeredName could see a count of 0 and skip the map although the entry was there.
    pmap->storeless = !record;
    if (pmap->storeless)
        g_storelessRegistered.fetch_add(1, std::memory_order_release);
    hashtab_store(zov::registration_pointer_map(), pointerKey(x), &pmap->ob);
}

/* Inside the global region: the pointer map's entry of x goes. */
void forgetPointer(t_object *x)
{
    /* Only a storeless entry needs reading before it goes; while there are none, the entry
       is deleted without the look-up. */
    if (g_storelessRegistered.load(std::memory_order_acquire) != 0) {
        // The mark lives in the entry, so it has to be read before hashtab_delete takes the entry
        // away.
        auto *pmap = lookupAs<RegPmap>(zov::registration_pointer_map(), pointerKey(x));
        if (pmap && pmap->storeless)
            g_storelessRegistered.fetch_sub(1, std::memory_order_release);
    }
    hashtab_delete(zov::registration_pointer_map(), pointerKey(x));
}

// The type behind servers follows from servercount. At 0 the server itself is stored; at 1 a list
// is made that takes the old server and the new one; from 2 on the list grows. So after A, B and C
// the field went from A to a list of A and B, then A, B and C. The caller holds the global region.
void addServer(ObexRecord *client, t_object *server)
{
    if (client->servercount == 0) {
        client->servers = server;
    } else if (client->servercount == 1) {
        t_linklist *list = linklist_new();
        linklist_flags(list, OBJ_FLAG_REF);
        linklist_append(list, client->servers);
        linklist_append(list, server);
        client->servers = list;
    } else {
        linklist_append(static_cast<t_linklist *>(client->servers), server);
    }
    ++client->servercount;
}

/* The keys of a table, in a buffer that is freed with the snapshot. */
class KeySnapshot {
public:
    // The keys are copied, so a loop may delete entries of the table as it goes. Up to 64 keys fit
    // the built-in buffer; with 65 or more the count and pointer are zeroed and hashtab_getkeys
    // provides the memory. The size is read before the keys, so the table must not change in
    // between: the callers hold the global region.
    explicit KeySnapshot(t_hashtab *table)
    {
        if (!table)
            return;
        count_ = STACK_KEYS;
        keys_ = stack_;
        if (hashtab_getsize(table) > STACK_KEYS) {
            count_ = 0;
            keys_ = nullptr;
        }
        hashtab_getkeys(table, &count_, &keys_);
        if (keys_ != stack_)
            heap_ = keys_;
    }
    ~KeySnapshot() { sysmem_freeptr(heap_); }
    // A copy would point into the stack buffer of its source and free the same heap buffer a
    // second time.
    KeySnapshot(const KeySnapshot &) = delete;
    KeySnapshot &operator=(const KeySnapshot &) = delete;

    long size() const { return keys_ ? count_ : 0; }
    t_symbol *operator[](long i) const { return keys_[i]; }

private:
    enum { STACK_KEYS = 64 };
    t_symbol *stack_[STACK_KEYS];
    long count_ = 0;
    t_symbol **keys_ = nullptr;
    t_symbol **heap_ = nullptr;
};

/* Inside the global region: the end of a registration. Clients hear "free" and lose the
   server; the name goes, and a unique name is pooled for reuse. */
void endRegistration(t_object *x, t_reg_object *r, t_symbol *name_space)
{
    // Taken out of the record first, because the record goes with its table entry below while the
    // name is still needed for the pool. "free" is sent before the clients are unlinked, or they
    // would not hear it.
    t_symbol *name = r->name;
    object_notify(x, syms().free, nullptr);
    if (r->clients) {
        KeySnapshot clients(r->clients);
        // Each client keeps its own list of servers. Without this step it would still hold x after
        // x is gone.
        for (long i = 0; i < clients.size(); ++i) {
            if (ObexRecord *client = zov::store::recordOf(reinterpret_cast<t_object *>(clients[i])))
                zov::registration::removeServer(client, x);
        }
    }
    if (ObexRecord *record = zov::store::recordOf(x)) {
        record->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_REGISTERED | OBEX_FLAG_HAS_CLIENTS));
        record->name_space = nullptr;
        record->name = nullptr;
    }
    forgetPointer(x);
    hashtab_delete(reg_object_namespace_lookup(name_space), name);
    // Tells a notification walk in progress that the clients it took may have changed.
    g_attachGeneration.fetch_add(1, std::memory_order_release);
    if (!symbol_is_unique(name))
        return;
    UniquePool &pool = uniquePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    const uint64_t hash = zov::PointerSet::hashOf(name);
    // A name queued twice would later be given to two objects, so one that is already waiting is
    // not queued again.
    if (pool.members.contains(name, hash)) {
        if (g_zov_debug)
            post("object_unregister: unique sym %s is already in the unique pool", name->s_name);
        return;
    }
    /* Without room for the member the name is simply not reused. */
    if (!pool.members.insert(name, hash))
        return;
    if (g_zov_debug)
        post("object_unregister: slating unique sym %s for reuse", name->s_name);
    pool.names.push_back(name);
}

/* Subscribers waiting for a name, whose class filter the object passes. */
std::vector<t_object *> waitingSubscribers(t_symbol *name_space, t_symbol *name, t_object *x)
{
    // The clients are collected here and attached by the caller, so the region is not held during
    // the attaching and its notifications. An empty result also covers a name nobody waits for.
    std::vector<t_object *> clients;
    if (!g_anySubscriptions.load(std::memory_order_acquire))
        return clients;
    GlobalRegion region;
    auto *entry = lookupAs<SubscriptionEntry>(innerTable(g_subscriptions, name_space, 0, false), name);
    if (!entry)
        return clients;
    t_symbol *className = object_classname(x);
    KeySnapshot keys(entry->subscribers);
    for (long i = 0; i < keys.size(); ++i) {
        auto *subscriber = lookupAs<Subscriber>(entry->subscribers, keys[i]);
        if (subscriber && (isEmpty(subscriber->classname) || subscriber->classname == className))
            clients.push_back(subscriber->client);
    }
    return clients;
}

// Runs once the registration is complete, since object_attach finds x by its name. A client that
// attached itself in the meantime is not entered twice: object_attach sees it in the clients
// table.
void attachWaitingSubscribers(t_symbol *name_space, t_symbol *name, t_object *x)
{
    std::vector<t_object *> clients = waitingSubscribers(name_space, name, x);
    if (clients.empty())
        return;
    for (t_object *client : clients)
        object_attach(name_space, name, client);
    object_notify(x, syms().subscribe_attach, x);
}

/* A second name for an object still held under its first: a copy takes the new name. */
t_object *copyForSecondName(t_object *x)
{
    method newcopy = object_getmethod(x, syms().newcopy);
    // A class without "newcopy" cannot provide a second object. The null ends the registration
    // under the new name, while the old one stays.
    if (!newcopy || newcopy == function_cast<method>(&method_false))
        return nullptr;
    auto *copy = static_cast<t_object *>(newcopy(x));
    if (copy && !object_obex_enforce(copy))
        cpost("trying to register object, but no obex pointer\n");
    return copy;
}

/* Steps 6 to 8 of registering, inside the global region. */
t_object *registerInRegion(t_hashtab *table, t_symbol *name_space, t_symbol *name, t_object *x, bool *madeRecord)
{
    *madeRecord = false;
    // Becomes true when x gave back one reference but others still keep it under its old name. x
    // cannot move then, and a copy has to take the new name.
    bool heldUnderOldName = false;
    ObexRecord *record = zov::store::recordOf(x);
    if (record && (record->flags.load() & OBEX_FLAG_REGISTERED)) {
        // An object lives in one namespace at a time. The old registration is left as it was.
        if (record->name_space != name_space) {
            error("object_register: object already registered in %s, cannot reregister in %s",
                  record->name_space ? record->name_space->s_name : "", name_space->s_name);
            return nullptr;
        }
        t_reg_object *mine = lookupAs<t_reg_object>(table, record->name);
        // The same name again only adds a reference, and the store's count and the record's count
        // rise together: from 1 and 1 to 2 and 2. No record is made, so subscribers are not told
        // again.
        if (mine && record->name == name) {
            object_retain(x);
            ++mine->refcount;
            return x;
        }
        heldUnderOldName = object_unregister(x) != ZOV_ERR_NONE;
    }

    /* The usual case, a name not yet taken by an object not yet registered: the record is made
       first and stored only if the name is free, in one hold of the namespace's slot, which
       is seldom in the cache. */
    t_reg_object *r = heldUnderOldName ? nullptr : newRegistrationRecord(name, x);
    t_reg_object *taken = nullptr;
    if (r) {
        t_object *held = nullptr;
        // A result of 1 means that the name is taken, and held is then the record that has it.
        if (zov::storeIfAbsent(table, name, &r->ob, 0, &held) != 1) {
            recordRegistration(x, name_space, name);
            *madeRecord = true;
            return x;
        }
        // This record was not stored, so nobody else frees it. It has no clients table yet, and
        // reg_object_free returns at once.
        object_free(&r->ob);
        taken = reinterpret_cast<t_reg_object *>(held);
    } else {
        taken = lookupAs<t_reg_object>(table, name);
    }
    if (taken) {
        // The classes are compared first because freeobject may end x. The caller gives x up here:
        // if another object has the name, x is released even when the classes differ and the
        // result is null. On a match the caller must go on with the returned object. An x still
        // held under its old name is spared.
        bool sameClass = object_classname(taken->object) == object_classname(x);
        if (x != taken->object && !heldUnderOldName)
            freeobject(x);
        if (!sameClass)
            return nullptr;
        // The caller now shares the object already registered, so both counts take one more
        // reference. For an object without a store only the record's count rises, which
        // object_unregister allows for.
        object_retain(taken->object);
        ++taken->refcount;
        return taken->object;
    }

    if (heldUnderOldName) {
        x = copyForSecondName(x);
        if (!x)
            return nullptr;
    }
    // Reached by a copy, or by x itself when the first record could not be made. If this attempt
    // fails too, the object goes back unregistered and madeRecord stays false.
    r = newRegistrationRecord(name, x);
    if (!r)
        return x;
    hashtab_store(table, name, &r->ob);
    recordRegistration(x, name_space, name);
    *madeRecord = true;
    return x;
}

// Being the free function of its class, this runs when an entry is deleted from its namespace
// table, and the subscribers table goes with it.
void subscriptionEntryFree(SubscriptionEntry *entry)
{
    object_free(entry->subscribers);
    entry->subscribers = nullptr;
}

// For records that hold only borrowed pointers and have nothing to give back.
void emptyFree(t_object *) {}

t_class *recordClass(const char *name, size_t size, method freeFunction)
{
    // There is no constructor: newRecordObject allocates the records and its callers fill them. If
    // a class cannot be made it stays null, and newRecordObject then returns null.
    t_class *c = class_new(name, nullptr, freeFunction, static_cast<long>(size), nullptr, 0);
    if (c)
        class_register(syms().nobox, c);
    return c;
}

bool splitSingleSymbol(const char *text, std::string &name_space, std::string &name)
{
    if (std::strncmp(text, "obj:", 4) != 0)
        return false;
    const char *rest = text + 4;
    // The first colon after the prefix divides the text, so a name may hold colons and a namespace
    // may not: "obj:box:a:b" gives box and a:b. A text without a second colon is refused.
    const char *colon = std::strchr(rest, ':');
    if (!colon)
        return false;
    name_space.assign(rest, static_cast<size_t>(colon - rest));
    name.assign(colon + 1);
    return name_space.size() < NAME_TEXT_LIMIT && name.size() < NAME_TEXT_LIMIT;
}

} // namespace

namespace zov::registration {

// The reverse of addServer. With one server the field is compared directly; with more, the server
// leaves the list. When A leaves a list of A and B, the count drops to 1, so B moves into the
// field itself and the list is dropped without its item. Skipping that would leave a list where
// the count promises a server. An unknown server changes nothing.
void removeServer(ObexRecord *client, t_object *server)
{
    if (client->servercount == 1) {
        if (client->servers == server) {
            client->servers = nullptr;
            client->servercount = 0;
        }
        return;
    }
    if (client->servercount < 2)
        return;
    auto *list = static_cast<t_linklist *>(client->servers);
    if (linklist_chuckobject(list, server) < 0)
        return;
    if (--client->servercount == 1) {
        client->servers = linklist_getindex(list, 0);
        linklist_chuck(list);
    }
}

void dropSubscriptionsOf(t_object *x)
{
    GlobalRegion region;
    // Both levels are walked over snapshots, because the loop deletes from the tables it reads.
    // Before the first subscription g_subscriptions is null and the snapshot is empty.
    KeySnapshot spaces(g_subscriptions);
    for (long i = 0; i < spaces.size(); ++i) {
        t_hashtab *entries = lookupAs<t_hashtab>(g_subscriptions, spaces[i]);
        KeySnapshot names(entries);
        for (long j = 0; j < names.size(); ++j) {
            auto *entry = lookupAs<SubscriptionEntry>(entries, names[j]);
            if (!entry || hashtab_delete(entry->subscribers, pointerKey(x)) != ZOV_ERR_NONE)
                continue;
            // An entry without subscribers is removed, as object_unsubscribe does, so later
            // registrations of the name find nothing to wait for.
            if (hashtab_getsize(entry->subscribers) == 0)
                hashtab_delete(entries, names[j]);
        }
    }
}

t_reg_object *recordOfServer(t_object *server)
{
    t_symbol *name_space = nullptr;
    t_symbol *name = nullptr;
    if (!registeredName(server, &name_space, &name))
        return nullptr;
    t_reg_object *r = recordNamed(name_space, name);
    // The name is looked up anew, so the record found may belong to another object by now; only
    // one that points back to server counts.
    return r && r->object == server ? r : nullptr;
}

bool anyStorelessRegistered() { return g_storelessRegistered.load(std::memory_order_acquire) != 0; }

uint64_t attachGeneration() { return g_attachGeneration.load(std::memory_order_acquire); }

void storeWentAway() { g_attachGeneration.fetch_add(1, std::memory_order_release); }

void registration_startup()
{
    g_classes.record = recordClass("reg_object", sizeof(t_reg_object), function_cast<method>(&reg_object_free));
    g_classes.pmap = recordClass("reg_object_pmap", sizeof(RegPmap), function_cast<method>(&emptyFree));
    g_classes.subscriptionEntry = recordClass("reg_object_subscription_entry", sizeof(SubscriptionEntry),
                                              function_cast<method>(&subscriptionEntryFree));
    g_classes.subscriber = recordClass("reg_object_subscriber", sizeof(Subscriber), function_cast<method>(&emptyFree));
    syms();

    store::installStore();

    // The present hooks are read, only these fields replaced and the whole set written back, so
    // that fields filled elsewhere survive. The seams below are handled in the same way.
    FreeObjectHooks hooks = freeObjectHooks();
    hooks.releaseCanFree = [](t_object *x) { return object_release_canfree(x) != 0; };
    hooks.unregister = [](t_object *x) -> long { return object_unregister(x); };
    hooks.clearEventSubject = &eventcontext_forget_object;
    setFreeObjectHooks(hooks);

    ObjectSeams seams = objectSeams();
    seams.registeredSplit = [](t_symbol *s, t_symbol **name_space, t_symbol **name) -> long {
        return reg_object_singlesym_split(s, name_space, name) == ZOV_ERR_NONE;
    };
    seams.registeredFind = [](t_symbol *name_space, t_symbol *name) {
        return static_cast<t_object *>(object_findregistered(name_space, name));
    };
    setObjectSeams(seams);
}

} // namespace zov::registration

extern "C" {

// The caller must go on with the result, not with x: it may be x, a copy of x, the object that
// already had the name, or null, and x may have been released on the way.
void *object_register(t_symbol *name_space, t_symbol *s, void *x)
{
    auto *o = static_cast<t_object *>(x);
    if (!o)
        return nullptr;
    // Having no store does not stop the registration. recordRegistration then marks the pointer
    // map's entry as storeless, and the object is found through that.
    if (!object_obex_enforce(o))
        cpost("trying to register object, but no obex pointer\n");
    if (s == syms().empty) {
        object_unregister(o);
        return o;
    }
    if (!s)
        s = symbol_unique();
    if (!name_space)
        name_space = syms().nobox;
    if (g_zov_debug)
        post("registering: %s in %p", s->s_name, static_cast<void *>(name_space));
    // object_findregistered reads such a text as namespace and name in one, so a plain name of
    // this form would be ambiguous. The object comes back unregistered.
    if (std::strncmp(s->s_name, "obj:", 4) == 0) {
        error("object_register: trying to register object using single symbol registered object syntax %s", s->s_name);
        return o;
    }
    t_hashtab *table = reg_object_namespace_fromsym(name_space);
    if (!table)
        return nullptr;
    /* Both stores below go to slots of large tables that are seldom in the cache: their
       misses are asked for together rather than one store after the other. */
    zov::prefetchSlotForStore(table, s);
    zov::prefetchSlotForStore(zov::registration_pointer_map(), pointerKey(o));
    t_object *registered;
    bool madeRecord = false;
    {
        GlobalRegion region;
        registered = registerInRegion(table, name_space, s, o, &madeRecord);
    }
    // Outside the region, and only for a new record: a further reference to an existing
    // registration has no subscribers left to attach.
    if (madeRecord)
        attachWaitingSubscribers(name_space, s, registered);
    return registered;
}

// Gives back one reference. ZOV_ERR_GENERIC says that others still hold the registration, and
// registerInRegion relies on that to tell whether the old name is free. An object that is not
// registered gives ZOV_ERR_NONE.
t_zov_err object_unregister(void *x)
{
    auto *o = static_cast<t_object *>(x);
    if (!o)
        return ZOV_ERR_NONE;
    ObexRecord *record = zov::store::recordOf(o);
    bool freeable = !record || record->refcount.load() < 1;
    /* Most objects freed were never registered: they skip the global region. */
    t_symbol *name_space = nullptr;
    t_symbol *name = nullptr;
    if (registeredName(o, &name_space, &name)) {
        GlobalRegion region;
        // Asked again inside the region, since another thread may have ended the registration
        // after the first test. The record must also point back to o.
        t_reg_object *r = registeredName(o, &name_space, &name) ? recordBeforeRemoval(name_space, name) : nullptr;
        if (r && r->object == o) {
            /* Without a store there is no retain count to take the reference from. */
            if (r->refcount < 2 || !record)
                --r->refcount;
            else
                object_release_canfree(o);
            // With both counts at 2, object_release_canfree takes the store's to 1 and, through
            // object_decrement_registered, the record's to 1, so the name stays. The next call
            // finds the record below 2, takes it to 0 and ends the registration.
            if (g_zov_debug)
                post("unregistering: %s in %p. ref count now %d", name->s_name, static_cast<void *>(name_space),
                     static_cast<int>(r->refcount));
            if (r->refcount >= 1)
                return ZOV_ERR_GENERIC;
            endRegistration(o, r, name_space);
            return ZOV_ERR_NONE;
        }
    }
    // A self-attached object without a registration gets its "free" here, since endRegistration
    // did not send one. The count was read on entry: while references remain, nothing is
    // announced.
    if (freeable && record && (record->flags.load() & OBEX_FLAG_SELF_ATTACHED))
        object_notify(o, syms().free, nullptr);
    return ZOV_ERR_NONE;
}

void *object_findregistered(t_symbol *name_space, t_symbol *s)
{
    if (isEmpty(s))
        return nullptr;
    if (std::strncmp(s->s_name, "obj:", 4) == 0) {
        t_symbol *foundSpace = nullptr;
        t_symbol *foundName = nullptr;
        // If the text does not split into a registered name, s stays as it is and is looked up
        // like any other name.
        if (reg_object_singlesym_split(s, &foundSpace, &foundName) == ZOV_ERR_NONE) {
            if (foundSpace != name_space) {
                error("object_findregistered: looking for single sym registered object %s in namespace:%s, but "
                      "found in %s",
                      s->s_name, name_space ? name_space->s_name : "", foundSpace->s_name);
                return nullptr;
            }
            s = foundName;
        }
    }
    t_reg_object *r = lookupAs<t_reg_object>(reg_object_namespace_fromsym(name_space), s);
    // No reference is added for the caller; one who needs the object to stay has to retain it.
    return r ? r->object : nullptr;
}

t_zov_err object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x)
{
    if (!s)
        return ZOV_ERR_GENERIC;
    // Only the store is read. Passing a null name_space asks for the name alone, and on failure
    // neither output is written.
    ObexRecord *record = zov::store::recordOf(x);
    if (!record || !record->name || (name_space && !record->name_space))
        return ZOV_ERR_GENERIC;
    *s = record->name;
    if (name_space)
        *name_space = record->name_space;
    return ZOV_ERR_NONE;
}

t_zov_err object_register_getnames(t_symbol *name_space, long *namecount, t_symbol ***names)
{
    t_hashtab *table = reg_object_namespace_fromsym(name_space);
    if (!table || !namecount || !names)
        return ZOV_ERR_GENERIC;
    *namecount = 0;
    *names = nullptr;
    // With the count at 0 and no buffer given, hashtab_getkeys provides the memory, as in
    // KeySnapshot, which gives it back with sysmem_freeptr. That is left to the caller here.
    return hashtab_getkeys(table, namecount, names);
}

t_symbol *reg_object_singlesym(t_symbol *name_space, t_symbol *s)
{
    // Only a registered name gets the joined form, for example "obj:box:u123000001", so that the
    // split below can find it again.
    if (isEmpty(name_space) || isEmpty(s) || !recordNamed(name_space, s))
        return nullptr;
    std::string text = std::string("obj:") + name_space->s_name + ":" + s->s_name;
    return gensym(text.c_str());
}

t_zov_err reg_object_singlesym_split(t_symbol *ss, t_symbol **name_space, t_symbol **s)
{
    // The outputs are cleared before anything can fail, so a caller that ignores the result reads
    // null and not an old value.
    if (name_space)
        *name_space = nullptr;
    if (s)
        *s = nullptr;
    if (!ss || !name_space || !s)
        return ZOV_ERR_GENERIC;
    std::string spaceText;
    std::string nameText;
    if (!splitSingleSymbol(ss->s_name, spaceText, nameText))
        return ZOV_ERR_GENERIC;
    t_symbol *foundSpace = gensym(spaceText.c_str());
    t_symbol *foundName = gensym(nameText.c_str());
    // A well-formed text is not enough: the pair counts only while the name is registered.
    if (!recordNamed(foundSpace, foundName))
        return ZOV_ERR_GENERIC;
    *name_space = foundSpace;
    *s = foundName;
    return ZOV_ERR_NONE;
}

t_hashtab *reg_object_namespace_fromsym(t_symbol *name_space)
{
    return innerTable(zov::registration_namespaces(), name_space, namespaceSlots(name_space), true);
}

t_hashtab *reg_object_namespace_lookup(t_symbol *name_space)
{
    return innerTable(zov::registration_namespaces(), name_space, 0, false);
}

t_reg_object *reg_object_findbyptr(void *x) { return zov::registration::recordOfServer(static_cast<t_object *>(x)); }

void reg_object_free(t_reg_object *x)
{
    if (!x || !x->clients)
        return;
    GlobalRegion region;
    // The table holds its clients as references, so they outlive it.
    object_free(x->clients);
    x->clients = nullptr;
}

t_symbol *symbol_unique(void)
{
    UniquePool &pool = uniquePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Below this level a new name is made even though released ones are waiting. The oldest is
    // taken first, and it leaves members as well, or it could not be pooled again at its next
    // release.
    if (pool.names.size() >= UNIQUE_POOL_REUSE_AT) {
        t_symbol *reused = pool.names.front();
        pool.names.pop_front();
        pool.members.erase(reused, zov::PointerSet::hashOf(reused));
        if (g_zov_debug)
            post("symbol_unique: reusing %s", reused->s_name);
        return reused;
    }
    // "u", three digits of chance, then the count in at least six digits: written by hand,
    // since every box takes one and formatting through the C library costs more than the rest.
    const long random = ((rerand() % 1000) + 1000) % 1000;
    // rerand may be negative, hence the added 1000 above: -7 becomes 993. The digits are written
    // from the end of this buffer backwards, since the lowest one comes first.
    char digits[24];
    char *start = digits + sizeof digits;
    *--start = '\0';
    // The loop goes on until the count is used up and six digits stand: 42 gives 000042. With 993
    // the whole name is u993000042.
    for (unsigned long n = static_cast<unsigned long>(++pool.counter), width = 0; n || width < 6; n /= 10, ++width)
        *--start = static_cast<char>('0' + n % 10);
    char text[32] = {'u', static_cast<char>('0' + random / 100), static_cast<char>('0' + random / 10 % 10),
                     static_cast<char>('0' + random % 10)};
    // The length takes in the closing zero. Four characters, at most 20 digits of a 64-bit count
    // and that zero make 25, within the 32 of text.
    std::memcpy(text + 4, start, static_cast<size_t>(digits + sizeof digits - start));
    return gensym(text);
}

long symbol_is_unique(t_symbol *s)
{
    // Matches what symbol_unique makes for counts up to 999999: u, three digits and six more, 10
    // characters in all. The test goes by form alone, so a name chosen by hand, such as
    // u123456789, passes as well. A longer count gives a longer name, which is not pooled.
    if (!s || s->s_name[0] != 'u' || std::strlen(s->s_name) != 10)
        return 0;
    for (const char *c = s->s_name + 1; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
    }
    return 1;
}

t_zov_err object_retain(t_object *x)
{
    ObexRecord *record = zov::store::recordEnforced(x);
    if (!record)
        return ZOV_ERR_GENERIC;
    record->refcount.fetch_add(1);
    return ZOV_ERR_NONE;
}

t_zov_err object_release(t_object *x)
{
    // freeobject asks object_release_canfree through the hook set at startup, so the object ends
    // only with its last reference.
    freeobject(x);
    return ZOV_ERR_NONE;
}

long object_release_canfree(t_object *x)
{
    ObexRecord *record = zov::store::recordOf(x);
    // Without a store nothing is counted, so the first release is also the last.
    if (!record)
        return 1;
    GlobalRegion region;
    // fetch_sub returns the count before the change, hence the second subtraction: 3 gives 2
    // remaining, the record's count follows down and the result is 0. With 1 nothing remains, and
    // the record is left to object_unregister.
    int32_t remaining = record->refcount.fetch_sub(1) - 1;
    if (remaining >= 1)
        object_decrement_registered(x);
    return remaining < 1;
}

void object_decrement_registered(t_object *x)
{
    GlobalRegion region;
    t_reg_object *r = zov::registration::recordOfServer(x);
    // The record's last reference is not taken here. Going from 1 to 0 has to run through
    // object_unregister, which also tells the clients and clears the tables.
    if (!r || r->refcount < 2)
        return;
    --r->refcount;
    if (g_zov_debug)
        post("decrementing: %s in %p. ref count now %d", r->name->s_name, static_cast<void *>(x),
             static_cast<int>(r->refcount));
}

// Links both ways: the server's record lists the client for notifications, and the client's store
// lists the server so that the client can leave when it goes. Returns the server, also when the
// client was attached before, or null if the name is not registered.
void *object_attach(t_symbol *name_space, t_symbol *s, void *x)
{
    auto *client = static_cast<t_object *>(x);
    if (!client)
        return nullptr;
    auto *server = static_cast<t_object *>(object_findregistered(name_space, s));
    if (!server)
        return nullptr;
    ObexRecord *serverRecord = zov::store::recordOf(server);
    // Self-attachment is a flag only. An entry in the object's own clients table would make it its
    // own server in the lists as well.
    if (client == server) {
        if (!serverRecord)
            return nullptr;
        serverRecord->flags.fetch_or(OBEX_FLAG_SELF_ATTACHED);
        return server;
    }
    /* A client without a store could not leave its servers when it is freed: refused. */
    ObexRecord *clientRecord = zov::store::recordEnforced(client);
    if (!clientRecord)
        return nullptr;
    GlobalRegion region;
    // The name was looked up before the region was entered, so the registration is checked again
    // before anything is linked to it.
    t_reg_object *r = zov::registration::recordOfServer(server);
    if (!r)
        return nullptr;
    if (!r->clients) {
        r->clients = hashtab_new(CLIENT_TABLE_SLOTS);
        if (!r->clients)
            return nullptr;
        // The clients belong to others: without this flag, freeing the table could free them too.
        hashtab_flags(r->clients, OBJ_FLAG_REF);
    }
    if (serverRecord)
        serverRecord->flags.fetch_or(OBEX_FLAG_HAS_CLIENTS);
    t_object *present = nullptr;
    // Stops a repeated attach before addServer, which does not look for duplicates and would count
    // the server twice.
    if (hashtab_lookup(r->clients, pointerKey(client), &present) == ZOV_ERR_NONE) {
        if (g_zov_debug)
            post("object_attach: object %p is already attached to object %p", x, static_cast<void *>(server));
        return server;
    }
    hashtab_storeflags(r->clients, pointerKey(client), client, OBJ_FLAG_REF);
    addServer(clientRecord, server);
    return server;
}

t_zov_err object_detach(t_symbol *name_space, t_symbol *s, void *x)
{
    auto *client = static_cast<t_object *>(x);
    if (!client)
        return ZOV_ERR_GENERIC;
    auto *server = static_cast<t_object *>(object_findregistered(name_space, s));
    if (!server)
        return ZOV_ERR_GENERIC;
    ObexRecord *serverRecord = zov::store::recordOf(server);
    if (client == server) {
        if (serverRecord)
            serverRecord->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_SELF_ATTACHED));
        return ZOV_ERR_NONE;
    }
    GlobalRegion region;
    t_reg_object *r = zov::registration::recordOfServer(server);
    if (!r || !r->clients) {
        if (serverRecord)
            serverRecord->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_HAS_CLIENTS));
        return ZOV_ERR_GENERIC;
    }
    // The entry is taken out without freeing the client. The result tells whether the client's
    // side has a link to remove too.
    bool wasAttached = hashtab_chuckkey(r->clients, pointerKey(client)) == ZOV_ERR_NONE;
    // The flag follows the table: it goes when the last client leaves, not with each one.
    if (hashtab_getsize(r->clients) == 0 && serverRecord)
        serverRecord->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_HAS_CLIENTS));
    if (wasAttached) {
        if (ObexRecord *clientRecord = zov::store::recordOf(client))
            zov::registration::removeServer(clientRecord, server);
        // Raised only when a client really left, as a walk has no reason to distrust its clients
        // otherwise.
        g_attachGeneration.fetch_add(1, std::memory_order_release);
    } else if (g_zov_debug) {
        post("object_detach: object %p wasn't attached to object %p", x, static_cast<void *>(server));
    }
    return ZOV_ERR_NONE;
}

t_zov_err object_attach_byptr(void *x, void *registeredobject)
{
    auto *server = static_cast<t_object *>(registeredobject);
    t_symbol *name_space = nullptr;
    t_symbol *name = nullptr;
    if (!server || !registeredName(server, &name_space, &name)) {
        t_symbol *serverClass = object_classname(server);
        t_symbol *clientClass = object_classname(x);
        error("object_attach_byptr: %s is not registered. trying to attach %s", serverClass ? serverClass->s_name : "",
              clientClass ? clientClass->s_name : "");
        return ZOV_ERR_GENERIC;
    }
    /* An object attached to itself (every box is) is the server its own name finds: only the
       mark is set, as object_attach would, without looking the name up. */
    if (x == server) {
        if (ObexRecord *record = zov::store::recordOf(server))
            record->flags.fetch_or(OBEX_FLAG_SELF_ATTACHED);
        return ZOV_ERR_NONE;
    }
    // Goes through the name, so the linking is done in one place. The name found here is checked
    // again by object_attach.
    object_attach(name_space, name, x);
    return ZOV_ERR_NONE;
}

t_zov_err object_attach_byptr_register(void *x, void *object_to_attach, t_symbol *reg_name_space)
{
    auto *server = static_cast<t_object *>(object_to_attach);
    t_symbol *name_space = nullptr;
    t_symbol *name = nullptr;
    // Only an unregistered server gets a new unique name in reg_name_space. One already registered
    // keeps its own namespace, and the argument is then not used.
    if (server && !registeredName(server, &name_space, &name))
        object_register(reg_name_space, symbol_unique(), server);
    object_attach_byptr(x, server);
    return ZOV_ERR_NONE;
}

t_zov_err object_detach_byptr(void *x, void *registeredobject)
{
    auto *server = static_cast<t_object *>(registeredobject);
    t_symbol *name_space = nullptr;
    t_symbol *name = nullptr;
    if (!server || !registeredName(server, &name_space, &name))
        return ZOV_ERR_GENERIC;
    // Uses the name the server has now, so a server renamed since the attach is still found.
    object_detach(name_space, name, x);
    return ZOV_ERR_NONE;
}

// Stores the wish for a name and attaches at once if the name is already registered. Null
// therefore does not always mean failure: it is also the answer while the name is still awaited,
// and for a client already subscribed to it.
void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *x)
{
    auto *client = static_cast<t_object *>(x);
    if (!client || isEmpty(s))
        return nullptr;
    if (!name_space)
        name_space = syms().nobox;
    ObexRecord *clientRecord = zov::store::recordEnforced(client);
    if (!clientRecord || !g_classes.subscriptionEntry || !g_classes.subscriber)
        return nullptr;
    {
        GlobalRegion region;
        if (!g_subscriptions && !(g_subscriptions = hashtab_new(0)))
            return nullptr;
        // Set before the entry is stored and before the attach below. A registration that still
        // reads false is then found by object_attach, and one that reads true looks for the entry.
        g_anySubscriptions.store(true, std::memory_order_release);
        t_hashtab *entries = innerTable(g_subscriptions, name_space, 0, true);
        auto *entry = lookupAs<SubscriptionEntry>(entries, s);
        if (!entry) {
            entry = reinterpret_cast<SubscriptionEntry *>(newRecordObject(g_classes.subscriptionEntry));
            if (!entry)
                return nullptr;
            entry->name_space = name_space;
            entry->name = s;
            entry->subscribers = hashtab_new(SUBSCRIBER_TABLE_SLOTS);
            hashtab_store(entries, s, &entry->ob);
        }
        t_object *present = nullptr;
        // The first subscription stays as it was, its class filter included.
        if (hashtab_lookup(entry->subscribers, pointerKey(client), &present) == ZOV_ERR_NONE)
            return nullptr;
        auto *subscriber = reinterpret_cast<Subscriber *>(newRecordObject(g_classes.subscriber));
        if (!subscriber)
            return nullptr;
        subscriber->name_space = name_space;
        subscriber->name = s;
        subscriber->classname = classname;
        subscriber->client = client;
        hashtab_store(entry->subscribers, pointerKey(client), &subscriber->ob);
        clientRecord->flags.fetch_or(zov::registration::OBEX_FLAG_SUBSCRIBED);
    }
    // Called after the region's block, with the entry already in place. If a registration comes in
    // between, both sides may try to attach, and the clients table lets only one of them link.
    auto *server = static_cast<t_object *>(object_attach(name_space, s, client));
    if (!server)
        return nullptr;
    // Told to this client alone, as the server's other clients gain nothing from it.
    object_notify_specific(server, syms().subscribe_attach, server, client);
    return server;
}

t_zov_err object_unsubscribe(t_symbol *name_space, t_symbol *s, t_symbol *, void *x)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    if (!name_space)
        name_space = syms().nobox;
    {
        GlobalRegion region;
        t_hashtab *entries = innerTable(g_subscriptions, name_space, 0, false);
        auto *entry = lookupAs<SubscriptionEntry>(entries, s);
        // The unnamed class argument plays no part: a client has one subscription per name,
        // whatever its filter.
        if (!entry || hashtab_delete(entry->subscribers, pointerKey(x)) != ZOV_ERR_NONE)
            return ZOV_ERR_GENERIC;
        // The last subscriber takes the entry with it. The flag g_anySubscriptions stays set, so
        // later registrations go on looking in the table.
        if (hashtab_getsize(entry->subscribers) == 0)
            hashtab_delete(entries, s);
    }
    // The subscription goes first; otherwise a registration in between could attach the client
    // again. An unregistered name makes the detach fail, which is no error here.
    object_detach(name_space, s, x);
    return ZOV_ERR_NONE;
}

// Sets the same flag as attaching an object to itself, but makes the store if needed and asks for
// no registration.
void object_obex_autostimulate_set(void *x, long on)
{
    if (ObexRecord *record = zov::store::recordEnforced(x)) {
        if (on)
            record->flags.fetch_or(OBEX_FLAG_SELF_ATTACHED);
        else
            record->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_SELF_ATTACHED));
    }
}

// Changes the flag only; the clients table is not touched, and object_attach and object_detach set
// the flag again from what they find.
void object_obex_has_clients_set(void *x, long on)
{
    if (ObexRecord *record = zov::store::recordEnforced(x)) {
        if (on)
            record->flags.fetch_or(OBEX_FLAG_HAS_CLIENTS);
        else
            record->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_HAS_CLIENTS));
    }
}

// Only the flag changes, no table and no name. registeredName also asks for a name, so setting the
// flag alone does not make an object count as registered.
void object_obex_registered_set(void *x, long on)
{
    if (ObexRecord *record = zov::store::recordEnforced(x)) {
        if (on)
            record->flags.fetch_or(OBEX_FLAG_REGISTERED);
        else
            record->flags.fetch_and(~static_cast<t_atom_long>(OBEX_FLAG_REGISTERED));
    }
}

} // extern "C"

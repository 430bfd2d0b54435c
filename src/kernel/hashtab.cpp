/* Key indexes. A slot list of a locking table gets a key index (hashtabindex.h) when a lookup
   first finds a key in it, or once a store finds it holding 4 entries; the index is changed
   under the slot list's lock, and the slot lists stay the record of entries and order. Until
   then the slot is walked under its lock: most slots of a large table (a registration namespace
   of 10,007 slots) hold one key that is stored and removed without a lookup ever finding it,
   and an index each was a large share of a registered box's memory. Removals and walks do not
   make indexes, nor does zov::lookupBeforeRemoval. A read-only table takes no lock, so it
   indexes a slot only once the slot holds 8 entries and walks shorter ones (documents read from
   JSON are such tables, most holding a handful of keys).

   Memory. Slot lists are made by compare-and-swap (the loser of a race frees its list); the
   array of the indexes' pointers is made with the first index (also by compare-and-swap), so a
   table that never indexes keeps only its slot array, and each index holds its first item array
   (four places) inside itself: 192 bytes from the small-block heap (about 200 bytes for a short
   indexed slot), with the list of shells made on the first removal. Entries removed from an
   indexed slot are emptied of their values and kept as shells that the slot's next new entries
   reuse, so a table keeps about its largest size in entry objects until it is freed; an entry
   whose flags keep it (hashtab_keyflags) goes back to its holder instead, once no lock-free
   reader is reading through it. A slot of 64 entries or more makes its entries in batches
   ahead of need (kept as shells), so that they lie side by side rather than between list
   nodes.

   Values. An index item keeps a copy of the entry's value beside the key, so a lookup reads one
   place in memory; every store, replacement and hashtab_entry_null updates both. An entry
   handed out (hashtab_lookupentry, hashtab_funall, hashtab_funall_sorted,
   hashtab_entriestolinklist) is marked in its item (the key's low bit), and lookups of it read
   the entry, where its holder may write; a value written into an entry reached by walking the
   slot lists by hand is seen once its key is stored again.

   Lookups in an indexed slot take no lock, in short slots as in long ones: each index has a
   sequence number that writers make odd inside SlotIndex::WriteSection, and readers keep a
   result only when the number was even and did not move (a null key, an empty slot and an index
   that lost track for want of memory are read under the lock). Entry fields readers load
   (value, flags) are written with release stores inside the table's code. */

#include "kernel/hashtab.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <new>
#include <unordered_map>
#include <vector>

#include "kernel/console.h"
#include "kernel/hashtabindex.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"

namespace {

t_class *s_hashtab_class = nullptr;
t_class *s_entry_class = nullptr;
t_symbol *s_sym_entry_new = nullptr;
t_symbol *s_sym_entry_free = nullptr;
t_symbol *s_sym_hashtab_free = nullptr;
t_symbol *s_sym_forward = nullptr;
t_symbol *s_sym_objfun = nullptr;
std::atomic<zov::HashtabNotify> s_notify{object_notify};

void notify(t_hashtab *x, t_symbol *message, void *data) { s_notify.load()(x, message, data); }

constexpr t_atom_long kNotFreed = OBJ_FLAG_REF | OBJ_FLAG_DATA;
constexpr t_atom_long kNotMessaged = OBJ_FLAG_DATA | OBJ_FLAG_MEMORY;

/* The table flags are set and read without a lock; relaxed atomics keep concurrent
   readers well defined. */
t_atom_long tableFlags(const t_hashtab *x)
{
    return x ? __atomic_load_n(&x->flags, __ATOMIC_RELAXED) : 0;
}

/* Values are pointer-sized words that callers sometimes fill with numbers whatever the
   flags say; the validity word is read only through a pointer known to be a live object. */
bool isObject(void *value)
{
    return zov::live_object_contains(value) && static_cast<t_object *>(value)->o_magic == OBJECT_VALIDITY;
}

t_atom_long slotOf(const t_hashtab *x, t_symbol *key)
{
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_uint>(key) % static_cast<t_ptr_uint>(x->slotcount));
}

/* Entry fields that lock-free readers load (value, flags) are written with release stores
   and read with acquire loads; see hashtabindex.h. */
void setValue(t_hashtab_entry *entry, t_object *value) { __atomic_store_n(&entry->value, value, __ATOMIC_RELEASE); }
void setEntryFlags(t_hashtab_entry *entry, t_atom_long flags) { __atomic_store_n(&entry->flags, flags, __ATOMIC_RELEASE); }

t_linklist *loadSlot(t_hashtab *x, t_atom_long slot) { return __atomic_load_n(&x->slots[slot], __ATOMIC_ACQUIRE); }

/* The key's slot list, made on the first store into the slot. Two threads storing into
   an empty slot at once both make a list, and the one that does not get it into the slot
   first frees its own and uses the other's, so neither entry is lost. */
t_linklist *slotForStore(t_hashtab *x, t_atom_long slot)
{
    t_linklist *list = loadSlot(x, slot);
    if (list)
        return list;
    t_linklist *made = linklist_new();
    if (!made)
        return nullptr;
    /* No other thread can see the list before it is in the slot, so its flag needs no lock. */
    if (__atomic_load_n(&x->readonly, __ATOMIC_RELAXED))
        __atomic_store_n(&made->readonly, t_atom_long{1}, __ATOMIC_RELAXED);
    if (__atomic_compare_exchange_n(&x->slots[slot], &list, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    object_free(made);
    return list;
}


/* A slot's index lives as long as the table: readers may be inside it at any time. */
zov::SlotIndex *slotIndex(t_hashtab *x, t_atom_long slot)
{
    hashtab_index *index = __atomic_load_n(&x->index, __ATOMIC_ACQUIRE);
    return index ? __atomic_load_n(&index[slot].slot, __ATOMIC_ACQUIRE) : nullptr;
}

/* The table's array of slot indexes, made with the first index: a table whose slots are
   never indexed (a read-only one holding a few keys, as most documents' are) never pays
   for it. Two threads making it at once keep the first one published. */
hashtab_index *indexArray(t_hashtab *x)
{
    hashtab_index *index = __atomic_load_n(&x->index, __ATOMIC_ACQUIRE);
    if (index)
        return index;
    auto *made = reinterpret_cast<hashtab_index *>(
        sysmem_newptrclear(static_cast<t_ptr_uint>(x->slotcount) * sizeof(hashtab_index)));
    if (!made)
        return nullptr;
    if (__atomic_compare_exchange_n(&x->index, &index, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    sysmem_freeptr(made);
    return index;
}

/* Below this many entries a slot is not indexed at a store. A read-only table takes no
   lock, so a lookup walks the slot's short list at once, and an index per slot would cost
   more to make and free than all the lookups it serves. A locking table's short slot is
   walked under its lock until a lookup first finds a key in it (see lookupSlowly): most
   slots of a large table such as a registration namespace hold one key that is stored and
   removed without ever being looked up, and their indexes were most of what such a key
   cost in memory. */
constexpr t_atom_long kReadOnlyIndexFrom = 8;
constexpr t_atom_long kLockingIndexFrom = 4;

/* Makes the slot's key index from what its list holds; the caller holds the slot list's
   lock. Without memory for it the slot is searched by walking its list under the lock, as
   an index that lost track is. */
zov::SlotIndex *makeIndex(t_hashtab *x, t_atom_long slot, t_linklist *list)
{
    hashtab_index *index = indexArray(x);
    if (!index)
        return nullptr;
    auto *ix = new (std::nothrow) zov::SlotIndex(x->slotcount);
    if (!ix)
        return nullptr;
    /* Entries stored while the slot had no index may have been handed out unseen. */
    for (t_llelem *node = list->head; node; node = node->next) {
        auto *entry = static_cast<t_hashtab_entry *>(node->thing);
        if (entry && entry->key)
            ix->insert(entry->key, entry, node, true);
    }
    if (!ix->complete()) {
        delete ix;
        return nullptr;
    }
    __atomic_store_n(&index[slot].slot, ix, __ATOMIC_RELEASE);
    return ix;
}

/* The slot's key index at a store: the one it has, or a new one once the slot has grown
   long; the caller holds the slot list's lock. */
zov::SlotIndex *indexForStore(t_hashtab *x, t_atom_long slot, t_linklist *list)
{
    if (zov::SlotIndex *ix = slotIndex(x, slot))
        return ix;
    const bool readonly = __atomic_load_n(&x->readonly, __ATOMIC_RELAXED) != 0;
    if (list->count < (readonly ? kReadOnlyIndexFrom : kLockingIndexFrom))
        return nullptr;
    return makeIndex(x, slot, list);
}

using Found = zov::SlotIndex::Found;

/* Finds a key's entry and its node; the caller holds the slot list's lock. */
Found findEntry(t_hashtab *x, t_atom_long slot, t_linklist *list, t_symbol *key)
{
    zov::SlotIndex *ix = key ? slotIndex(x, slot) : nullptr;
    if (ix && ix->complete())
        return ix->findLocked(key);
    for (t_llelem *node = list->head; node; node = node->next) {
        auto *entry = static_cast<t_hashtab_entry *>(node->thing);
        if (entry && entry->key == key)
            return {entry, node, nullptr};
    }
    return {};
}

bool silent(const t_hashtab *x, t_atom_long entryflags) { return ((tableFlags(x) | entryflags) & OBJ_FLAG_SILENT) != 0; }

/* Frees a value that a store replaces, by the flags of the table and of the old entry. */
void freeReplacedValue(t_object *value, t_atom_long flags)
{
    if (!value || (flags & kNotFreed))
        return;
    if (flags & OBJ_FLAG_MEMORY)
        sysmem_freeptr(value);
    else if (isObject(value))
        object_free(value);
}

/* The entries of a long slot are made in batches, a little ahead of need, so that they lie
   side by side rather than each between list nodes: a lookup's one read outside the index
   then lands on fewer pages. The spare ones wait among the slot's shells. */
constexpr long kBatchFrom = 64;
constexpr long kBatchMost = 64;

void makeShells(zov::SlotIndex *ix)
{
    t_hashtab_entry *made[kBatchMost];
    const long wanted = std::min(kBatchMost, ix->size() / 8);
    long count = 0;
    while (count < wanted && (made[count] = hashtab_entry_new(nullptr, nullptr)))
        ++count;
    /* Shells are taken last kept first: kept in reverse, they are used in address order. */
    while (count > 0)
        ix->keepShell(made[--count]);
}

/* A new entry for the slot: a shell the slot's index kept, or a new object. */
t_hashtab_entry *newEntry(t_hashtab *x, zov::SlotIndex *ix, t_symbol *key, t_object *value, t_atom_long flags)
{
    if (ix && ix->size() >= kBatchFrom && !ix->hasShell())
        makeShells(ix);
    t_hashtab_entry *entry = ix ? ix->takeShell() : nullptr;
    if (entry) {
        __atomic_store_n(&entry->key, key, __ATOMIC_RELEASE);
        setValue(entry, value);
    } else {
        entry = hashtab_entry_new(key, value);
        if (!entry)
            return nullptr;
    }
    setEntryFlags(entry, flags);
    __atomic_store_n(&entry->parent, x, __ATOMIC_RELEASE);
    return entry;
}

/* Entries whose element flags keep them alive when they leave their list (see
   hashtab_keyflags) outlive the table's hold on them: they forget the table, which may be
   freed before them. The caller holds the list's lock. */
bool keptByFlags(t_llelem *node)
{
    auto *entry = static_cast<t_hashtab_entry *>(node->thing);
    if (!entry || !(node->flags & kNotFreed))
        return false;
    __atomic_store_n(&entry->parent, nullptr, __ATOMIC_RELEASE);
    return true;
}

/* An entry that someone retained is not freed when the table lets it go, and may outlive
   the table: it takes the table's ownership flags into its own and forgets the table, so
   that its free, whenever it comes, frees its value as the table would have. */
void detachIfHeld(t_hashtab_entry *entry)
{
    t_hashtab *table = __atomic_load_n(&entry->parent, __ATOMIC_ACQUIRE);
    if (!table || !zov::freeObjectHooks().hasSideRecords(&entry->ob))
        return;
    setEntryFlags(entry, entry->flags | (tableFlags(table) & (kNotFreed | OBJ_FLAG_MEMORY)));
    __atomic_store_n(&entry->parent, nullptr, __ATOMIC_RELEASE);
}

/* Before a slot list is freed with its entries: those kept by their element flags or held
   by someone outlive the table. */
void disownKeptEntries(t_linklist *list)
{
    zov::LinklistGuard guard(list);
    for (t_llelem *node = list->head; node; node = node->next)
        if (!keptByFlags(node) && node->thing)
            detachIfHeld(static_cast<t_hashtab_entry *>(node->thing));
}

/* Gives back an entry that is no longer in the table: its value is freed by the flags.
   An entry of an indexed slot is kept as a shell, since a reader may still be reading it. */
void releaseEntry(t_linklist *list, zov::SlotIndex *ix, t_hashtab_entry *entry)
{
    if (!ix) {
        detachIfHeld(entry);
        object_free(entry);
        return;
    }
    hashtab_entry_free(entry);
    zov::LinklistGuard guard(list);
    ix->keepShell(entry);
}

/* How a store treats a key the table already holds: its value and flags replaced (the old
   value freed by the flags), its value alone replaced (hashtab_store_safe), or left as it is
   with its value handed back (storeIfAbsent). */
enum class Present { Replace, ReplaceValue, Keep };

t_zov_err storeEntry(t_hashtab *x, t_symbol *key, t_object *value, long entryflags, Present present,
                t_object **held = nullptr)
{
    const bool safe = present == Present::ReplaceValue;
    if (!x || !x->slots)
        return -1;
    /* The slot is worked out once: a division waits longer than the rest of a short store. */
    const t_atom_long slot = slotOf(x, key);
    t_linklist *list = slotForStore(x, slot);
    if (!list)
        return present == Present::Keep ? -1 : 0;
    /* The list's record, its lock and the slot's index are fetched side by side rather than
       each after the one before it. */
    zov::prefetchListForWrite(list);
    if (zov::SlotIndex *ix = slotIndex(x, slot))
        ix->prefetchForWrite();
    t_object *replaced = nullptr;
    t_atom_long replacedFlags = 0;
    t_atom_long newflags = entryflags;
    {
        zov::LinklistGuard guard(list);
        zov::SlotIndex *ix = indexForStore(x, slot, list);
        zov::SlotIndex::WriteSection section(ix);
        Found found = findEntry(x, slot, list, key);
        if (t_hashtab_entry *entry = found.entry) {
            if (present == Present::Keep) {
                *held = entry->value;
                return 1;
            }
            if (!safe) {
                replaced = entry->value;
                replacedFlags = tableFlags(x) | entry->flags;
                setEntryFlags(entry, entryflags);
            }
            setValue(entry, value);
            if (found.item)
                zov::SlotIndex::copyValue(found.item, value);
            newflags = entry->flags;
        } else {
            newflags = safe ? 0 : entryflags;
            t_hashtab_entry *fresh = newEntry(x, ix, key, value, newflags);
            if (!fresh)
                return -1;
            if (linklist_append_nolock(list, fresh) < 0) {
                setValue(fresh, nullptr);
                if (ix)
                    ix->keepShell(fresh);
                else
                    object_free(fresh);
                return -1;
            }
            if (ix && key) {
                ix->insert(key, fresh, list->tail);
            } else if (zov::SlotIndex *made = key ? slotIndex(x, slot) : nullptr) {
                /* A lookup made while the entry was being made (on this thread, the lock
                   being recursive) indexed the slot without it. */
                zov::SlotIndex::WriteSection late(made);
                made->insert(key, fresh, list->tail);
            }
        }
    }
    if (replaced != value)
        freeReplacedValue(replaced, replacedFlags);
    if (!silent(x, newflags))
        notify(x, s_sym_entry_new, key);
    return 0;
}

/* What a lookup hands back: the entry and its value and flags as read together. */
struct EntryView {
    t_hashtab_entry *entry = nullptr;
    t_object *value = nullptr;
    t_atom_long flags = 0;
    bool found = false;
};

/* What a lookup needs beyond the value: the entry handed back, its flags too, or the
   value alone (the index keeps a copy beside the key, so that is one read in memory). */
enum class Want { Value, Entry, Flags };

template <Want want>
EntryView viewOf(t_hashtab_entry *entry)
{
    if (!entry)
        return {};
    return {entry, __atomic_load_n(&entry->value, __ATOMIC_ACQUIRE),
            want == Want::Flags ? __atomic_load_n(&entry->flags, __ATOMIC_ACQUIRE) : 0, true};
}

/* What a lock-free reader reads through an entry it found: the value a holder may have
   written (handed out), the flags. Inside a read section, so that the entry cannot be given to
   a holder who frees it meanwhile (see hashtabindex.h); false when a writer entered the slot
   since the reader began. Inline, so that the reader's view stays in registers: handed the
   address of a view half written in pieces, every lookup read it back whole and waited. */
template <Want want>
[[gnu::always_inline]] inline bool readEntry(zov::SlotIndex *ix, uint64_t begun, const zov::SlotIndex::Read &read,
                                             EntryView *seen)
{
    if (!ix->enterEntry(begun))
        return false;
    zov::pauseReadingEntry(read.entry);
    if (read.handedOut)
        seen->value = __atomic_load_n(&read.entry->value, __ATOMIC_ACQUIRE);
    if (want == Want::Flags)
        seen->flags = __atomic_load_n(&read.entry->flags, __ATOMIC_ACQUIRE);
    ix->leaveEntry();
    return true;
}

/* One search of a slot's index without a lock (see hashtabindex.h). False when it cannot
   answer: a key the index cannot hold, an index that lost track, or a writer in the slot. */
template <Want want>
[[gnu::always_inline]] inline bool readIndex(zov::SlotIndex *ix, t_symbol *key, t_ptr_uint place, EntryView *view)
{
    if (!zov::SlotIndex::indexable(key))
        return false;
    const uint64_t begun = ix->readBegin();
    if (!ix->complete())
        return false;
    const zov::SlotIndex::Read read = ix->find<want != Want::Value>(key, place);
    EntryView seen;
    if (read.found) {
        /* An entry about to be handed out must be marked first, under the lock. */
        if (want == Want::Entry && !read.handedOut)
            return false;
        seen = {read.entry, read.value, 0, true};
        if ((read.handedOut || want == Want::Flags) && read.entry && !readEntry<want>(ix, begun, read, &seen))
            return false;
    }
    if (!ix->readValid(begun))
        return false;
    /* Field by field: a copy of the whole view reads back as one wide load what was just
       stored in narrower pieces, which waits for the stores to drain. */
    view->entry = seen.entry;
    view->value = seen.value;
    view->flags = seen.flags;
    view->found = seen.found;
    return true;
}

/* One search of the key's slot index without a lock; false also when the slot has no index
   yet. */
template <Want want>
[[gnu::always_inline]] inline bool readUnlocked(t_hashtab *x, t_symbol *key, EntryView *view)
{
    const auto address = reinterpret_cast<t_ptr_uint>(key);
    const auto count = static_cast<t_ptr_uint>(x->slotcount);
    zov::SlotIndex *ix = slotIndex(x, static_cast<t_atom_long>(address % count));
    return ix && readIndex<want>(ix, key, address / count, view);
}

/* A lookup's first try, without a lock: the slot's index when it has one; else an empty slot
   is a miss, and a read-only table's list is walked where it lies (it takes no lock, and no
   one changes it while it is read). False leaves the lookup to lookupSlowly: a locking
   table's unindexed list is walked under its lock. Inline in every lookup: most lookups are
   of documents' small read-only tables, where a call costs as much as the search. */
template <Want want>
[[gnu::always_inline]] inline bool readWithoutLock(t_hashtab *x, t_symbol *key, EntryView *view)
{
    const auto address = reinterpret_cast<t_ptr_uint>(key);
    const auto count = static_cast<t_ptr_uint>(x->slotcount);
    const auto slot = static_cast<t_atom_long>(address % count);
    if (zov::SlotIndex *ix = slotIndex(x, slot))
        return readIndex<want>(ix, key, address / count, view);
    t_linklist *list = loadSlot(x, slot);
    if (!list) {
        *view = {};
        return true;
    }
    if (!__atomic_load_n(&x->readonly, __ATOMIC_RELAXED) || !__atomic_load_n(&list->readonly, __ATOMIC_RELAXED))
        return false;
    /* One writer may still append (a registered class gaining a method): it links each node
       whole with a release store (linklist.cpp), so the links are read with acquire loads. */
    for (t_llelem *node = __atomic_load_n(&list->head, __ATOMIC_ACQUIRE); node;
         node = __atomic_load_n(&node->next, __ATOMIC_ACQUIRE)) {
        auto *entry = static_cast<t_hashtab_entry *>(node->thing);
        if (entry && entry->key == key) {
            *view = viewOf<want>(entry);
            return true;
        }
    }
    *view = {};
    return true;
}

/* A failed optimistic read means a writer was in the slot; after a few the reader waits
   for the writer on the slot's lock instead of spinning. */
constexpr int kOptimisticReads = 4;

/* Whether a lookup that finds its key in a slot without an index makes the slot's index,
   so that later lookups of the slot take no lock. Removals and walks look keys up only on
   their way to changing or visiting them, and leave the slot as it is. */
enum class Indexing { OnHit, Never };

/* The lookup the fast path could not answer: a few more tries without the lock, then the
   slot's list under its lock (an empty slot, a key the index cannot hold, an index that
   lost track, an entry to hand out for the first time). An entry handed out is marked in
   the index, so that later lookups read its value from the entry, where the caller may
   write it. */
template <Want want, Indexing indexing = Indexing::OnHit>
[[gnu::noinline]] t_zov_err lookupSlowly(t_hashtab *x, t_symbol *key, EntryView *view)
{
    const t_atom_long slot = slotOf(x, key);
    for (int attempt = 1; want != Want::Entry && key && slotIndex(x, slot) && attempt < kOptimisticReads; ++attempt) {
        if (readUnlocked<want>(x, key, view))
            return view->found ? 0 : -1;
    }
    t_linklist *list = loadSlot(x, slot);
    if (!list)
        return -1;
    zov::LinklistGuard guard(list);
    Found found = findEntry(x, slot, list, key);
    /* Entries of a new index are all marked handed out, this one too. */
    if (indexing == Indexing::OnHit && found.entry && zov::SlotIndex::indexable(key) &&
        !__atomic_load_n(&x->readonly, __ATOMIC_RELAXED) && !slotIndex(x, slot))
        makeIndex(x, slot, list);
    else if (want == Want::Entry && found.item && !zov::SlotIndex::handedOut(found.item->key)) {
        zov::SlotIndex::WriteSection section(slotIndex(x, slot));
        zov::SlotIndex::markHandedOut(found.item);
    }
    *view = viewOf<want>(found.entry);
    return view->found ? 0 : -1;
}

/* Reads a key's value (and its entry or flags, as asked). Inline in each caller, so that the
   view stays in registers. */
template <Want want = Want::Flags, Indexing indexing = Indexing::OnHit>
[[gnu::always_inline]] inline t_zov_err lookupView(t_hashtab *x, t_symbol *key, EntryView *view)
{
    if (!x || !x->slots)
        return -1;
    if (readWithoutLock<want>(x, key, view))
        return view->found ? 0 : -1;
    return lookupSlowly<want, indexing>(x, key, view);
}

/* Hands out an entry reached by a walk: see lookupSlowly. */
void handOut(t_hashtab *x, t_hashtab_entry *entry)
{
    EntryView view;
    if (entry && x)
        lookupSlowly<Want::Entry, Indexing::Never>(x, entry->key, &view);
}

/* Removes a key's entry: the clients hear of it first, then the entry leaves its list and
   is released outside the slot's lock; `keepValue` empties it first. An entry whose
   element flags say the list does not own it stays allocated. */
t_zov_err removeKey(t_hashtab *x, t_symbol *key, bool keepValue)
{
    EntryView view;
    if (lookupView<Want::Flags, Indexing::Never>(x, key, &view) != 0)
        return -1;
    if (!silent(x, view.flags))
        notify(x, s_sym_entry_free, key);
    const t_atom_long slot = slotOf(x, key);
    t_linklist *list = loadSlot(x, slot);
    t_hashtab_entry *entry;
    zov::SlotIndex *ix;
    bool owned;
    {
        zov::LinklistGuard guard(list);
        ix = slotIndex(x, slot);
        Found found = findEntry(x, slot, list, key);
        entry = found.entry;
        if (!entry)
            return -1;
        zov::SlotIndex::WriteSection section(ix);
        if (keepValue || ((tableFlags(x) | entry->flags) & kNotFreed))
            setValue(entry, nullptr);
        if (ix && key)
            ix->remove(key);
        owned = !keptByFlags(found.node);
        linklist_chuckptr(list, found.node);
    }
    if (owned)
        releaseEntry(list, ix, entry);
    else if (ix)
        ix->waitForEntryReaders(entry);
    return 0;
}

template <typename Visit>
void eachSlotList(t_hashtab *x, Visit visit)
{
    if (!x || !x->slots)
        return;
    for (t_atom_long i = 0; i < x->slotcount; ++i)
        if (t_linklist *list = loadSlot(x, i))
            visit(list);
}

/* Every entry in key order (slot by slot, list order within a slot), read under each
   slot's lock. */
template <typename Visit>
void eachEntry(t_hashtab *x, Visit visit)
{
    eachSlotList(x, [&](t_linklist *list) {
        zov::LinklistGuard guard(list);
        for (t_llelem *node = list->head; node; node = node->next)
            if (node->thing)
                visit(static_cast<t_hashtab_entry *>(node->thing));
    });
}

void notifyFreed(t_hashtab *x)
{
    if (!silent(x, 0))
        notify(x, s_sym_hashtab_free, nullptr);
}

/* Walk callbacks have the generic method type: the entry, then the walk's argument. */
struct MethodArgs {
    t_symbol *selector;
    void *p[7];
};

void *forwardToEntry(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *a = static_cast<MethodArgs *>(va_arg(args, void *));
    va_end(args);
    object_method_imp(entry, s_sym_forward, a->selector, a->p[0], a->p[1], a->p[2], a->p[3], a->p[4], a->p[5],
                      a->p[6]);
    return nullptr;
}

struct FunArgs {
    method fun;
    void *arg;
};

void *objfunToEntry(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *a = static_cast<FunArgs *>(va_arg(args, void *));
    va_end(args);
    object_method_imp(entry, s_sym_objfun, reinterpret_cast<void *>(a->fun), a->arg, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
    return nullptr;
}

void *nullEntry(void *entry, ...)
{
    hashtab_entry_null(static_cast<t_hashtab_entry *>(entry));
    return nullptr;
}

/* A walk's function receives entries it may keep and write: each is handed out first. */
struct HandingOut {
    t_hashtab *table;
    method fun;
    void *arg;
};

void *handOutAndCall(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *walk = static_cast<HandingOut *>(va_arg(args, void *));
    va_end(args);
    handOut(walk->table, static_cast<t_hashtab_entry *>(entry));
    return walk->fun(entry, walk->arg);
}

long classHashtab(t_hashtab *) { return 1; }

/* The walk of the table's own functions, which read entries and change their values only
   through the table: nothing is handed out. */
t_zov_err walkEntries(t_hashtab *x, method fun, void *arg)
{
    if (!x || !x->slots)
        return -1;
    eachSlotList(x, [&](t_linklist *list) { linklist_funall(list, fun, arg); });
    return 0;
}

} // namespace

namespace zov {

HashtabNotify setHashtabNotify(HashtabNotify notify) { return s_notify.exchange(notify ? notify : object_notify); }

namespace {

/* Frees the entries of a slot list that freeUnreachableTable found unreachable, then the
   list itself. */
void freeSlotOfUnreachable(t_linklist *list, t_atom_long tableflags, bool (*hasSideRecords)(t_object *))
{
    for (t_llelem *node = list->head; node; node = node->next) {
        auto *entry = static_cast<t_hashtab_entry *>(node->thing);
        const bool kept = keptByFlags(node);
        node->thing = nullptr;
        if (!entry || kept)
            continue;
        if (hasSideRecords(&entry->ob)) {
            detachIfHeld(entry);
            object_free(entry);
            continue;
        }
        const t_atom_long flags = tableflags | entry->flags;
        if (entry->value && ((flags & OBJ_FLAG_MEMORY) || !(flags & kNotFreed)))
            hashtab_entry_free(entry);
        freeUnreachedObject(&entry->ob);
    }
    freeUnreachableList(list, true);
}

} // namespace

int prefetchReadOnlyTable(t_hashtab *table, void **values, int capacity)
{
    /* A read-only table takes no lock because no one changes it while it is read, so its
       lists, nodes and entries can be read here too; a locking table's could be freed under
       the walk. Past this many slots the table is no small document's and the walk would
       cost more than it saves. */
    constexpr t_atom_long kMostSlots = 128;
    constexpr int kMostLists = 32;
    if (!table || !table->slots || !__atomic_load_n(&table->readonly, __ATOMIC_RELAXED) ||
        table->slotcount > kMostSlots)
        return 0;
    const auto *slotBytes = reinterpret_cast<const char *>(table->slots);
    const auto slotEnd = static_cast<t_ptr_uint>(table->slotcount) * sizeof(t_linklist *);
    for (t_ptr_uint offset = 0; offset < slotEnd; offset += 64)
        __builtin_prefetch(slotBytes + offset);
    t_linklist *lists[kMostLists];
    int n = 0;
    t_linklist *const *slots = table->slots;
    const t_atom_long count = table->slotcount;
    for (t_atom_long i = 0; i < count && n < kMostLists;) {
        /* Each slot adds one list at most, so up to `end` the array cannot fill: the scan,
           most of this walk's work, tests only the slots there. */
        const t_atom_long end = std::min<t_atom_long>(count, i + (kMostLists - n));
        for (; i < end; ++i)
            if (t_linklist *list = slots[i])
                lists[n++] = list;
    }
    for (int k = 0; k < n; ++k) {
        /* The chain and the read-only flag a walk reads first may lie in two lines. */
        __builtin_prefetch(&lists[k]->head);
        __builtin_prefetch(&lists[k]->readonly);
    }
    t_llelem *nodes[kMostLists];
    int heads = 0;
    for (int k = 0; k < n; ++k)
        if (t_llelem *head = lists[k]->head) {
            __builtin_prefetch(head);
            nodes[heads++] = head;
        }
    t_hashtab_entry *entries[kMostLists];
    int found = 0;
    for (int k = 0; k < heads; ++k)
        if (auto *entry = static_cast<t_hashtab_entry *>(nodes[k]->thing)) {
            __builtin_prefetch(entry);
            entries[found++] = entry;
        }
    int given = 0;
    for (int k = 0; k < found && given < capacity; ++k)
        if (t_object *value = entries[k]->value)
            values[given++] = value;
    return given;
}

void prefetchSlotForStore(t_hashtab *table, t_symbol *key)
{
    if (!table || !table->slots)
        return;
    const t_atom_long slot = slotOf(table, key);
    if (t_linklist *list = loadSlot(table, slot))
        prefetchListForWrite(list);
    if (SlotIndex *ix = slotIndex(table, slot))
        ix->prefetchForWrite();
}

t_zov_err storeIfAbsent(t_hashtab *table, t_symbol *key, t_object *value, long flags, t_object **held)
{
    t_object *found = nullptr;
    const t_zov_err err = storeEntry(table, key, value, flags, Present::Keep, &found);
    if (held)
        *held = found;
    return err;
}

t_zov_err lookupBeforeRemoval(t_hashtab *table, t_symbol *key, t_object **value)
{
    EntryView view;
    t_zov_err err = lookupView<Want::Value, Indexing::Never>(table, key, &view);
    *value = view.value;
    return err;
}

void freeUnreachableTable(t_hashtab *table)
{
    bool (*const hasSideRecords)(t_object *) = freeObjectHooks().hasSideRecords;
    if (!table)
        return;
    if (!table->slots || hasSideRecords(&table->ob)) {
        object_free(table);
        return;
    }
    hashtab_index *index = __atomic_exchange_n(&table->index, nullptr, __ATOMIC_ACQ_REL);
    const t_atom_long tableflags = tableFlags(table);
    /* The slot lists, their first nodes and those nodes' entries lie scattered: a batch of
       slots is asked for level by level, so that the loads of one level overlap instead of
       each waiting for the one before. */
    constexpr int kBatch = 16;
    t_linklist *lists[kBatch];
    const auto *slotBytes = reinterpret_cast<const char *>(table->slots);
    const auto slotEnd = static_cast<t_ptr_uint>(table->slotcount) * sizeof(t_linklist *);
    for (t_ptr_uint offset = 0; offset < slotEnd; offset += 64)
        __builtin_prefetch(slotBytes + offset);
    t_atom_long next = 0;
    while (next < table->slotcount) {
        int n = 0;
        for (; next < table->slotcount && n < kBatch; ++next) {
            if (t_linklist *list = loadSlot(table, next)) {
                table->slots[next] = nullptr;
                __builtin_prefetch(list);
                lists[n++] = list;
            }
            if (index) {
                delete index[next].slot;
                index[next].slot = nullptr;
            }
        }
        for (int k = 0; k < n; ++k)
            if (t_llelem *head = lists[k]->head)
                __builtin_prefetch(head);
        for (int k = 0; k < n; ++k)
            if (t_llelem *head = lists[k]->head; head && head->thing)
                __builtin_prefetch(head->thing);
        for (int k = 0; k < n; ++k) {
            if (isUnreachableList(lists[k])) {
                freeSlotOfUnreachable(lists[k], tableflags, hasSideRecords);
            } else {
                disownKeptEntries(lists[k]);
                object_free(lists[k]);
            }
        }
    }
    sysmem_freeptr(index);
    sysmem_freeptr(table->slots);
    table->slots = nullptr;
    notifyFreed(table);
    freeUnreachedObject(&table->ob);
}

} // namespace zov

extern "C" {

/* Life cycle */

t_hashtab *hashtab_new(long slotcount)
{
    auto *x = static_cast<t_hashtab *>(object_alloc(s_hashtab_class));
    if (!x)
        return nullptr;
    t_atom_long count = slotcount >= 1 ? static_cast<t_atom_long>(slotcount) : t_atom_long{HASHTAB_DEFAULT_SLOTS};
    if (count % 2 == 0)
        ++count;
    x->slotcount = count;
    x->readonly = 0;
    x->flags = 0;
    x->reserved = nullptr;
    x->slotlock = nullptr;
    x->index = nullptr;
    x->slots = reinterpret_cast<t_linklist **>(sysmem_newptrclear(static_cast<t_ptr_uint>(count) * sizeof(t_linklist *)));
    if (!x->slots) {
        x->flags = OBJ_FLAG_SILENT;
        object_free(x);
        return nullptr;
    }
    return x;
}

void hashtab_free(t_hashtab *x)
{
    if (!x)
        return;
    if (x->slots) {
        /* The indexes go out of reach first, so that freeing code coming back to the table
           finds its emptied slots rather than entries being freed. */
        hashtab_index *index = __atomic_exchange_n(&x->index, nullptr, __ATOMIC_ACQ_REL);
        for (t_atom_long i = 0; i < x->slotcount; ++i) {
            t_linklist *list = loadSlot(x, i);
            __atomic_store_n(&x->slots[i], nullptr, __ATOMIC_RELEASE);
            if (list) {
                disownKeptEntries(list);
                object_free(list);
            }
            if (index)
                delete index[i].slot;
        }
        sysmem_freeptr(index);
        sysmem_freeptr(x->slots);
        x->slots = nullptr;
    }
    notifyFreed(x);
}

t_zov_err hashtab_chuck(t_hashtab *x)
{
    if (!x)
        return -1;
    walkEntries(x, nullEntry, nullptr);
    notifyFreed(x);
    object_free(x);
    return -1;
}

/* The slot lists stay (emptied) rather than being freed, so that a thread that has just
   found a slot's list never holds a freed one. */
t_zov_err hashtab_clear(t_hashtab *x)
{
    if (!x)
        return -1;
    if (!x->slots)
        return -1;
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_linklist *list = loadSlot(x, i);
        if (!list)
            continue;
        zov::SlotIndex *ix;
        std::vector<t_hashtab_entry *> taken;
        std::vector<t_hashtab_entry *> kept;
        {
            zov::LinklistGuard guard(list);
            ix = slotIndex(x, i);
            if (!ix) {
                disownKeptEntries(list);
                linklist_clear(list);
                continue;
            }
            /* Readers stop finding the slot's entries before the entries leave the list;
               values are freed once the slot is empty, so that freeing code coming back to
               the table finds nothing half gone. */
            {
                zov::SlotIndex::WriteSection section(ix);
                ix->clear();
            }
            while (t_llelem *node = list->head) {
                auto *entry = static_cast<t_hashtab_entry *>(node->thing);
                if (entry)
                    (keptByFlags(node) ? kept : taken).push_back(entry);
                linklist_chuckptr(list, node);
            }
        }
        for (t_hashtab_entry *entry : kept)
            ix->waitForEntryReaders(entry);
        for (t_hashtab_entry *entry : taken)
            releaseEntry(list, ix, entry);
    }
    notifyFreed(x);
    return -1;
}

/* Storing */

t_zov_err hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, long flags)
{
    return storeEntry(x, key, val, flags, Present::Replace);
}

t_zov_err hashtab_store(t_hashtab *x, t_symbol *key, t_object *val) { return storeEntry(x, key, val, 0, Present::Replace); }

t_zov_err hashtab_storelong(t_hashtab *x, t_symbol *key, t_atom_long val)
{
    return storeEntry(x, key, reinterpret_cast<t_object *>(val), OBJ_FLAG_DATA, Present::Replace);
}

t_zov_err hashtab_storesym(t_hashtab *x, t_symbol *key, t_symbol *val)
{
    return storeEntry(x, key, reinterpret_cast<t_object *>(val), OBJ_FLAG_DATA, Present::Replace);
}

t_zov_err hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val)
{
    return storeEntry(x, key, val, 0, Present::ReplaceValue);
}

/* Looking up */

t_zov_err hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry)
{
    if (!entry)
        return -1;
    *entry = nullptr;
    EntryView view;
    t_zov_err err = lookupView<Want::Entry>(x, key, &view);
    *entry = view.entry;
    return err;
}

t_zov_err hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val)
{
    if (!val)
        return -1;
    *val = nullptr;
    EntryView view;
    t_zov_err err = lookupView<Want::Value>(x, key, &view);
    *val = view.value;
    return err;
}

t_zov_err hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, long *flags)
{
    if (!val || !flags)
        return -1;
    *val = nullptr;
    *flags = 0;
    EntryView view;
    t_zov_err err = lookupView(x, key, &view);
    *val = view.value;
    *flags = static_cast<long>(view.flags);
    return err;
}

t_zov_err hashtab_lookuplong(t_hashtab *x, t_symbol *key, t_atom_long *val)
{
    if (!val)
        return -1;
    *val = 0;
    EntryView view;
    t_zov_err err = lookupView<Want::Value>(x, key, &view);
    *val = reinterpret_cast<t_atom_long>(view.value);
    return err;
}

t_zov_err hashtab_lookupsym(t_hashtab *x, t_symbol *key, t_symbol **val)
{
    if (!val)
        return -1;
    *val = nullptr;
    EntryView view;
    t_zov_err err = lookupView<Want::Value>(x, key, &view);
    *val = reinterpret_cast<t_symbol *>(view.value);
    return err;
}

t_atom_long hashtab_getsize(t_hashtab *x)
{
    t_atom_long size = 0;
    eachSlotList(x, [&](t_linklist *list) { size += linklist_getsize(list); });
    return size;
}

long hashtab_cmpfn(void *entry, void *cmpdata)
{
    auto *data = static_cast<t_hashtab_cmpdata *>(cmpdata);
    return data->cmpfn(static_cast<t_hashtab_entry *>(entry)->value, data->cmpdata);
}

t_zov_err hashtab_findfirst(t_hashtab *x, void **o, t_llcmpfn cmpfn, void *cmpdata)
{
    if (!x || !x->slots || !o || !cmpfn)
        return -1;
    t_hashtab_cmpdata data = {cmpfn, cmpdata};
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_linklist *list = loadSlot(x, i);
        if (!list)
            continue;
        zov::LinklistGuard guard(list);
        void *entry = nullptr;
        if (linklist_findfirst(list, &entry, hashtab_cmpfn, &data) >= 0) {
            *o = static_cast<t_hashtab_entry *>(entry)->value;
            return 0;
        }
        *o = nullptr;
    }
    return -1;
}

t_zov_err hashtab_getkeys(t_hashtab *x, long *kc, t_symbol ***kv)
{
    bool callerArray = kc && kv && *kc && *kv;
    t_atom_long size = hashtab_getsize(x);
    if (size == 0) {
        if (kc)
            *kc = 0;
        if (kv)
            *kv = nullptr;
        return x ? 0 : -1;
    }
    if (!kc || !kv)
        return -1;
    t_atom_long capacity = callerArray ? *kc : size;
    t_symbol **keys = callerArray ? *kv : reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(size) * sizeof(t_symbol *)));
    if (!keys) {
        *kc = 0;
        *kv = nullptr;
        return -1;
    }
    long written = 0;
    eachEntry(x, [&](t_hashtab_entry *entry) {
        if (written < capacity)
            keys[written++] = entry->key;
    });
    *kc = written;
    *kv = keys;
    return 0;
}

t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list)
{
    eachEntry(x, [&](t_hashtab_entry *entry) {
        if (!list)
            list = linklist_new();
        linklist_append(list, entry->value);
    });
    return list;
}

t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list)
{
    eachEntry(x, [&](t_hashtab_entry *entry) {
        handOut(x, entry);
        if (!list)
            list = linklist_new();
        linklist_append(list, entry);
    });
    return list;
}

/* Removing */

t_zov_err hashtab_delete(t_hashtab *x, t_symbol *key) { return removeKey(x, key, false); }

t_zov_err hashtab_chuckkey(t_hashtab *x, t_symbol *key) { return removeKey(x, key, true); }

/* Walking */

t_zov_err hashtab_funall(t_hashtab *x, method fun, void *arg)
{
    if (!x || !x->slots)
        return -1;
    HandingOut walk = {x, fun, arg};
    eachSlotList(x, [&](t_linklist *list) { linklist_funall(list, handOutAndCall, &walk); });
    return 0;
}

/* The sorted walk calls each entry only while it is still in the table, so that the
   function may delete other entries than the one it is given. */
t_zov_err hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_llcmpfn cmpfn)
{
    if (!x || !x->slots)
        return -1;
    t_linklist *list = hashtab_entriestolinklist(x, nullptr);
    if (!list)
        return 0;
    std::unordered_map<void *, t_symbol *> keyOf;
    eachEntry(x, [&](t_hashtab_entry *entry) { keyOf[entry] = entry->key; });
    linklist_sort(list, cmpfn);
    t_atom_long count = linklist_getsize(list);
    for (t_atom_long i = 0; i < count; ++i) {
        void *entry = linklist_getindex(list, i);
        t_hashtab_entry *current = nullptr;
        auto known = keyOf.find(entry);
        if (known == keyOf.end() || hashtab_lookupentry(x, known->second, &current) != 0 || current != entry)
            continue;
        fun(entry, arg);
    }
    linklist_chuck(list);
    return 0;
}

t_zov_err hashtab_methodall_imp(t_hashtab *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5,
                                void *p6, void *p7)
{
    MethodArgs args = {s, {p1, p2, p3, p4, p5, p6, p7}};
    return walkEntries(x, forwardToEntry, &args);
}

ZOV_READS_UNPASSED_WORDS
t_zov_err hashtab_methodall(t_hashtab *x, t_symbol *s, ...)
{
    void *p[7];
    va_list args;
    va_start(args, s);
    for (void *&word : p)
        word = va_arg(args, void *);
    va_end(args);
    return hashtab_methodall_imp(x, s, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
}

t_zov_err hashtab_objfunall(t_hashtab *x, method fun, void *arg)
{
    FunArgs args = {fun, arg};
    return walkEntries(x, objfunToEntry, &args);
}

/* Flags */

void hashtab_readonly(t_hashtab *x, long readonly)
{
    if (!x)
        return;
    __atomic_store_n(&x->readonly, static_cast<t_atom_long>(readonly), __ATOMIC_RELAXED);
    eachSlotList(x, [&](t_linklist *list) { linklist_readonly(list, readonly); });
}

void hashtab_flags(t_hashtab *x, t_atom_long flags)
{
    if (x)
        __atomic_store_n(&x->flags, flags, __ATOMIC_RELAXED);
}

t_atom_long hashtab_getflags(t_hashtab *x) { return tableFlags(x); }

/* Flags that keep the value also keep the entry object when it leaves its slot list. */
t_zov_err hashtab_keyflags(t_hashtab *x, t_symbol *key, t_atom_long flags)
{
    if (!x || !x->slots)
        return -1;
    const t_atom_long slot = slotOf(x, key);
    t_linklist *list = loadSlot(x, slot);
    if (!list)
        return -1;
    zov::LinklistGuard guard(list);
    Found found = findEntry(x, slot, list, key);
    if (!found.entry)
        return -1;
    zov::SlotIndex::WriteSection section(slotIndex(x, slot));
    setEntryFlags(found.entry, flags);
    if (flags & kNotFreed)
        found.node->flags = flags;
    return 0;
}

t_atom_long hashtab_getkeyflags(t_hashtab *x, t_symbol *key)
{
    EntryView view;
    lookupView(x, key, &view);
    return view.flags;
}

/* Diagnostics */

void hashtab_print(t_hashtab *x)
{
    if (!x || !x->slots)
        return;
    t_atom_long total = 0;
    t_atom_long used = 0;
    t_atom_long largest = 0;
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_atom_long n = linklist_getsize(loadSlot(x, i));
        if (n == 0)
            continue;
        post("slot[%d] contains %d entries", static_cast<int>(i), static_cast<int>(n));
        total += n;
        ++used;
        if (n > largest)
            largest = n;
    }
    post("total size is %d entries", static_cast<int>(total));
    post("using %d out of %d slots", static_cast<int>(used), static_cast<int>(x->slotcount));
    post("average entries per non-empty slot is %f", static_cast<double>(total) / static_cast<double>(used));
    post("maximum entries in a slot is %d", static_cast<int>(largest));
}

/* Entries */

t_hashtab_entry *hashtab_entry_new(t_symbol *key, t_object *val)
{
    auto *x = static_cast<t_hashtab_entry *>(object_alloc(s_entry_class));
    if (!x)
        return nullptr;
    x->key = key;
    x->value = val;
    x->flags = 0;
    x->parent = nullptr;
    return x;
}

void hashtab_entry_free(t_hashtab_entry *x)
{
    if (!x)
        return;
    t_atom_long flags = x->flags | tableFlags(x->parent);
    if (x->value) {
        if (flags & OBJ_FLAG_MEMORY)
            sysmem_freeptr(x->value);
        else if (!(flags & kNotFreed) && isObject(x->value))
            freeobject(x->value);
    }
    setValue(x, nullptr);
    setEntryFlags(x, 0);
    __atomic_store_n(&x->parent, nullptr, __ATOMIC_RELEASE);
}

/* The index's copy of the value is emptied with the entry's. */
void hashtab_entry_null(t_hashtab_entry *x)
{
    if (!x)
        return;
    t_hashtab *table = __atomic_load_n(&x->parent, __ATOMIC_ACQUIRE);
    t_symbol *key = x->key;
    if (!table || !table->slots || !zov::SlotIndex::indexable(key)) {
        setValue(x, nullptr);
        return;
    }
    const t_atom_long slot = slotOf(table, key);
    t_linklist *list = loadSlot(table, slot);
    zov::LinklistGuard guard(list);
    Found found = list ? findEntry(table, slot, list, key) : Found{};
    zov::SlotIndex::WriteSection section(found.entry == x ? slotIndex(table, slot) : nullptr);
    setValue(x, nullptr);
    if (found.entry == x && found.item)
        zov::SlotIndex::copyValue(found.item, nullptr);
}

ZOV_READS_UNPASSED_WORDS
void *hashtab_entry_forward(t_hashtab_entry *x, t_symbol *s, ...)
{
    void *p[7];
    va_list args;
    va_start(args, s);
    for (void *&word : p)
        word = va_arg(args, void *);
    va_end(args);
    if (!x || ((x->flags | tableFlags(x->parent)) & kNotMessaged) || !isObject(x->value))
        return nullptr;
    return object_method_imp(x->value, s, p[0], p[1], p[2], p[3], p[4], p[5], p[6], nullptr);
}

void hashtab_entry_objfun(t_hashtab_entry *x, method fun, void *arg)
{
    if (x && fun && isObject(x->value))
        fun(x->value, arg);
}

/* The classes */

void hashtab_initclass(void)
{
    if (s_hashtab_class)
        return;
    s_sym_entry_new = gensym("hashtab_entry_new");
    s_sym_entry_free = gensym("hashtab_entry_free");
    s_sym_hashtab_free = gensym("hashtab_free");
    s_sym_forward = gensym("forward");
    s_sym_objfun = gensym("objfun");

    t_class *table = class_new("hashtab", zov::asMethod(hashtab_new), zov::asMethod(hashtab_free), sizeof(t_hashtab), nullptr,
                               ATOM_NOTCALLABLE, 0);
    t_class *entry = class_new("hashtab_entry", zov::asMethod(hashtab_entry_new), zov::asMethod(hashtab_entry_free),
                               sizeof(t_hashtab_entry), nullptr, ATOM_NOTCALLABLE, 0);
    if (!table || !entry)
        return;
    table->c_flags |= CLASS_FLAG_NOZERO;
    entry->c_flags |= CLASS_FLAG_NOZERO;
    s_hashtab_class = table;
    s_entry_class = entry;

    struct Message {
        const char *name;
        method fun;
    };
    const Message messages[] = {
        {"class_hashtab", zov::asMethod(classHashtab)},
        {"store", zov::asMethod(hashtab_store)},
        {"lookup", zov::asMethod(hashtab_lookup)},
        {"delete", zov::asMethod(hashtab_delete)},
        {"clear", zov::asMethod(hashtab_clear)},
        {"chuckkey", zov::asMethod(hashtab_chuckkey)},
        {"chuck", zov::asMethod(hashtab_chuck)},
        {"getsize", zov::asMethod(hashtab_getsize)},
        {"print", zov::asMethod(hashtab_print)},
        {"findfirst", zov::asMethod(hashtab_findfirst)},
        {"methodall", zov::asMethod(hashtab_methodall)},
        {"funall", zov::asMethod(hashtab_funall)},
        {"funall_sorted", zov::asMethod(hashtab_funall_sorted)},
        {"objfunall", zov::asMethod(hashtab_objfunall)},
        {"getkeys", zov::asMethod(hashtab_getkeys)},
        {"readonly", zov::asMethod(hashtab_readonly)},
        {"flags", zov::asMethod(hashtab_flags)},
        {"getflags", zov::asMethod(hashtab_getflags)},
        {"storeflags", zov::asMethod(hashtab_storeflags)},
        {"lookupflags", zov::asMethod(hashtab_lookupflags)},
        {"lookupentry", zov::asMethod(hashtab_lookupentry)},
        {"keyflags", zov::asMethod(hashtab_keyflags)},
        {"getkeyflags", zov::asMethod(hashtab_getkeyflags)},
        {"tolinklist", zov::asMethod(hashtab_tolinklist)},
    };
    for (const Message &m : messages)
        class_addmethod(table, m.fun, m.name, ATOM_NOTCALLABLE, 0);
    class_addmethod(entry, zov::asMethod(hashtab_entry_forward), "forward", ATOM_NOTCALLABLE, 0);
    class_addmethod(entry, zov::asMethod(hashtab_entry_objfun), "objfun", ATOM_NOTCALLABLE, 0);
}

} // extern "C"

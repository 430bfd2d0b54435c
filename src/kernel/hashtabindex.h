/* The key index of one hash-table slot: open addressing from key to the slot's entry, its
   value and its list node, grown as the slot grows. The slot list stays the record of the entries
   and their order; the index only finds them.

   Writers change the index under the slot list's lock, each change inside a write section
   that makes the index's sequence number odd. Readers take no lock: they note the sequence
   number, search, read what they need from the entry, and keep the result only when the
   number was even and has not moved. A reader may therefore reach memory that a writer has
   just taken out of use, so nothing it can reach is freed while the index lives: replaced
   item arrays stay chained to the current one, and the entry objects removed from the slot
   are kept as shells that later entries of the same slot reuse.

   The one exception is an entry whose element flags keep it when it leaves its list
   (hashtab_keyflags): from then on it is its holder's, who may free it at once. A reader
   reads through an entry (its value once handed out, its flags) only inside a read section
   (reclaim.h), and only when no writer has entered since the reader began; a writer that lets
   such an entry go waits, once its write section has ended, for the read sections open then
   to end, so no reader is still inside the entry when its holder gets it. Readers write
   nothing that other threads write. */
#ifndef ZOV_KERNEL_HASHTABINDEX_H
#define ZOV_KERNEL_HASHTABINDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/reclaim.h"

namespace zov {

/* Places where a test stops a thread, so that a lock-free reader and a writer of the same
   slot meet in the order the test wants rather than by chance. Null outside tests, and
   asked only on the paths that read through an entry, never on a lookup of a plain value. */
struct SlotIndexPauses {
    /* A reader holds an entry it found without the lock and is about to read through it. */
    void (*readingEntry)(const t_hashtab_entry *entry) = nullptr;
    /* A writer has let an entry go to its owner and waits for readers still inside it. */
    void (*waitingForReaders)(const t_hashtab_entry *entry) = nullptr;
};
extern std::atomic<const SlotIndexPauses *> g_slotIndexPauses;

inline void pauseReadingEntry(const t_hashtab_entry *entry)
{
    if (const SlotIndexPauses *pauses = g_slotIndexPauses.load(std::memory_order_acquire); pauses && pauses->readingEntry)
        pauses->readingEntry(entry);
}

class SlotIndex {
public:
    /* A key and its value side by side, so that a lookup reads one place in memory. The
       value here is a copy of the entry's; once the entry has been handed out (a caller
       may write its value without the table knowing), the key's low bit is set and readers
       read the entry instead. Symbol records are aligned, so the bit is free. */
    struct Item {
        t_symbol *key; /* null marks a free place; low bit: handed out */
        t_object *value;
    };
    static constexpr t_ptr_uint kHandedOut = 1;
    static t_symbol *keyOf(t_symbol *tagged)
    {
        return reinterpret_cast<t_symbol *>(reinterpret_cast<t_ptr_uint>(tagged) & ~kHandedOut);
    }
    static bool handedOut(t_symbol *tagged) { return (reinterpret_cast<t_ptr_uint>(tagged) & kHandedOut) != 0; }
    /* Keys that cannot carry the bit are not indexed: the slot is then walked under its lock. */
    static bool indexable(t_symbol *key) { return key && !handedOut(key); }

    /* What a writer finds under the lock: the entry, its node and its item. */
    struct Found {
        t_hashtab_entry *entry = nullptr;
        t_llelem *node = nullptr;
        Item *item = nullptr;
    };
    /* What a reader finds: the value (the item's copy), and the entry when asked for or
       handed out; the entry is not read here (see enterEntry). */
    struct Read {
        t_hashtab_entry *entry = nullptr;
        t_object *value = nullptr;
        bool found = false;
        bool handedOut = false;
    };

    /* slotcount is the table's: keys of one slot differ in their address divided by it,
       which is where they are placed (see place()). */
    explicit SlotIndex(t_atom_long slotcount);
    ~SlotIndex();
    SlotIndex(const SlotIndex &) = delete;
    SlotIndex &operator=(const SlotIndex &) = delete;

    /* Many slots of a locking table have an index, so a box may keep several: they come
       from the small-block heap like the tables' other records, without a header of their
       own and without the C library's locks. */
    static void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept;
    static void operator delete(void *memory) noexcept;
    static void operator delete(void *memory, const std::nothrow_t &) noexcept;

    /* Reading without the lock. */
    uint64_t readBegin() const { return __atomic_load_n(&sequence_, __ATOMIC_ACQUIRE); }
    /* Every read between readBegin and here is an acquire load (free on the machines we
       run on), so this last load cannot move before them and no fence is needed. */
    bool readValid(uint64_t begun) const
    {
        return (begun & 1) == 0 && __atomic_load_n(&sequence_, __ATOMIC_RELAXED) == begun;
    }
    /* The key's value (and entry when wantEntry or handed out), searched with place = key's
       address / slot count; trusted only when readValid agrees afterwards. Inline: it is
       most of a lookup, and a call per lookup costs as much as the search in a short slot. */
    template <bool wantEntry>
    Read find(t_symbol *key, t_ptr_uint place) const;
    /* Before a reader reads through an entry it found: opens a read section, and answers
       whether no writer has entered since readBegin gave begun (when not, the section is
       closed again and the reader must give up). leaveEntry closes it. */
    bool enterEntry(uint64_t begun) const
    {
        /* The section's barrier pairs with the one in waitForEntryReaders: either the writer
           sees this reader inside, or this reader sees the writer's sequence number. */
        reclaim::enter();
        if (__atomic_load_n(&sequence_, __ATOMIC_RELAXED) == begun)
            return true;
        leaveEntry();
        return false;
    }
    static void leaveEntry() { reclaim::leave(); }
    /* False once the index missed an entry (for want of memory, or a key it cannot hold);
       the slot's list is then walked under its lock. */
    bool complete() const { return __atomic_load_n(&complete_, __ATOMIC_ACQUIRE); }

    /* Asks for the index's own lines (its first items, count and sequence number) to be
       brought near for writing, ahead of a store into the slot. */
    void prefetchForWrite() const { prefetchLinesForWrite(this, sizeof(SlotIndex)); }

    /* Writing, under the slot list's lock. */
    /* Sections nest (a value freed inside one may store into the same slot on the same
       thread, the lock being recursive); only the outermost moves the sequence number. */
    class WriteSection {
    public:
        explicit WriteSection(SlotIndex *index);
        ~WriteSection();
        WriteSection(const WriteSection &) = delete;
        WriteSection &operator=(const WriteSection &) = delete;

    private:
        SlotIndex *index_;
    };
    Found findLocked(t_symbol *key) const;
    /* Adds a key that is not in the index; without memory the index becomes incomplete. */
    void insert(t_symbol *key, t_hashtab_entry *entry, t_llelem *node, bool handedOut = false);
    void remove(t_symbol *key);
    void clear();
    long size() const { return count_; }
    /* Inside a write section: the entry's value changed, or it is being handed out. */
    static void copyValue(Item *item, t_object *value) { __atomic_store_n(&item->value, value, __ATOMIC_RELEASE); }
    static void markHandedOut(Item *item);

    /* After a write section in which an entry left the slot to its holder (its element flags
       keep it): waits for the read sections open now. Without the lock. */
    static void waitForEntryReaders(const t_hashtab_entry *entry);

    /* Shells of removed entries, emptied of their values; under the slot list's lock. */
    void keepShell(t_hashtab_entry *entry);
    t_hashtab_entry *takeShell();
    bool hasShell() const { return shells_ && !shells_->empty(); }

    /* Keys of one slot share their remainder by the slot count; their quotients are what
       tells them apart, and for keys made one after another they run in step, so the
       index keeps neighbours near each other. Symbol records are at least 16 bytes
       apart, so the low four bits of a quotient say little and are dropped. */
    static uint64_t home(t_ptr_uint place, uint64_t mask) { return (place >> 4) & mask; }

private:
    /* One item array with its capacity, the entries and list nodes of its items (entries
       read by readers only for handed-out keys, nodes by writers only) and the array it
       replaced. */
    struct Layout {
        uint64_t mask; /* capacity - 1; the capacity is a power of two */
        Layout *older; /* readers may still be searching it */

        Item *items() { return reinterpret_cast<Item *>(this + 1); }
        const Item *items() const { return reinterpret_cast<const Item *>(this + 1); }
        t_hashtab_entry **entries() { return reinterpret_cast<t_hashtab_entry **>(items() + mask + 1); }
        t_hashtab_entry *const *entries() const
        {
            return reinterpret_cast<t_hashtab_entry *const *>(items() + mask + 1);
        }
        t_llelem **nodes() { return reinterpret_cast<t_llelem **>(entries() + mask + 1); }
        static Layout *make(uint64_t capacity, Layout *older);
    };
    t_ptr_uint placeOf(t_symbol *key) const { return reinterpret_cast<t_ptr_uint>(key) / divisor_; }
    Layout *layout() const;
    bool grow();
    void move(Layout *layout, uint64_t to, uint64_t from);

    /* The first item array lives in the index itself: most slots hold a key or two, and a
       second block per slot cost as much to make and free as the rest of a small table. */
    static constexpr uint64_t kFirstCapacity = 4;
    static constexpr std::size_t kPlaceBytes = sizeof(Item) + sizeof(t_hashtab_entry *) + sizeof(t_llelem *);
    bool isFirst(const Layout *layout) const { return static_cast<const void *>(layout) == first_; }

    const t_ptr_uint divisor_;
    Layout *layout_ = nullptr;  /* published with release; readers load it with acquire */
    uint64_t sequence_ = 0;     /* odd while a writer is inside a write section */
    uint16_t depth_ = 0;        /* write sections open on the locking thread */
    bool complete_ = true;
    long count_ = 0;
    /* Made with the first shell: most slots never lose an entry. */
    std::unique_ptr<std::vector<t_hashtab_entry *>> shells_;
    alignas(Layout) unsigned char first_[sizeof(Layout) + kFirstCapacity * kPlaceBytes] = {};
};

inline SlotIndex::Layout *SlotIndex::layout() const { return __atomic_load_n(&layout_, __ATOMIC_ACQUIRE); }

template <bool wantEntry>
inline SlotIndex::Read SlotIndex::find(t_symbol *key, t_ptr_uint place) const
{
    Read read;
    const Layout *layout = this->layout();
    if (!layout)
        return read;
    const uint64_t mask = layout->mask;
    const Item *items = layout->items();
    /* A writer may be moving items; the bound keeps a reader from circling a full run. */
    uint64_t i = home(place, mask);
    for (uint64_t probes = 0; probes <= mask; ++probes, i = (i + 1) & mask) {
        t_symbol *found = __atomic_load_n(&items[i].key, __ATOMIC_ACQUIRE);
        if (keyOf(found) == key) {
            read.found = true;
            read.handedOut = handedOut(found);
            read.value = __atomic_load_n(&items[i].value, __ATOMIC_ACQUIRE);
            if (wantEntry || read.handedOut)
                read.entry = __atomic_load_n(&layout->entries()[i], __ATOMIC_ACQUIRE);
            return read;
        }
        if (!found)
            return read;
    }
    return read;
}

} // namespace zov

/* The index of one slot of a table; the table keeps one per slot, after its slot array in
   the same block. Null until the first store into the slot. */
struct hashtab_index {
    zov::SlotIndex *slot;
};

#endif

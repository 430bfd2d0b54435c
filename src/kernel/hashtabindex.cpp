#include "kernel/hashtabindex.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/memory.h"
#include "kernel/smallblocks.h"
#include "object/objects.h"

namespace zov {

std::atomic<const SlotIndexPauses *> g_slotIndexPauses{nullptr};

SlotIndex::Layout *SlotIndex::Layout::make(uint64_t capacity, Layout *older)
{
    auto *layout = reinterpret_cast<Layout *>(
        sysmem_newptrclear(sizeof(Layout) + capacity * kPlaceBytes));
    if (layout) {
        layout->mask = capacity - 1;
        layout->older = older;
    }
    return layout;
}

namespace {

/* Item stores are release stores so that readers, whose loads are acquire loads, see the
   value and entry an item names completely written. */
void putItem(SlotIndex::Item &item, t_symbol *key, t_object *value)
{
    __atomic_store_n(&item.value, value, __ATOMIC_RELEASE);
    __atomic_store_n(&item.key, key, __ATOMIC_RELEASE);
}

} // namespace

SlotIndex::SlotIndex(t_atom_long slotcount) : divisor_(static_cast<t_ptr_uint>(slotcount))
{
    auto *first = reinterpret_cast<Layout *>(first_);
    first->mask = kFirstCapacity - 1;
    first->older = nullptr;
    layout_ = first;
}

SlotIndex::~SlotIndex()
{
    for (Layout *layout = layout_; layout;) {
        Layout *older = layout->older;
        if (!isFirst(layout))
            sysmem_freeptr(layout);
        layout = older;
    }
    if (shells_)
        for (t_hashtab_entry *shell : *shells_)
            object_free(shell);
}

/* A few bytes more would move every index to the next block size (and off line bounds). */
static_assert(sizeof(SlotIndex) <= 192);

/* Straight from the small-block heap, without a tagged block's header: 192 bytes, a class
   whose blocks lie on cache-line bounds, where the header made 208 and a 224-byte block over
   four lines. The C library serves when the heap is off. */
void *SlotIndex::operator new(std::size_t bytes, const std::nothrow_t &) noexcept
{
    return smallblocks::takeRecord(bytes);
}

void SlotIndex::operator delete(void *memory) noexcept { smallblocks::giveRecord(memory, sizeof(SlotIndex)); }

void SlotIndex::operator delete(void *memory, const std::nothrow_t &) noexcept
{
    smallblocks::giveRecord(memory, sizeof(SlotIndex));
}

SlotIndex::WriteSection::WriteSection(SlotIndex *index) : index_(index)
{
    if (index_ && index_->depth_++ == 0)
        __atomic_store_n(&index_->sequence_, index_->sequence_ + 1, __ATOMIC_RELAXED);
}

SlotIndex::WriteSection::~WriteSection()
{
    if (index_ && --index_->depth_ == 0)
        __atomic_store_n(&index_->sequence_, index_->sequence_ + 1, __ATOMIC_RELEASE);
}

SlotIndex::Found SlotIndex::findLocked(t_symbol *key) const
{
    Layout *layout = layout_;
    if (!layout || !key)
        return {};
    const uint64_t mask = layout->mask;
    for (uint64_t i = home(placeOf(key), mask);; i = (i + 1) & mask) {
        Item &item = layout->items()[i];
        if (keyOf(item.key) == key)
            return {layout->entries()[i], layout->nodes()[i], &item};
        if (!item.key)
            return {};
    }
}

void SlotIndex::markHandedOut(Item *item)
{
    __atomic_store_n(&item->key, reinterpret_cast<t_symbol *>(reinterpret_cast<t_ptr_uint>(item->key) | kHandedOut),
                     __ATOMIC_RELEASE);
}

/* Entries and nodes first: a reader that sees the item sees what it names. */
void SlotIndex::move(Layout *layout, uint64_t to, uint64_t from)
{
    __atomic_store_n(&layout->entries()[to], layout->entries()[from], __ATOMIC_RELEASE);
    layout->nodes()[to] = layout->nodes()[from];
    putItem(layout->items()[to], layout->items()[from].key, layout->items()[from].value);
}

/* The new array is filled before it is published, so readers see either array whole. */
bool SlotIndex::grow()
{
    const uint64_t capacity = (layout_->mask + 1) * 2;
    Layout *old = layout_;
    Layout *fresh = Layout::make(capacity, old);
    if (!fresh)
        return false;
    for (uint64_t i = 0; i <= old->mask; ++i) {
        const Item &item = old->items()[i];
        if (!item.key)
            continue;
        uint64_t j = home(placeOf(keyOf(item.key)), fresh->mask);
        while (fresh->items()[j].key)
            j = (j + 1) & fresh->mask;
        fresh->items()[j] = item;
        fresh->entries()[j] = old->entries()[i];
        fresh->nodes()[j] = old->nodes()[i];
    }
    __atomic_store_n(&layout_, fresh, __ATOMIC_RELEASE);
    return true;
}

void SlotIndex::insert(t_symbol *key, t_hashtab_entry *entry, t_llelem *node, bool handedOut)
{
    if (!complete_)
        return;
    /* At most half full, so probes stay short. */
    const uint64_t capacity = layout_->mask + 1;
    if (!indexable(key) || (static_cast<uint64_t>(count_ + 1) * 2 > capacity && !grow())) {
        __atomic_store_n(&complete_, false, __ATOMIC_RELEASE);
        return;
    }
    Layout *layout = layout_;
    const uint64_t mask = layout->mask;
    uint64_t i = home(placeOf(key), mask);
    while (layout->items()[i].key)
        i = (i + 1) & mask;
    layout->nodes()[i] = node;
    __atomic_store_n(&layout->entries()[i], entry, __ATOMIC_RELEASE);
    putItem(layout->items()[i], handedOut ? reinterpret_cast<t_symbol *>(reinterpret_cast<t_ptr_uint>(key) | kHandedOut) : key,
            entry->value);
    ++count_;
}

/* Removal shifts the following items of the probe run back, so no marker is left behind
   and lookups never walk over removed places. */
void SlotIndex::remove(t_symbol *key)
{
    Layout *layout = layout_;
    if (!complete_ || !layout || !key)
        return;
    const uint64_t mask = layout->mask;
    Item *items = layout->items();
    uint64_t i = home(placeOf(key), mask);
    while (keyOf(items[i].key) != key) {
        if (!items[i].key)
            return;
        i = (i + 1) & mask;
    }
    uint64_t hole = i;
    for (uint64_t j = (hole + 1) & mask; items[j].key; j = (j + 1) & mask) {
        const uint64_t want = home(placeOf(keyOf(items[j].key)), mask);
        /* The item at j may fill the hole when its home does not lie in (hole, j]. */
        const bool inRun = hole <= j ? (want > hole && want <= j) : (want > hole || want <= j);
        if (!inRun) {
            move(layout, hole, j);
            hole = j;
        }
    }
    putItem(items[hole], nullptr, nullptr);
    __atomic_store_n(&layout->entries()[hole], nullptr, __ATOMIC_RELAXED);
    layout->nodes()[hole] = nullptr;
    --count_;
}

void SlotIndex::clear()
{
    if (Layout *layout = layout_) {
        for (uint64_t i = 0; i <= layout->mask; ++i) {
            putItem(layout->items()[i], nullptr, nullptr);
            __atomic_store_n(&layout->entries()[i], nullptr, __ATOMIC_RELAXED);
            layout->nodes()[i] = nullptr;
        }
    }
    count_ = 0;
    __atomic_store_n(&complete_, true, __ATOMIC_RELEASE);
}

void SlotIndex::waitForEntryReaders(const t_hashtab_entry *entry)
{
    reclaim::synchronize(
        [](const void *waited) {
            if (const SlotIndexPauses *pauses = g_slotIndexPauses.load(std::memory_order_acquire);
                pauses && pauses->waitingForReaders)
                pauses->waitingForReaders(static_cast<const t_hashtab_entry *>(waited));
        },
        entry);
}

/* Without room to keep it the shell is left allocated: a reader may still be reading it. */
void SlotIndex::keepShell(t_hashtab_entry *entry)
{
    try {
        if (!shells_)
            shells_ = std::make_unique<std::vector<t_hashtab_entry *>>();
        shells_->push_back(entry);
    } catch (const std::bad_alloc &) {
    }
}

t_hashtab_entry *SlotIndex::takeShell()
{
    if (!hasShell())
        return nullptr;
    t_hashtab_entry *shell = shells_->back();
    shells_->pop_back();
    return shell;
}

} // namespace zov

#include "kernel/hashtabindex.h"

#include <cstring>

#include "kernel/memory.h"

namespace zov {

namespace {

/* The keys of one slot share their remainder by the slot count, so they are spread again
   by a multiplicative hash of the address (symbols are 16-byte aligned). */
constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ull;

} // namespace

SlotIndex::~SlotIndex() { sysmem_freeptr(items_); }

uint64_t SlotIndex::home(t_symbol *key) const
{
    return ((reinterpret_cast<uint64_t>(key) >> 4) * kSpread) >> shift_;
}

const SlotIndex::Item *SlotIndex::find(t_symbol *key) const
{
    if (!capacity_ || !key)
        return nullptr;
    const uint64_t mask = capacity_ - 1;
    for (uint64_t i = home(key);; i = (i + 1) & mask) {
        const Item &item = items_[i];
        if (item.key == key)
            return &item;
        if (!item.key)
            return nullptr;
    }
}

bool SlotIndex::grow()
{
    const uint64_t capacity = capacity_ ? capacity_ * 2 : 16;
    auto *items = reinterpret_cast<Item *>(sysmem_newptrclear(capacity * sizeof(Item)));
    if (!items)
        return false;
    Item *old = items_;
    const uint64_t oldCapacity = capacity_;
    items_ = items;
    capacity_ = capacity;
    shift_ = 64 - __builtin_ctzll(capacity);
    count_ = 0;
    for (uint64_t i = 0; i < oldCapacity; ++i)
        if (old[i].key)
            insert(old[i].key, old[i].entry, old[i].node);
    sysmem_freeptr(old);
    return true;
}

bool SlotIndex::insert(t_symbol *key, t_hashtab_entry *entry, t_llelem *node)
{
    if (!key)
        return false;
    /* At most half full, so probes stay short. */
    if (static_cast<uint64_t>(count_ + 1) * 2 > capacity_ && !grow())
        return false;
    const uint64_t mask = capacity_ - 1;
    uint64_t i = home(key);
    while (items_[i].key)
        i = (i + 1) & mask;
    items_[i] = {key, entry, node};
    ++count_;
    return true;
}

/* Removal shifts the following items of the probe run back, so no marker is left behind
   and lookups never walk over removed places. */
void SlotIndex::remove(t_symbol *key)
{
    if (!capacity_ || !key)
        return;
    const uint64_t mask = capacity_ - 1;
    uint64_t i = home(key);
    while (items_[i].key != key) {
        if (!items_[i].key)
            return;
        i = (i + 1) & mask;
    }
    uint64_t hole = i;
    for (uint64_t j = (hole + 1) & mask; items_[j].key; j = (j + 1) & mask) {
        const uint64_t want = home(items_[j].key);
        /* The item at j may fill the hole when its home does not lie in (hole, j]. */
        const bool inRun = hole <= j ? (want > hole && want <= j) : (want > hole || want <= j);
        if (!inRun) {
            items_[hole] = items_[j];
            hole = j;
        }
    }
    items_[hole] = {nullptr, nullptr, nullptr};
    --count_;
}

void SlotIndex::clear()
{
    if (items_)
        std::memset(static_cast<void *>(items_), 0, capacity_ * sizeof(Item));
    count_ = 0;
}

} // namespace zov

#include "object/attributeindex.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "kernel/memory.h"

namespace zov::object {

namespace {

struct Slot {
    t_symbol *name;
    t_object *attr;
};

/* Immutable once published. */
struct AttributeIndex {
    std::size_t mask;
    AttributeIndex *nextRetired;
    Slot slots[1];
};

/* Guards building and dropping indexes, and g_retired; readers take no lock. */
std::mutex g_indexLock;
/* Indexes dropped because their table changed, which readers may still be probing, chained
   through nextRetired. Tables change after their class is registered only in rare cases, so
   these are kept for good. */
AttributeIndex *g_retired = nullptr;

std::size_t homeOf(const t_symbol *name, std::size_t mask)
{
    auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    v *= 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(v >> 32) & mask;
}

std::atomic_ref<void *> spareField(t_hashtab *table) { return std::atomic_ref<void *>(table->reserved); }

bool frozen(t_hashtab *table) { return __atomic_load_n(&table->readonly, __ATOMIC_ACQUIRE) != 0; }

t_object *find(const AttributeIndex *index, t_symbol *name)
{
    for (std::size_t i = homeOf(name, index->mask);; i = (i + 1) & index->mask) {
        const Slot &slot = index->slots[i];
        if (slot.name == name)
            return slot.attr;
        if (!slot.name)
            return nullptr;
    }
}

/* A copy of the table's entries, or null when memory runs out. */
AttributeIndex *build(t_hashtab *table)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return nullptr;
    std::size_t capacity = 4;
    while (capacity < static_cast<std::size_t>(count) * 2 + 1)
        capacity *= 2;
    std::size_t bytes = sizeof(AttributeIndex) + (capacity - 1) * sizeof(Slot);
    auto *index = static_cast<AttributeIndex *>(std::calloc(1, bytes));
    if (index) {
        index->mask = capacity - 1;
        for (long k = 0; k < count; ++k) {
            t_object *attr = nullptr;
            if (!keys[k] || hashtab_lookup(table, keys[k], &attr) != ZOV_ERR_NONE)
                continue;
            std::size_t i = homeOf(keys[k], index->mask);
            while (index->slots[i].name)
                i = (i + 1) & index->mask;
            index->slots[i] = Slot{keys[k], attr};
        }
    }
    sysmem_freeptr(keys);
    return index;
}

AttributeIndex *indexOf(t_hashtab *table)
{
    if (auto *index = static_cast<AttributeIndex *>(spareField(table).load(std::memory_order_acquire)))
        return index;
    if (!frozen(table))
        return nullptr;
    std::lock_guard<std::mutex> guard(g_indexLock);
    if (auto *index = static_cast<AttributeIndex *>(spareField(table).load(std::memory_order_acquire)))
        return index;
    /* Checked again under the lock: a change to the table after it drops what is built here. */
    if (!frozen(table))
        return nullptr;
    AttributeIndex *index = build(table);
    if (index)
        spareField(table).store(index, std::memory_order_release);
    return index;
}

} // namespace

t_object *attributeInTable(t_hashtab *table, t_symbol *name)
{
    if (!table || !name)
        return nullptr;
    if (AttributeIndex *index = indexOf(table))
        return find(index, name);
    t_object *attr = nullptr;
    hashtab_lookup(table, name, &attr);
    return attr;
}

void attributeTableChanged(t_hashtab *table)
{
    if (!table)
        return;
    std::lock_guard<std::mutex> guard(g_indexLock);
    if (auto *old = static_cast<AttributeIndex *>(spareField(table).exchange(nullptr, std::memory_order_acq_rel))) {
        old->nextRetired = g_retired;
        g_retired = old;
    }
}

void forgetAttributeIndex(t_hashtab *table)
{
    if (!table)
        return;
    std::lock_guard<std::mutex> guard(g_indexLock);
    std::free(spareField(table).exchange(nullptr, std::memory_order_acq_rel));
}

} // namespace zov::object

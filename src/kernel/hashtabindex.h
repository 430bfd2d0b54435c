/* The key index of one long hash-table slot: open addressing from key to the slot's entry
   and its list node, grown as the slot grows. The slot list stays the record of the entries
   and their order; the index only finds them. It is read and changed under the slot list's
   lock, like the list itself. */
#ifndef ZOV_KERNEL_HASHTABINDEX_H
#define ZOV_KERNEL_HASHTABINDEX_H

#include <cstdint>

#include "kernel/hashtab.h"

namespace zov {

class SlotIndex {
public:
    struct Item {
        t_symbol *key;            /* null marks a free place */
        t_hashtab_entry *entry;
        t_llelem *node;
    };

    SlotIndex() = default;
    ~SlotIndex();
    SlotIndex(const SlotIndex &) = delete;
    SlotIndex &operator=(const SlotIndex &) = delete;

    /* The item of key, or null. */
    const Item *find(t_symbol *key) const;
    /* Adds a key that is not in the index; false when the index cannot grow. */
    bool insert(t_symbol *key, t_hashtab_entry *entry, t_llelem *node);
    void remove(t_symbol *key);
    void clear();
    long size() const { return count_; }

private:
    uint64_t home(t_symbol *key) const;
    bool grow();

    Item *items_ = nullptr;
    uint64_t capacity_ = 0; /* a power of two, or 0 */
    int shift_ = 64;
    long count_ = 0;
};

} // namespace zov

/* The indexes of a table's slots, made when the first slot grows long. */
struct hashtab_index {
    zov::SlotIndex **slots; /* slotcount pointers, each null until that slot grows long */
};

#endif

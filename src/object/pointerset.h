/* A set of pointers without a node per member: open addressing with linear probing and
   backward-shift removal, so that constant churn leaves no tombstones behind. Kept at most
   half full; shrinks when mostly empty. Callers hash once (hashOf) and pass the hash, so
   that the same hash can also pick a shard. Not locked: the owner guards it. */
#ifndef ZOV_OBJECT_POINTERSET_H
#define ZOV_OBJECT_POINTERSET_H

#include <cstddef>
#include <cstdint>
#include <new>

namespace zov {

class PointerSet {
public:
    PointerSet() = default;
    ~PointerSet() { delete[] slots_; }
    PointerSet(const PointerSet &) = delete;
    PointerSet &operator=(const PointerSet &) = delete;

    static uint64_t hashOf(const void *x)
    {
        uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(x));
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdULL;
        v ^= v >> 33;
        return v;
    }

    std::size_t size() const { return count_; }

    bool contains(const void *x, uint64_t h) const
    {
        if (!slots_)
            return false;
        for (std::size_t i = home(h);; i = (i + 1) & mask_) {
            if (slots_[i] == x)
                return true;
            if (!slots_[i])
                return false;
        }
    }

    /* False when x was a member already, or when there is no room and none can be made. */
    bool insert(const void *x, uint64_t h)
    {
        if ((count_ + 1) * 2 > capacity() && !resize(capacity() ? capacity() * 2 : kSmallest) &&
            count_ + 1 >= capacity())
            return false;
        std::size_t i = home(h);
        for (; slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == x)
                return false;
        slots_[i] = x;
        ++count_;
        return true;
    }

    /* False when x was no member. */
    bool erase(const void *x, uint64_t h)
    {
        if (!slots_)
            return false;
        std::size_t i = home(h);
        for (; slots_[i] != x; i = (i + 1) & mask_)
            if (!slots_[i])
                return false;
        // Pull later members of the probe run back over the hole when their home allows it.
        for (std::size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            const std::size_t k = home(hashOf(slots_[j]));
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
        if (capacity() > kSmallest && count_ * 8 < capacity())
            resize(capacity() / 2);
        return true;
    }

private:
    static constexpr std::size_t kSmallest = 64;
    /* The low bits of a hash may pick a shard; the slot comes from the bits above them. */
    static constexpr unsigned kShardBits = 6;

    std::size_t capacity() const { return slots_ ? mask_ + 1 : 0; }
    std::size_t home(uint64_t h) const { return static_cast<std::size_t>(h >> kShardBits) & mask_; }

    bool resize(std::size_t capacity)
    {
        auto *fresh = new (std::nothrow) const void *[capacity]();
        if (!fresh)
            return false;
        const void **old = slots_;
        const std::size_t oldCapacity = this->capacity();
        slots_ = fresh;
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (!old[i])
                continue;
            std::size_t j = home(hashOf(old[i]));
            while (slots_[j])
                j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
        delete[] old;
        return true;
    }

    const void **slots_ = nullptr;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

} // namespace zov

#endif

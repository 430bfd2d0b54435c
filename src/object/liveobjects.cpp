#include "object/liveobjects.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "kernel/console.h"

namespace zov {

namespace {

/* Every object passes through here twice (made and freed) and many calls ask about pointers
   in between, on any thread. A set of headers split into shards by a hash of the address,
   each an open-addressed table under its own lock, keeps that cheap: no allocation per
   object, and threads making objects at once rarely meet on one lock. */
constexpr unsigned kShardBits = 6;
constexpr std::size_t kShards = std::size_t{1} << kShardBits;
constexpr std::size_t kSmallest = 64;

uint64_t hashOf(const void *x)
{
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(x));
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return v;
}

/* Linear probing with backward-shift removal, so no tombstones pile up under the constant
   churn of objects made and freed. Kept at most half full; shrinks when mostly empty. */
class HeaderSet {
public:
    ~HeaderSet() { delete[] slots_; }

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

    void insert(const void *x, uint64_t h)
    {
        if ((count_ + 1) * 2 > capacity() && !resize(capacity() ? capacity() * 2 : kSmallest) &&
            count_ + 1 >= capacity()) {
            reportFull();
            return;
        }
        std::size_t i = home(h);
        for (; slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == x)
                return;
        slots_[i] = x;
        ++count_;
    }

    void erase(const void *x, uint64_t h)
    {
        if (!slots_)
            return;
        std::size_t i = home(h);
        for (; slots_[i] != x; i = (i + 1) & mask_)
            if (!slots_[i])
                return;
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
    }

private:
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

    static void reportFull()
    {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            error("out of memory: objects are made that calls cannot tell from other pointers");
    }

    const void **slots_ = nullptr;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

struct alignas(64) Shard {
    std::mutex lock; /* guards headers */
    HeaderSet headers;
};

Shard &shardOf(uint64_t h)
{
    static Shard *shards = new Shard[kShards]; /* outlive every static object that frees objects */
    return shards[h & (kShards - 1)];
}

} // namespace

void live_object_add(const void *x)
{
    if (!x)
        return;
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    shard.headers.insert(x, h);
}

void live_object_remove(const void *x)
{
    if (!x)
        return;
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    shard.headers.erase(x, h);
}

bool live_object_contains(const void *x)
{
    if (!x)
        return false;
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    return shard.headers.contains(x, h);
}

t_object *symbol_bound_object(const t_symbol *s)
{
    if (!s || !live_object_contains(s->s_thing))
        return nullptr;
    t_object *x = static_cast<t_object *>(s->s_thing);
    return x->o_magic == OBJECT_VALIDITY ? x : nullptr;
}

t_object *symbol_message_target(const t_symbol *s)
{
    if (!s)
        return nullptr;
    t_object *x = symbol_bound_object(s);
    if (!x)
        error("%s: no such object", s->s_name);
    return x;
}

} // namespace zov

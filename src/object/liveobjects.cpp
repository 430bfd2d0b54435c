/* Headers are marks in an address-space byte map: one byte for every 16 bytes of address space
   where objects live (a sixteenth of that memory, touched only where objects are), a plain
   store or load, no lock, any thread. Headers off a 16-byte boundary fall back to a sharded
   set. */

#include "object/liveobjects.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "kernel/console.h"
#include "object/pointerset.h"

namespace zov {

namespace {

/* Every object passes through here twice (made and freed) and many calls ask about pointers
   in between, on any thread. Headers are marked in a map over the address space, one byte
   for every 16 bytes (every tagged block, so every object made by object_alloc, starts on
   such a boundary): marking, clearing and asking are one plain load or store of a byte that
   no other header shares, with no lock, no hashing and no read-modify-write. A bit per
   header took a locked instruction on every make and free, which waited for the stores to
   the new object's cold line to drain; a byte store does not. The map's pages are touched
   only where objects live. The map is three levels deep (address bits 47..36, 35..26,
   25..4); its lower levels are made on first use and kept for the life of the process, so a
   reader never meets a level that is being freed. Headers the map cannot hold (an address
   beyond 48 bits or not on a 16-byte boundary, or a level that could not be allocated) go to
   a set of their own, which is asked only while it holds any. */
constexpr unsigned kLeafBits = 22;   /* bytes of one leaf: address bits 25..4 */
constexpr unsigned kMiddleBits = 10; /* address bits 35..26 */
constexpr unsigned kTopBits = 12;    /* address bits 47..36 */
constexpr unsigned kGrainBits = 4;
constexpr std::size_t kLeafBytes = std::size_t{1} << kLeafBits;
constexpr std::size_t kMiddleSlots = std::size_t{1} << kMiddleBits;

struct Leaf {
    uint8_t marks[kLeafBytes];
};
struct Middle {
    Leaf *leaves[kMiddleSlots];
};

Middle *g_top[std::size_t{1} << kTopBits]; /* levels are published with release, read with acquire */

struct MarkPlace {
    std::size_t top, middle, mark;
};

bool placeOf(const void *x, MarkPlace *place)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(x);
    if ((a & ((uintptr_t{1} << kGrainBits) - 1)) || (a >> (kGrainBits + kLeafBits + kMiddleBits + kTopBits)))
        return false;
    const uintptr_t grain = a >> kGrainBits;
    place->mark = grain & (kLeafBytes - 1);
    place->middle = (grain >> kLeafBits) & (kMiddleSlots - 1);
    place->top = grain >> (kLeafBits + kMiddleBits);
    return true;
}

template <typename T> T *loadLevel(T *&slot)
{
    return std::atomic_ref<T *>(slot).load(std::memory_order_acquire);
}

/* The level in slot, made zeroed when there is none yet; null when memory runs out. Two
   threads may make one at once: the first to publish wins and the other frees its copy. */
template <typename T> T *levelFor(T *&slot)
{
    T *level = loadLevel(slot);
    if (level)
        return level;
    auto *made = static_cast<T *>(std::calloc(1, sizeof(T)));
    if (!made)
        return nullptr;
    if (std::atomic_ref<T *>(slot).compare_exchange_strong(level, made, std::memory_order_acq_rel,
                                                           std::memory_order_acquire))
        return made;
    std::free(made);
    return level;
}

/* The byte marking a header; null when its levels do not exist. Inline: every make, free
   and question about a pointer reads it, and the levels nearly always exist. */
[[gnu::always_inline]] inline uint8_t *existingMark(const MarkPlace &p)
{
    Middle *middle = loadLevel(g_top[p.top]);
    if (!middle)
        return nullptr;
    Leaf *leaf = loadLevel(middle->leaves[p.middle]);
    return leaf ? &leaf->marks[p.mark] : nullptr;
}

/* The byte marking a header, its levels made as needed; null when memory runs out. */
[[gnu::noinline]] uint8_t *madeMark(MarkPlace p)
{
    Middle *middle = levelFor(g_top[p.top]);
    if (!middle)
        return nullptr;
    Leaf *leaf = levelFor(middle->leaves[p.middle]);
    return leaf ? &leaf->marks[p.mark] : nullptr;
}

/* The overflow set: shards of open-addressed header sets split by a hash of the address,
   each under its own lock. */
constexpr std::size_t kShards = 64;

uint64_t hashOf(const void *x) { return PointerSet::hashOf(x); }

void reportFull()
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        error("out of memory: objects are made that calls cannot tell from other pointers");
}

struct alignas(64) Shard {
    std::mutex lock; /* guards headers */
    PointerSet headers;
};

Shard &shardOf(uint64_t h)
{
    static Shard *shards = new Shard[kShards]; /* outlive every static object that frees objects */
    return shards[h & (kShards - 1)];
}

/* Members of the overflow set; while it is 0 nobody needs to look there. */
std::atomic<std::size_t> g_overflowCount{0};

/* Out of line, like the rest of the overflow set: seldom used, and inline it would cost every
   make, free and question the registers it needs. */
[[gnu::noinline]] void overflowAdd(const void *x)
{
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.headers.contains(x, h))
        return;
    if (shard.headers.insert(x, h))
        g_overflowCount.fetch_add(1, std::memory_order_relaxed);
    else
        reportFull();
}

[[gnu::noinline]] void overflowRemove(const void *x)
{
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.headers.erase(x, h))
        g_overflowCount.fetch_sub(1, std::memory_order_relaxed);
}

[[gnu::noinline]] bool overflowHolds(const void *x)
{
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    return shard.headers.contains(x, h);
}

bool overflowContains(const void *x)
{
    return g_overflowCount.load(std::memory_order_acquire) != 0 && overflowHolds(x);
}

} // namespace

void live_object_add(const void *x)
{
    if (!x)
        return;
    MarkPlace p;
    uint8_t *mark = nullptr;
    if (placeOf(x, &p) && !(mark = existingMark(p)))
        mark = madeMark(p);
    /* Released after the header is written, so that an asker who finds the mark reads a
       whole header. */
    if (mark)
        std::atomic_ref<uint8_t>(*mark).store(1, std::memory_order_release);
    else
        overflowAdd(x);
}

void live_object_remove(const void *x)
{
    if (!x)
        return;
    MarkPlace p;
    uint8_t *mark = placeOf(x, &p) ? existingMark(p) : nullptr;
    /* A header made while its level could not be allocated sits in the overflow set even
       though the level may exist by now. Nobody else changes this header's mark, so a plain
       read tells whether it is set. */
    if (mark) {
        std::atomic_ref<uint8_t> marked(*mark);
        if (marked.load(std::memory_order_relaxed)) {
            marked.store(0, std::memory_order_release);
            return;
        }
    }
    if (g_overflowCount.load(std::memory_order_acquire) != 0)
        overflowRemove(x);
}

bool live_object_contains(const void *x)
{
    if (!x)
        return false;
    MarkPlace p;
    if (placeOf(x, &p)) {
        if (uint8_t *mark = existingMark(p))
            if (std::atomic_ref<uint8_t>(*mark).load(std::memory_order_acquire))
                return true;
    }
    return overflowContains(x);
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

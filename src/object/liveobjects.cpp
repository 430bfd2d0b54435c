#include "object/liveobjects.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "kernel/console.h"
#include "object/pointerset.h"

namespace zov {

namespace {

/* Every object passes through here twice (made and freed) and many calls ask about pointers
   in between, on any thread. Headers are marked in maps over the address space, with no lock
   and no hashing, and a map's pages are touched only where objects live. Headers on a 16-byte
   boundary (every object the allocator makes) have a byte each, one for every 16 bytes of
   address space: marking and clearing it are plain stores, since no other header shares it,
   so the two marks of an object's life cost no locked instruction. Headers on the other 8-byte
   boundaries (objects placed by hand) have a bit each in a second map, changed by atomic
   operations on the word they share. Each map is three levels deep (address bits 47..36,
   35..26 and the bits below); lower levels are made on first use and kept for the life of
   the process, so a reader never meets a level that is being freed. Headers neither map can
   hold (an address beyond 48 bits or off an 8-byte boundary, or a level that could not be
   allocated) go to a set of their own, which is asked only while it holds any. */
constexpr unsigned kMiddleBits = 10; /* address bits 35..26 */
constexpr unsigned kTopBits = 12;    /* address bits 47..36 */
constexpr unsigned kAddressBits = 48;
constexpr std::size_t kMiddleSlots = std::size_t{1} << kMiddleBits;

/* One map: GrainBits low address bits are the grain inside which a header has its mark; a
   leaf holds the marks of address bits 25..GrainBits in LeafBytes zeroed bytes. */
template <unsigned GrainBits, std::size_t LeafBytes> class AddressMap {
public:
    static constexpr unsigned kLeafBits = 26 - GrainBits; /* grains one leaf covers */

    /* The leaf byte offset of a grain and its leaf, made when asked; null when its levels do
       not exist (and are not made) or cannot be made. */
    unsigned char *leafOf(uintptr_t grain, bool make)
    {
        Middle *&top = top_[grain >> (kLeafBits + kMiddleBits)];
        Middle *middle = make ? levelFor(top) : loadLevel(top);
        if (!middle)
            return nullptr;
        Leaf *&slot = middle->leaves[(grain >> kLeafBits) & (kMiddleSlots - 1)];
        Leaf *leaf = make ? levelFor(slot) : loadLevel(slot);
        return leaf ? leaf->bytes : nullptr;
    }

    static std::size_t inLeaf(uintptr_t grain) { return grain & ((uintptr_t{1} << kLeafBits) - 1); }

private:
    struct Leaf {
        unsigned char bytes[LeafBytes];
    };
    struct Middle {
        Leaf *leaves[kMiddleSlots];
    };

    template <typename T> static T *loadLevel(T *&slot)
    {
        return std::atomic_ref<T *>(slot).load(std::memory_order_acquire);
    }

    /* The level in slot, made zeroed when there is none yet; null when memory runs out. Two
       threads may make one at once: the first to publish wins and the other frees its copy. */
    template <typename T> static T *levelFor(T *&slot)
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

    /* Zeroed before any code runs (a global without initialiser); levels are published with
       release, read with acquire. */
    Middle *top_[std::size_t{1} << kTopBits];
};

static_assert(kTopBits + kMiddleBits + 26 == kAddressBits);

/* Headers on 16-byte boundaries: a byte each. */
AddressMap<4, (std::size_t{1} << 22)> g_bytes;
/* Headers 8 bytes past a 16-byte boundary: a bit each, grains of 16 bytes as well. */
AddressMap<4, (std::size_t{1} << 22) / 8> g_bits;

bool inMaps(uintptr_t a) { return !(a & 7) && !(a >> kAddressBits); }

std::atomic_ref<unsigned char> byteMark(unsigned char *leaf, uintptr_t grain)
{
    return std::atomic_ref<unsigned char>(leaf[decltype(g_bytes)::inLeaf(grain)]);
}

std::atomic_ref<uint64_t> bitWord(unsigned char *leaf, uintptr_t grain)
{
    return std::atomic_ref<uint64_t>(reinterpret_cast<uint64_t *>(leaf)[decltype(g_bits)::inLeaf(grain) / 64]);
}

uint64_t bitMark(uintptr_t grain) { return uint64_t{1} << (grain % 64); }

/* Marks or clears the header at a (in the maps' range); false when its level is missing. */
bool markInMaps(uintptr_t a, bool live)
{
    const uintptr_t grain = a >> 4;
    if (!(a & 8)) {
        unsigned char *leaf = g_bytes.leafOf(grain, live);
        if (!leaf)
            return false;
        std::atomic_ref<unsigned char> mark = byteMark(leaf, grain);
        /* A header made while its level could not be allocated sits in the overflow set even
           though the level may exist by now: clearing answers whether the mark was here. */
        if (!live && !mark.load(std::memory_order_relaxed))
            return false;
        mark.store(live ? 1 : 0, std::memory_order_release);
        return true;
    }
    unsigned char *leaf = g_bits.leafOf(grain, live);
    if (!leaf)
        return false;
    if (live) {
        bitWord(leaf, grain).fetch_or(bitMark(grain), std::memory_order_release);
        return true;
    }
    return bitWord(leaf, grain).fetch_and(~bitMark(grain), std::memory_order_release) & bitMark(grain);
}

bool markedInMaps(uintptr_t a)
{
    const uintptr_t grain = a >> 4;
    if (!(a & 8)) {
        unsigned char *leaf = g_bytes.leafOf(grain, false);
        return leaf && byteMark(leaf, grain).load(std::memory_order_acquire);
    }
    unsigned char *leaf = g_bits.leafOf(grain, false);
    return leaf && (bitWord(leaf, grain).load(std::memory_order_acquire) & bitMark(grain));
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

void overflowAdd(const void *x)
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

void overflowRemove(const void *x)
{
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.headers.erase(x, h))
        g_overflowCount.fetch_sub(1, std::memory_order_relaxed);
}

bool overflowContains(const void *x)
{
    if (g_overflowCount.load(std::memory_order_acquire) == 0)
        return false;
    const uint64_t h = hashOf(x);
    Shard &shard = shardOf(h);
    std::lock_guard<std::mutex> guard(shard.lock);
    return shard.headers.contains(x, h);
}

} // namespace

void live_object_add(const void *x)
{
    if (!x)
        return;
    const uintptr_t a = reinterpret_cast<uintptr_t>(x);
    if (!inMaps(a) || !markInMaps(a, true))
        overflowAdd(x);
}

void live_object_remove(const void *x)
{
    if (!x)
        return;
    const uintptr_t a = reinterpret_cast<uintptr_t>(x);
    if (inMaps(a) && markInMaps(a, false))
        return;
    if (g_overflowCount.load(std::memory_order_acquire) != 0)
        overflowRemove(x);
}

bool live_object_contains(const void *x)
{
    if (!x)
        return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(x);
    if (inMaps(a) && markedInMaps(a))
        return true;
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

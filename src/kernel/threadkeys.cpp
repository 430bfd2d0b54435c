/*
 * Hands out keys from a shared slot table, while each thread holds its own values in a vector
 * indexed by key. Creating and removing keys takes a lock; setting and getting use only atomic
 * loads. Each value is stored with its slot's generation, and a read returns it only while the two
 * still match, so removing a key needs no visit to other threads' vectors.
 */
#include "kernel/threadkeys.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace zov::threadkeys {

namespace {

constexpr t_systhread_key kChunkSize = 1024;
constexpr t_systhread_key kChunkCount = kMaxKeys / kChunkSize;

/* Generation 0 marks a free slot. */
struct Slot {
    std::atomic<uint64_t> generation{0};
};

/* Chunks are made on first use and never freed, so readers need no lock. */
std::atomic<Slot *> g_chunks[kChunkCount];

std::mutex g_tableLock;
std::vector<t_systhread_key> g_freeSlots; /* guarded by g_tableLock */
t_systhread_key g_nextSlot = 0;           /* guarded by g_tableLock */
// Starts at 1 and only grows, so no live key gets the free mark 0.
uint64_t g_nextGeneration = 1;            /* guarded by g_tableLock */

struct Value {
    uint64_t generation;
    const void *value;
};

thread_local std::vector<Value> t_values;

Slot *slotOf(t_systhread_key key)
{
    if (key >= kMaxKeys)
        return nullptr;
    // Key 2500 lies in chunk 2, slot 452. Acquire pairs with the release in takeSlot, so the
    // chunk's slots are seen fully constructed.
    Slot *chunk = g_chunks[key / kChunkSize].load(std::memory_order_acquire);
    return chunk ? &chunk[key % kChunkSize] : nullptr;
}

uint64_t generationOf(t_systhread_key key)
{
    Slot *slot = slotOf(key);
    return slot ? slot->generation.load(std::memory_order_acquire) : 0;
}

/* The slot for a new key, its chunk made when needed; kMaxKeys when none is left. */
t_systhread_key takeSlot()
{
    if (!g_freeSlots.empty()) {
        t_systhread_key index = g_freeSlots.back();
        g_freeSlots.pop_back();
        return index;
    }
    if (g_nextSlot >= kMaxKeys)
        return kMaxKeys;
    std::atomic<Slot *> &chunk = g_chunks[g_nextSlot / kChunkSize];
    if (!chunk.load(std::memory_order_relaxed)) {
        Slot *made = new (std::nothrow) Slot[kChunkSize];
        // g_nextSlot has not advanced, so a later call tries this chunk again.
        if (!made)
            return kMaxKeys;
        chunk.store(made, std::memory_order_release);
    }
    return g_nextSlot++;
}

} // namespace

long create(t_systhread_key *key)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    t_systhread_key index = takeSlot();
    if (index >= kMaxKeys)
        return EAGAIN;
    // A slot freed at generation 6 may return at 9; values stored with 6 then no longer match.
    slotOf(index)->generation.store(g_nextGeneration++, std::memory_order_release);
    *key = index;
    return 0;
}

long remove(t_systhread_key key)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    Slot *slot = slotOf(key);
    if (!slot || slot->generation.load(std::memory_order_relaxed) == 0)
        return EINVAL;
    slot->generation.store(0, std::memory_order_release);
    g_freeSlots.push_back(key);
    return 0;
}

long set(t_systhread_key key, const void *value)
{
    // Read once: if the key is removed meanwhile, the value is stored under the old generation and
    // stays unseen.
    uint64_t generation = generationOf(key);
    if (generation == 0)
        return EINVAL;
    if (t_values.size() <= key) {
        try {
            // Grows to cover the key; the skipped entries get generation 0, which matches no live
            // key.
            t_values.resize(key + 1, Value{0, nullptr});
        } catch (const std::bad_alloc &) {
            return ENOMEM;
        }
    }
    t_values[key] = Value{generation, value};
    return 0;
}

void *get(t_systhread_key key)
{
    uint64_t generation = generationOf(key);
    if (generation == 0 || key >= t_values.size())
        return nullptr;
    const Value &v = t_values[key];
    return v.generation == generation ? const_cast<void *>(v.value) : nullptr;
}

} // namespace zov::threadkeys

/* The dispatch cache: one direct-mapped table of (class, selector) -> record entries, each
   behind a sequence number, and one generation counter that clears them all. Every field is
   atomic, so readers never block and a reader racing a writer only misses. */
#include "kernel/dispatchcache.h"

#include <atomic>
#include <cstddef>

namespace {

constexpr unsigned SLOT_BITS = 12;
constexpr std::size_t SLOTS = std::size_t{1} << SLOT_BITS;

/* sequence is odd while a writer fills the entry. An entry counts only in the generation it
   was filled in; generations start at 1, so an entry never filled never counts. */
struct Entry {
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> generation{0};
    std::atomic<const zov_class *> cls{nullptr};
    std::atomic<const t_symbol *> selector{nullptr};
    std::atomic<messlist *> record{nullptr};
};

Entry g_entries[SLOTS];
std::atomic<uint64_t> g_generation{1};

Entry &entryFor(const zov_class *c, const t_symbol *s)
{
    auto key = reinterpret_cast<uintptr_t>(c) ^ (reinterpret_cast<uintptr_t>(s) >> 3);
    return g_entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS)];
}

} // namespace

namespace zov::dispatchcache {

uint64_t generation()
{
    return g_generation.load(std::memory_order_acquire);
}

bool find(const zov_class *c, const t_symbol *s, messlist **record)
{
    Entry &e = entryFor(c, s);
    const uint64_t sequence = e.sequence.load(std::memory_order_acquire);
    const uint64_t filledIn = e.generation.load(std::memory_order_relaxed);
    const zov_class *cls = e.cls.load(std::memory_order_relaxed);
    const t_symbol *selector = e.selector.load(std::memory_order_relaxed);
    messlist *found = e.record.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((sequence & 1) || e.sequence.load(std::memory_order_relaxed) != sequence)
        return false;
    if (cls != c || selector != s || filledIn != g_generation.load(std::memory_order_acquire))
        return false;
    *record = found;
    return true;
}

void remember(const zov_class *c, const t_symbol *s, messlist *record, uint64_t before)
{
    if (!c || !s)
        return;
    Entry &e = entryFor(c, s);
    uint64_t sequence = e.sequence.load(std::memory_order_relaxed);
    /* Another writer holds the entry: this answer is simply not remembered. */
    if ((sequence & 1) || !e.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
        return;
    std::atomic_thread_fence(std::memory_order_release);
    e.generation.store(before, std::memory_order_relaxed);
    e.cls.store(c, std::memory_order_relaxed);
    e.selector.store(s, std::memory_order_relaxed);
    e.record.store(record, std::memory_order_relaxed);
    e.sequence.store(sequence + 2, std::memory_order_release);
}

void forgetClass(const zov_class *)
{
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace zov::dispatchcache

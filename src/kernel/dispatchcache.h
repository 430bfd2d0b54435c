/* The dispatch cache: the message record a class answers for a selector, remembered after
   the first lookup so that dispatch by name does not walk the message list or the method
   table again. Entries are keyed on the class and the selector and hold the answer, also
   "no record". Any change to a class's methods clears them.

   Lookups run on every thread; a change of methods may run beside them. Each entry is
   guarded by its own sequence number (a reader that sees it change mid-read misses), and a
   generation counter clears the whole cache at once: an entry counts only when it was filled
   in the current generation, and a fill that began before a clear is refused. */
#ifndef ZOV_KERNEL_DISPATCHCACHE_H
#define ZOV_KERNEL_DISPATCHCACHE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

struct messlist;
struct zov_class;

namespace zov::dispatchcache {

namespace detail {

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

extern Entry g_entries[SLOTS];
extern std::atomic<uint64_t> g_generation;

inline Entry &entryFor(const zov_class *c, const t_symbol *s)
{
    auto key = reinterpret_cast<uintptr_t>(c) ^ (reinterpret_cast<uintptr_t>(s) >> 3);
    return g_entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS)];
}

} // namespace detail

/* Read before a lookup whose answer is to be remembered. */
uint64_t generation();

/* True, with *record (null when the class has no such record), when the answer of c for s
   is remembered. Inline: every dispatch by name and every untyped delivery asks first. */
inline bool find(const zov_class *c, const t_symbol *s, messlist **record)
{
    detail::Entry &e = detail::entryFor(c, s);
    const uint64_t sequence = e.sequence.load(std::memory_order_acquire);
    /* Compared as they are read, so that only the answer stays live across the re-read of
       the sequence: the probe then fits the scratch registers of its callers. */
    if (e.cls.load(std::memory_order_relaxed) != c || e.selector.load(std::memory_order_relaxed) != s ||
        e.generation.load(std::memory_order_relaxed) != detail::g_generation.load(std::memory_order_acquire))
        return false;
    messlist *found = e.record.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((sequence & 1) || e.sequence.load(std::memory_order_relaxed) != sequence)
        return false;
    *record = found;
    return true;
}

/* Remembers the answer of c for s, found by a lookup that began in generation before. */
void remember(const zov_class *c, const t_symbol *s, messlist *record, uint64_t before);

/* The methods of c changed (added, replaced, removed, its method table set, the class freed):
   what was remembered of it no longer counts. One counter step clears every class at once;
   classes change their methods while they are made and loaded, not while patchers run. */
void forgetClass(const zov_class *c);

} // namespace zov::dispatchcache

#endif

/* The dispatch cache: one direct-mapped table of (class, selector) -> record entries, each
   behind a sequence number, and one generation counter that clears them all. Every field is
   atomic, so readers never block and a reader racing a writer only misses.

   class_fastmess fills it, so object_method, typedmess, getfn and the attribute messages'
   own-method step all share it. Its probe is inline (zov::classRecord and zov::classOfObject,
   object/classes.h) and answers dispatch, untyped deliveries and object_method without a call
   when the answer is known; typedmess and object_method probe it first and, on a hit, call the
   method without a frame of their own. Every other case (per-object methods, type 9, the object
   maker, atoms that need converting, defaults, errors) takes the full steps out of line. */
#include "kernel/dispatchcache.h"

namespace zov::dispatchcache::detail {

Entry g_entries[SLOTS];
std::atomic<uint64_t> g_generation{1};

} // namespace zov::dispatchcache::detail

namespace zov::dispatchcache {

using detail::Entry;
using detail::entryFor;
using detail::g_generation;

uint64_t generation()
{
    return g_generation.load(std::memory_order_acquire);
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

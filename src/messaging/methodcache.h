/* A small per-thread memory of the methods that deliveries look up by name on every message:
   untyped outlets ask their receivers, inlets that pass any message on ask their targets. It
   answers from the thread's own table without the shared dispatch cache's hashing and
   sequence checks. An answer counts only while no class changed its methods since it was
   found (the dispatch cache's generation, which every change of methods steps), and only
   classes whose objects cannot carry methods of their own may use it (the caller tests the
   class's flag each time: an answer found for the class would not hold for an object with
   methods of its own). Only found methods are remembered, so a missing one is reported every time. */
#ifndef ZOV_MESSAGING_METHODCACHE_H
#define ZOV_MESSAGING_METHODCACHE_H

#include <cstdint>

#include "kernel/dispatchcache.h"
#include "kernel/types.h"
#include "object/classes.h"

namespace zov::methodcache {

struct Entry {
    const t_class *cls;
    const t_symbol *selector;
    uint64_t generation;
    method fn;
};

/* Two ways a set: the few classes a patcher's hot path meets are allocated close together,
   and a direct-mapped table let two of them take turns evicting each other on every
   delivery. */
constexpr unsigned SET_BITS = 6;
constexpr unsigned SLOTS = 2u << SET_BITS;

/* Initial-exec, as the send record: the library is linked into programs, never opened. */
extern constinit thread_local Entry t_entries[SLOTS] __attribute__((tls_model("initial-exec")));

/* Whether c's methods are the same for all its objects. */
inline bool sharedMethods(const t_class *c)
{
    return c && !(zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD);
}

/* The first entry of the set of (c, s); the other is the next one. */
inline Entry *setFor(const t_class *c, const t_symbol *s)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(c) ^ (reinterpret_cast<uintptr_t>(s) >> 3);
    return &t_entries[((key * 0x9E3779B97F4A7C15ull) >> (64 - SET_BITS)) * 2];
}

/* Read before a lookup whose answer is to be remembered. */
inline uint64_t generation()
{
    return zov::dispatchcache::detail::g_generation.load(std::memory_order_acquire);
}

inline bool holds(const Entry &e, const t_class *c, const t_symbol *s) { return e.cls == c && e.selector == s; }

/* The remembered method of class c for s, or null. */
inline method peek(const t_class *c, const t_symbol *s)
{
    const Entry *set = setFor(c, s);
    const Entry *e = holds(set[0], c, s) ? &set[0] : holds(set[1], c, s) ? &set[1] : nullptr;
    return e && e->generation == generation() ? e->fn : nullptr;
}

/* Remembers f (when not null), found by a lookup that began in generation before: first in its
   set, the entry it displaces kept second unless that was the same key. */
inline void remember(const t_class *c, const t_symbol *s, uint64_t before, method f)
{
    if (!f)
        return;
    Entry *set = setFor(c, s);
    if (!holds(set[0], c, s))
        set[1] = set[0];
    set[0] = {c, s, before, f};
}

/* The method of class c for s: remembered, or found by lookup() (null when there is none). */
template <typename Lookup>
inline method find(const t_class *c, const t_symbol *s, Lookup lookup)
{
    if (method f = peek(c, s))
        return f;
    const uint64_t before = generation();
    method f = lookup();
    remember(c, s, before, f);
    return f;
}

} // namespace zov::methodcache

#endif

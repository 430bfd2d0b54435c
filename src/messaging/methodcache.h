/* A small per-thread memory of the methods that deliveries look up by name on every message:
   untyped outlets ask their receivers, inlets that pass any message on ask their targets. It
   answers from the thread's own table without the shared dispatch cache's hashing and
   sequence checks. An answer counts only while no class changed its methods since it was
   found (the dispatch cache's generation, which every change of methods steps), and only
   classes whose objects cannot carry methods of their own may use it (the caller tests the
   class's flag each time: giving one object a method sets that flag without a new
   generation). Only found methods are remembered, so a missing one is reported every time. */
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

constexpr unsigned SLOTS = 64;

/* Initial-exec, as the send record: the library is linked into programs, never opened. */
extern constinit thread_local Entry t_entries[SLOTS] __attribute__((tls_model("initial-exec")));

/* Whether c's methods are the same for all its objects. */
inline bool sharedMethods(const t_class *c)
{
    return c && !(c->c_flags & CLASS_FLAG_OBJECT_METHOD);
}

/* The method of class c for s: remembered, or found by lookup() (null when there is none). */
template <typename Lookup>
inline method find(const t_class *c, const t_symbol *s, Lookup lookup)
{
    auto key = (reinterpret_cast<uintptr_t>(c) >> 4) ^ (reinterpret_cast<uintptr_t>(s) >> 3);
    Entry &e = t_entries[(key ^ (key >> 6)) & (SLOTS - 1)];
    const uint64_t generation = zov::dispatchcache::generation();
    if (e.cls == c && e.selector == s && e.generation == generation)
        return e.fn;
    method f = lookup();
    if (f)
        e = {c, s, generation, f};
    return f;
}

} // namespace zov::methodcache

#endif

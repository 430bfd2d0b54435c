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

#include <cstdint>

#include "kernel/types.h"

struct messlist;
struct zov_class;

namespace zov::dispatchcache {

/* Read before a lookup whose answer is to be remembered. */
uint64_t generation();

/* True, with *record (null when the class has no such record), when the answer of c for s
   is remembered. */
bool find(const zov_class *c, const t_symbol *s, messlist **record);

/* Remembers the answer of c for s, found by a lookup that began in generation before. */
void remember(const zov_class *c, const t_symbol *s, messlist *record, uint64_t before);

/* The methods of c changed (added, replaced, removed, its method table set, the class freed):
   what was remembered of it no longer counts. One counter step clears every class at once;
   classes change their methods while they are made and loaded, not while patchers run. */
void forgetClass(const zov_class *c);

} // namespace zov::dispatchcache

#endif

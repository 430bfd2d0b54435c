/* Per-thread caches of the 16-byte heap: each thread keeps a short stack of free blocks per
   size class (a magazine), filled from and returned to the heap's free lists in batches, so
   that getbytes16 and freebytes16 take no lock in the common case. A block may be freed on
   any thread: it joins that thread's magazine, and a magazine over its limit returns a batch
   to the shared lists. A thread's cache goes back to the heap when the thread ends. */
#ifndef ZOV_KERNEL_MEMORYHEAPCACHE_H
#define ZOV_KERNEL_MEMORYHEAPCACHE_H

#include "kernel/memoryheap.h"

namespace zov::heapcache {

/* Both are called with the heap lock held (zov::HeapLock). Adds the counts of every live
   thread's cache since the last reset. */
void addThreadCounts(HeapStatistics &statistics);
/* Makes every live thread's counts start again from 0. */
void resetThreadCounts();

} // namespace zov::heapcache

#endif

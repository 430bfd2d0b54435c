/* Step heaps: small blocks carved from large regions and recycled through one free list per
   size class, for records made and released at a high rate. The functions are declared in
   kernel/memory.h; this header shows the record for the code that inspects a heap.

   zov::memoryheap_statistics reads a heap's counters with the per-thread counts added: use it,
   not the record's fields, for the 16-byte heap, whose blocks wait in threads' magazines. */
#ifndef ZOV_KERNEL_MEMORYHEAP_H
#define ZOV_KERNEL_MEMORYHEAP_H

#include "kernel/memory.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every heap's free lists, bump pointer and spare region are guarded by one process-wide
   mutex; so are the two statistics counters. A free block holds the link to
   the next free block of its class in its first word; blocks carry no header.
   The 16-byte heap behind getbytes16 also has per-thread caches (memoryheapcache.h): its two
   counters hold only what ended threads and the shared path counted; read the totals with
   zov::memoryheap_statistics. */
struct memoryheap {
    char *next;              /* next free address in the current region */
    char *raw;               /* the first region as allocated */
    char *end;               /* end of the current region */
    char *lowwater;          /* 1024 bytes before the end */
    char *spare;             /* the next region, prepared ahead, or null */
    void **freelists;        /* one list head per size class */
    t_ptr_uint regionsize;   /* bytes in a region */
    t_ptr_uint step;         /* block alignment and size unit, a power of two */
    t_ptr_uint classes;      /* number of size classes */
    t_ptr_uint classmask;    /* 1 - classes x step */
    t_atom_long requested;   /* bytes asked for, after rounding */
    t_atom_long released;    /* bytes given back, after rounding */
    long shift;              /* log2(step): the class of a rounded size is size >> shift */
};

#ifdef __cplusplus
}

namespace zov {

/* The heap with 8-byte steps (reported only) and the 16-byte heap behind getbytes16. Both
   are made on first use, so getbytes16 works before utils_init. */
t_memoryheap *memoryheap_8();
t_memoryheap *memoryheap_16();

/* A heap's statistics with the counts of every thread's cache added: exact whenever no
   allocation is in flight. */
struct HeapStatistics {
    t_atom_long requested = 0;
    t_atom_long released = 0;
};
HeapStatistics memoryheap_statistics(t_memoryheap *heap);

/* Free blocks of one class linked through their first words, first to last; the last
   block's link is null. */
struct BlockChain {
    void *first = nullptr;
    void *last = nullptr;
    unsigned count = 0;
};

/* Up to want blocks of the class of a rounded size, from its free list first, then carved;
   fewer (or none) when the heap runs dry. The rounded size must be one the regions serve. */
BlockChain memoryheap_takeblocks(t_memoryheap *heap, t_ptr_uint rounded, unsigned want);
/* Puts a chain back at the head of its class's free list. */
void memoryheap_giveblocks(t_memoryheap *heap, t_ptr_uint rounded, BlockChain chain);

/* Holds the mutex of every heap (made on first use); the thread caches take it to register,
   return their blocks and have their counts read. */
class HeapLock {
public:
    HeapLock();
    ~HeapLock();
    HeapLock(const HeapLock &) = delete;
    HeapLock &operator=(const HeapLock &) = delete;
};

/* Where heaps take their spare regions (default: sysmem_newptr). Tests replace it to run a
   heap dry; answers the previous one. */
using SpareRegionSource = char *(*)(t_ptr_uint bytes);
SpareRegionSource setSpareRegionSource(SpareRegionSource source);

} // namespace zov
#endif

#endif

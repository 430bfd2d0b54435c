/* The small-block heap under tagged blocks: blocks of up to 2 KB (header included) in
   size classes, carved from spans of one address range reserved at first use. Each thread
   keeps a free list per class, refilled from and spilled to the spans in batches, so that the
   common take and give touch no lock and no shared cache line. A block freed on another
   thread joins that thread's lists. A thread's lists go back when it ends.

   A span keeps a bit per block, set while the block is free in the span; refills read the
   map in address order, and a span whose blocks have all come back joins a pool of empty
   spans that every class takes the lowest of first. So a document freed and read again gets
   its memory back in address order, as fresh memory would be, without faulting pages in
   anew. Spans are never returned to the system.

   The heap is on unless the environment says ZOV_SMALLBLOCKS=0. In sanitizer builds it is
   off, so that they keep finding use after free and races in the C library's blocks, unless
   the build defines ZOV_SMALLBLOCKS_FORCE (a thread-sanitizer build of the heap's own tests);
   `setEnabled` turns it on or off for tests. A free block keeps its second word (the tag
   word of a tagged block) at 0 and, in a thread's list, its link in the first. */
#ifndef ZOV_KERNEL_SMALLBLOCKS_H
#define ZOV_KERNEL_SMALLBLOCKS_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zov::smallblocks {

/* The largest block served, header included; larger ones come from the C library. */
constexpr std::size_t kLargestBlock = 2048;
constexpr std::size_t kClassCount = 23;

/* A thread's free blocks of one class: a list (`count` blocks, spilled over `limit`) and a
   run of `runLeft` blocks side by side from `run` on, handed out in address order without a
   link written or read. */
struct FreeList {
    void *head;
    char *run;
    uint32_t count;
    uint32_t limit;
    uint32_t runLeft;
    uint32_t size;
};

struct ThreadLists {
    FreeList lists[kClassCount];
};

/* The calling thread's lists; null before its first take or give and once it is ending. The
   library is linked into the program, never loaded later, so the initial-exec model is
   correct and makes the check one thread-pointer-relative load. */
extern constinit thread_local ThreadLists *t_lists __attribute__((tls_model("initial-exec")));

/* The reserved range [g_base, g_base + g_bytes): both 0 until it is reserved, so that no
   pointer is ours before then. */
extern std::atomic<uintptr_t> g_base;
extern std::atomic<uintptr_t> g_bytes;

/* Class of a block of `total` bytes (1 to kLargestBlock), indexed by 16-byte steps. */
extern const std::array<uint8_t, kLargestBlock / 16 + 1> kClassOfStep;

inline unsigned classOf(std::size_t total) { return kClassOfStep[(total + 15) >> 4]; }

inline bool owns(const void *block)
{
    return reinterpret_cast<uintptr_t>(block) - g_base.load(std::memory_order_relaxed) <
           g_bytes.load(std::memory_order_relaxed);
}

void *takeSlow(std::size_t total);
void giveSlow(void *block, unsigned cls);
void spill(ThreadLists *lists, unsigned cls);

/* A 16-byte aligned block of at least `total` bytes (1 to kLargestBlock), or null when the
   heap is off, the thread is ending or the range is used up: the caller then asks the C
   library. */
inline void *take(std::size_t total)
{
    if (ThreadLists *lists = t_lists) {
        FreeList &list = lists->lists[classOf(total)];
        if (void *block = list.head) {
            std::memcpy(&list.head, block, sizeof(void *));
            /* Blocks freed long ago are cold: without this each take waits for the miss of
               the one before it. Not at the end of the list: a prefetch of null walks the
               page tables for nothing, and a thread that makes and frees one block at a time
               meets the end on every take. */
            if (list.head)
                __builtin_prefetch(list.head, 1);
            --list.count;
            return block;
        }
        if (list.runLeft) {
            char *block = list.run;
            list.run += list.size;
            --list.runLeft;
            return block;
        }
    }
    return takeSlow(total);
}

/* Gives back a block of this heap (`owns`) that was taken for `total` bytes. */
inline void give(void *block, std::size_t total)
{
    unsigned cls = classOf(total);
    if (ThreadLists *lists = t_lists) {
        FreeList &list = lists->lists[cls];
        std::memcpy(block, &list.head, sizeof(void *));
        list.head = block;
        if (++list.count > list.limit)
            spill(lists, cls);
        return;
    }
    giveSlow(block, cls);
}

/* A record kept without a tagged block's header (a C++ record with operator new of its own):
   `bytes` from this heap, or from the C library when the heap is off or full. Give it back
   with giveRecord and the same size, whichever heap served it. */
inline void *takeRecord(std::size_t bytes)
{
    if (void *block = bytes <= kLargestBlock ? take(bytes) : nullptr)
        return block;
    return std::malloc(bytes);
}

inline void giveRecord(void *record, std::size_t bytes)
{
    if (!record)
        return;
    if (!owns(record)) {
        std::free(record);
        return;
    }
    /* A free block of the heap keeps its second word, a tagged block's tag, at 0. */
    std::memset(record, 0, 2 * sizeof(void *));
    give(record, bytes);
}

/* Spans taken from the range so far (each spanBytes()): what the process holds. */
std::size_t spansHeld();
/* Spans serving a class, that is held and not in the empty pool. */
std::size_t spansInUse();
std::size_t spanBytes();
/* Blocks out of the spans: with callers or in threads' lists. */
std::size_t blocksOut();
/* The same blocks' bytes, each counted at its class's size (header and rounding included). */
std::size_t bytesOut();

/* Turns serving new blocks on or off; blocks already out are given back either way. */
void setEnabled(bool enabled);
bool enabled();

} // namespace zov::smallblocks

#endif

/* Step heaps and the small-block functions built on them. */
#include "kernel/memoryheap.h"

#include "kernel/memoryheapcache.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/objectfree.h"
#include "kernel/threads.h"

extern "C" {
short g_zov_memislow = 0;
}

namespace {

constexpr t_ptr_uint kLowWaterRoom = 1024;

// Atomic because setSpareRegionSource swaps it without taking the heap lock.
std::atomic<zov::SpareRegionSource> g_spareRegionSource{&sysmem_newptr};

/* Guards the free lists, bump pointer, region end and spare of every heap. */
t_systhread_mutex g_heapMutex = nullptr;

using zov::HeapLock;

/* The statistics counters are kept under the heap lock too: the lock is taken for every
   served block anyway, and atomic additions beside it would double the cost of a block. */
void count(t_atom_long &counter, t_ptr_uint bytes)
{
    HeapLock lock;
    counter += static_cast<t_atom_long>(bytes);
}

/* True when rounding size up to the step would wrap around. */
bool tooLargeToRound(const t_memoryheap *heap, t_ptr_uint size) { return size > UINTPTR_MAX - (heap->step - 1); }

t_ptr_uint roundToStep(const t_memoryheap *heap, t_ptr_uint size)
{
    // Adds the distance to the next multiple of the step. With step 16, size 20 gains 12 and
    // becomes 32, while 32 gains 0.
    return ((heap->step - 1) & (0 - size)) + size;
}

// The limit itself is excluded, which keeps the free list index below classes: with 512 classes of
// 16 bytes, 8176 is served as class 511 and 8192 goes to sysmem_newptr.
bool servedByRegions(const t_memoryheap *heap, t_ptr_uint rounded) { return rounded < heap->classes * heap->step; }

/* The first multiple of the step after the start of an allocation of size + step bytes. */
char *firstStepAfter(char *raw, t_ptr_uint step)
{
    // A start already on a multiple still moves up a whole step, 4096 to 4112 with step 16.
    // Between 1 and step bytes are skipped, which is why callers ask for step bytes more than the
    // region.
    auto address = reinterpret_cast<uintptr_t>(raw);
    return raw + (((address + step) & (0 - step)) - address);
}

void useRegion(t_memoryheap *heap, char *start)
{
    heap->next = start;
    heap->end = start + heap->regionsize;
    heap->lowwater = heap->regionsize > kLowWaterRoom ? heap->end - kLowWaterRoom : start;
}

/* Called with the heap lock held. */
void prepareSpare(t_memoryheap *heap)
{
    if (heap->spare)
        return;
    // Runs with the heap lock held, so a replacement source must not call back into a step heap.
    // When it answers null the spare stays null, and the next carve or poll tries again.
    char *raw = g_spareRegionSource.load()(heap->regionsize + heap->step);
    if (raw)
        heap->spare = firstStepAfter(raw, heap->step);
}

// Needs the heap lock held. The first word of a free block holds the next free block of the same
// class, so taking one just moves that word into the list head; the block's contents are not
// cleared.
void *popFreeBlock(t_memoryheap *heap, t_ptr_uint rounded)
{
    void **head = &heap->freelists[rounded >> heap->shift];
    void *block = *head;
    if (block)
        std::memcpy(head, block, sizeof(void *));
    return block;
}

struct Carved {
    void *block = nullptr;
    bool wentLow = false;
};

/* Called with the heap lock held. The rest of a region that cannot hold the block is
   abandoned when the spare takes over. */
Carved carve(t_memoryheap *heap, t_ptr_uint rounded)
{
    Carved result;
    auto candidateEnd = reinterpret_cast<uintptr_t>(heap->next) + rounded;
    if (!heap->spare)
        prepareSpare(heap);
    // Low means that no spare could be had and this block would reach past the low-water mark,
    // which in a 32768-byte region lies 31744 bytes in. The block may still be carved from what is
    // left.
    if (!heap->spare && candidateEnd > reinterpret_cast<uintptr_t>(heap->lowwater))
        result.wentLow = true;
    if (candidateEnd > reinterpret_cast<uintptr_t>(heap->end)) {
        // The mark is never beyond the region's end, so wentLow is already set whenever this
        // returns without a block.
        if (!heap->spare)
            return result;
        useRegion(heap, heap->spare);
        heap->spare = nullptr;
        prepareSpare(heap);
    }
    result.block = heap->next;
    heap->next += rounded;
    return result;
}

// Both callers come here after releasing the heap lock, so the message is not posted while other
// threads wait for a block.
void markMemoryLow()
{
    if (g_zov_debug)
        post("setting g_zov_memislow");
    std::atomic_ref<short>(g_zov_memislow).store(1, std::memory_order_relaxed);
}

bool validHeapShape(t_ptr_uint regionsize, t_ptr_uint step, t_ptr_uint classes, long shift)
{
    // The shift range is tested first because shifting by 64 or more is undefined. Step and shift
    // must agree, since sizes are rounded by the step but free lists are indexed by the shift.
    if (shift < 0 || shift >= 64 || step != (t_ptr_uint{1} << shift))
        return false;
    /* A free block keeps its link in its first word. */
    if (step < sizeof(void *) || classes == 0)
        return false;
    /* Every block a region serves must fit in a fresh region. */
    if (regionsize > UINTPTR_MAX / 2 || classes > regionsize / step)
        return false;
    return true;
}

} // namespace

namespace zov {

/* systhread_mutex_newlock makes the mutex on first use, then locks it. */
HeapLock::HeapLock() { systhread_mutex_newlock(&g_heapMutex, SYSTHREAD_MUTEX_NORMAL); }
// The mutex is asked for as a normal one, so code holding a HeapLock must not call anything that
// takes another, such as count or the first memoryheap_16.
HeapLock::~HeapLock() { systhread_mutex_unlock(g_heapMutex); }

HeapStatistics memoryheap_statistics(t_memoryheap *heap)
{
    HeapStatistics statistics;
    if (!heap)
        return statistics;
    bool cached = heap == memoryheap_16(); // before the lock: the first call makes the heap
    HeapLock lock;
    statistics.requested = heap->requested;
    statistics.released = heap->released;
    // The counters of the 16-byte-step heap are completed by counts kept per thread, added under
    // the same lock that utils_resetcount holds while clearing both.
    if (cached)
        heapcache::addThreadCounts(statistics);
    return statistics;
}

// Collects up to want blocks under one lock, free ones first and then freshly carved ones, linked
// through their first words. The chain is shorter, or empty, when memory runs out. The size must
// already be rounded and within the heap's classes, and the heap's requested counter is not
// changed here.
BlockChain memoryheap_takeblocks(t_memoryheap *heap, t_ptr_uint rounded, unsigned want)
{
    BlockChain chain;
    auto append = [&chain](void *block) {
        if (chain.last)
            std::memcpy(chain.last, &block, sizeof block);
        else
            chain.first = block;
        chain.last = block;
        ++chain.count;
    };
    bool wentLow = false;
    {
        HeapLock lock;
        while (chain.count < want) {
            void *block = popFreeBlock(heap, rounded);
            if (!block)
                break;
            append(block);
        }
        while (chain.count < want) {
            Carved carved = carve(heap, rounded);
            wentLow = wentLow || carved.wentLow;
            if (!carved.block)
                break;
            append(carved.block);
        }
    }
    // Earlier blocks had their links written by append; only the last still holds an old link or
    // unset bytes.
    if (chain.last)
        std::memset(chain.last, 0, sizeof(void *));
    if (wentLow)
        markMemoryLow();
    return chain;
}

void memoryheap_giveblocks(t_memoryheap *heap, t_ptr_uint rounded, BlockChain chain)
{
    if (!chain.first)
        return;
    HeapLock lock;
    void **head = &heap->freelists[rounded >> heap->shift];
    // The chain's last block takes over the old list and the head then points to its first, so the
    // cost does not grow with the count. chain.last must therefore really be the end of the chain.
    std::memcpy(chain.last, head, sizeof(void *));
    *head = chain.first;
}

t_memoryheap *memoryheap_8()
{
    // Made once, on first use, even if several threads arrive together. A failure is remembered
    // too: the function then keeps answering null.
    static t_memoryheap *const heap = memoryheap_new(262144, 8, 2048, 3);
    return heap;
}

t_memoryheap *memoryheap_16()
{
    static t_memoryheap *const heap = memoryheap_new(32768, 16, 512, 4);
    return heap;
}

SpareRegionSource setSpareRegionSource(SpareRegionSource source)
{
    // Null restores sysmem_newptr. The previous source is returned so that a caller can put it
    // back.
    return g_spareRegionSource.exchange(source ? source : &sysmem_newptr);
}

} // namespace zov

extern "C" {

t_memoryheap *memoryheap_new(t_ptr_uint regionsize, t_ptr_uint step, t_ptr_uint classes, long shift)
{
    if (!validHeapShape(regionsize, step, classes, shift)) {
        cpost("memoryheap_new: bad heap shape (region %lld, step %lld, classes %lld, shift %ld)",
              static_cast<long long>(regionsize), static_cast<long long>(step),
              static_cast<long long>(classes), shift);
        return nullptr;
    }
    HeapLock lock;
    auto *heap = reinterpret_cast<t_memoryheap *>(sysmem_newptrclear(sizeof(t_memoryheap)));
    char *raw = sysmem_newptr(regionsize + step);
    auto **freelists = reinterpret_cast<void **>(sysmem_newptrclear(classes * sizeof(void *)));
    // sysmem_freeptr ignores null, so whichever of the three allocations succeeded are given back.
    // No spare is made here; the first carve asks for one.
    if (!heap || !raw || !freelists) {
        sysmem_freeptr(heap);
        sysmem_freeptr(raw);
        sysmem_freeptr(freelists);
        return nullptr;
    }
    heap->raw = raw;
    heap->regionsize = regionsize;
    heap->step = step;
    heap->classes = classes;
    heap->shift = shift;
    heap->classmask = 1 - classes * step;
    heap->freelists = freelists;
    useRegion(heap, firstStepAfter(raw, step));
    return heap;
}

// The block carries no size of its own when it comes from a region, so the caller must keep the
// size and pass it to memoryheap_freebytes with the same heap. The contents are not cleared.
void *memoryheap_getbytes(t_memoryheap *heap, t_ptr_uint size)
{
    /* A block of 0 bytes would share its address with the next block carved. */
    if (!heap || size == 0)
        return nullptr;
    if (tooLargeToRound(heap, size))
        return sysmem_newptr(size);
    t_ptr_uint rounded = roundToStep(heap, size);
    if (!servedByRegions(heap, rounded)) {
        count(heap->requested, rounded);
        return sysmem_newptr(rounded);
    }
    Carved carved;
    {
        HeapLock lock;
        heap->requested += static_cast<t_atom_long>(rounded);
        if (void *block = popFreeBlock(heap, rounded))
            return block;
        carved = carve(heap, rounded);
    }
    if (carved.wentLow)
        markMemoryLow();
    return carved.block;
}

// Repeats the choices of memoryheap_getbytes from the size alone, so the size must round to the
// same value. A block taken as 20 bytes holds 32; freed as 40 it would join the 48-byte list and
// later be handed out too short.
void memoryheap_freebytes(t_memoryheap *heap, void *ptr, t_ptr_uint size)
{
    if (!heap || !ptr || size == 0)
        return;
    if (tooLargeToRound(heap, size)) {
        sysmem_freeptr(ptr);
        return;
    }
    t_ptr_uint rounded = roundToStep(heap, size);
    if (!servedByRegions(heap, rounded)) {
        count(heap->released, rounded);
        sysmem_freeptr(ptr);
        return;
    }
    HeapLock lock;
    heap->released += static_cast<t_atom_long>(rounded);
    void **head = &heap->freelists[rounded >> heap->shift];
    std::memcpy(ptr, head, sizeof(void *));
    *head = ptr;
}

// Fetches the spare ahead of need, so that a later carve finds it ready instead of allocating
// during a block request.
void memoryheap_poll(t_memoryheap *heap)
{
    if (!heap)
        return;
    HeapLock lock;
    prepareSpare(heap);
}

void utils_init(void)
{
    zov::memoryheap_8();
    zov::memoryheap_16();
    zov::freeobject_init();
}

void utils_report(void)
{
    t_memoryheap *heap8 = zov::memoryheap_8();
    t_memoryheap *heap16 = zov::memoryheap_16();
    if (!heap8 || !heap16)
        return;
    zov::HeapStatistics counts8 = zov::memoryheap_statistics(heap8);
    zov::HeapStatistics counts16 = zov::memoryheap_statistics(heap16);
    post("s_util_heap_zov_mem: gb %ld, fb %ld", static_cast<long>(counts8.requested), static_cast<long>(counts8.released));
    post("s_util_heap_zov_16mem: gb %ld, fb %ld", static_cast<long>(counts16.requested),
         static_cast<long>(counts16.released));
}

void utils_resetcount(void)
{
    // Both heaps are fetched before the lock below is taken, because a first call would make the
    // heap and take that lock itself.
    t_memoryheap *cachedHeap = zov::memoryheap_16();
    for (t_memoryheap *heap : {zov::memoryheap_8(), cachedHeap}) {
        if (!heap)
            continue;
        HeapLock lock;
        heap->requested = 0;
        heap->released = 0;
        if (heap == cachedHeap)
            zov::heapcache::resetThreadCounts();
    }
}

} // extern "C"

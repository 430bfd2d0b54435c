/* getbytes16 and freebytes16 through per-thread magazines of the 16-byte heap.

   A thread's cache goes back to the heap when it ends (any thread, also std::thread), and later
   calls on an ending thread take the shared, locked path. */
#include "kernel/memoryheapcache.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

/* The shape of the 16-byte heap (utils_init): 16-byte steps, 512 classes. */
constexpr t_ptr_uint kStep = 16;
constexpr t_ptr_uint kShift = 4;
constexpr t_ptr_uint kClasses = 512;
/* The largest request the regions serve: it rounds to the last class. */
constexpr t_ptr_uint kLargestServed = kStep * (kClasses - 1);

/* A stack of free blocks of one class, linked through their first words like the heap's own
   free lists. Over its limit it returns a batch (half the limit) to the heap. */
struct Magazine {
    void *head;
    uint32_t count;
    uint32_t limit;
};

/* About 8 KB a batch, between 2 and 64 blocks: small records move in large batches, large
   ones in few, so a thread holds little memory in any one class. */
uint32_t batchFor(t_ptr_uint cls) { return static_cast<uint32_t>(std::clamp<t_ptr_uint>(512 / cls, 2, 64)); }

/* The statistics counters are written only by their thread and read by others under the
   heap lock; relaxed atomics make that a plain add on the owner's side. The bases (set when
   the counters are reset) and the list links are guarded by the heap lock. */
struct ThreadCache {
    Magazine magazines[kClasses];
    std::atomic<t_atom_long> requested;
    std::atomic<t_atom_long> released;
    t_atom_long requestedBase;
    t_atom_long releasedBase;
    ThreadCache *previous;
    ThreadCache *next;
};

/* Every live thread's cache, guarded by the heap lock. */
ThreadCache *g_caches = nullptr;

enum class CacheState : unsigned char { None, Live, Ended };

/* The library is linked into the program, never loaded later, so the initial-exec model is
   correct and makes the common path one thread-pointer-relative load. */
constinit thread_local ThreadCache *t_cache __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local CacheState t_state __attribute__((tls_model("initial-exec"))) = CacheState::None;

inline void add(std::atomic<t_atom_long> &counter, t_ptr_uint bytes)
{
    counter.store(counter.load(std::memory_order_relaxed) + static_cast<t_atom_long>(bytes),
                  std::memory_order_relaxed);
}

inline t_ptr_uint classOf(t_ptr_uint size) { return (size + kStep - 1) >> kShift; }

inline void *popBlock(Magazine &magazine)
{
    void *block = magazine.head;
    std::memcpy(&magazine.head, block, sizeof block);
    --magazine.count;
    return block;
}

/* The chain of the first n blocks of a magazine, taken off it. */
zov::BlockChain takeFront(Magazine &magazine, uint32_t n)
{
    zov::BlockChain chain;
    chain.first = magazine.head;
    void *last = magazine.head;
    for (uint32_t i = 1; i < n; ++i)
        std::memcpy(&last, last, sizeof last);
    std::memcpy(&magazine.head, last, sizeof last);
    void *none = nullptr;
    std::memcpy(last, &none, sizeof none);
    chain.last = last;
    chain.count = n;
    magazine.count -= n;
    return chain;
}

void returnAll(ThreadCache *cache, t_memoryheap *heap)
{
    for (t_ptr_uint cls = 1; cls < kClasses; ++cls) {
        Magazine &magazine = cache->magazines[cls];
        if (magazine.count)
            zov::memoryheap_giveblocks(heap, cls << kShift, takeFront(magazine, magazine.count));
    }
}

/* Thread exit: the blocks go back to the shared lists and the counts into the heap's own
   counters, so that the totals stay exact. Later calls on this thread (from clean-ups that
   run after this one) take the shared path. */
void detach(void *)
{
    ThreadCache *cache = t_cache;
    t_cache = nullptr;
    t_state = CacheState::Ended;
    if (!cache)
        return;
    t_memoryheap *heap = zov::memoryheap_16();
    returnAll(cache, heap);
    {
        zov::HeapLock lock;
        heap->requested += cache->requested.load(std::memory_order_relaxed) - cache->requestedBase;
        heap->released += cache->released.load(std::memory_order_relaxed) - cache->releasedBase;
        if (cache->previous)
            cache->previous->next = cache->next;
        else
            g_caches = cache->next;
        if (cache->next)
            cache->next->previous = cache->previous;
    }
    std::free(cache);
}

/* A thread key rather than a thread_local object runs detach when its thread ends (threads
   of systhread_create and std::thread alike): key clean-ups run after the thread_local
   destructors, and a key set from inside another key's clean-up still gets its own run, so a
   thread whose first block is taken there does not leak its cache. A thread_local destructor
   registered at that point would never run. */
pthread_key_t makeThreadKey()
{
    pthread_key_t key;
    if (pthread_key_create(&key, detach) != 0)
        std::abort();
    return key;
}

/* The calling thread's cache, made on its first use; null once the thread is ending or when
   the cache cannot be allocated (the shared path then serves the thread). */
ThreadCache *attach()
{
    if (t_state != CacheState::None)
        return t_cache;
    t_memoryheap *heap = zov::memoryheap_16();
    if (!heap)
        return nullptr;
    auto *cache = static_cast<ThreadCache *>(std::calloc(1, sizeof(ThreadCache)));
    if (!cache)
        return nullptr;
    for (t_ptr_uint cls = 1; cls < kClasses; ++cls)
        cache->magazines[cls].limit = 2 * batchFor(cls);
    {
        zov::HeapLock lock;
        cache->next = g_caches;
        if (g_caches)
            g_caches->previous = cache;
        g_caches = cache;
    }
    static const pthread_key_t key = makeThreadKey();
    t_cache = cache;
    t_state = CacheState::Live;
    pthread_setspecific(key, cache);
    return cache;
}

char *refill(ThreadCache *cache, t_ptr_uint cls)
{
    Magazine &magazine = cache->magazines[cls];
    zov::BlockChain chain = zov::memoryheap_takeblocks(zov::memoryheap_16(), cls << kShift, batchFor(cls));
    if (!chain.first)
        return nullptr;
    magazine.head = chain.first;
    magazine.count = chain.count;
    return static_cast<char *>(popBlock(magazine));
}

__attribute__((noinline)) char *getSlow(t_ptr_uint size)
{
    if (size == 0)
        return nullptr;
    ThreadCache *cache = attach();
    if (!cache || size > kLargestServed)
        return static_cast<char *>(memoryheap_getbytes(zov::memoryheap_16(), size));
    t_ptr_uint cls = classOf(size);
    /* Counted also when the heap is dry, as the shared path does. */
    add(cache->requested, cls << kShift);
    Magazine &magazine = cache->magazines[cls];
    return magazine.head ? static_cast<char *>(popBlock(magazine)) : refill(cache, cls);
}

__attribute__((noinline)) void freeSlow(void *ptr, t_ptr_uint size)
{
    if (!ptr || size == 0)
        return;
    ThreadCache *cache = attach();
    if (!cache || size > kLargestServed) {
        memoryheap_freebytes(zov::memoryheap_16(), ptr, size);
        return;
    }
    freebytes16(ptr, size);
}

__attribute__((noinline)) void spill(ThreadCache *cache, t_ptr_uint cls)
{
    Magazine &magazine = cache->magazines[cls];
    zov::memoryheap_giveblocks(zov::memoryheap_16(), cls << kShift, takeFront(magazine, magazine.limit / 2));
}

} // namespace

namespace zov::heapcache {

void addThreadCounts(HeapStatistics &statistics)
{
    for (ThreadCache *cache = g_caches; cache; cache = cache->next) {
        statistics.requested += cache->requested.load(std::memory_order_relaxed) - cache->requestedBase;
        statistics.released += cache->released.load(std::memory_order_relaxed) - cache->releasedBase;
    }
}

void resetThreadCounts()
{
    for (ThreadCache *cache = g_caches; cache; cache = cache->next) {
        cache->requestedBase = cache->requested.load(std::memory_order_relaxed);
        cache->releasedBase = cache->released.load(std::memory_order_relaxed);
    }
}

} // namespace zov::heapcache

extern "C" {

char *getbytes16(t_ptr_uint size)
{
    ThreadCache *cache = t_cache;
    if (cache && size - 1 < kLargestServed) {
        t_ptr_uint cls = classOf(size);
        Magazine &magazine = cache->magazines[cls];
        if (magazine.head) {
            add(cache->requested, cls << kShift);
            return static_cast<char *>(popBlock(magazine));
        }
    }
    return getSlow(size);
}

void freebytes16(void *ptr, t_ptr_uint size)
{
    ThreadCache *cache = t_cache;
    if (cache && ptr && size - 1 < kLargestServed) {
        t_ptr_uint cls = classOf(size);
        Magazine &magazine = cache->magazines[cls];
        std::memcpy(ptr, &magazine.head, sizeof(void *));
        magazine.head = ptr;
        add(cache->released, cls << kShift);
        if (++magazine.count > magazine.limit)
            spill(cache, cls);
        return;
    }
    freeSlow(ptr, size);
}

} // extern "C"

/* The small-block heap: spans, their free-block maps, the threads' lists.

   There are 23 size classes, 32 bytes to 2 KB (2,032 bytes for a tagged block after its
   header), so most objects, list nodes, entries, strings and the kilobyte slot array of every
   hash table come from here. Spans are 256 KB, carved from one reserved address range, so "is
   this block ours" is a range compare. A thread's lists are refilled from and spilled to the
   spans in chains of about 8 KB; a refill that finds eight or more free blocks side by side
   hands them to the thread as a run, given out without a link written or read. A thread's lists
   go back through a thread key when it ends, so also for a thread whose first block is taken in
   a thread-key clean-up. As spans are never returned, the process keeps the most small-block
   memory it ever held at once: zov::smallblocks::spansHeld counts it, spansInUse leaves out the
   empty pool, blocksOut counts blocks with callers or in threads' lists, bytesOut their bytes
   at their classes' sizes. In address-sanitizer builds with the heap forced on, its committed
   spans are registered with the leak check. Blocks are given back to whichever heap owns them,
   whatever the switch. takeRecord and giveRecord serve the sizes the heap has classes for; the
   C library serves the rest and whatever the heap cannot. */
#include "kernel/smallblocks.h"
#include "kernel/sanitized.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>

#if defined(ZOV_SANITIZED_ADDRESS)
#include <sanitizer/lsan_interface.h>
#endif

namespace zov::smallblocks {

constinit thread_local ThreadLists *t_lists = nullptr;
std::atomic<uintptr_t> g_base{0};
std::atomic<uintptr_t> g_bytes{0};

namespace {

/* 16-byte steps up to 128 bytes (most records of the system: list nodes, entries, small
   objects), then 32, 64, 128 and 256: no class wastes more than a fifth of its block. The
   classes above 512 bytes take the slot arrays of tables (every dictionary has one of about
   a kilobyte), which a document makes and frees by the thousand. */
constexpr uint32_t kClassBytes[kClassCount] = {32,  48,  64,  80,  96,  112, 128,  160,  192,  224,  256, 320,
                                               384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048};

constexpr auto makeClassOfStep()
{
    std::array<uint8_t, kLargestBlock / 16 + 1> table{};
    unsigned cls = 0;
    for (std::size_t step = 0; step < table.size(); ++step) {
        while (kClassBytes[cls] < step * 16)
            ++cls;
        table[step] = static_cast<uint8_t>(cls);
    }
    return table;
}

/* A span serves one class at a time; once all its blocks are free it goes back to the pool
   of empty spans, from which any class takes the lowest first. The range is reserved
   without access and opened a commit step at a time. */
constexpr std::size_t kSpanBytes = 256 << 10;
constexpr std::size_t kCommitBytes = 4 << 20;
constexpr uintptr_t kHugePage = 2 << 20;
/* Address space only: pages are backed when first touched. Smaller ranges are tried when the
   system refuses this one. */
constexpr std::size_t kRangeBytes[] = {std::size_t(64) << 30, std::size_t(8) << 30, std::size_t(1) << 30};
constexpr std::size_t kMaxSpans = kRangeBytes[0] / kSpanBytes;

#if defined(ZOV_SMALLBLOCKS_FORCE)
constexpr bool kSanitized = false;
#elif defined(ZOV_SANITIZED_ADDRESS) || defined(ZOV_SANITIZED_THREAD)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/* Blocks move between a thread's lists and the spans in chains of `batch` blocks: about
   8 KB, between 16 and 128 blocks. */
uint32_t batchFor(unsigned cls) { return std::clamp<uint32_t>(8192 / kClassBytes[cls], 16, 128); }

/* The head of a span: its class, how many of its blocks are free in the span (not out with
   a caller or in a thread's list), and a bit per block, set while that block is free here.
   The blocks follow the map, 16-byte aligned. */
struct SpanHead {
    uint32_t freeCount;
    uint32_t cls;
    uint64_t bits[1];
};

struct ClassLayout {
    uint32_t headBytes;
    uint32_t blockCount;
    uint32_t wordCount;
    uint64_t reciprocal; /* 2^32 / block size, rounded up: offsets are exact multiples */
};

constexpr ClassLayout layoutOf(uint32_t size)
{
    uint32_t most = kSpanBytes / size;
    uint32_t words = (most + 63) / 64;
    uint32_t head = (8 + 8 * words + 15) / 16 * 16;
    uint32_t count = (kSpanBytes - head) / size;
    return {head, count, (count + 63) / 64, (uint64_t(1) << 32) / size + 1};
}

constexpr auto makeLayouts()
{
    std::array<ClassLayout, kClassCount> layouts{};
    for (unsigned cls = 0; cls < kClassCount; ++cls)
        layouts[cls] = layoutOf(kClassBytes[cls]);
    return layouts;
}

constexpr std::array<ClassLayout, kClassCount> kLayouts = makeLayouts();

/* A set of spans by their index in the range, answering the lowest first, so that memory is
   handed out again in address order. */
class SpanSet {
public:
    void add(std::size_t span)
    {
        uint64_t bit = uint64_t(1) << (span % 64);
        if (!(words_[span / 64] & bit)) {
            words_[span / 64] |= bit;
            ++count_;
        }
        lowWord_ = std::min(lowWord_, span / 64);
    }

    void remove(std::size_t span)
    {
        uint64_t bit = uint64_t(1) << (span % 64);
        if (words_[span / 64] & bit) {
            words_[span / 64] &= ~bit;
            --count_;
        }
    }

    /* The lowest span of the set, taken out of it; kNone when it is empty. */
    std::size_t popLowest()
    {
        if (count_ == 0)
            return kNone;
        while (words_[lowWord_] == 0)
            ++lowWord_;
        std::size_t span = lowWord_ * 64 + std::countr_zero(words_[lowWord_]);
        remove(span);
        return span;
    }

    std::size_t size() const { return count_; }

    static constexpr std::size_t kNone = SIZE_MAX;

private:
    uint64_t words_[kMaxSpans / 64] = {};
    std::size_t lowWord_ = kMaxSpans / 64;
    std::size_t count_ = 0;
};

/* A chain of free blocks linked through their first words, the last link null. */
struct Chain {
    void *first = nullptr;
    uint32_t count = 0;
};

void setNext(void *block, void *next) { std::memcpy(block, &next, sizeof next); }

void *nextOf(void *block)
{
    void *next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

/* A class's shared state: the span it takes blocks from, the word of its map to look at
   next, and its other spans that have free blocks. Each on its own cache line, so that
   threads working on different classes do not share lines. */
struct alignas(64) SharedClass {
    std::mutex lock;
    SpanHead *current = nullptr; /* guarded by lock */
    uint32_t cursor = 0;         /* guarded by lock */
    SpanSet partial;             /* guarded by lock */
    std::size_t out = 0;         /* guarded by lock: blocks taken and not given back */
};

constinit SharedClass g_classes[kClassCount];

/* The range's bookkeeping, guarded by g_rangeLock: next span never used, end of the part
   opened for access, the empty spans. Taken inside a class's lock, never the other way. */
std::mutex g_rangeLock;
uintptr_t g_nextSpan = 0;
uintptr_t g_committed = 0;
bool g_rangeTried = false;
constinit SpanSet g_emptySpans;

/* -1 until the first block asks, then 0 or 1. */
std::atomic<int> g_enabled{-1};

/* On unless the environment says ZOV_SMALLBLOCKS=0, and never from the environment in
   sanitizer builds, so that they keep finding use after free and races in the C library's
   blocks. */
bool isOn()
{
    int state = g_enabled.load(std::memory_order_relaxed);
    if (state < 0) {
        const char *value = std::getenv("ZOV_SMALLBLOCKS");
        int fromEnvironment = !kSanitized && !(value && std::strcmp(value, "0") == 0);
        g_enabled.compare_exchange_strong(state, fromEnvironment, std::memory_order_relaxed);
        state = g_enabled.load(std::memory_order_relaxed);
    }
    return state == 1;
}

enum class ThreadState : unsigned char { None, Live, Ended };

constinit thread_local ThreadLists t_ownLists __attribute__((tls_model("initial-exec"))) = {};
constinit thread_local ThreadState t_state __attribute__((tls_model("initial-exec"))) = ThreadState::None;

bool reserveRange()
{
    for (std::size_t bytes : kRangeBytes) {
        void *raw = mmap(nullptr, bytes + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED)
            continue;
        /* Starts on a huge page, so that every commit step is whole huge pages and every
           span is aligned to its size. */
        uintptr_t base = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
        /* Advice only: where the system gives huge pages, a document's millions of blocks
           fault in 2 MB at a time instead of 4 KB. */
        madvise(reinterpret_cast<void *>(base), bytes, MADV_HUGEPAGE);
#endif
        g_nextSpan = g_committed = base;
        g_bytes.store(bytes, std::memory_order_relaxed);
        g_base.store(g_nextSpan, std::memory_order_release);
        return true;
    }
    return false;
}

std::size_t indexOf(const SpanHead *span)
{
    return (reinterpret_cast<uintptr_t>(span) - g_base.load(std::memory_order_relaxed)) / kSpanBytes;
}

SpanHead *spanAt(std::size_t index)
{
    return reinterpret_cast<SpanHead *>(g_base.load(std::memory_order_relaxed) + index * kSpanBytes);
}

/* The lowest empty span, else a span never used; null when the range is used up or cannot
   be opened. */
char *emptySpan()
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
    std::size_t reused = g_emptySpans.popLowest();
    if (reused != SpanSet::kNone)
        return reinterpret_cast<char *>(spanAt(reused));
    if (!g_rangeTried) {
        g_rangeTried = true;
        reserveRange();
    }
    uintptr_t end = g_base.load(std::memory_order_relaxed) + g_bytes.load(std::memory_order_relaxed);
    if (end - g_nextSpan < kSpanBytes)
        return nullptr;
    if (g_nextSpan + kSpanBytes > g_committed) {
        std::size_t step = std::min<std::size_t>(kCommitBytes, end - g_committed);
        if (mprotect(reinterpret_cast<void *>(g_committed), step, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
#if defined(ZOV_SANITIZED_ADDRESS)
        /* Where tests turn the heap on in an address-sanitizer build, its blocks may hold the
           only pointers to the C library's blocks: the leak check reads them too. */
        __lsan_register_root_region(reinterpret_cast<void *>(g_committed), step);
#endif
        g_committed += step;
    }
    char *span = reinterpret_cast<char *>(g_nextSpan);
    g_nextSpan += kSpanBytes;
    return span;
}

void releaseSpan(SpanHead *span)
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
    g_emptySpans.add(indexOf(span));
}

/* A span for a class with every block free. */
SpanHead *newSpan(unsigned cls)
{
    auto *span = reinterpret_cast<SpanHead *>(emptySpan());
    if (!span)
        return nullptr;
    const ClassLayout &layout = kLayouts[cls];
    span->cls = cls;
    span->freeCount = layout.blockCount;
    std::memset(span->bits, 0xff, (layout.wordCount - 1) * sizeof(uint64_t));
    uint32_t rest = layout.blockCount % 64;
    span->bits[layout.wordCount - 1] = rest ? (uint64_t(1) << rest) - 1 : ~uint64_t(0);
    return span;
}

/* The current span is done with once its map has been read to the end: it joins the others,
   or the empty pool when its blocks have all come back meanwhile. */
void retireCurrent(SharedClass &shared, unsigned cls)
{
    SpanHead *span = shared.current;
    shared.current = nullptr;
    if (span->freeCount == kLayouts[cls].blockCount)
        releaseSpan(span);
    else if (span->freeCount)
        shared.partial.add(indexOf(span));
}

/* The current span of a class with a free block at or after its cursor, the cursor on the
   first word holding one; null when the range is used up. */
SpanHead *currentWithFree(SharedClass &shared, unsigned cls)
{
    const ClassLayout &layout = kLayouts[cls];
    for (;;) {
        if (!shared.current) {
            std::size_t index = shared.partial.popLowest();
            shared.current = index != SpanSet::kNone ? spanAt(index) : newSpan(cls);
            shared.cursor = 0;
            if (!shared.current)
                return nullptr;
        }
        SpanHead *span = shared.current;
        while (shared.cursor < layout.wordCount && span->bits[shared.cursor] == 0)
            ++shared.cursor;
        if (shared.cursor < layout.wordCount)
            return span;
        retireCurrent(shared, cls);
    }
}

/* Runs shorter than this are handed out as a chain. */
constexpr uint32_t kShortestRun = 8;

/* Takes up to `want` blocks side by side from the lowest free block of the current span, when
   at least kShortestRun lie there; an empty chain otherwise. */
Chain takeRun(SharedClass &shared, unsigned cls, uint32_t want)
{
    const ClassLayout &layout = kLayouts[cls];
    SpanHead *span = shared.current;
    uint32_t word = shared.cursor;
    unsigned firstBit = std::countr_zero(span->bits[word]);
    uint32_t length = std::countr_one(span->bits[word] >> firstBit);
    for (uint32_t next = word + 1; firstBit + length == 64 * (next - word) && next < layout.wordCount && length < want; ++next)
        length += std::countr_one(span->bits[next]);
    length = std::min(length, want);
    if (length < kShortestRun)
        return {};
    uint32_t first = word * 64 + firstBit;
    for (uint32_t slot = first; slot < first + length; ++slot)
        span->bits[slot / 64] &= ~(uint64_t(1) << (slot % 64));
    span->freeCount -= length;
    shared.out += length;
    char *start = reinterpret_cast<char *>(span) + layout.headBytes + std::size_t(first) * kClassBytes[cls];
    return {start, length};
}

/* Takes a chain of up to `want` blocks of a class, in address order, from its spans; a
   chain of fewer when the range is used up. The last block's link is null. */
Chain takeChainLocked(SharedClass &shared, unsigned cls, uint32_t want)
{
    const ClassLayout &layout = kLayouts[cls];
    const std::size_t size = kClassBytes[cls];
    Chain chain;
    char *last = nullptr;
    while (chain.count < want) {
        SpanHead *span = currentWithFree(shared, cls);
        if (!span)
            break;
        char *blocks = reinterpret_cast<char *>(span) + layout.headBytes;
        uint32_t taken = 0;
        while (chain.count + taken < want && shared.cursor < layout.wordCount) {
            uint64_t word = span->bits[shared.cursor];
            while (word && chain.count + taken < want) {
                char *block = blocks + (shared.cursor * 64 + std::countr_zero(word)) * size;
                word &= word - 1;
                if (last)
                    setNext(last, block);
                else
                    chain.first = block;
                last = block;
                ++taken;
            }
            span->bits[shared.cursor] = word;
            if (!word)
                ++shared.cursor;
        }
        span->freeCount -= taken;
        shared.out += taken;
        chain.count += taken;
        if (shared.cursor == layout.wordCount)
            retireCurrent(shared, cls);
    }
    if (last)
        setNext(last, nullptr);
    return chain;
}

Chain takeChain(unsigned cls, uint32_t want)
{
    SharedClass &shared = g_classes[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    return takeChainLocked(shared, cls, want);
}

/* Fills an empty thread list of a class: with a run where the span has one, else a chain.
   False when the range is used up. */
bool refill(FreeList &list, unsigned cls)
{
    SharedClass &shared = g_classes[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!currentWithFree(shared, cls))
        return false;
    Chain run = takeRun(shared, cls, batchFor(cls));
    if (run.count) {
        list.run = static_cast<char *>(run.first);
        list.runLeft = run.count;
        return true;
    }
    Chain chain = takeChainLocked(shared, cls, batchFor(cls));
    list.head = chain.first;
    list.count = chain.count;
    return chain.count != 0;
}

/* Marks one block of a class free in its span; the class's lock is held. */
void giveBlockLocked(SharedClass &shared, const ClassLayout &layout, void *block)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    auto *span = reinterpret_cast<SpanHead *>(address & ~(kSpanBytes - 1));
    uint64_t offset = address - reinterpret_cast<uintptr_t>(span) - layout.headBytes;
    auto slot = static_cast<uint32_t>((offset * layout.reciprocal) >> 32);
    span->bits[slot / 64] |= uint64_t(1) << (slot % 64);
    uint32_t freeCount = ++span->freeCount;
    --shared.out;
    if (span == shared.current) {
        /* All back: the next refill starts at the lowest empty span, maybe this one. */
        if (freeCount == layout.blockCount) {
            shared.current = nullptr;
            releaseSpan(span);
        }
    } else if (freeCount == layout.blockCount) {
        shared.partial.remove(indexOf(span));
        releaseSpan(span);
    } else if (freeCount == 1) {
        shared.partial.add(indexOf(span));
    }
}

/* Puts a chain of free blocks of a class back into their spans' maps. */
void giveChain(unsigned cls, Chain chain)
{
    SharedClass &shared = g_classes[cls];
    const ClassLayout &layout = kLayouts[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    void *block = chain.first;
    for (uint32_t i = 0; i < chain.count; ++i) {
        void *next = nextOf(block);
        giveBlockLocked(shared, layout, block);
        block = next;
    }
}

/* Puts the rest of a thread's run back. */
void giveRun(unsigned cls, FreeList &list)
{
    SharedClass &shared = g_classes[cls];
    const ClassLayout &layout = kLayouts[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    for (; list.runLeft; --list.runLeft, list.run += list.size)
        giveBlockLocked(shared, layout, list.run);
}

/* The first n blocks of a list, taken off it. */
Chain takeFront(FreeList &list, uint32_t n)
{
    void *last = list.head;
    for (uint32_t i = 1; i < n; ++i)
        last = nextOf(last);
    Chain chain{list.head, n};
    list.head = nextOf(last);
    setNext(last, nullptr);
    list.count -= n;
    return chain;
}

/* Thread exit: every list goes back to the spans. Later calls on this thread take the
   shared path. */
void detach(void *)
{
    ThreadLists *lists = t_lists;
    t_lists = nullptr;
    t_state = ThreadState::Ended;
    if (!lists)
        return;
    for (unsigned cls = 0; cls < kClassCount; ++cls) {
        FreeList &list = lists->lists[cls];
        if (list.count)
            giveChain(cls, takeFront(list, list.count));
        if (list.runLeft)
            giveRun(cls, list);
    }
}

/* A thread key rather than a thread_local object runs detach: key clean-ups run after the
   thread_local destructors, and a key set from inside another key's clean-up still gets its
   own run, so a thread whose first block is taken there hands its lists back too. A
   thread_local destructor registered at that point would never run. */
pthread_key_t makeThreadKey()
{
    pthread_key_t key;
    if (pthread_key_create(&key, detach) != 0)
        std::abort();
    return key;
}

ThreadLists *attach()
{
    if (t_state != ThreadState::None)
        return t_lists;
    static const pthread_key_t key = makeThreadKey();
    for (unsigned cls = 0; cls < kClassCount; ++cls) {
        t_ownLists.lists[cls].limit = 2 * batchFor(cls);
        t_ownLists.lists[cls].size = kClassBytes[cls];
    }
    t_state = ThreadState::Live;
    t_lists = &t_ownLists;
    pthread_setspecific(key, &t_ownLists);
    return t_lists;
}

} // namespace

constinit const std::array<uint8_t, kLargestBlock / 16 + 1> kClassOfStep = makeClassOfStep();

void *takeSlow(std::size_t total)
{
    if (!isOn())
        return nullptr;
    unsigned cls = classOf(total);
    ThreadLists *lists = attach();
    if (!lists) {
        Chain chain = takeChain(cls, 1);
        return chain.first;
    }
    FreeList &list = lists->lists[cls];
    if (!list.head && !list.runLeft && !refill(list, cls))
        return nullptr;
    if (list.runLeft) {
        char *block = list.run;
        list.run += list.size;
        --list.runLeft;
        return block;
    }
    void *block = list.head;
    list.head = nextOf(block);
    --list.count;
    return block;
}

void giveSlow(void *block, unsigned cls)
{
    ThreadLists *lists = isOn() ? attach() : t_lists;
    if (!lists) {
        setNext(block, nullptr);
        giveChain(cls, {block, 1});
        return;
    }
    FreeList &list = lists->lists[cls];
    setNext(block, list.head);
    list.head = block;
    if (++list.count > list.limit)
        spill(lists, cls);
}

void spill(ThreadLists *lists, unsigned cls)
{
    giveChain(cls, takeFront(lists->lists[cls], batchFor(cls)));
}

std::size_t spansHeld()
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
    return (g_nextSpan - g_base.load(std::memory_order_relaxed)) / kSpanBytes;
}

std::size_t spansInUse()
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
    return (g_nextSpan - g_base.load(std::memory_order_relaxed)) / kSpanBytes - g_emptySpans.size();
}

std::size_t blocksOut()
{
    std::size_t total = 0;
    for (SharedClass &shared : g_classes) {
        std::lock_guard<std::mutex> guard(shared.lock);
        total += shared.out;
    }
    return total;
}

std::size_t bytesOut()
{
    std::size_t total = 0;
    for (unsigned cls = 0; cls < kClassCount; ++cls) {
        std::lock_guard<std::mutex> guard(g_classes[cls].lock);
        total += g_classes[cls].out * kClassBytes[cls];
    }
    return total;
}

std::size_t spanBytes() { return kSpanBytes; }

void setEnabled(bool enabled) { g_enabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool enabled() { return isOn(); }

} // namespace zov::smallblocks

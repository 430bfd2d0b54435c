/* The small-block heap: spans, shared lists and the threads' lists. */
#include "kernel/smallblocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace zov::smallblocks {

constinit thread_local ThreadLists *t_lists = nullptr;
std::atomic<uintptr_t> g_base{0};
std::atomic<uintptr_t> g_bytes{0};

namespace {

/* 16-byte steps up to 128 bytes (most records of the system: list nodes, entries, small
   objects), then 32 and 64: no class wastes more than a fifth of its block. */
constexpr uint32_t kClassBytes[kClassCount] = {32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512};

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

/* Each class carves its blocks from spans of its own; spans are never handed to another
   class. The range is reserved without access and opened a commit step at a time. */
constexpr std::size_t kSpanBytes = 256 << 10;
constexpr std::size_t kCommitBytes = 4 << 20;
constexpr uintptr_t kHugePage = 2 << 20;
/* Address space only: pages are backed when first touched. Smaller ranges are tried when the
   system refuses this one. */
constexpr std::size_t kRangeBytes[] = {std::size_t(64) << 30, std::size_t(8) << 30, std::size_t(1) << 30};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/* Blocks move between a thread's lists and the shared list of their class in chains of
   `batch` blocks: about 8 KB, between 16 and 128 blocks. */
uint32_t batchFor(unsigned cls) { return std::clamp<uint32_t>(8192 / kClassBytes[cls], 16, 128); }

/* A chain of free blocks linked through their first words, the last link null. On the shared
   stack, the first block of each chain holds the next chain and the chain's length in its
   third and fourth words (every block has at least four). */
struct Chain {
    void *first = nullptr;
    uint32_t count = 0;
};

void *nextOf(void *block)
{
    void *next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void setNext(void *block, void *next) { std::memcpy(block, &next, sizeof next); }

struct ChainInfo {
    void *nextChain;
    uint64_t count;
};

ChainInfo *infoOf(void *first) { return reinterpret_cast<ChainInfo *>(static_cast<char *>(first) + 16); }

/* A class's shared state: its stack of chains and the rest of its current span. Each on its
   own cache line, so that threads working on different classes do not share lines. */
struct alignas(64) SharedClass {
    std::mutex lock;
    void *chains = nullptr;  /* guarded by lock */
    char *carve = nullptr;   /* guarded by lock */
    char *carveEnd = nullptr; /* guarded by lock */
};

constinit SharedClass g_classes[kClassCount];

/* The range's bookkeeping, guarded by g_rangeLock: next span to hand out, end of the part
   opened for access. */
std::mutex g_rangeLock;
uintptr_t g_nextSpan = 0;
uintptr_t g_committed = 0;
bool g_rangeTried = false;

/* -1 until the first block asks, then 0 or 1. */
std::atomic<int> g_enabled{-1};

/* Off unless the environment asks for it (ZOV_SMALLBLOCKS=1), and never from the environment
   in sanitizer builds: measured here, whole documents read after one was freed were faster
   from the C library's heap, which hands its coalesced free memory out in address order
   again, than from these lists. */
bool isOn()
{
    int state = g_enabled.load(std::memory_order_relaxed);
    if (state < 0) {
        const char *value = std::getenv("ZOV_SMALLBLOCKS");
        int fromEnvironment = !kSanitized && value && std::strcmp(value, "1") == 0;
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
        /* Starts on a huge page, so that every commit step is whole huge pages. */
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

/* A fresh span, or null when the range is used up or cannot be opened. */
char *newSpan()
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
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
        g_committed += step;
    }
    char *span = reinterpret_cast<char *>(g_nextSpan);
    g_nextSpan += kSpanBytes;
    return span;
}

/* Takes a chain of up to `want` blocks of a class from its shared stack or carves it from
   its span. An empty chain when the range is used up. */
Chain takeChain(unsigned cls, uint32_t want)
{
    SharedClass &shared = g_classes[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    if (void *first = shared.chains) {
        ChainInfo *info = infoOf(first);
        shared.chains = info->nextChain;
        return {first, static_cast<uint32_t>(info->count)};
    }
    std::size_t size = kClassBytes[cls];
    if (static_cast<std::size_t>(shared.carveEnd - shared.carve) < size) {
        char *span = newSpan();
        if (!span)
            return {};
        shared.carve = span;
        shared.carveEnd = span + kSpanBytes;
    }
    uint32_t count = static_cast<uint32_t>(std::min<std::size_t>(want, (shared.carveEnd - shared.carve) / size));
    char *first = shared.carve;
    char *block = first;
    for (uint32_t i = 1; i < count; ++i, block += size)
        setNext(block, block + size);
    setNext(block, nullptr);
    shared.carve = block + size;
    return {first, count};
}

void giveChain(unsigned cls, Chain chain)
{
    SharedClass &shared = g_classes[cls];
    std::lock_guard<std::mutex> guard(shared.lock);
    ChainInfo *info = infoOf(chain.first);
    info->nextChain = shared.chains;
    info->count = chain.count;
    shared.chains = chain.first;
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

/* Thread exit: every list goes back to the shared stacks. Later calls on this thread (from
   destructors that run after this one) take the shared path. */
void detach()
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
    }
}

/* Runs detach when its thread ends: a thread_local object's destructor runs for threads of
   systhread_create and std::thread alike, and for the main thread at exit. */
struct ListsOwner {
    ~ListsOwner() { detach(); }
};

ThreadLists *attach()
{
    if (t_state != ThreadState::None)
        return t_lists;
    static thread_local ListsOwner owner;
    (void)owner;
    for (unsigned cls = 0; cls < kClassCount; ++cls)
        t_ownLists.lists[cls].limit = 2 * batchFor(cls);
    t_state = ThreadState::Live;
    t_lists = &t_ownLists;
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
    if (!lists)
        return nullptr;
    FreeList &list = lists->lists[cls];
    if (!list.head) {
        Chain chain = takeChain(cls, batchFor(cls));
        if (!chain.first)
            return nullptr;
        list.head = chain.first;
        list.count = chain.count;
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

std::size_t spansInUse()
{
    std::lock_guard<std::mutex> guard(g_rangeLock);
    return (g_nextSpan - g_base.load(std::memory_order_relaxed)) / kSpanBytes;
}

std::size_t spanBytes() { return kSpanBytes; }

void setEnabled(bool enabled) { g_enabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool enabled() { return isOn(); }

} // namespace zov::smallblocks

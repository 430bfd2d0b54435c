#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/smallblocks.h"

namespace {

namespace small = zov::smallblocks;

/* The small-block heap is on for these tests in every build, sanitizer builds included (where
   it is off by default), and the debug output (cpost) is caught. */
class SmallBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        wasEnabled_ = small::enabled();
        small::setEnabled(true);
        zov::app::setDebugOutputCapture(true);
        zov::app::takeDebugOutput();
    }

    void TearDown() override
    {
        zov::app::setDebugOutputCapture(false);
        small::setEnabled(wasEnabled_);
    }

    static std::string debugOutput() { return zov::app::takeDebugOutput(); }

private:
    bool wasEnabled_ = false;
};

/* Fills a block with bytes that depend on its address and size, so that two blocks sharing
   memory or a block cut short show up as a mismatch. */
void fill(char *block, size_t size)
{
    auto seed = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(block) >> 4);
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char>(seed + i);
}

bool intact(const char *block, size_t size)
{
    auto seed = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(block) >> 4);
    for (size_t i = 0; i < size; ++i)
        if (block[i] != static_cast<char>(seed + i))
            return false;
    return true;
}

/* The largest request the heap serves: its largest block less the 16-byte header. */
constexpr size_t kLargestServed = small::kLargestBlock - 16;

/* Both sides of every class edge (blocks of 32 bytes to 2 KB with the 16-byte header), the
   smallest request and the first one the C library serves. */
std::vector<size_t> edgeSizes()
{
    std::vector<size_t> sizes{1};
    for (size_t block : {32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024,
                         1280, 1536, 1792, 2048}) {
        sizes.push_back(block - 16);
        sizes.push_back(block - 15);
    }
    return sizes;
}

TEST_F(SmallBlocks, EverySizeKeepsItsHeaderItsBytesAndItsAlignment)
{
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    std::vector<char *> blocks;
    for (int round = 0; round < 3; ++round)
        for (size_t size : edgeSizes()) {
            char *block = sysmem_newptr(size);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
            EXPECT_EQ(small::owns(block), size <= kLargestServed) << size;
            EXPECT_EQ(sysmem_ptrsize(block), size);
            uint64_t tag;
            std::memcpy(&tag, block - 8, sizeof tag);
            EXPECT_EQ(tag, 0x4C415247u);
            fill(block, size);
            blocks.push_back(block);
        }
    for (char *block : blocks) {
        EXPECT_TRUE(intact(block, sysmem_ptrsize(block))) << sysmem_ptrsize(block);
        sysmem_freeptr(block);
    }
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(SmallBlocks, ResizeAcrossClassesAndToTheCLibraryKeepsTheBytes)
{
    char *block = sysmem_newptr(10);
    std::memcpy(block, "0123456789", 10);
    const size_t sizes[] = {40, 200, 496, 497, kLargestServed, kLargestServed + 1, 4000, 300, 17, 3};
    for (size_t size : sizes) {
        block = sysmem_resizeptr(block, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(sysmem_ptrsize(block), size);
        EXPECT_EQ(small::owns(block), size <= kLargestServed) << size;
        size_t kept = std::min<size_t>(size, 10);
        EXPECT_EQ(std::string(block, kept), std::string("0123456789", kept)) << size;
    }
    sysmem_freeptr(block);
}

TEST_F(SmallBlocks, DoubleFreeIsRefusedAndTheBlockIsHandedOutOnce)
{
    char *block = sysmem_newptr(40);
    ASSERT_TRUE(small::owns(block));
    sysmem_freeptr(block);
    sysmem_freeptr(block);
    char expected[80];
    std::snprintf(expected, sizeof expected, "sysmem_freeptr: trying to free bad ptr %p", static_cast<void *>(block));
    EXPECT_NE(debugOutput().find(expected), std::string::npos);

    /* Freed twice into a list, it would come back twice. */
    char *first = sysmem_newptr(40);
    char *second = sysmem_newptr(40);
    EXPECT_NE(first, second);
    sysmem_freeptr(first);
    sysmem_freeptr(second);
}

TEST_F(SmallBlocks, ForeignPointerIsRefusedWithTheText)
{
    alignas(16) unsigned char fake[64] = {};
    void *ptr = fake + 16;
    sysmem_freeptr(ptr);
    char expected[80];
    std::snprintf(expected, sizeof expected, "sysmem_freeptr: trying to free bad ptr %p", ptr);
    EXPECT_NE(debugOutput().find(expected), std::string::npos);
    EXPECT_FALSE(small::owns(ptr));
}

/* Records kept without a header: the heap serves the sizes it has classes for and takes them
   back into its lists (the next take of the size gets the same block), the C library serves
   the rest and every size while the heap is off, and each is given back to the heap that
   served it. Records live at once never overlap. */
TEST_F(SmallBlocks, RecordsComeFromTheHeapThatHasTheirSizeAndGoBackToIt)
{
    struct Case {
        size_t bytes;
        bool heapOn;
        bool fromHeap;
    };
    for (Case c : {Case{32, true, true}, Case{192, true, true}, Case{small::kLargestBlock, true, true},
                   Case{small::kLargestBlock + 16, true, false}, Case{192, false, false}}) {
        small::setEnabled(c.heapOn);
        /* A thread of its own: its lists start empty, so with the heap off nothing is served
           from blocks a list kept from before. */
        std::thread([&] {
            std::vector<char *> made;
            for (int i = 0; i < 64; ++i) {
                auto *record = static_cast<char *>(small::takeRecord(c.bytes));
                ASSERT_NE(record, nullptr);
                EXPECT_EQ(small::owns(record), c.fromHeap) << c.bytes;
                fill(record, c.bytes);
                made.push_back(record);
            }
            for (char *record : made)
                EXPECT_TRUE(intact(record, c.bytes)) << c.bytes;
            if (c.fromHeap) {
                small::giveRecord(made.back(), c.bytes);
                EXPECT_EQ(small::takeRecord(c.bytes), made.back()) << "back in its class's list: " << c.bytes;
            }
            for (char *record : made)
                small::giveRecord(record, c.bytes);
        }).join();
    }
    small::setEnabled(true);
    EXPECT_EQ(debugOutput(), "");
}

/* What a document does: many records made, all freed in any order, then as many made again.
   The second time they come from the spans the first emptied, in address order as fresh
   memory would be, and no new span is taken. */
TEST_F(SmallBlocks, EmptiedSpansAreReusedInAddressOrder)
{
    constexpr size_t kBlocks = 50000;
    std::vector<char *> blocks(kBlocks);
    auto makeAll = [&] {
        for (char *&block : blocks)
            block = sysmem_newptr(40);
    };
    size_t inUse = small::spansInUse();
    /* Each round on a thread that then ends, so that its lists go back too. */
    std::thread([&] {
        makeAll();
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
        for (char *block : blocks)
            sysmem_freeptr(block);
    }).join();
    EXPECT_EQ(small::spansInUse(), inUse);
    size_t held = small::spansHeld();
    EXPECT_GE(held * small::spanBytes(), kBlocks * 64);

    std::thread(makeAll).join();
    EXPECT_EQ(small::spansHeld(), held);
    /* Spans that still had free blocks come first, lowest first, then the emptied ones,
       lowest first: one step down at most. */
    size_t stepsDown = 0;
    for (size_t i = 1; i < kBlocks; ++i)
        stepsDown += blocks[i] < blocks[i - 1];
    EXPECT_LE(stepsDown, 1u);
    for (char *block : blocks)
        sysmem_freeptr(block);
}

/* A thread whose only blocks are taken and given back inside a thread-key clean-up, after its
   thread_local destructors have run, still hands its lists back when it ends. */
TEST_F(SmallBlocks, ThreadKeyCleanUpHandsItsListsBack)
{
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key,
                                 [](void *) {
                                     std::vector<char *> made;
                                     for (int i = 0; i < 1000; ++i)
                                         made.push_back(sysmem_newptr(40 + i % 4 * 100));
                                     for (char *block : made)
                                         sysmem_freeptr(block);
                                 }),
              0);
    size_t out = small::blocksOut();
    std::thread([&] { pthread_setspecific(key, &key); }).join();
    EXPECT_EQ(small::blocksOut(), out);
    pthread_key_delete(key);
    EXPECT_EQ(debugOutput(), "");
}

/* The bytes out are the blocks out at their class's size, header and rounding included: a
   thread of its own takes blocks of one request size only, so every block it moves out of
   the spans is of that class. */
TEST_F(SmallBlocks, BytesOutCountEachBlockAtItsClassSize)
{
    struct Case {
        size_t request;
        size_t block;
    };
    for (Case c : {Case{1, 32}, Case{100, 128}, Case{150, 192}, Case{500, 640}, Case{kLargestServed, 2048}}) {
        size_t blocksBefore = small::blocksOut(), bytesBefore = small::bytesOut();
        size_t blocks = 0, bytes = 0;
        std::thread([&] {
            std::vector<char *> made;
            for (int i = 0; i < 500; ++i)
                made.push_back(sysmem_newptr(static_cast<t_ptr_uint>(c.request)));
            blocks = small::blocksOut() - blocksBefore;
            bytes = small::bytesOut() - bytesBefore;
            for (char *block : made)
                sysmem_freeptr(block);
        }).join();
        EXPECT_GE(blocks, 500u) << c.request;
        EXPECT_EQ(bytes, blocks * c.block) << c.request;
        EXPECT_EQ(small::bytesOut(), bytesBefore) << c.request;
    }
    EXPECT_EQ(debugOutput(), "");
}

/* Eight threads make blocks of every class and hand them round a ring; each frees what its
   neighbour made, so blocks migrate between threads' lists and the shared ones, and threads
   end with full lists. A block handed out twice or cut short breaks a pattern. */
TEST_F(SmallBlocks, BlocksMadeOnOneThreadAreFreedOnAnother)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    const std::vector<size_t> sizes = edgeSizes();
    struct Mailbox {
        std::mutex lock;
        std::vector<char *> blocks;
    };
    std::vector<Mailbox> boxes(kThreads);
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<char *> made;
                for (int i = 0; i < 8; ++i)
                    for (size_t size : sizes)
                        if (size <= kLargestServed) {
                            char *block = sysmem_newptr(size);
                            fill(block, size);
                            made.push_back(block);
                        }
                {
                    std::lock_guard<std::mutex> guard(boxes[(t + 1) % kThreads].lock);
                    auto &box = boxes[(t + 1) % kThreads].blocks;
                    box.insert(box.end(), made.begin(), made.end());
                }
                std::vector<char *> received;
                {
                    std::lock_guard<std::mutex> guard(boxes[t].lock);
                    received.swap(boxes[t].blocks);
                }
                for (char *block : received) {
                    if (!intact(block, sysmem_ptrsize(block)))
                        ++damaged[t];
                    sysmem_freeptr(block);
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (Mailbox &box : boxes)
        for (char *block : box.blocks) {
            EXPECT_TRUE(intact(block, sysmem_ptrsize(block)));
            sysmem_freeptr(block);
        }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(damaged[t], 0) << "thread " << t;
    EXPECT_EQ(debugOutput(), "");
}

} // namespace

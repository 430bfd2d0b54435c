/*
 * Checks the memory layer from the bottom up: tagged blocks, handles, step heaps, then the
 * per-thread caches of the 16-byte heap. The fixtures silence the console and capture what the
 * layer reports, and the step heap fixture also puts back the process-wide settings its tests
 * change. Exact addresses are checked mostly on small heaps made for one test, since the two
 * start-up heaps are shared by the whole process. Tests that compare totals of those shared heaps
 * call utils_resetcount first, as earlier tests leave counts behind.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/memoryheap.h"
#include "kernel/threads.h"
#include "testconsole.h"

namespace {

/* Catches what the memory layer reports: console lines and the debug output (cpost). */
class MemoryOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        zov::app::setDebugOutputCapture(true);
        // The result is dropped on purpose, so that text left from before does not reach the
        // test's own checks.
        zov::app::takeDebugOutput();
    }

    void TearDown() override
    {
        zov::app::setDebugOutputCapture(false);
        zov::ConsoleSink::instance().clear();
        zov::ConsoleSink::instance().setEcho(true);
    }

    static std::string debugOutput() { return zov::app::takeDebugOutput(); }

    // A call answers the lines added since the one before; CountersAreReportedAndReset reads two
    // reports in turn and expects just the newer one the second time.
    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }
};

// Letters a to z, repeated, so pattern(4) is the start of pattern(10). That lets the resize test
// compare a kept part with a shorter pattern.
std::string pattern(size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

/* ---- Tagged blocks ---- */

using TaggedBlocks = MemoryOutput;

TEST_F(TaggedBlocks, ZeroAndNullAreHandledWithoutAllocating)
{
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(getbytes(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);
    sysmem_freeptr(nullptr);
    freebytes(nullptr, 10);
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(TaggedBlocks, HeaderHoldsTheExactSizeAndTheInUseTag)
{
    char *block = sysmem_newptr(13);
    ASSERT_NE(block, nullptr);
    uint64_t header[2];
    // The header is the 16 bytes in front of the block: the size, then the tag. The size is the 13
    // asked for, not a rounded one.
    std::memcpy(header, block - 16, sizeof header);
    EXPECT_EQ(header[0], 13u);
    EXPECT_EQ(header[1], 0x4C415247u);
    EXPECT_EQ(sysmem_ptrsize(block), 13u);
    sysmem_freeptr(block);
}

TEST_F(TaggedBlocks, NewptrclearZeroFills)
{
    char *block = sysmem_newptrclear(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 100), std::string(100, '\0'));
    sysmem_freeptr(block);
}

TEST_F(TaggedBlocks, ResizeKeepsTheSmallerOfTheTwoSizes)
{
    struct Case {
        size_t from, to;
    };
    for (Case c : {Case{10, 4}, Case{4, 10}, Case{7, 7}}) {
        char *block = sysmem_newptr(c.from);
        std::memcpy(block, pattern(c.from).data(), c.from);
        char *resized = sysmem_resizeptr(block, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(sysmem_ptrsize(resized), c.to);
        // Going from 4 to 10 bytes, just the first 4 are compared: a plain resize promises nothing
        // about the 6 new ones.
        size_t kept = std::min(c.from, c.to);
        EXPECT_EQ(std::string(resized, kept), pattern(kept)) << c.from << " -> " << c.to;
        sysmem_freeptr(resized);
    }
}

TEST_F(TaggedBlocks, ResizeToZeroReleasesAndAnswersNull)
{
    char *block = sysmem_newptr(8);
    // The resize has released the block, so there is no sysmem_freeptr here; one would release it
    // twice.
    EXPECT_EQ(sysmem_resizeptr(block, 0), nullptr);
}

TEST_F(TaggedBlocks, ResizeOfNullIsANewBlock)
{
    char *block = sysmem_resizeptrclear(nullptr, 6);
    ASSERT_NE(block, nullptr);
    // With no old block, all 6 bytes count as growth and are zeroed.
    EXPECT_EQ(std::string(block, 6), std::string(6, '\0'));
    sysmem_freeptr(block);
}

TEST_F(TaggedBlocks, ResizeClearZeroesOnlyTheGrowth)
{
    char *block = sysmem_newptr(4);
    std::memcpy(block, "abcd", 4);
    char *grown = sysmem_resizeptrclear(block, 8);
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(std::string(grown, 8), std::string("abcd\0\0\0\0", 8));
    sysmem_freeptr(grown);
}

TEST_F(TaggedBlocks, FailedAllocationIsReportedAndResizeStillReleasesTheOldBlock)
{
    EXPECT_EQ(sysmem_newptr(SIZE_MAX), nullptr);
    EXPECT_NE(debugOutput().find("sysmem_newptr: unable to allocate block of size "), std::string::npos);

    char *block = sysmem_newptr(16);
    // Unlike realloc, a failed resize gives up the old block too, so block must not be used or
    // freed after this call. Handles differ: a failed resize leaves them as they were.
    EXPECT_EQ(sysmem_resizeptr(block, SIZE_MAX), nullptr);
    EXPECT_NE(debugOutput().find("sysmem_newptr: unable to allocate block of size "), std::string::npos);
}

TEST_F(TaggedBlocks, PointerWithoutTheInUseTagIsRefused)
{
    /* A fake block: a header whose tag is not the in-use tag, then the bytes. */
    alignas(16) unsigned char fake[32] = {};
    // Points where a block's bytes would begin, so the 16 zero bytes in front are read as its
    // header.
    void *ptr = fake + 16;
    sysmem_freeptr(ptr);
    char expected[80];
    // The expected text is built with the same %p because the way a pointer is printed depends on
    // the platform.
    std::snprintf(expected, sizeof expected, "sysmem_freeptr: trying to free bad ptr %p", ptr);
    EXPECT_NE(debugOutput().find(expected), std::string::npos);
    EXPECT_EQ(sysmem_ptrsize(ptr), 0u);
}

TEST_F(TaggedBlocks, CopyAllowsOverlapSourceFirst)
{
    char text[] = "abcdef";
    // Source and target share two bytes. A plain copy from front to back would read bytes it had
    // just written and give "ababab"; the right result is "ababcd".
    sysmem_copyptr(text, text + 2, 4);
    EXPECT_STREQ(text, "ababcd");
    sysmem_copyptr(text + 2, text, 4);
    EXPECT_STREQ(text, "abcdcd");
}

/* ---- Handles ---- */

using Handles = MemoryOutput;

TEST_F(Handles, NewHandleHasTheRequestedSize)
{
    t_handle handle = sysmem_newhandle(5);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sysmem_handlesize(handle), 5u);
    std::memcpy(*handle, "hello", 5);
    sysmem_freehandle(handle);

    t_handle empty = sysmem_newhandle(0);
    ASSERT_NE(empty, nullptr);
    // An empty handle still points at something, whereas sysmem_newptr(0) answers null.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(sysmem_handlesize(empty), 0u);
    sysmem_freehandle(empty);
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(Handles, NewHandleClearIsZeroedAndLeftUnlocked)
{
    t_handle handle = sysmem_newhandleclear(64);
    EXPECT_EQ(std::string(*handle, 64), std::string(64, '\0'));
    // The answer is the state before the call, so 0 shows that the new handle was unlocked.
    EXPECT_EQ(sysmem_lockhandle(handle, 0), 0);
    sysmem_freehandle(handle);
}

TEST_F(Handles, LockAnswersThePreviousLockBit)
{
    t_handle handle = sysmem_newhandle(1);
    struct Step {
        long lock;
        long previous;
    };
    // The lock is one bit, not a count: after two locks a single unlock clears it, so the fourth
    // step already finds 0. A set bit is answered as 0x80, not as 1.
    for (Step step : {Step{1, 0}, Step{1, 0x80}, Step{0, 0x80}, Step{0, 0}})
        EXPECT_EQ(sysmem_lockhandle(handle, step.lock), step.previous);
    sysmem_hlock(handle);
    EXPECT_EQ(sysmem_lockhandle(handle, 0), 0x80);
    sysmem_hunlock(handle);
    EXPECT_EQ(sysmem_lockhandle(handle, 0), 0);
    sysmem_freehandle(handle);
}

TEST_F(Handles, ResizeKeepsTheContents)
{
    t_handle handle = sysmem_newhandle(3);
    std::memcpy(*handle, "abc", 3);
    EXPECT_EQ(sysmem_resizehandle(handle, 1000), 0);
    EXPECT_EQ(sysmem_handlesize(handle), 1000u);
    // The bytes may move when the size changes, so *handle is read afresh after each resize while
    // handle itself stays the same.
    EXPECT_EQ(std::string(*handle, 3), "abc");
    EXPECT_EQ(sysmem_resizehandle(handle, 2), 0);
    EXPECT_EQ(std::string(*handle, 2), "ab");
    sysmem_freehandle(handle);
}

TEST_F(Handles, FailedResizeAnswersThePlatformErrorAndReportsTheSize)
{
    t_handle handle = sysmem_newhandle(3);
    std::memcpy(*handle, "abc", 3);
    EXPECT_EQ(sysmem_resizehandle(handle, SIZE_MAX), -108);
    // The requested SIZE_MAX is printed as a signed number, hence -1, next to the 3 bytes the
    // handle still has.
    EXPECT_NE(debugOutput().find("sysmem_resizehandle: allocsize 3 is not equal to requested size -1"),
              std::string::npos);
    EXPECT_EQ(sysmem_handlesize(handle), 3u);
    EXPECT_EQ(std::string(*handle, 3), "abc");
    sysmem_freehandle(handle);
}

TEST_F(Handles, AppendAndInsertBytes)
{
    t_handle handle = sysmem_newhandle(0);
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("cd"), handle, 2), 0);
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("ef"), handle, 2), 0);
    // The handle grows from "cd" to "cdef", and this call then shifts those four bytes up to put
    // "ab" in front.
    EXPECT_EQ(sysmem_ptrbeforehand(const_cast<char *>("ab"), handle, 2), 0);
    EXPECT_EQ(std::string(*handle, sysmem_handlesize(handle)), "abcdef");

    char byte = 'x';
    EXPECT_EQ(sysmem_ptrandhand(nullptr, handle, 1), -1);
    EXPECT_EQ(sysmem_ptrandhand(&byte, nullptr, 1), -1);
    EXPECT_EQ(sysmem_ptrandhand(&byte, handle, 0), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(nullptr, handle, 1), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(&byte, nullptr, 1), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(&byte, handle, 0), -1);
    // None of the six refused calls has touched the contents.
    EXPECT_EQ(sysmem_handlesize(handle), 6u);
    sysmem_freehandle(handle);
}

TEST_F(Handles, AppendedTextsShareOneTerminator)
{
    t_handle handle = sysmem_newhandle(0);
    EXPECT_EQ(sysmem_appendtextptrtohand("ab", handle), 0);
    EXPECT_EQ(sysmem_appendtextptrtohand("cd", handle), 0);
    // The first text takes 3 bytes with its zero. The second starts on that zero, which makes 2 +
    // 2 + 1 = 5 and not 6.
    EXPECT_EQ(sysmem_handlesize(handle), 5u);
    EXPECT_EQ(std::string(*handle, 5), std::string("abcd\0", 5));
    EXPECT_EQ(sysmem_appendtextptrtohand(nullptr, handle), -1);
    EXPECT_EQ(sysmem_appendtextptrtohand("x", nullptr), -1);
    sysmem_freehandle(handle);
}

TEST_F(Handles, NullTerminateAddsAZeroOnlyWhenMissing)
{
    struct Case {
        std::string contents;
        std::string after;
    };
    // An empty handle gains one zero byte, "ab" grows from 2 to 3, and contents that already end
    // in zero stay at 3.
    for (const Case &c : {Case{"", std::string("\0", 1)}, Case{"ab", std::string("ab\0", 3)},
                          Case{std::string("ab\0", 3), std::string("ab\0", 3)}}) {
        t_handle handle = sysmem_newhandle(c.contents.size());
        std::memcpy(*handle, c.contents.data(), c.contents.size());
        EXPECT_EQ(sysmem_nullterminatehandle(handle), 0);
        EXPECT_EQ(std::string(*handle, sysmem_handlesize(handle)), c.after);
        sysmem_freehandle(handle);
    }
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
}

/* ---- Step heaps ---- */

class StepHeap : public MemoryOutput {
protected:
    void SetUp() override
    {
        MemoryOutput::SetUp();
        savedMemIsLow = g_zov_memislow;
        savedDebug = g_zov_debug;
        // Starts from 0 so that a 1 seen later was set by the test's own requests.
        g_zov_memislow = 0;
    }

    void TearDown() override
    {
        // Null brings back the normal source of spare regions. TearDown also runs after a failed
        // ASSERT, so a test that stops halfway does not leave later ones without spares.
        zov::setSpareRegionSource(nullptr);
        g_zov_memislow = savedMemIsLow;
        g_zov_debug = savedDebug;
        MemoryOutput::TearDown();
    }

    /* Heaps live for the process, as the two start-up heaps do (the list is never
       destroyed, so they stay reachable to the end). */
    static t_memoryheap *keep(t_memoryheap *heap)
    {
        static auto *heaps = new std::vector<t_memoryheap *>;
        heaps->push_back(heap);
        return heap;
    }

    /* 2,048-byte regions of 16-byte steps, blocks below 128 bytes. */
    static t_memoryheap *smallHeap() { return keep(memoryheap_new(2048, 16, 8, 4)); }

    // A source that has nothing to give, whatever size is asked for.
    static char *noSpareRegion(t_ptr_uint) { return nullptr; }

    short savedMemIsLow = 0;
    short savedDebug = 0;
};

TEST_F(StepHeap, StartUpHeapsHaveTheirShape)
{
    struct Case {
        t_memoryheap *heap;
        t_ptr_uint region, step, classes;
        long shift;
    };
    for (Case c : {Case{zov::memoryheap_8(), 262144, 8, 2048, 3}, Case{zov::memoryheap_16(), 32768, 16, 512, 4}}) {
        ASSERT_NE(c.heap, nullptr);
        EXPECT_EQ(c.heap->regionsize, c.region);
        EXPECT_EQ(c.heap->step, c.step);
        EXPECT_EQ(c.heap->classes, c.classes);
        EXPECT_EQ(c.heap->shift, c.shift);
        // For the 16-byte heap this is 1 - 8192: all bits from 8192 up, plus bit 0. A size rounded
        // to the step has bit 0 clear, so masking it gives non-zero exactly from 8192 on.
        EXPECT_EQ(c.heap->classmask, 1 - c.classes * c.step);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.heap->next) % c.step, 0u);
        // Other tests may have carved blocks from these heaps already, so the position is checked
        // against its bounds and not against an exact value.
        EXPECT_LE(c.heap->next, c.heap->end);
    }
}

TEST_F(StepHeap, NewHeapRegionStartsOnTheStepAfterTheRawStart)
{
    t_memoryheap *heap = smallHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->next, heap->raw + 16);
    EXPECT_EQ(heap->end, heap->next + 2048);
    // The low-water mark lies half a region, 1,024 of 2,048 bytes, before the end.
    EXPECT_EQ(heap->lowwater, heap->end - 1024);
    EXPECT_EQ(heap->spare, nullptr);
    EXPECT_EQ(heap->requested, 0);
    EXPECT_EQ(heap->released, 0);
}

TEST_F(StepHeap, BlocksAreRoundedToTheStepAndCarvedInTurn)
{
    t_memoryheap *heap = smallHeap();
    char *first = static_cast<char *>(memoryheap_getbytes(heap, 20));
    char *second = static_cast<char *>(memoryheap_getbytes(heap, 1));
    char *third = static_cast<char *>(memoryheap_getbytes(heap, 32));
    EXPECT_EQ(second, first + 32);
    EXPECT_EQ(third, second + 16);
    EXPECT_EQ(heap->next, third + 32);
    // The count is of rounded bytes: requests for 20, 1 and 32 take 32, 16 and 32, which makes 80.
    EXPECT_EQ(heap->requested, 32 + 16 + 32);
}

TEST_F(StepHeap, ReleasedBlockIsReusedByTheNextRequestOfItsClass)
{
    char *block = getbytes16(20);
    ASSERT_NE(block, nullptr);
    freebytes16(block, 20);
    // 17 and 20 both round to 32 and so share a class; the exact size need not match for a block
    // to be reused.
    EXPECT_EQ(getbytes16(17), block);
    freebytes16(block, 17);

    t_memoryheap *heap = smallHeap();
    void *a = memoryheap_getbytes(heap, 48);
    void *b = memoryheap_getbytes(heap, 48);
    memoryheap_freebytes(heap, a, 48);
    memoryheap_freebytes(heap, b, 48);
    // The block released last comes out first. 40 and 33 both round to the 48 bytes of the
    // released blocks.
    EXPECT_EQ(memoryheap_getbytes(heap, 40), b);
    EXPECT_EQ(memoryheap_getbytes(heap, 33), a);
    EXPECT_NE(memoryheap_getbytes(heap, 16), a);
}

TEST_F(StepHeap, SizeZeroGivesNothingAndReturnsNothing)
{
    EXPECT_EQ(getbytes16(0), nullptr);
    t_memoryheap *heap = smallHeap();
    EXPECT_EQ(memoryheap_getbytes(heap, 0), nullptr);
    void *block = memoryheap_getbytes(heap, 16);
    memoryheap_freebytes(heap, block, 0);
    // The list index is the rounded size divided by the step, 16 / 16 = 1. Released with size 0,
    // the block has joined no list, so the next request gets a different one.
    EXPECT_EQ(heap->freelists[1], nullptr);
    EXPECT_NE(memoryheap_getbytes(heap, 16), block);
    freebytes16(nullptr, 16);
}

TEST_F(StepHeap, RequestsOf8192BytesOrMoreAreTaggedBlocks)
{
    t_memoryheap *heap = keep(memoryheap_new(32768, 16, 512, 4));
    // 8,176 is 511 steps, the largest size this heap carves from its region.
    char *largestServed = static_cast<char *>(memoryheap_getbytes(heap, 8176));
    EXPECT_EQ(heap->next, largestServed + 8176);

    // One byte more rounds to 8,192, so the block comes from sysmem_newptr with the rounded size
    // in its header, and the region's next stays where it was.
    char *tagged = static_cast<char *>(memoryheap_getbytes(heap, 8177));
    EXPECT_EQ(sysmem_ptrsize(tagged), 8192u);
    EXPECT_EQ(heap->next, largestServed + 8176);
    // The caller's size decides where a block goes back to, so it must lead to the same choice as
    // at the request.
    memoryheap_freebytes(heap, tagged, 8177);

    char *viaGetbytes16 = getbytes16(10000);
    EXPECT_EQ(sysmem_ptrsize(viaGetbytes16), 10000u);
    std::memset(viaGetbytes16, 0, 10000);
    freebytes16(viaGetbytes16, 10000);
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(StepHeap, SpareRegionTakesOverWhenTheRegionIsFull)
{
    t_memoryheap *heap = smallHeap();
    char *start = heap->next;
    // 32 blocks of 64 bytes use up the 2,048-byte region exactly. Passing the low-water mark on
    // the way has made a spare ready.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(memoryheap_getbytes(heap, 64), start + 64 * i);
    char *spare = heap->spare;
    ASSERT_NE(spare, nullptr);

    char *overflow = static_cast<char *>(memoryheap_getbytes(heap, 64));
    EXPECT_EQ(overflow, spare);
    EXPECT_EQ(heap->end, spare + 2048);
    EXPECT_EQ(heap->lowwater, spare + 1024);
    // The call that moved the heap into the spare has also prepared the next one.
    EXPECT_NE(heap->spare, nullptr);
    EXPECT_NE(heap->spare, spare);
    EXPECT_EQ(g_zov_memislow, 0);
}

TEST_F(StepHeap, HeapWithoutSpareSetsMemIsLowThenRunsDry)
{
    // Installed before the heap is made, which still gets its first region: this source is asked
    // for spares alone.
    zov::setSpareRegionSource(&StepHeap::noSpareRegion);
    g_zov_debug = 1;
    t_memoryheap *heap = smallHeap();
    std::vector<void *> blocks;
    // 16 blocks of 64 bytes are 1,024, which puts next on the low-water mark but not past it; the
    // 17th block crosses it.
    for (int i = 0; i < 16; ++i)
        blocks.push_back(memoryheap_getbytes(heap, 64));
    EXPECT_EQ(g_zov_memislow, 0) << "the 16th block ends on the low-water mark";
    EXPECT_TRUE(consoleTexts().empty());

    blocks.push_back(memoryheap_getbytes(heap, 64));
    EXPECT_EQ(g_zov_memislow, 1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"setting g_zov_memislow"});

    while (blocks.size() < 32)
        blocks.push_back(memoryheap_getbytes(heap, 64));
    EXPECT_EQ(blocks.back(), heap->end - 64);
    EXPECT_EQ(memoryheap_getbytes(heap, 64), nullptr);
    EXPECT_EQ(memoryheap_getbytes(heap, 16), nullptr);

    // A full region stops new blocks from being carved, but a released one is still served from
    // its class list.
    memoryheap_freebytes(heap, blocks[3], 64);
    EXPECT_EQ(memoryheap_getbytes(heap, 64), blocks[3]);

    zov::setSpareRegionSource(nullptr);
    // With the normal source back, the dry heap recovers by itself at the next request and starts
    // a new region.
    char *fromNewRegion = static_cast<char *>(memoryheap_getbytes(heap, 64));
    ASSERT_NE(fromNewRegion, nullptr);
    EXPECT_EQ(heap->end, fromNewRegion + 2048);
}

TEST_F(StepHeap, PollPreparesOneSpareRegion)
{
    t_memoryheap *heap = smallHeap();
    memoryheap_poll(heap);
    char *spare = heap->spare;
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(spare) % 16, 0u);
    memoryheap_poll(heap);
    // A second poll must keep the waiting spare; replacing it would lose a region.
    EXPECT_EQ(heap->spare, spare);
}

TEST_F(StepHeap, ShapesThatCannotWorkAreRefused)
{
    struct Case {
        t_ptr_uint region, step, classes;
        long shift;
    };
    // In the last shape the largest block served would be 127 steps, 2,032 bytes, in a region of
    // 1,024.
    for (Case c : {Case{4096, 24, 8, 4},  /* step not a power of two */
                   Case{4096, 4, 8, 2},   /* a free block could not hold its link */
                   Case{4096, 16, 8, 3},  /* shift does not match the step */
                   Case{4096, 16, 0, 4},  /* no class */
                   Case{1024, 16, 128, 4} /* a served block would not fit a region */}) {
        EXPECT_EQ(memoryheap_new(c.region, c.step, c.classes, c.shift), nullptr) << c.step << " " << c.classes;
        EXPECT_NE(debugOutput().find("memoryheap_new: bad heap shape"), std::string::npos);
    }
}

TEST_F(StepHeap, CountersAreReportedAndReset)
{
    utils_resetcount();
    char *block = getbytes16(20);
    freebytes16(block, 20);
    char *large = getbytes16(9000);
    freebytes16(large, 9000);
    utils_report();
    // 20 rounds to 32 and 9,000 to 9,008, together 9,040, so requests passed on as tagged blocks
    // are counted too.
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"s_util_heap_zov_mem: gb 0, fb 0",
                                                        "s_util_heap_zov_16mem: gb 9040, fb 9040"}));
    utils_resetcount();
    utils_report();
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"s_util_heap_zov_mem: gb 0, fb 0",
                                                        "s_util_heap_zov_16mem: gb 0, fb 0"}));
}

TEST_F(StepHeap, ThreadsNeverReceiveTheSameBlock)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the counts need no lock, and they are read after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<char *> held;
            for (int round = 0; round < kRounds; ++round) {
                t_ptr_uint size = 16 + 16 * (round % 5);
                char *block = getbytes16(size);
                std::memset(block, t, size);
                held.push_back(block);
                // 2,000 rounds are 100 full batches of 20, so no block is left over when the
                // thread ends.
                if (held.size() == 20) {
                    for (size_t i = 0; i < held.size(); ++i) {
                        // Works out the size from the round in which block i was taken: in the
                        // first batch, checked in round 19, block 0 comes from round 0 and has 16
                        // bytes.
                        t_ptr_uint heldSize = 16 + 16 * ((round - 19 + static_cast<int>(i)) % 5);
                        if (std::string(held[i], heldSize) != std::string(heldSize, static_cast<char>(t)))
                            ++failures[t];
                        freebytes16(held[i], heldSize);
                    }
                    held.clear();
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

/* ---- Per-thread caches of the 16-byte heap ---- */

using HeapCaches = StepHeap;

zov::HeapStatistics heap16Statistics() { return zov::memoryheap_statistics(zov::memoryheap_16()); }

/* Blocks travel in a ring: each thread gets blocks, fills them with a stamp of its own and
   hands them to the next thread, which checks the stamp and frees them. A block handed out
   twice while in use would lose its stamp; a block lost on the way would leave the counts
   unequal. */
TEST_F(HeapCaches, BlocksFreedOnAnotherThreadGoBackAndTheCountsStayExact)
{
    constexpr int kThreads = 8;
    constexpr int kBlocks = 3000;
    constexpr t_ptr_uint kSizes[] = {24, 32, 256, 1000};
    // kSizes rounded up to 16. 24 and 32 land in the same class, so blocks of both sizes are
    // exchanged within it.
    constexpr t_ptr_uint kRounded[] = {32, 32, 256, 1008};
    struct Sent {
        char *block;
        t_ptr_uint size;
        char stamp;
    };
    struct Mailbox {
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<Sent> blocks;
    };
    // Made at full size at once, because a mutex can be neither moved nor copied and the threads
    // keep references to the elements.
    std::vector<Mailbox> mailboxes(kThreads);
    std::vector<int> badStamps(kThreads, 0);

    utils_resetcount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Mailbox &out = mailboxes[(t + 1) % kThreads];
            Mailbox &in = mailboxes[t];
            int received = 0;
            for (int n = 0; n < kBlocks || received < kBlocks; ++n) {
                if (n < kBlocks) {
                    Sent sent{getbytes16(kSizes[n % 4]), kSizes[n % 4], static_cast<char>(t * 31 + n)};
                    std::memset(sent.block, sent.stamp, sent.size);
                    // This lock is let go at the end of the if block, before the thread locks its
                    // own mailbox. No thread holds two mailboxes, so the ring cannot lock up.
                    std::lock_guard<std::mutex> guard(out.lock);
                    out.blocks.push_back(sent);
                    out.arrived.notify_one();
                }
                std::unique_lock<std::mutex> guard(in.lock);
                // A thread waits only after sending all its blocks. If it waited earlier, all
                // threads could stand before empty mailboxes with none left to send.
                if (n >= kBlocks)
                    in.arrived.wait(guard, [&] { return !in.blocks.empty(); });
                while (!in.blocks.empty()) {
                    Sent got = in.blocks.front();
                    in.blocks.pop_front();
                    // The block is already out of the queue, so the check and the release run
                    // unlocked and do not hold up the sender.
                    guard.unlock();
                    if (std::string(got.block, got.size) != std::string(got.size, got.stamp))
                        ++badStamps[t];
                    freebytes16(got.block, got.size);
                    ++received;
                    guard.lock();
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(badStamps, std::vector<int>(kThreads, 0));
    t_atom_long expected = 0;
    // 750 turns of 32 + 32 + 256 + 1,008 bytes make 996,000 per thread, or 7,968,000 for all
    // eight.
    for (int n = 0; n < kBlocks; ++n)
        expected += static_cast<t_atom_long>(kRounded[n % 4]);
    zov::HeapStatistics statistics = heap16Statistics();
    EXPECT_EQ(statistics.requested, expected * kThreads);
    EXPECT_EQ(statistics.released, expected * kThreads);
}

/* Runs body on a new thread of the given kind and waits for the thread to end. */
using ThreadRunner = void (*)(std::function<void()> body);

void runOnStdThread(std::function<void()> body) { std::thread(body).join(); }

void runOnSysthread(std::function<void()> body)
{
    t_systhread thread = nullptr;
    ASSERT_EQ(systhread_create([](void *arg) -> void * {
                  (*static_cast<std::function<void()> *>(arg))();
                  return nullptr;
              }, &body, 0, 0, 0, &thread), 0);
    // body is handed over by address, so the thread has to end before this function returns.
    systhread_join(thread, nullptr);
}

/* Runs body in a thread-key clean-up of a new thread, after its thread_local destructors. */
void runInThreadKeyCleanUp(std::function<void()> body)
{
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, [](void *arg) { (*static_cast<std::function<void()> *>(arg))(); }), 0);
    // The thread itself just stores the pointer; body runs when the key's destructor is called as
    // the thread exits. The key is deleted after the join, since a deleted key's destructor would
    // no longer run.
    std::thread([&] { pthread_setspecific(key, &body); }).join();
    pthread_key_delete(key);
}

/* A thread that ends with blocks in its cache hands them back: the next thread to ask for
   that class receives them rather than new blocks, also when the thread's first block was
   taken in its thread-key clean-up. The sizes are used by no other test, so the class's
   shared list is empty before. */
TEST_F(HeapCaches, ThreadExitReturnsItsCacheAndItsCounts)
{
    struct Case {
        const char *kind;
        ThreadRunner run;
        t_ptr_uint size;
    };
    // All three sizes stay below 8,192, so the heap serves them itself. They round to 6,000, 6,512
    // and 7,008, three separate classes, so no case finds a block left by another.
    for (Case c : {Case{"std::thread", &runOnStdThread, 6000}, Case{"systhread_create", &runOnSysthread, 6500},
                   Case{"thread-key clean-up", &runInThreadKeyCleanUp, 7000}}) {
        utils_resetcount();
        char *freedThere = nullptr;
        c.run([&] {
            freedThere = getbytes16(c.size);
            freebytes16(freedThere, c.size);
        });
        t_ptr_uint rounded = (c.size + 15) & ~t_ptr_uint{15};
        // Read before the request below, which would add to the same counts.
        zov::HeapStatistics statistics = heap16Statistics();
        EXPECT_EQ(statistics.requested, static_cast<t_atom_long>(rounded)) << c.kind;
        EXPECT_EQ(statistics.released, static_cast<t_atom_long>(rounded)) << c.kind;

        char *here = getbytes16(c.size);
        EXPECT_EQ(here, freedThere) << c.kind;
        freebytes16(here, c.size);
    }
}

/* Counts still in a live thread's cache are part of the totals, and a reset while the thread
   lives starts its counts from 0 too, also after the thread ends. */
TEST_F(HeapCaches, CountsOfLiveThreadsAreSummedAndReset)
{
    std::mutex lock;
    std::condition_variable changed;
    // The two sides take turns: the thread moves step to 1 and 3, the test to 2 and 4. The exact
    // comparison in waitFor works because a side does not advance again until the other has
    // answered.
    int step = 0;
    auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return step == wanted; });
    };
    auto advance = [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++step;
        changed.notify_all();
    };

    utils_resetcount();
    std::thread thread([&] {
        char *blocks[3];
        for (char *&block : blocks)
            block = getbytes16(100);
        freebytes16(blocks[0], 100);
        advance();
        waitFor(2);
        freebytes16(blocks[1], 100);
        freebytes16(blocks[2], 100);
        advance();
        waitFor(4);
    });
    waitFor(1);
    zov::HeapStatistics live = heap16Statistics();
    // 100 rounds to 112, so three requests count 336 and the one release 112.
    EXPECT_EQ(live.requested, 3 * 112);
    EXPECT_EQ(live.released, 112);

    // Two blocks are still held here, so their later releases count against no request: released
    // reaches 224 while requested stays 0.
    utils_resetcount();
    advance();
    waitFor(3);
    live = heap16Statistics();
    EXPECT_EQ(live.requested, 0);
    EXPECT_EQ(live.released, 2 * 112);

    advance();
    thread.join();
    zov::HeapStatistics ended = heap16Statistics();
    // The thread's counts join the totals as it ends. Had the reset missed them, both would show
    // 336 here.
    EXPECT_EQ(ended.requested, 0);
    EXPECT_EQ(ended.released, 2 * 112);
}

} // namespace

/*
 * Drives the single-producer, single-consumer ring of kernel/lockfreequeue.h through its rounding
 * of sizes, its results, resizing and use by two threads. Until the last test one thread plays
 * both sides, and states that are hard to meet on purpose, such as a half-done copy or counters
 * about to wrap, are set up by writing lf_write and lf_read directly. Those counters move by two
 * per element and are odd during a copy, which the numbers in the tests rely on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/lockfreequeue.h"
#include "kernel/memory.h"

namespace {

/* Queues made here are released with their record, as a caller must. */
struct QueueDeleter {
    void operator()(t_lockfreequeue *queue) const
    {
        // The order matters: this releases the slots but reads and updates the record, so the
        // record itself goes second.
        lockfreequeue_free(queue);
        sysmem_freeptr(queue);
    }
};
using QueuePtr = std::unique_ptr<t_lockfreequeue, QueueDeleter>;

QueuePtr makeQueue(long capacity, long elemsize) { return QueuePtr(lockfreequeue_new(capacity, elemsize)); }

TEST(LockFreeQueue, CapacityAndElementSizeAreDefaultedAndRoundedUp)
{
    struct Case {
        long capacity, elemsize;
        uint32_t slots, stride, copied;
    };
    // Capacities of 1 or less become 32 and element sizes of 0 or less become 8; other values go
    // up to a power of two. So 100 elements of 12 bytes give 128 slots with a stride of 16, while
    // the copied size stays 12.
    for (Case c : {Case{0, 0, 32, 8, 8}, Case{100, 12, 128, 16, 12}, Case{1, 1, 32, 1, 1}, Case{2, 3, 2, 4, 3},
                   Case{-5, -1, 32, 8, 8}, Case{64, 8, 64, 8, 8}}) {
        QueuePtr queue = makeQueue(c.capacity, c.elemsize);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->lf_capacity, c.slots) << c.capacity;
        EXPECT_EQ(queue->lf_range, 2 * c.slots);
        EXPECT_EQ(queue->lf_elemsize, c.stride) << c.elemsize;
        EXPECT_EQ(queue->lf_copysize, c.copied);
        EXPECT_EQ(sysmem_ptrsize(queue->lf_buffer), t_ptr_uint{c.slots} * c.stride);
        std::vector<char> zeros(t_ptr_uint{c.slots} * c.stride, 0);
        EXPECT_EQ(std::memcmp(queue->lf_buffer, zeros.data(), zeros.size()), 0);
    }
}

TEST(LockFreeQueue, FillsUpEmptiesAndKeepsOrder)
{
    QueuePtr queue = makeQueue(0, 0);
    int64_t value = 0;
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_EMPTY);
    for (int64_t i = 0; i < 32; ++i)
        ASSERT_EQ(lockfreequeue_push(queue.get(), &i), LOCKFREEQUEUE_DONE);
    int64_t extra = 99;
    EXPECT_EQ(lockfreequeue_push(queue.get(), &extra), LOCKFREEQUEUE_FULL);

    ASSERT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_DONE);
    EXPECT_EQ(value, 0);
    // The one free slot is the one element 0 left, yet 99 must still come out after 1 to 31.
    EXPECT_EQ(lockfreequeue_push(queue.get(), &extra), LOCKFREEQUEUE_DONE);
    for (int64_t expected = 1; expected < 32; ++expected) {
        ASSERT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_DONE);
        EXPECT_EQ(value, expected);
    }
    ASSERT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_DONE);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_EMPTY);
}

TEST(LockFreeQueue, OrderHoldsWhenTheCountersWrap)
{
    QueuePtr queue = makeQueue(4, 4);
    // This is 6 below the wrap to 0, so the third push of the first round crosses it. Equal
    // counters mean an empty queue, whatever their value.
    queue->lf_write = queue->lf_read = UINT32_MAX - 5; /* even: no copy in progress */
    int32_t next = 0, expected = 0, value = 0;
    for (int round = 0; round < 20; ++round) {
        while (lockfreequeue_push(queue.get(), &next) == LOCKFREEQUEUE_DONE)
            ++next;
        // The limit is tested before the pop; the other way round, an element taken after the last
        // allowed one would be dropped unchecked.
        for (int i = 0; i < round % 4 + 1 && lockfreequeue_pop(queue.get(), &value) == LOCKFREEQUEUE_DONE; ++i)
            ASSERT_EQ(value, expected++);
    }
    while (lockfreequeue_pop(queue.get(), &value) == LOCKFREEQUEUE_DONE)
        ASSERT_EQ(value, expected++);
    EXPECT_EQ(expected, next);
    // Fifty elements pass through, which is 100 counts, so lf_write ends at 94.
    EXPECT_LT(queue->lf_write, UINT32_MAX - 5u) << "the counters wrapped";
}

TEST(LockFreeQueue, CopiesOnlyTheElementSizeAskedFor)
{
    QueuePtr queue = makeQueue(4, 12);
    ASSERT_EQ(queue->lf_elemsize, 16u);
    struct Guarded {
        char element[12];
        char guard[4];
    };
    /* Exactly 12 bytes on the heap: copying the 16-byte stride would overrun it. */
    std::unique_ptr<char[]> in(new char[12]);
    std::memcpy(in.get(), "twelve bytes", 12);
    ASSERT_EQ(lockfreequeue_push(queue.get(), in.get()), LOCKFREEQUEUE_DONE);
    Guarded out;
    // The guard lies directly behind the element, so a pop that copied the whole stride would
    // overwrite it.
    std::memcpy(out.guard, "GUAR", 4);
    ASSERT_EQ(lockfreequeue_pop(queue.get(), out.element), LOCKFREEQUEUE_DONE);
    EXPECT_EQ(std::string(out.element, 12), "twelve bytes");
    EXPECT_EQ(std::string(out.guard, 4), "GUAR");
}

TEST(LockFreeQueue, OddCounterDifferenceMeansTheOtherSideIsCopying)
{
    QueuePtr queue = makeQueue(2, 8);
    int64_t value = 7;
    /* The consumer is copying out the oldest of two elements: the slot a push would reuse. */
    queue->lf_write = 4;
    // The difference is 3, one short of the range of 4 that means full, so the result has to be
    // BUSY rather than FULL.
    queue->lf_read = 1;
    EXPECT_EQ(lockfreequeue_push(queue.get(), &value), LOCKFREEQUEUE_BUSY);
    /* The producer is copying in the only element. */
    queue->lf_write = 1;
    queue->lf_read = 0;
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_BUSY);
}

TEST(LockFreeQueue, ResizeReplacesTheSlotsUnlessNothingChanges)
{
    QueuePtr queue = makeQueue(8, 8);
    int64_t value = 5;
    lockfreequeue_push(queue.get(), &value);
    // 7 rounds up to the 8 slots already there, so nothing changes and the answer is -1.
    EXPECT_EQ(lockfreequeue_resize(queue.get(), 7, 8), -1);
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_DONE) << "unchanged queue keeps its element";

    lockfreequeue_push(queue.get(), &value);
    EXPECT_EQ(lockfreequeue_resize(queue.get(), 16, 4), 0);
    EXPECT_EQ(queue->lf_capacity, 16u);
    EXPECT_EQ(queue->lf_elemsize, 4u);
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_EMPTY) << "contents are lost";

    // 3 rounds up to the present stride of 4, but the copied size differs, so this counts as a
    // change.
    EXPECT_EQ(lockfreequeue_resize(queue.get(), 16, 3), 0) << "same stride, new element size";
    EXPECT_EQ(queue->lf_copysize, 3u);
    EXPECT_EQ(lockfreequeue_resize(nullptr, 16, 3), -1);
}

TEST(LockFreeQueue, FreedQueueIsFullAndEmptyUntilResized)
{
    QueuePtr queue = makeQueue(4, 8);
    lockfreequeue_free(queue.get());
    EXPECT_EQ(queue->lf_buffer, nullptr);
    int64_t value = 1;
    EXPECT_EQ(lockfreequeue_push(queue.get(), &value), LOCKFREEQUEUE_FULL);
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &value), LOCKFREEQUEUE_EMPTY);
    // The shape equals the one the queue was made with, yet the answer is 0 and not -1, because
    // the slots are gone.
    EXPECT_EQ(lockfreequeue_resize(queue.get(), 4, 8), 0);
    EXPECT_EQ(lockfreequeue_push(queue.get(), &value), LOCKFREEQUEUE_DONE);
}

TEST(LockFreeQueue, NullArgumentsAreRefused)
{
    QueuePtr queue = makeQueue(4, 8);
    int64_t value = 1;
    EXPECT_EQ(lockfreequeue_push(nullptr, &value), -1);
    EXPECT_EQ(lockfreequeue_push(queue.get(), nullptr), -1);
    EXPECT_EQ(lockfreequeue_pop(nullptr, &value), -1);
    EXPECT_EQ(lockfreequeue_pop(queue.get(), nullptr), -1);
    lockfreequeue_free(nullptr);
}

TEST(LockFreeQueue, TooLargeIsRefused)
{
    // One more than 2^30 would round up to 2^31 slots, whose range of 2^32 no longer fits the 32
    // bits in which the counters wrap.
    EXPECT_EQ(lockfreequeue_new((1L << 30) + 1, 8), nullptr);
    EXPECT_EQ(lockfreequeue_new(4, (1L << 30) + 1), nullptr);
}

/* One producer, one consumer, a small ring so both sides meet full, empty and busy often.
   Each element carries a sequence number and its complement, so a torn copy shows. */
TEST(LockFreeQueue, OneProducerOneConsumerSeeEveryElementInOrder)
{
    struct Element {
        uint64_t sequence;
        uint64_t complement;
    };
    constexpr uint64_t kCount = 200000;
    QueuePtr queue = makeQueue(8, sizeof(Element));
    // A side that finds the ring full or empty sleeps until the other has moved: yielding
    // instead handed a loaded machine's whole time slice round for each of the many turns.
    std::atomic<uint64_t> pushed{0}, popped{0};
    std::thread producer([&queue, &pushed, &popped] {
        for (uint64_t i = 0; i < kCount; ++i) {
            Element element{i, ~i};
            for (;;) {
                // Read before the push is tried: if the consumer pops between a failed push and
                // the wait, popped no longer equals seen and the wait returns at once. Read
                // afterwards, that pop could be missed and both sides could sleep for good.
                const uint64_t seen = popped.load();
                if (lockfreequeue_push(queue.get(), &element) == LOCKFREEQUEUE_DONE)
                    break;
                popped.wait(seen);
            }
            pushed.fetch_add(1);
            pushed.notify_one();
        }
    });
    // Faults are counted and checked after the join. An ASSERT inside the loop would leave the
    // test with the producer still joinable, and destroying such a std::thread ends the process.
    uint64_t expected = 0, torn = 0, outOfOrder = 0;
    while (expected < kCount) {
        Element element{};
        const uint64_t seen = pushed.load();
        if (lockfreequeue_pop(queue.get(), &element) != LOCKFREEQUEUE_DONE) {
            pushed.wait(seen);
            continue;
        }
        popped.fetch_add(1);
        popped.notify_one();
        if (element.complement != ~element.sequence)
            ++torn;
        if (element.sequence != expected)
            ++outOfOrder;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(outOfOrder, 0u);
    Element rest{};
    EXPECT_EQ(lockfreequeue_pop(queue.get(), &rest), LOCKFREEQUEUE_EMPTY);
}

} // namespace

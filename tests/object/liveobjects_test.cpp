#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "object/liveobjects.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

void someFunction() {}

class LiveObjects : public ObjectSystemTest {};

TEST_F(LiveObjects, AllocationAddsAndFreeingRemoves)
{
    t_class *c = zovtest::newPlainClass(uniqueName("live"));
    void *x = object_alloc(c);
    EXPECT_TRUE(zov::live_object_contains(x));
    object_free(x);
    EXPECT_FALSE(zov::live_object_contains(x));
    class_free(c);
}

TEST_F(LiveObjects, SymbolsBoundToWhatIsNotAnObjectAreNoSuchObject)
{
    t_symbol *number = gensym(uniqueName("boundnumber").c_str());
    t_symbol *function = gensym(uniqueName("boundfunction").c_str());
    t_symbol *unbound = gensym(uniqueName("unbound").c_str());
    number->s_thing = reinterpret_cast<void *>(42);
    function->s_thing = reinterpret_cast<void *>(&someFunction);
    for (t_symbol *s : {number, function, unbound}) {
        EXPECT_EQ(zov::symbol_message_target(s), nullptr);
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{std::string(s->s_name) + ": no such object"});
    }
    number->s_thing = nullptr;
    function->s_thing = nullptr;
}

TEST_F(LiveObjects, SymbolBoundToALiveObjectNamesIt)
{
    t_class *c = zovtest::newPlainClass(uniqueName("bound"));
    t_symbol *name = gensym(uniqueName("boundobject").c_str());
    auto *x = static_cast<t_object *>(object_alloc(c));
    name->s_thing = x;
    EXPECT_EQ(zov::symbol_message_target(name), x);
    object_free(x);
    EXPECT_EQ(zov::symbol_bound_object(name), nullptr);
    name->s_thing = nullptr;
    class_free(c);
}

} // namespace

namespace {

TEST_F(LiveObjects, ThreadsAllocatingAndFreeingAtOnceFindTheirObjects)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("threaded"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([c, &wrong] {
            for (int i = 0; i < 500; ++i) {
                void *x = object_alloc(c);
                if (!zov::live_object_contains(x))
                    ++wrong;
                object_free(x);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    class_free(c);
}

} // namespace

namespace {

/* The registry never reads through a header, so addresses of one large block stand in for
   objects. Removing in a shuffled order moves entries back over the holes they leave; a
   wrong move loses a live header or keeps a freed one, and growing and shrinking rehash
   every entry on the way. */
TEST_F(LiveObjects, HeadersAddedAndRemovedInAnyOrderAreFoundExactly)
{
    constexpr std::size_t count = 100000;
    std::vector<char> block(count * 16);
    std::vector<const void *> headers;
    for (std::size_t i = 0; i < count; ++i)
        headers.push_back(block.data() + i * 16);
    for (const void *x : headers)
        zov::live_object_add(x);
    std::mt19937 random(7);
    std::shuffle(headers.begin(), headers.end(), random);
    const std::size_t kept = count / 10;
    for (std::size_t i = kept; i < count; ++i)
        zov::live_object_remove(headers[i]);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i)
        wrong += zov::live_object_contains(headers[i]) != (i < kept);
    EXPECT_EQ(wrong, 0u);
    for (std::size_t i = 0; i < kept; ++i)
        zov::live_object_remove(headers[i]);
    for (const void *x : headers)
        wrong += zov::live_object_contains(x);
    EXPECT_EQ(wrong, 0u);
}

} // namespace

namespace {

/* Headers have marks beside those of their neighbours 16 bytes away, and headers the map
   cannot hold (off a 16-byte boundary, above 48 bits) live in the overflow set; each kind
   must be found alone and must not hide or reveal the others. */
TEST_F(LiveObjects, NeighboursAndHeadersOutsideTheMapAreKeptApart)
{
    alignas(64) static char block[256];
    const void *neighbour = block + 16;
    const void *offGrain = block + 40;
    const void *unaligned = block + 20;
    const void *high = reinterpret_cast<const void *>(uintptr_t{0x3} << 49);
    const std::vector<const void *> headers = {block, neighbour, offGrain, unaligned, high};
    for (const void *x : headers)
        zov::live_object_add(x);
    for (const void *removed : headers) {
        zov::live_object_remove(removed);
        for (const void *x : headers)
            EXPECT_EQ(zov::live_object_contains(x), x != removed) << x << " after removing " << removed;
        EXPECT_FALSE(zov::live_object_contains(block + 32));
        EXPECT_FALSE(zov::live_object_contains(block + 8));
        EXPECT_FALSE(zov::live_object_contains(block + 4));
        zov::live_object_add(removed);
    }
    for (const void *x : headers)
        zov::live_object_remove(x);
    for (const void *x : headers)
        EXPECT_FALSE(zov::live_object_contains(x));
}

/* A leaf of the map holds the marks of 64 MB of addresses. Headers at the first and last
   16 bytes of several such ranges (never read through, so nothing need live there) have their
   marks at both ends of fresh leaves: each is found alone, and a leaf that did not cover its
   whole range would fault or lose a mark. */
TEST_F(LiveObjects, HeadersAtBothEndsOfEachLeafRangeAreFound)
{
    constexpr uintptr_t range = uintptr_t{64} << 20;
    std::vector<const void *> headers;
    for (uintptr_t base : {uintptr_t{0x5a0000000000}, uintptr_t{0x5a0000000000} + range, uintptr_t{0x6b3000000000}}) {
        headers.push_back(reinterpret_cast<const void *>(base));
        headers.push_back(reinterpret_cast<const void *>(base + range - 16));
    }
    for (const void *x : headers)
        zov::live_object_add(x);
    for (const void *x : headers) {
        const auto at = reinterpret_cast<uintptr_t>(x);
        EXPECT_TRUE(zov::live_object_contains(x)) << x;
        EXPECT_FALSE(zov::live_object_contains(reinterpret_cast<const void *>(at + 32))) << x;
        EXPECT_FALSE(zov::live_object_contains(reinterpret_cast<const void *>(at - 32))) << x;
    }
    for (const void *removed : headers) {
        zov::live_object_remove(removed);
        EXPECT_FALSE(zov::live_object_contains(removed)) << removed;
    }
}

} // namespace

namespace {

/* Askers look at pointers other threads are making and freeing at that moment. Any answer
   is fair for a pointer freed meanwhile, but a maker must always find its own live object,
   and under the thread sanitizer no step may race. */
TEST_F(LiveObjects, AskingAboutObjectsOtherThreadsMakeAndFreeIsSafe)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("asked"));
    constexpr int kSlots = 64;
    std::atomic<void *> published[kSlots] = {};
    std::atomic<bool> making{true};
    std::atomic<int> lost{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < 2; ++t) {
        makers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                void *x = object_alloc(c);
                std::atomic<void *> &slot = published[(i * 2 + t) % kSlots];
                slot.store(x);
                if (!zov::live_object_contains(x))
                    ++lost;
                void *expected = x;
                slot.compare_exchange_strong(expected, nullptr);
                object_free(x);
            }
        });
    }
    std::vector<std::thread> askers;
    for (int t = 0; t < 2; ++t) {
        askers.emplace_back([&] {
            while (making.load())
                for (std::atomic<void *> &slot : published)
                    (void)zov::live_object_contains(slot.load());
        });
    }
    for (std::thread &t : makers)
        t.join();
    making = false;
    for (std::thread &t : askers)
        t.join();
    EXPECT_EQ(lost.load(), 0);
    for (std::atomic<void *> &slot : published)
        EXPECT_EQ(slot.load(), nullptr);
    class_free(c);
}

} // namespace

namespace {

/* Neighbouring headers have marks in one cache line; threads marking and clearing neighbours
   at once must not lose each other's marks. */
TEST_F(LiveObjects, NeighboursMarkedByThreadsAtOnceKeepTheirMarks)
{
    alignas(64) static char block[64 * 16];
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int round = 0; round < 2000; ++round) {
                for (int i = t; i < 64; i += kThreads)
                    zov::live_object_add(block + i * 16);
                for (int i = t; i < 64; i += kThreads)
                    zov::live_object_remove(block + i * 16);
            }
            for (int i = t; i < 64; i += kThreads)
                zov::live_object_add(block + i * 16);
        });
    }
    for (std::thread &t : threads)
        t.join();
    int missing = 0;
    for (int i = 0; i < 64; ++i) {
        missing += !zov::live_object_contains(block + i * 16);
        EXPECT_FALSE(zov::live_object_contains(block + i * 16 + 8));
        zov::live_object_remove(block + i * 16);
    }
    EXPECT_EQ(missing, 0);
}

} // namespace

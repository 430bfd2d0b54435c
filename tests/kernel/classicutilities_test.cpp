/*
 * Checks small helpers on their own: version packing, event counters, resizable memory handles,
 * simple switches and the default folder. Counters and hooks are shared by the process, so the
 * tests compare with a value read beforehand or put the default back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "kernel/classicseams.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"

namespace {

// The parts take 8, 4 and 4 bits: "7.3.4" is 7 * 256 + 3 * 16 + 4 = 1844. Missing parts count as
// 0. Parts are limited to 0 to 15, so 16 packs as 15 and -1 as 0.
TEST(ClassicUtilities, VersionNumberPacksMajorMinorAndRevision)
{
    struct Case {
        const char *text;
        short number;
    } cases[] = {{"7.3.4", 1844}, {"0.1", 16},      {"1.0.0", 256},   {"8", 2048},
                 {"", 0},         {"8.1.2", 0x812}, {"7.0.16", 0x70F}, {"16.-1.3", 0xF03}};
    for (const Case &k : cases)
        EXPECT_EQ(zov::versionNumber(k.text), k.number) << k.text;
    EXPECT_EQ(zovversion(), zov::versionNumber(zov::programVersion()));
    EXPECT_NE(zovversion(), 0);
}

// The main thread has a counter of its own: two steps on another thread leave it unchanged.
TEST(ClassicUtilities, EventCountersAreKeptPerKindOfThread)
{
    const long mainBefore = evnum_get();
    long otherBefore = 0, otherAfter = 0;
    std::thread([&] {
        otherBefore = evnum_get();
        evnum_incr();
        evnum_incr();
        otherAfter = evnum_get();
    }).join();
    EXPECT_EQ(otherAfter, otherBefore + 2);
    EXPECT_EQ(evnum_get(), mainBefore);

    static int bound = 0;
    gensym("")->s_thing = &bound;
    // Besides counting, a step on the main thread clears whatever that symbol's s_thing points to.
    evnum_incr();
    EXPECT_EQ(evnum_get(), mainBefore + 1);
    EXPECT_EQ(gensym("")->s_thing, nullptr);
}

// The scheduler's poll and the main queue advance their counters at the same time; the thread
// sanitizer stage sees whether they touch anything shared unguarded.
TEST(ClassicUtilities, EventCountersAdvanceFromBothKindsOfThreadAtOnce)
{
    constexpr int rounds = 2000;
    const long mainBefore = evnum_get();
    long otherBefore = 0, otherAfter = 0;
    std::thread other([&] {
        otherBefore = evnum_get();
        for (int i = 0; i < rounds; ++i)
            evnum_incr();
        otherAfter = evnum_get();
    });
    for (int i = 0; i < rounds; ++i)
        evnum_incr();
    // The join also makes otherBefore and otherAfter safe to read here.
    other.join();
    EXPECT_EQ(evnum_get(), mainBefore + rounds);
    EXPECT_EQ(otherAfter, otherBefore + rounds);
}

TEST(ClassicUtilities, HandlesGrowAndKeepTheirContents)
{
    t_handle h = newhandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    EXPECT_EQ(growhandle(h, 4096), 0);
    // Reads through the handle again, since growing may move the block. The length is needed
    // because the four bytes have no terminator.
    EXPECT_EQ(std::string(*h, 4), "abcd");
    EXPECT_EQ(sysmem_handlesize(h), 4096u);
    // A null handle or a negative size is refused with -1.
    EXPECT_EQ(growhandle(nullptr, 8), -1);
    EXPECT_EQ(growhandle(h, -1), -1);
    disposhandle(h);
    EXPECT_EQ(newhandle(-1), nullptr);
}

TEST(ClassicUtilities, SwitchesAndTheDefaultFolder)
{
    EXPECT_EQ(lockout_set(1), 0);
    short *kept = wind_noworrymove(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, 3);
    // The same short is handed out on each call, so the pointer kept from the first call shows the
    // new value.
    EXPECT_EQ(wind_noworrymove(0), kept);
    EXPECT_EQ(*kept, 0);

    EXPECT_EQ(defvolume(), 0);
    // Works on a copy, so only the default folder hook differs while the test runs.
    zov::ClassicSeams seams = zov::classicSeams();
    seams.defaultPath = []() -> short { return -4; };
    zov::setClassicSeams(seams);
    EXPECT_EQ(defvolume(), -4);
    zov::setClassicSeams(zov::defaultClassicSeams());
}

} // namespace

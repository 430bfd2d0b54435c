/*
 * Pins the exact output of the random functions for known seeds, their range, and which state they
 * share. ran1s works wholly on cells the caller passes in, whereas rand_setseed and rerand use one
 * process-wide generator; ran1 joins that generator's table to a caller's seed, and ran2 keeps
 * apart from it. Because the process state carries over from test to test, those expecting exact
 * rerand values first set a negative seed, which refills the table.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "kernel/random.h"
#include "platform/ticks.h"

namespace {

struct CallerState {
    std::int32_t seed;
    std::int32_t table[RANDOM_TABLE_SIZE];
    std::int32_t last;
};

// A last output of 0 marks the table as not yet filled, so the first draw fills it even when the
// seed is positive.
CallerState freshState(std::int32_t seed)
{
    CallerState state{seed, {}, 0};
    return state;
}

// Takes the state by reference, so a second call goes on where the first stopped.
std::vector<long> drawsFrom(CallerState &state, int count)
{
    std::vector<long> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(ran1s(&state.seed, state.table, &state.last));
    return draws;
}

std::vector<long> rerandDraws(int count)
{
    std::vector<long> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(rerand());
    return draws;
}

const std::vector<long> seedOneDraws = {893351816, 197493099,  1624379149, 1137522503,
                                        1998097157, 823564440, 1404280278, 143542612};
const std::vector<long> seedSevenDraws = {263789375, 920132265, 1382451693, 1004798284,
                                          1478545590, 115722103, 2012754171, 1469983786};
// What follows when seed -7 has given three draws and the seed then becomes 5. The first five
// values are draws four to eight of seed seven, still coming out of the old table.
const std::vector<long> seedSevenThenFiveDraws = {1004798284, 1478545590, 115722103,  2012754171,
                                                  1469983786, 1468684586, 203572713,  1885172822,
                                                  1365616214, 84035,      1196944453, 1566100122};

} // namespace

TEST(Random, FreshStateFollowsTheShuffledSequenceOfItsSeed)
{
    struct Case {
        std::int32_t seed;
        std::vector<long> expected;
    };
    // Seeds 7 and -7 agree because the absolute value is used. Zero, plus or minus the modulus
    // 2147483647, and INT32_MIN, whose absolute value does not fit in 32 bits, all give the
    // sequence of seed 1.
    const Case cases[] = {
        {1, seedOneDraws},
        {0, seedOneDraws},
        {7, seedSevenDraws},
        {-7, seedSevenDraws},
        {5, {371215210, 1461168109, 1969410553}},
        {2147483647, seedOneDraws},
        {-2147483647, seedOneDraws},
        {INT32_MIN, seedOneDraws},
    };
    for (const Case &c : cases) {
        CallerState state = freshState(c.seed);
        EXPECT_EQ(drawsFrom(state, static_cast<int>(c.expected.size())), c.expected) << "seed " << c.seed;
    }
}

TEST(Random, TenThousandthDrawFromSeedOne)
{
    CallerState state = freshState(1);
    EXPECT_EQ(drawsFrom(state, 10000).back(), 1491066076);
}

TEST(Random, NegativeSeedRefillsTheCallersTableFromItsAbsoluteValue)
{
    CallerState state = freshState(3);
    drawsFrom(state, 50);
    state.seed = -7;
    EXPECT_EQ(drawsFrom(state, 8), seedSevenDraws);
    // The seed cell holds the generator's running value, which differs from the last draw,
    // 1469983786, because the draws come out of the table in shuffled order.
    EXPECT_EQ(state.seed, 414356755);
}

TEST(Random, UninitialisedLastOutputRefillsInsteadOfIndexingOutsideTheTable)
{
    CallerState state = freshState(7);
    for (std::int32_t &entry : state.table)
        entry = -1;
    // A negative last output would give a negative table index if it were used.
    state.last = -5;
    EXPECT_EQ(drawsFrom(state, 4), std::vector<long>(seedSevenDraws.begin(), seedSevenDraws.begin() + 4));
}

TEST(Random, NullCellsAnswerZero)
{
    std::int32_t seed = 1;
    std::int32_t table[RANDOM_TABLE_SIZE] = {};
    std::int32_t last = 0;
    // Zero cannot be mistaken for a draw, as draws start at 1.
    EXPECT_EQ(ran1s(nullptr, table, &last), 0);
    EXPECT_EQ(ran1s(&seed, nullptr, &last), 0);
    EXPECT_EQ(ran1s(&seed, table, nullptr), 0);
    EXPECT_EQ(ran1(nullptr), 0);
    EXPECT_EQ(ran2(nullptr), 0);
}

TEST(Random, DrawsStayBetweenOneAndTheModulusMinusOne)
{
    for (std::int32_t seed : {1, -7, 123456789, 2147483646, 2147483647, INT32_MIN}) {
        CallerState state = freshState(seed);
        for (int i = 0; i < 200000; ++i) {
            const long draw = ran1s(&state.seed, state.table, &state.last);
            ASSERT_GE(draw, 1) << "seed " << seed << " draw " << i;
            ASSERT_LE(draw, 2147483646) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(Random, ProcessSeedOfMinusTheModulusDoesNotHandOutZero)
{
    // The absolute value equals the modulus, which counts as 0 in the arithmetic; a multiplicative
    // generator started from 0 would stay there.
    rand_setseed(-2147483647);
    for (int i = 0; i < 100000; ++i) {
        const long draw = rerand();
        ASSERT_GE(draw, 1) << "draw " << i;
        ASSERT_LE(draw, 2147483646) << "draw " << i;
    }
}

TEST(Random, NegativeProcessSeedRestartsTheMainGenerator)
{
    rand_setseed(-7);
    EXPECT_EQ(rerandDraws(8), seedSevenDraws);
    // This is 4294967289, whose low 32 bits are those of -7, so the seed is cut to 32 bits before
    // its sign is looked at. The shift needs a 64-bit long.
    rand_setseed((1L << 32) - 7);
    EXPECT_EQ(rerandDraws(8), seedSevenDraws);
}

TEST(Random, PositiveProcessSeedKeepsTheShuffleTable)
{
    rand_setseed(-7);
    rerandDraws(3);
    rand_setseed(5);
    EXPECT_EQ(rerandDraws(12), seedSevenThenFiveDraws);
}

TEST(Random, Ran1DrawsWithTheMainTableAndTheCallersSeed)
{
    rand_setseed(-7);
    rerandDraws(3);
    std::int32_t seed = 5;
    std::vector<long> draws;
    for (int i = 0; i < 12; ++i)
        draws.push_back(ran1(&seed));
    // The same values as after rand_setseed(5), so ran1 picks up the table and last output that
    // rerand left behind.
    EXPECT_EQ(draws, seedSevenThenFiveDraws);
}

TEST(Random, Ran2LeavesTheMainGeneratorAlone)
{
    rand_setseed(-7);
    // Negative, so ran2 refills its own table and earlier use of it cannot affect the result.
    std::int32_t seed = -1;
    std::vector<long> second;
    for (int i = 0; i < 3; ++i)
        second.push_back(ran2(&seed));
    EXPECT_EQ(second, std::vector<long>(seedOneDraws.begin(), seedOneDraws.begin() + 3));
    EXPECT_EQ(rerandDraws(3), std::vector<long>(seedSevenDraws.begin(), seedSevenDraws.begin() + 3));
}

TEST(Random, SeedZeroTakesTheTickCount)
{
    rand_setseed(-7);
    rerandDraws(3);
    const std::uint32_t before = zov::platform::tickCount();
    rand_setseed(0);
    // Twelve draws are needed because the first few still come from the old table and would be
    // alike for different positive seeds.
    const std::vector<long> fromZero = rerandDraws(12);
    const std::uint32_t after = zov::platform::tickCount();

    bool matched = false;
    // The tick count used is unknown, so each one between the two readings is tried. Unsigned
    // distances keep the bounds right across a wrap: 4294967295 to 1 is a distance of 2.
    for (std::uint32_t ticks = before; ticks - before <= after - before && !matched; ++ticks) {
        // Each try must rebuild the same table first, since a positive seed leaves its contents in
        // place.
        rand_setseed(-7);
        rerandDraws(3);
        rand_setseed(static_cast<long>(ticks));
        matched = rerandDraws(12) == fromZero;
    }
    EXPECT_TRUE(matched) << "no tick count between " << before << " and " << after;
}

TEST(Random, ConcurrentDrawsStayInRange)
{
    // Atomic because four threads may set it. Only the range is checked, as the order in which
    // threads get their draws is not fixed.
    std::atomic<bool> outOfRange{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&outOfRange] {
            for (int i = 0; i < 50000; ++i) {
                const long draw = rerand();
                if (draw < 1 || draw > 2147483646)
                    outOfRange = true;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_FALSE(outOfRange.load());
}

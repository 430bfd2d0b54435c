/*
 * Tests the ring that carries MIDI packets from driver threads to the scheduler. Records go in
 * through sysmidi_enqbigpacket and come out through drain, or through pumpToIdle where the
 * scheduler's own reading matters. The tests number or count the records, so that every one sent
 * is accounted for as received in order or as dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "midi/sysmidiinternal.h"
#include "testconsole.h"
#include "time/clocks.h"

namespace {

using zovtest::MidiTest;

class MidiRing : public MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        makePorts({"In"}, {});
        port = sysmidi_indextoport(0, 1);
    }
    /* Takes every waiting record: (port, bytes, time). */
    struct Taken {
        // The port the record was queued for; its identity is what the thread test sorts by.
        t_midiport *port;
        std::vector<unsigned char> bytes;
        double time;
    };
    // A zero answer from sysmidi_rcvpacket means a record was taken. Its bytes are copied before
    // the next call sets the data pointer again.
    static std::vector<Taken> drain()
    {
        std::vector<Taken> all;
        t_midiport *p = nullptr;
        unsigned char *data = nullptr;
        double time = 0;
        long count = 0;
        while (sysmidi_rcvpacket(&p, &data, &time, &count) == 0)
            all.push_back({p, std::vector<unsigned char>(data, data + count), time});
        return all;
    }
    t_midiport *port = nullptr;
};

// With the fourth argument 0 the given stamp is kept; with 1 the record has none. Of the four
// calls the one with no bytes and the one with no port leave nothing behind, so two records
// remain.
TEST_F(MidiRing, StampsAndEmptyPackets)
{
    const unsigned char note[] = {0x90, 1, 2};
    sysmidi_enqbigpacket(port, note, 3, 0, 123.5);
    sysmidi_enqbigpacket(port, note, 0, 0, 1.0);
    sysmidi_enqbigpacket(nullptr, note, 3, 0, 1.0);
    sysmidi_enqbigpacket(port, note, 2, 1, 0.0);
    // The exact comparison below needs the scheduler's time to stand still until drain, so nothing
    // may poll in between.
    double now = 0;
    clock_getftime(&now);
    std::vector<Taken> taken = drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].time, 123.5);
    EXPECT_EQ(taken[0].bytes, (std::vector<unsigned char>{0x90, 1, 2}));
    EXPECT_EQ(taken[1].time, now) << "a record without a stamp is taken at the current time";
    EXPECT_EQ(taken[1].bytes.size(), 2u);
    EXPECT_EQ(sysmidi_haspacket(), 0);
}

TEST_F(MidiRing, RecordsWrapWholeAndInOrder)
{
    std::vector<unsigned char> bytes(200);
    long next = 0, expected = 0, wraps = 0;
    long lastWrite = sysmidi_getinstance()->s_writepos.load();
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 300; ++i) {
            // The record's number is kept in two seven-bit halves: 300 becomes 44 and 2, and 44 +
            // 2 * 128 is 300 again. The 1800 records stay well below the limit of 16384.
            bytes[0] = static_cast<unsigned char>(next & 0x7F);
            bytes[1] = static_cast<unsigned char>((next >> 7) & 0x7F);
            ++next;
            sysmidi_enqbigpacket(port, bytes.data(), 200, 1, 0.0);
            const long w = sysmidi_getinstance()->s_writepos.load();
            // The write position falls just when the ring starts again from its beginning.
            if (w < lastWrite)
                ++wraps;
            lastWrite = w;
        }
        for (const Taken &t : drain()) {
            ASSERT_EQ(t.bytes.size(), 200u);
            EXPECT_EQ(t.bytes[0] | (t.bytes[1] << 7), expected & 0x3FFF);
            ++expected;
        }
    }
    // Each round is drained before the next is written, so nothing may have been dropped.
    EXPECT_EQ(expected, next);
    EXPECT_GE(wraps, 2);
}

TEST_F(MidiRing, AFullRingDropsNewRecordsAndReportsOnce)
{
    // The counter runs on from earlier tests, so the drops of this one are a difference.
    const long before = zov::midi::ringDropped();
    std::vector<unsigned char> bytes(256, 0x10);
    // Nothing reads during these 256,000 bytes, which is more than the ring holds.
    for (int i = 0; i < 1000; ++i)
        sysmidi_enqbigpacket(port, bytes.data(), 256, 1, 0.0);
    const long dropped = zov::midi::ringDropped() - before;
    EXPECT_GT(dropped, 0);
    const std::vector<Taken> taken = drain();
    EXPECT_EQ(static_cast<long>(taken.size()) + dropped, 1000);
    for (const Taken &t : taken)
        ASSERT_EQ(t.bytes, bytes) << "no unread record was written over";
    zovtest::consoleTexts();
    pumpToIdle();
    const std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    // The report gives the running total, including drops from before this test.
    EXPECT_EQ(lines[0], "sysmidi: input overflow, " + std::to_string(dropped + before) + " packets dropped");
}

TEST_F(MidiRing, ThreeDriverThreadsWhileTheSchedulerReads)
{
    makePorts({"One", "Two", "Three"}, {});
    const long droppedBefore = zov::midi::ringDropped();
    constexpr int kEach = 4000;
    std::atomic<int> running{3};
    std::vector<std::thread> drivers;
    for (long t = 0; t < 3; ++t) {
        // The index is captured by value because the loop changes it, while running is shared and
        // outlives the threads, which are joined below.
        drivers.emplace_back([t, &running] {
            t_midiport *p = sysmidi_indextoport(t, 1);
            for (int i = 0; i < kEach; ++i) {
                const unsigned char bytes[] = {static_cast<unsigned char>(0x90 + t), static_cast<unsigned char>(i & 0x7F),
                                               static_cast<unsigned char>((i >> 7) & 0x7F)};
                // Lengths go 1, 2, 3 in turn, so records of unequal size meet in the ring.
                sysmidi_enqbigpacket(p, bytes, 1 + i % 3, 1, 0.0);
            }
            running.fetch_sub(1);
        });
    }
    long received[3] = {0, 0, 0};
    int last[3] = {-1, -1, -1};
    auto take = [&] {
        for (const Taken &t : drain()) {
            const long which = sysmidi_porttoindex(t.port, 1);
            ASSERT_GE(which, 0);
            ASSERT_EQ(t.bytes[0], 0x90 + which);
            ++received[which];
            // Just the three-byte records carry both halves of the counter.
            if (t.bytes.size() == 3) {
                const int i = t.bytes[1] | (t.bytes[2] << 7);
                // Greater, not one more: shorter records and dropped ones leave gaps.
                EXPECT_GT(i, last[which]) << "a thread's records arrive in order";
                last[which] = i;
            }
        }
    };
    while (running.load() > 0)
        take();
    for (std::thread &t : drivers)
        t.join();
    // Takes what was written after the last drain in the loop; with the threads joined nothing can
    // follow.
    take();
    EXPECT_EQ(received[0] + received[1] + received[2] + zov::midi::ringDropped() - droppedBefore, 3 * kEach);
    // Lets an overflow report come out here and not in the next test.
    pumpToIdle();
    zovtest::consoleTexts();
}

} // namespace

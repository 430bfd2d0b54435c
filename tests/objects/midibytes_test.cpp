/*
 * Tests the two MIDI byte converters: midiparse, which sorts single bytes into messages by kind
 * and channel, and midiformat, which turns values back into a byte stream. Tables fix the exact
 * output for ordinary and odd input; the later tests push 64-bit extremes, NaN and random numbers
 * through and check ranges or chosen values. Both objects keep state between messages, the parser
 * its status and pending byte, the formatter its channel, so the order of the sends in a case
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "objects/objectstest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;

constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();
constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();

class MidiBytes : public zovtest::ObjectsTest {
protected:
    // Sends the number as an atom instead of message text, so extremes do not depend on how text
    // is parsed.
    static void sendInt(t_object *x, long inlet, t_atom_long n)
    {
        t_atom a = longAtom(n);
        sendAtoms(x, inlet, gensym("int"), 1, &a);
    }
};

// The low four bits of a status plus 1 give the channel: 165 is 160 + 5, so channel 6, and it goes
// out before the data. After 144, 60, 100 a further 62, 0 makes a second note without a new
// status. A note-off (128) reports velocity 0 although 64 came in, and a bend reports its second
// data byte. bang drops the status as well as the pending byte, so data are ignored until the next
// status.
TEST_F(MidiBytes, MidiparseSplitsMessagesWithRunningStatus)
{
    /* Outlets: 0 note, 1 poly pressure, 2 control, 3 program, 4 aftertouch, 5 bend, 6 channel. */
    playAll({
        {"midiparse", {{0, "144"}, {0, "60"}, {0, "100"}, {0, "62"}, {0, "0"}},
         {"6 int 1", "0 list 60 100", "6 int 1", "0 list 62 0"}},
        {"midiparse", {{0, "128"}, {0, "60"}, {0, "64"}}, {"6 int 1", "0 list 60 0"}},
        {"midiparse", {{0, "224"}, {0, "0"}, {0, "64"}}, {"6 int 1", "5 int 64"}},
        {"midiparse", {{0, "60"}, {0, "100"}}, {}},
        {"midiparse", {{0, "144"}, {0, "60"}, {0, "bang"}, {0, "100"}, {0, "62"}}, {}},
        {"midiparse", {{0, "144"}, {0, "60"}, {0, "bang"}, {0, "144"}, {0, "61"}, {0, "5"}},
         {"6 int 1", "0 list 61 5"}},
        {"midiparse", {{0, "165"}, {0, "10"}, {0, "20"}}, {"6 int 6", "1 list 10 20"}},
        {"midiparse", {{0, "191"}, {0, "7"}, {0, "127"}}, {"6 int 16", "2 list 7 127"}},
        {"midiparse", {{0, "194"}, {0, "5"}, {0, "6"}}, {"6 int 3", "3 int 5", "6 int 3", "3 int 6"}},
        {"midiparse", {{0, "208"}, {0, "33"}}, {"6 int 1", "4 int 33"}},
        /* A status byte in the middle forgets the pending byte. */
        {"midiparse", {{0, "144"}, {0, "60"}, {0, "145"}, {0, "61"}, {0, "62"}}, {"6 int 2", "0 list 61 62"}},
        /* System status: the data after it are ignored, and the channel status is gone. */
        {"midiparse", {{0, "144"}, {0, "240"}, {0, "1"}, {0, "2"}}, {}},
        /* Floats are truncated; negative values are data bytes (v & 0x7F). */
        {"midiparse", {{0, "144.9"}, {0, "60.7"}, {0, "-1"}}, {"6 int 1", "0 list 60 127"}},
        /* Values of 256 and more keep only the low byte as status. */
        {"midiparse", {{0, "400"}, {0, "1"}, {0, "2"}}, {"6 int 1", "0 list 1 2"}},
    });
}

// The status is the base of the kind plus channel - 1: a note on channel 2 starts with 144 + 1 =
// 145. Channels sent to the last inlet wrap by their low four bits: 17 gives 1, 0 gives 16 (192 +
// 15 = 207) and -1 gives 15 (208 + 14 = 222). A creation argument of 0 gives channel 1 instead.
// The first data byte of a bend is 0 for 64 and 65, 4 for 66 and 126 for 127.
TEST_F(MidiBytes, MidiformatBuildsStatusFirstStreams)
{
    /* midiformat has no leftmost default inlet: its box inlet k is inlet record k + 1. */
    playAll({
        {"midiformat 2", {{1, "60 100"}}, {"0 int 145", "0 int 60", "0 int 100"}},
        {"midiformat", {{1, "60 100"}}, {"0 int 144", "0 int 60", "0 int 100"}},
        {"midiformat 0", {{2, "60 7"}}, {"0 int 160", "0 int 60", "0 int 7"}},
        {"midiformat 16", {{3, "7 127"}}, {"0 int 191", "0 int 7", "0 int 127"}},
        {"midiformat", {{4, "5"}}, {"0 int 192", "0 int 5"}},
        {"midiformat", {{5, "9"}}, {"0 int 208", "0 int 9"}},
        {"midiformat", {{6, "64"}}, {"0 int 224", "0 int 0", "0 int 64"}},
        {"midiformat", {{6, "65"}}, {"0 int 224", "0 int 0", "0 int 65"}},
        {"midiformat", {{6, "66"}}, {"0 int 224", "0 int 4", "0 int 66"}},
        {"midiformat", {{6, "127"}}, {"0 int 224", "0 int 126", "0 int 127"}},
        {"midiformat 3", {{7, "17"}, {1, "1 2"}}, {"0 int 144", "0 int 1", "0 int 2"}},
        {"midiformat 3", {{7, "0"}, {4, "1"}}, {"0 int 207", "0 int 1"}},
        {"midiformat", {{7, "16"}, {5, "1"}}, {"0 int 223", "0 int 1"}},
        {"midiformat", {{7, "-1"}, {5, "1"}}, {"0 int 222", "0 int 1"}},
        /* Short lists are ignored; floats truncate; symbols count as 0; nothing is clamped. */
        {"midiformat", {{1, "60"}}, {}},
        {"midiformat", {{1, "60.9 -3.5"}}, {"0 int 144", "0 int 60", "0 int -3"}},
        {"midiformat", {{3, "300 foo 9"}}, {"0 int 176", "0 int 300", "0 int 0"}},
    });
}

TEST_F(MidiBytes, DescriptionsAndColdInlet)
{
    expectAssists({
        {"midiparse", 1, 0, " MIDI Message Input"},
        {"midiparse", 2, 0, "Note-on and Note-off (list: Pitch, Velocity)"},
        {"midiparse", 2, 5, "Pitch Bend"},
        {"midiparse", 2, 6, "MIDI Channel"},
        {"midiformat", 1, 0, " Note-on or Note-off (list: Pitch, Velocity)"},
        {"midiformat", 1, 4, " After Touch"},
        {"midiformat", 1, 6, " Set MIDI Channel"},
        {"midiformat", 2, 0, " MIDI Message Output"},
    });
    t_object *f = make("midiformat");
    ASSERT_NE(f, nullptr);
    // cold() counts box inlets from 0, while the sends count from 1: index 6 here is the channel
    // inlet they call 7.
    for (long i = 0; i < 6; ++i)
        EXPECT_FALSE(cold(f, i)) << i;
    EXPECT_TRUE(cold(f, 6));
}

/* Extremes never overflow: the channel of INT64_MIN and the bend byte of INT64_MAX. */
TEST_F(MidiBytes, ExtremeIntegersStayDefined)
{
    t_object *f = make("midiformat");
    ASSERT_NE(f, nullptr);
    watchAll(f);
    // Subtracting 1 from this value would overflow. Its low four bits are 0, so it must act like
    // channel 0: 208 + 15 = 223.
    sendInt(f, 7, kMin);
    sendInt(f, 5, 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 223", "0 int 1"}));
    sendInt(f, 6, kMax);
    std::vector<std::string> bend = heard();
    // The last byte is checked to pass unclamped; the middle one is left open.
    ASSERT_EQ(bend.size(), 3u);
    EXPECT_EQ(bend[2], "0 int " + std::to_string(kMax));
}

/* Random integers, extremes and NaN floats through midiparse: every output is a valid
   channel and data byte, and nothing crashes. */
TEST_F(MidiBytes, MidiparseTakesRandomNumbers)
{
    t_object *p = make("midiparse");
    ASSERT_NE(p, nullptr);
    watchAll(p);
    const t_atom_long extremes[] = {kMin, kMin + 1, kMax, -1, 0, 127, 128, 255, 256};
    // One parser takes all three runs, so its status and pending byte carry over from one seed to
    // the next.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937_64 rng(seed);
        for (int i = 0; i < 2000; ++i) {
            t_atom_long v;
            switch (rng() % 4) {
            case 0: v = extremes[rng() % (sizeof extremes / sizeof extremes[0])]; break;
            case 1: v = static_cast<t_atom_long>(rng()); break;
            // Gives -20 to 279: data bytes, status bytes and some values beyond either end.
            default: v = static_cast<t_atom_long>(rng() % 300) - 20; break;
            }
            if (rng() % 16 == 0) {
                double fs[] = {std::nan(""), 1e300, -1e300, 144.5, 61.2};
                t_atom a = floatAtom(fs[rng() % 5]);
                sendAtoms(p, 0, gensym("float"), 1, &a);
            } else {
                sendInt(p, 0, v);
            }
        }
    }
    for (const std::string &line : heard()) {
        // Outlet numbers have one digit here, so a search from index 2 finds the space after the
        // selector: "0 list 60 100" leaves "60 100".
        std::vector<t_atom> atoms = zovtest::atomsFromText(line.substr(line.find(' ', 2) + 1));
        long outlet = std::stol(line);
        for (const t_atom &a : atoms) {
            t_atom_long n = a.a_w.w_long;
            if (outlet == 6)
                EXPECT_TRUE(n >= 1 && n <= 16) << line;
            else
                EXPECT_TRUE(n >= 0 && n <= 127) << line;
        }
    }
}

} // namespace

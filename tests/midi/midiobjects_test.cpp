/*
 * Runs the MIDI objects against a test driver with two input and two output ports. Input tests
 * deliver raw packets from a port and compare the lines heard at the outlets; output tests send
 * message text to inlets and compare the bytes that reached the driver. The tables go through hear
 * or sendAll, which make a box, run it and release it before answering. The heard and takeLog
 * calls made just before a step throw away earlier output, so the comparison sees that step alone.
 */
#include <gtest/gtest.h>

#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

using zovtest::MidiTest;
using zovtest::SentBytes;

class MidiObjects : public MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        makePorts({"In A", "In B"}, {"Out A", "Out B"});
        // Autosetup gives the ports the letters and channel offsets the tables count on: channels
        // 1-16 belong to the A ports, 17-32 to the B ports, and b names In B or Out B by
        // direction.
        object_method_typed(gensym("#SM")->s_thing, gensym("autosetup"), 0, nullptr, nullptr);
        // The second argument is the direction, 1 for input and 0 for output. The lookups come
        // after makePorts because they need its ports.
        inA = sysmidi_indextoport(0, 1);
        inB = sysmidi_indextoport(1, 1);
        outA = sysmidi_indextoport(0, 0);
        outB = sysmidi_indextoport(1, 0);
    }
    /* Makes the box, watches every outlet, delivers the packets from their ports and answers
       what was heard. */
    std::vector<std::string> hear(const std::string &box, const std::vector<std::pair<t_midiport *, std::vector<unsigned char>>> &packets)
    {
        t_object *x = make(box);
        // The fatal ASSERT macros need a function returning void, so a failed make is recorded
        // here and the early return below keeps the null from being used.
        EXPECT_NE(x, nullptr) << box;
        if (!x)
            return {};
        watchAll(x);
        // Throws away whatever the box sent while it was being made.
        heard();
        for (const auto &[port, bytes] : packets)
            deliver(port, bytes);
        std::vector<std::string> lines = heard();
        release(x);
        return lines;
    }
    /* Sends message text to inlets of a new box and answers the bytes the driver got. */
    std::vector<SentBytes> sendAll(const std::string &box, const std::vector<zovtest::Step> &steps)
    {
        t_object *x = make(box);
        EXPECT_NE(x, nullptr) << box;
        // Empties the driver's log, so bytes from making the box are not counted as answers to the
        // steps.
        takeLog();
        for (const zovtest::Step &s : steps)
            ObjectsTest::send(x, s.inlet, s.message);
        std::vector<SentBytes> sent = takeLog().sent;
        release(x);
        return sent;
    }
    t_midiport *inA = nullptr, *inB = nullptr, *outA = nullptr, *outB = nullptr;
};

// Heard lines read "outlet type value", and the rightmost outlet speaks first. Without a port
// argument the channel is the port's offset plus the low four bits of the status plus 1: 0x82 on
// In B gives 16 + 2 + 1 = 19.
TEST_F(MidiObjects, ChannelInputObjects)
{
    // A fixed controller or key number takes away its outlet. Controller 128 answers to controller
    // 0, as its low seven bits would, not to 127. The pgmin box counts programs from 1, so byte 0
    // is heard as 1, and bendin gives just the second data byte, 0x40 = 64.
    const struct {
        const char *box;
        std::vector<std::pair<int, std::vector<unsigned char>>> packets; /* 0 In A, 1 In B */
        std::vector<std::string> expected;
    } cases[] = {
        /* note-on and note-off (velocity 0), right to left */
        {"notein", {{0, {0x90, 60, 100}}, {1, {0x82, 61, 5}}}, {"2 int 1", "1 int 100", "0 int 60", "2 int 19", "1 int 0", "0 int 61"}},
        /* a channel argument across ports: no channel outlet */
        {"notein 17", {{0, {0x90, 60, 100}}, {1, {0x90, 62, 90}}}, {"1 int 90", "0 int 62"}},
        /* port b, channel 2: absolute 18 */
        {"notein b 2", {{1, {0x91, 64, 1}}, {1, {0x90, 64, 1}}, {0, {0x91, 64, 1}}}, {"1 int 1", "0 int 64"}},
        /* a named port reports channels relative to it */
        {"notein b", {{1, {0x93, 64, 1}}}, {"2 int 4", "1 int 1", "0 int 64"}},
        /* running status: a data byte first reuses the last status */
        {"notein", {{0, {0x94, 1, 2}}, {0, {3, 4}}}, {"2 int 5", "1 int 2", "0 int 1", "2 int 5", "1 int 4", "0 int 3"}},
        /* a message cut short reaches no channel object */
        {"notein", {{0, {0x90, 60}}, {0, {0x90}}}, {}},
        {"ctlin 7", {{0, {0xB0, 7, 99}}, {0, {0xB0, 8, 98}}}, {"1 int 1", "0 int 99"}},
        {"ctlin 128", {{0, {0xB0, 0, 5}}, {0, {0xB0, 1, 6}}}, {"1 int 1", "0 int 5"}},
        {"ctlin", {{0, {0xB1, 10, 20}}}, {"2 int 2", "1 int 10", "0 int 20"}},
        {"polyin 0 1", {{0, {0xA0, 0, 33}}, {0, {0xA0, 4, 34}}}, {"0 int 33"}},
        {"pgmin", {{0, {0xC0, 0}}}, {"1 int 1", "0 int 1"}},
        {"touchin 1", {{0, {0xD0, 70}}, {0, {0xD1, 71}}}, {"0 int 70"}},
        {"bendin", {{0, {0xE0, 0x00, 0x40}}}, {"1 int 1", "0 int 64"}},
        /* real-time bytes and system-exclusive bytes reach no channel object */
        {"notein", {{0, {0xF8}}, {0, {0xF0, 1, 2, 0xF7}}}, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::pair<t_midiport *, std::vector<unsigned char>>> packets;
        for (const auto &[which, bytes] : c.packets)
            packets.emplace_back(which ? inB : inA, bytes);
        EXPECT_EQ(hear(c.box, packets), c.expected) << c.box;
    }
}

TEST_F(MidiObjects, RawInputObjects)
{
    // The bytes of the channel message come out one by one, while the real-time byte 0xF8 is left
    // out.
    EXPECT_EQ(hear("midiin", {{inA, {0x90, 1, 2}}, {inA, {0xF8}}}), (std::vector<std::string>{"0 int 144", "0 int 1", "0 int 2"}));
    // The number counts in steps of 16 channels: 1 is offset 16, which is In B, so the packet from
    // In A is not heard.
    EXPECT_EQ(hear("midiin 1", {{inA, {0x90, 1, 2}}, {inB, {0xC0, 5}}}), (std::vector<std::string>{"0 int 192", "0 int 5"}));
    EXPECT_EQ(hear("midiin 5", {{inA, {0x90, 1, 2}}}), (std::vector<std::string>{})) << "no port at offset 80";
    // Of a packet that starts with a real-time byte just that first byte is answered: 0xF8 = 248
    // is heard, 0xFA is not.
    EXPECT_EQ(hear("rtin", {{inA, {0xF8, 0xFA}}, {inA, {0x90, 1, 2}}}), (std::vector<std::string>{"0 int 248"}));
    /* a system-exclusive message over two packets, then a note */
    EXPECT_EQ(hear("sysexin", {{inA, {0xF0, 0x7E, 1}}, {inA, {2, 0xF7}}, {inA, {0x90, 1, 2}}}),
              (std::vector<std::string>{"0 int 240", "0 int 126", "0 int 1", "0 int 2", "0 int 247"}));
    /* a run longer than one record is split and arrives whole, in order */
    std::vector<unsigned char> big(600, 0x11);
    // The first and last bytes make the run one system-exclusive message, and both count among the
    // 600 values heard.
    big.front() = 0xF0;
    big.back() = 0xF7;
    EXPECT_EQ(hear("sysexin", {{inA, big}}).size(), 600u);
}

// The left inlet sends and the others store. Channel 17 is the first channel of Out B, hence
// status 0x90 there; -5 and 1000 are clamped to the first and last channel, 0x90 on Out A and 0x9F
// on Out B.
TEST_F(MidiObjects, ChannelOutputBytes)
{
    // The fields are port, byte count and three bytes; b2 stays 0 for messages shorter than three
    // bytes.
    auto b = [](t_midiport *p, long n, unsigned char b0, unsigned char b1, unsigned char b2 = 0) {
        return SentBytes{p, n, b0, b1, b2};
    };
    // Data values are clamped to 0-127, so velocity 200 sends 127, but midiout keeps the low eight
    // bits: 300 - 256 = 44, and -1 becomes 255. The pgmout box takes 1 off, so both 1 and 0 send
    // 0. Fractions are cut, 5.9 to 5.
    const struct {
        const char *box;
        std::vector<zovtest::Step> steps;
        std::vector<SentBytes> expected;
    } cases[] = {
        {"noteout", {{1, "200"}, {0, "60"}, {1, "0"}, {0, "60"}}, {b(outA, 3, 0x90, 60, 127), b(outA, 3, 0x90, 60, 0)}},
        {"noteout 17", {{0, "61"}}, {b(outB, 3, 0x90, 61, 0)}},
        {"noteout", {{2, "0"}, {0, "1"}, {2, "-5"}, {0, "2"}, {2, "1000"}, {0, "3"}, {0, "-4"}, {0, "300"}},
         {b(outA, 3, 0x90, 1, 0), b(outA, 3, 0x90, 2, 0), b(outB, 3, 0x9F, 3, 0), b(outB, 3, 0x9F, 0, 0), b(outB, 3, 0x9F, 127, 0)}},
        {"noteout b 1", {{0, "5"}, {2, "17"}, {0, "6"}}, {b(outB, 3, 0x90, 5, 0), b(outB, 3, 0x90, 6, 0)}},
        {"ctlout", {{0, "9"}}, {b(outA, 3, 0xB0, 1, 9)}},
        {"ctlout 0", {{0, "9"}}, {b(outA, 3, 0xB0, 0, 9)}},
        {"polyout 4 2", {{0, "9"}}, {b(outA, 3, 0xA1, 4, 9)}},
        {"bendout", {{0, "64"}}, {b(outA, 3, 0xE0, 0, 64)}},
        {"pgmout", {{0, "1"}, {0, "200"}, {0, "0"}}, {b(outA, 2, 0xC0, 0), b(outA, 2, 0xC0, 127), b(outA, 2, 0xC0, 0)}},
        {"touchout 3", {{0, "5.9"}}, {b(outA, 2, 0xD2, 5)}},
        {"midiout", {{0, "144 60 100"}, {0, "300"}, {0, "-1"}}, {b(outA, 1, 144, 0), b(outA, 1, 60, 0), b(outA, 1, 100, 0), b(outA, 1, 44, 0), b(outA, 1, 255, 0)}},
        {"midiout b", {{0, "1"}, {0, "enable 0"}, {0, "2"}}, {b(outB, 1, 1, 0)}},
        {"noteout", {{0, "enable 0"}, {0, "5"}}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sendAll(c.box, c.steps), c.expected) << c.box;
}

TEST_F(MidiObjects, BadArgumentsMakeNoObject)
{
    for (const char *box : {"notein 1.5", "noteout a 2.5", "ctlin foo bar", "midiin a 1.5"}) {
        // Empties the console, so the last line read below belongs to this box.
        zovtest::consoleTexts();
        EXPECT_EQ(make(box), nullptr) << box;
        std::vector<std::string> lines = zovtest::consoleTexts();
        // Must be fatal, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << box;
        EXPECT_NE(lines.back().find("bad argument"), std::string::npos) << lines.back();
    }
    /* extreme channels and numbers are taken and clamped */
    EXPECT_EQ(sendAll("noteout 9223372036854775807", {{0, "1"}}), (std::vector<SentBytes>{{outB, 3, 0x9F, 1, 0}}));
    EXPECT_EQ(sendAll("noteout -9223372036854775807", {{0, "1"}}), (std::vector<SentBytes>{{outA, 3, 0x90, 1, 0}}));
    // This is 2 to the power 40, whose low 32 bits are all zero; a cut to 32 bits would turn it
    // into 0. Just the making of the boxes is checked.
    EXPECT_NE(make("midiin 1099511627776"), nullptr);
    EXPECT_NE(make("notein 1099511627776"), nullptr);
}

// An unknown port name leaves the current port in place, so the second number still goes to Out B.
TEST_F(MidiObjects, PortMessagesChooseAndKeepPorts)
{
    t_object *x = make("noteout");
    takeLog();
    send(x, 0, "port b");
    send(x, 0, "1");
    send(x, 0, "port Nothing");
    send(x, 0, "2");
    // The port's name is itself the message here. It is passed as one symbol, because the space
    // would split it in message text.
    sendAtoms(x, 0, gensym("Out A"), 0, nullptr);
    send(x, 0, "3");
    std::vector<SentBytes> sent = takeLog().sent;
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].port, outB);
    EXPECT_EQ(sent[1].port, outB);
    EXPECT_EQ(sent[2].port, outA);
}

TEST_F(MidiObjects, DeletedPortsAreReplacedAndNeverUsed)
{
    // The fifth argument is the direction again: 0 makes an output, 1 an input.
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Made"), driver(), 0, SYSMIDI_CREATED | SYSMIDI_SAVED);
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Made In"), driver(), 1, SYSMIDI_CREATED | SYSMIDI_SAVED);
    t_midiport *made = sysmidi_nametoport(gensym("Made"), 0);
    t_midiport *madeIn = sysmidi_nametoport(gensym("Made In"), 1);
    t_object *out = make("midiout Made");
    t_object *in = make("midiin");
    t_atom madeInName;
    atom_setsym(&madeInName, gensym("Made In"));
    sendAtoms(in, 0, gensym("port"), 1, &madeInName);
    watch(in, 0);
    heard();
    // Shows that the box really listens to the port, so that the silence after the delete below
    // means something.
    deliver(madeIn, {0xC0, 1});
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 192", "0 int 1"}));
    /* packets of the port wait in the ring when it goes */
    const unsigned char bytes[] = {0x90, 1, 2};
    // Written straight into the ring with no pump after it, so the record is still unread when its
    // port is deleted.
    sysmidi_enqbigpacket(madeIn, bytes, 3, 1, 0.0);
    t_atom name;
    atom_setsym(&name, gensym("Made"));
    object_method_typed(gensym("#SM")->s_thing, gensym("deleteoutport"), 1, &name, nullptr);
    atom_setsym(&name, gensym("Made In"));
    object_method_typed(gensym("#SM")->s_thing, gensym("deleteinport"), 1, &name, nullptr);
    EXPECT_EQ(sysmidi_nametoport(gensym("Made"), 0), nullptr);
    EXPECT_EQ(sysmidi_nametoport(gensym("Made In"), 1), nullptr);
    // Anything heard during the deletes is thrown away; what follows can come from the waiting
    // record alone.
    heard();
    pumpToIdle();
    EXPECT_TRUE(heard().empty()) << "a record of a deleted port is dropped";
    takeLog();
    // The box was made for the deleted port and gets no new port message before this.
    send(out, 0, "7");
    std::vector<SentBytes> sent = takeLog().sent;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].port, outA) << "the first output port took the deleted one's place";
    (void)made;
}

TEST_F(MidiObjects, Assists)
{
    // Each row gives the box, 1 for an inlet or 2 for an outlet, its index and the text. For ctlin
    // the same outlet index changes meaning as arguments take outlets away: one argument removes
    // the controller number, two arguments bring it back.
    expectAssists({
        {"notein", 1, 0, " port Message Sets MIDI Input Port/Device"},
        {"notein", 2, 1, " Velocity"},
        {"ctlin", 2, 1, " Controller Number"},
        {"ctlin 7", 2, 1, " MIDI Channel"},
        {"ctlin 7 1", 2, 1, " Controller Number"},
        {"polyin 3", 2, 1, " MIDI Channel"},
        {"pgmin", 2, 0, " Program Change"},
        {"rtin", 2, 0, " Incoming MIDI Clock Messages"},
        {"noteout", 1, 1, " Velocity (0 for Note-off)"},
        {"bendout", 1, 1, " MIDI Channel"},
        {"midiout", 1, 0, " Raw MIDI Messages"},
    });
    t_object *x = make("noteout");
    // The left inlet triggers output, so it is hot; velocity and channel are merely stored.
    EXPECT_FALSE(cold(x, 0));
    EXPECT_TRUE(cold(x, 1));
    EXPECT_TRUE(cold(x, 2));
}

} // namespace

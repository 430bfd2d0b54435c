/*
 * Runs the built-in MIDI driver against the in-memory sequencer and checks both ends: the ports
 * and objects on one side, the subscriptions and sent events on the other. Plugging a port changes
 * the fake world and queues an announcement, which the driver's input thread picks up and defers
 * to the main thread. The cases therefore call settle after plugging, and look at ports or inject
 * events once the port list shows the change. The fake world outlives each case, so plugged_
 * remembers what TearDown has to take out again.
 */
#include <gtest/gtest.h>

#include "kernel/symbols.h"
#include "midi/fakesequencer.h"
#include "midi/miditest.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"
#include "waiting.h"

namespace {

using zovtest::MidiTest;
using zov::midi::SequencerPort;

/* The built-in driver over the fake sequencer: ports come and go as another client plugs
   them in and out, as the kernel announces them. */
class AlsaDriver : public MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        makePorts({}, {});
        sysmidi_openports();
        /* the layer opens its drivers' ports once a process; the last case stopped this one's */
        object_method(builtInDriver(), gensym("openports"));
    }
    static t_object *builtInDriver()
    {
        // The built-in driver goes by the name "coremidi" here, the same name portsOf is given to
        // pick out its ports.
        for (t_object *d : zov::midi::drivers())
            if (reinterpret_cast<t_mididriver *>(d)->d_name == gensym("coremidi"))
                return d;
        ADD_FAILURE() << "no built-in driver";
        return nullptr;
    }
    void TearDown() override
    {
        for (const SequencerPort &p : plugged_)
            zovtest::unplug(p.client, p.port);
        // The ports must be seen to go while the input thread still runs, since it is what
        // receives the unplug announcements; stopping first would leave them unread.
        settle([] { return portsOf("coremidi").empty(); });
        /* the input thread wakes this case's main-thread pump when it defers an announcement: it
           must be stopped before the pump goes (the next case opens the ports again) */
        object_method(builtInDriver(), gensym("stop"));
        MidiTest::TearDown();
    }
    void plug(const SequencerPort &p)
    {
        plugged_.push_back(p);
        zovtest::plugIn(p);
    }
    /* Runs the main thread's queues until the condition holds. */
    void settle(const std::function<bool()> &holds)
    {
        // The condition may be tested many times, so it must bear repeating. Running out of time
        // records a failure but does not end the case, which is why later lines still guard what
        // they index or dereference.
        EXPECT_TRUE(zovtest::eventually([&] {
            pumpToIdle();
            return holds();
        }));
    }
    static std::vector<std::string> portsOf(const char *driverName, long isinput = 1)
    {
        std::vector<std::string> names;
        // The index runs over the ports of every driver and ends at the first null, so the owner's
        // name is compared to keep other drivers' ports out of the list.
        for (long i = 0; t_midiport *p = sysmidi_indextoport(i, isinput); ++i)
            if (reinterpret_cast<t_mididriver *>(p->p_driver)->d_name == gensym(driverName))
                names.push_back(p->p_name->s_name);
        return names;
    }
    std::vector<SequencerPort> plugged_;
};

TEST_F(AlsaDriver, PluggedPortsAreNamedAndSubscribed)
{
    plug({20, 0, "Keys", true, true});
    plug({21, 3, "Keys", true, false});
    settle([] { return portsOf("coremidi").size() == 2; });
    // Both inputs are called "Keys", so the second is numbered to stay findable by name. Outputs
    // are listed apart: just the first port can be written to, and it keeps the plain name.
    EXPECT_EQ(portsOf("coremidi"), (std::vector<std::string>{"Keys", "Keys 2"}));
    EXPECT_EQ(portsOf("coremidi", 0), (std::vector<std::string>{"Keys"}));
    t_midiport *second = sysmidi_nametoport(gensym("Keys 2"), 1);
    ASSERT_NE(second, nullptr);
    // A port's data1 packs its sequencer address as client * 256 + port, here 21 * 256 + 3 = 5379,
    // and the reverse lookup must lead back to the same port.
    EXPECT_EQ(second->p_data1, 21u * 256 + 3);
    EXPECT_EQ(sysmidi_data1toport(21 * 256 + 3, 1), second);
    EXPECT_TRUE(second->p_enabled);
    EXPECT_TRUE(second->p_saved);
    EXPECT_FALSE(second->p_created);
    // The driver makes a port of its own for each one it takes up, named "Zov " plus the name
    // after numbering, and subscribes that to the other client's address.
    const int own = zovtest::fakeOwnPort("Zov Keys 2");
    ASSERT_GE(own, 0);
    EXPECT_EQ(zovtest::fakeSubscriptions().count({own, 21, 3}), 1u);

    t_atom args[3];
    atom_setsym(args, gensym("Keys 2"));
    atom_setlong(args + 1, 0);
    // The registry bound to "#SM" takes the port's name and an on/off value. The own port number
    // found earlier is used again after enabling, so disabling must drop the subscription without
    // giving up the own port.
    object_method_typed(gensym("#SM")->s_thing, gensym("portenable"), 2, args, nullptr);
    EXPECT_EQ(zovtest::fakeSubscriptions().count({own, 21, 3}), 0u) << "a disabled port is unsubscribed";
    atom_setlong(args + 1, 1);
    object_method_typed(gensym("#SM")->s_thing, gensym("portenable"), 2, args, nullptr);
    EXPECT_EQ(zovtest::fakeSubscriptions().count({own, 21, 3}), 1u);
}

TEST_F(AlsaDriver, EventsArriveAsPacketsAtTheObjects)
{
    plug({20, 0, "Keys", true, false});
    settle([] { return portsOf("coremidi").size() == 1; });
    t_object *notein = make("notein Keys");
    t_object *sysex = make("sysexin");
    send(sysex, 0, "Keys");
    watchAll(notein);
    watch(sysex, 0, "s");
    heard();
    const int own = zovtest::fakeOwnPort("Zov Keys");
    zovtest::injectBytes(own, {0x91, 60, 100});
    // The filler 0x22 is below 0x80 and so counts as data; 400 bytes also fit the injector's
    // 1024-byte coder, so the whole message travels as one event.
    std::vector<unsigned char> longSysex(400, 0x22);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    zovtest::injectBytes(own, longSysex);
    std::vector<std::string> lines;
    // Output may come over several pumps and heard() hands over what has gathered since its last
    // call, so the lines are added up until 3 from the note and 400 from the system-exclusive
    // message are in.
    settle([&] {
        for (const std::string &l : heard())
            lines.push_back(l);
        return lines.size() >= 403;
    });
    ASSERT_GE(lines.size(), 3u);
    // Status 0x91 is a note-on for channel 2, and the outlets fire from right to left: channel 2,
    // velocity 100, pitch 60.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"2 int 2", "1 int 100", "0 int 60"}));
    EXPECT_EQ(lines.size(), 403u);
    EXPECT_EQ(lines[3], "s int 240");
    EXPECT_EQ(lines.back(), "s int 247");
}

TEST_F(AlsaDriver, OutputBecomesOneEventHoweverTheBytesCome)
{
    plug({22, 1, "Synth", false, true});
    settle([] { return portsOf("coremidi", 0).size() == 1; });
    t_object *out = make("midiout Synth");
    t_object *note = make("noteout Synth");
    // Empties the record of sent events, so that the count of two below covers just the two notes
    // that follow.
    zovtest::takeFakeSent();
    send(out, 0, "144");
    send(out, 0, "60");
    send(out, 0, "100");
    // The velocity goes in first because the pitch in the left inlet is what sends the note. Both
    // objects must end in the same event: 144 is 0x90, a note-on for channel 1, followed by 60 and
    // 100.
    send(note, 1, "100");
    send(note, 0, "60");
    const int own = zovtest::fakeOwnPort("Zov Synth");
    const std::vector<zovtest::SentEvent> sent = zovtest::takeFakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (const zovtest::SentEvent &e : sent) {
        EXPECT_EQ(e.type, SND_SEQ_EVENT_NOTEON);
        EXPECT_EQ(e.source, own);
        EXPECT_EQ(e.bytes, (std::vector<unsigned char>{0x90, 60, 100}));
    }
    EXPECT_EQ(zovtest::fakeSubscriptions().count({own, 22, 1}), 1u);
}

TEST_F(AlsaDriver, OnlyCreatedPortsCanBeDeleted)
{
    plug({20, 0, "Keys", true, false});
    settle([] { return portsOf("coremidi").size() == 1; });
    // Discards earlier console text, so the single line expected at the end can come from the
    // refused deletion alone.
    zovtest::consoleTexts();
    t_atom name;
    atom_setsym(&name, gensym("Mine"));
    object_method_typed(gensym("#SM")->s_thing, gensym("createinport"), 1, &name, nullptr);
    t_midiport *mine = sysmidi_nametoport(gensym("Mine"), 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->p_created);
    const int own = zovtest::fakeOwnPort("Mine");
    // A created port belongs to the driver's own client, which the fake numbers 128, so its data1
    // is 32768 plus the own port number. Its sequencer name is the bare "Mine", without the "Zov "
    // prefix.
    EXPECT_EQ(mine->p_data1, 128u * 256 + static_cast<unsigned>(own));
    object_method_typed(gensym("#SM")->s_thing, gensym("deleteinport"), 1, &name, nullptr);
    EXPECT_EQ(sysmidi_nametoport(gensym("Mine"), 1), nullptr);
    EXPECT_EQ(zovtest::fakeOwnPort("Mine"), -1);
    atom_setsym(&name, gensym("Keys"));
    object_method_typed(gensym("#SM")->s_thing, gensym("deleteinport"), 1, &name, nullptr);
    EXPECT_NE(sysmidi_nametoport(gensym("Keys"), 1), nullptr);
    const std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("port Keys cannot be deleted"), std::string::npos);
}

TEST_F(AlsaDriver, UnpluggingTellsTheObjectsAndDropsWaitingPackets)
{
    plug({20, 0, "Keys", true, false});
    plug({23, 0, "Pads", true, false});
    settle([] { return portsOf("coremidi").size() == 2; });
    t_object *in = make("midiin Pads");
    watch(in, 0);
    heard();
    zovtest::injectBytes(zovtest::fakeOwnPort("Zov Pads"), {0xC0, 5});
    // Taken off the list before it is unplugged, so TearDown does not announce the same departure
    // twice.
    plugged_.erase(plugged_.begin() + 1);
    zovtest::unplug(23, 0);
    settle([] { return portsOf("coremidi").size() == 1; });
    deliver(sysmidi_nametoport(gensym("Keys"), 1), {0xC0, 6});
    /* the packet of the gone port was delivered before it went or dropped with it; the first
       input port took its place */
    const std::vector<std::string> lines = heard();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"0 int 192", "0 int 6"}));
    // Each packet is two bytes and so two lines: 2 lines mean the first packet was dropped, 4 mean
    // it came through before the port went (192, 5, 192, 6). An odd count would be a packet cut in
    // half.
    EXPECT_TRUE(lines.size() == 2 || lines.size() == 4) << "no partial packet";
}

} // namespace

/* MIDI from the controller's input thread to the widgets: the identity reply, which messages
   are handed on, their order in a burst; and the sensor pipeline beside it (the parser's
   driver, the monitor under the processor's timer). */
#include "assemblytesting.h"

#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_monitor.h"
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_parser.h"
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_processor.h"
#include "threadhandover.h"

#include <QMutex>
#include <QSignalSpy>

namespace ruvotest {
namespace {

/* What the window hands to its widgets, as one more receiver on the GUI thread. */
struct Distributed {
    // The receiver is the connection's context object: the lambda runs in that object's thread,
    // and the connection ends when it is destroyed, so a message cannot reach a Distributed that
    // is gone. A QObject cannot be copied, which keeps the captured pointer valid.
    explicit Distributed(MainWindow *window)
    {
        QObject::connect(window, &MainWindow::signal_DistributeMIDI, &receiver,
                         [this](MidiMessage message) { messages.push_back(message); });
    }
    QObject receiver;
    std::vector<juce::MidiMessage> messages;
};

// JUCE puts F0 and F7 around the data itself, so callers pass only the bytes between them.
juce::MidiMessage sysex(std::vector<juce::uint8> data)
{
    return juce::MidiMessage::createSysExMessage(data.data(), static_cast<int>(data.size()));
}

struct ReplyCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *what;
    std::vector<juce::uint8> data;
    bool recognised;
};

class IdentityReply : public ::testing::TestWithParam<ReplyCase> {};

// Recognition shows only as a debug line. Whether or not the reply is recognised, it is not handed
// on to the widgets and the firmware label keeps its text.
TEST_P(IdentityReply, OnlyTheControllersExactReplyIsRecognised)
{
    WindowUnderTest t;
    t.plugIn();
    Distributed distributed(t.window.get());
    // Has to exist before the message is sent, or the line would be missed.
    DebugLines debug;
    t.send({sysex(GetParam().data)});
    EXPECT_EQ(debug.lines().contains("sysex inquiry reply"), GetParam().recognised);
    EXPECT_TRUE(distributed.messages.empty());
    EXPECT_EQ(t.form<QLabel>("firmwareVersionLabel")->text(), "Firmware Version:");
}

// The match covers the content and the length: "revision" begins with the eleven right bytes and
// fails for the four after them, "short" stops after four, and the other two differ in a single
// byte.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentityReply,
    ::testing::Values(
        ReplyCase{"exact", {0x7E, 0x00, 0x06, 0x02, 0x00, 0x2A, 0x71, 0x23, 0x00, 0x00, 0x00}, true},
        ReplyCase{"device7F", {0x7E, 0x7F, 0x06, 0x02, 0x00, 0x2A, 0x71, 0x23, 0x00, 0x00, 0x00}, false},
        ReplyCase{"revision", {0x7E, 0x00, 0x06, 0x02, 0x00, 0x2A, 0x71, 0x23, 0x00, 0x00, 0x00, 1, 2, 3, 4}, false},
        ReplyCase{"othermaker", {0x7E, 0x00, 0x06, 0x02, 0x00, 0x2A, 0x72, 0x23, 0x00, 0x00, 0x00}, false},
        ReplyCase{"short", {0x7E, 0x00, 0x06, 0x02}, false}),
    [](const auto &info) { return std::string(info.param.what); });

// Puts a message of another kind before each note or controller, so the result has to be both
// filtered and still in order.
TEST(MidiInput, HandsOnNotesAndControllersOnly)
{
    WindowUnderTest t;
    t.plugIn();
    Distributed distributed(t.window.get());
    const std::vector<juce::MidiMessage> handedOn = {noteOn(5, 0), noteOn(5, 90, 3), noteOff(5, 64), controller(7, 1, 16)};
    const std::vector<juce::MidiMessage> dropped = {
        juce::MidiMessage::programChange(1, 4), juce::MidiMessage::pitchWheel(1, 9000),
        juce::MidiMessage::channelPressureChange(1, 3), juce::MidiMessage::aftertouchChange(1, 5, 6),
        juce::MidiMessage::midiClock(), juce::MidiMessage::songPositionPointer(7)};
    std::vector<juce::MidiMessage> all;
    for (size_t i = 0; i < handedOn.size(); ++i) {
        all.push_back(dropped[i]);
        all.push_back(handedOn[i]);
    }
    t.send(all);
    // Stops on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(distributed.messages.size(), handedOn.size());
    for (size_t i = 0; i < handedOn.size(); ++i)
        EXPECT_TRUE(distributed.messages[i].getDescription() == handedOn[i].getDescription()) << i;
}

TEST(MidiInput, ABurstReachesTheWidgetsCompleteAndInOrder)
{
    WindowUnderTest t;
    t.plugIn();
    Distributed distributed(t.window.get());
    std::vector<juce::MidiMessage> burst;
    // Numbers cycle through 13 and values through 128, so neighbours differ in both and a swapped
    // or lost message shows. For example i = 130 gives number 1 with value 2.
    for (int i = 0; i < 3000; ++i)
        burst.push_back(controller(1 + i % 13, i % 128));
    t.send(burst);
    ASSERT_EQ(distributed.messages.size(), burst.size());
    for (size_t i = 0; i < burst.size(); ++i)
        ASSERT_EQ(distributed.messages[i].getControllerValue(), static_cast<int>(i % 128)) << i;
    // The list above comes from a receiver of the test's own; this shows that the burst reached a
    // real widget too.
    EXPECT_EQ(lookOf(t.component(0)), Look::done);
}

/* A parser that keeps what it is given. */
class KeepingParser : public FennicSensors_Ruvo_4417_AssemblyTester_Parser {
public:
    using FennicSensors_Ruvo_4417_AssemblyTester_Parser::FennicSensors_Ruvo_4417_AssemblyTester_Parser;
    void parseMidiMessage(const juce::MidiMessage &message) override
    {
        // Byte 1 is the controller number, by which the test tells its events apart. The message
        // needs at least two bytes.
        kept.push_back(message.getRawData()[1]);
        // The base still has to run, because the signal counted by the spy comes from it.
        FennicSensors_Ruvo_4417_AssemblyTester_Parser::parseMidiMessage(message);
    }
    std::vector<int> kept;
};

TEST(SensorPipeline, TheDriverHandsABlocksEventsToTheParserInOrderOfTime)
{
    FennicSensors_Ruvo_4417_AssemblyTester_Monitor monitor;
    KeepingParser parser(&monitor);
    // Done before the spy is made, since QSignalSpy stores the arguments as QVariants and needs
    // their type to be known.
    registerMidiMessageType();
    QSignalSpy spy(&parser, &FennicSensors_Ruvo_4417_AssemblyTester_Parser::signal_DistributeMIDI);
    // Found by type, so the driver has to be a child object of the parser.
    auto *driver = parser.findChild<FennicSensors_MIDISensorParserDriver *>();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(parser.getCurrentProcessor(), driver);

    juce::MidiBuffer midi;
    // Added at samples 200, 5 and 100. A MidiBuffer keeps its events sorted by position, so
    // controllers 10, 20 and 30 are expected in that order.
    midi.addEvent(controller(30, 1), 200);
    midi.addEvent(controller(10, 1), 5);
    midi.addEvent(controller(20, 1), 100);
    juce::AudioBuffer<float> audio(2, 256);
    // One sample that is not zero, so the silent block expected at the end shows that the driver
    // cleared it.
    audio.setSample(0, 10, 0.5f);
    driver->processBlock(audio, midi);
    EXPECT_EQ(parser.kept, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(spy.count(), 3);
    // The block's events are used up: none is left for whatever would process the buffer next.
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(audio.getMagnitude(0, 256), 0.0f);
}

TEST(SensorPipeline, TheProcessorServesTheMonitorFromItsThread)
{
    FennicSensors_Ruvo_4417_AssemblyTester_Monitor monitor;
    // Starts at ones, so the zeros awaited below can only have been written by the processor.
    monitor.setProcessedValues(std::vector<float>(256, 1.0f));
    QThread thread;
    thread.start();
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    auto *processor = new FennicSensors_Ruvo_4417_AssemblyTester_Processor(&monitor);
    moveToWorkerThread(processor, &thread);
    // The processor's ticks hand back its 256 zeros, while this thread writes raw values.
    long writes = 0;
    ASSERT_TRUE(zovtest::eventually([&] {
        // Writes a new value on each try, so both threads use the monitor at the same time during
        // the wait.
        monitor.setRawValues(std::vector<float>(256, static_cast<float>(++writes)));
        return monitor.getProcessedValues() == std::vector<float>(256, 0.0f);
    }));
    EXPECT_EQ(monitor.getRawValues().size(), 256u);
    // The thread has to end before this scope does: destroying a running QThread aborts the
    // program, and the processor works on the monitor, which is a local here.
    thread.quit();
    thread.wait();
}

} // namespace
} // namespace ruvotest

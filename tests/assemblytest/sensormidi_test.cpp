/* The sensor library's MIDI classes: the device watcher's polling, sending by output name, the
   two tracks, their playback clock, pause offsets, and the Standard MIDI Files they are saved
   to and read from. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "fennicsensors_audiomidiio.h"
#include "fennicsensors_midirecorder.h"
#include "midifilemanager.h"
#include "midimanager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace ruvotest {
namespace {

// Runs one poll at once instead of waiting for a timer: a direct connection finishes the slot
// before returning, so its signals and closed devices can be checked on the next line. The slot is
// found by its name at run time, so renaming it would still compile and then fail here.
void poll(MidiManager &manager) { QMetaObject::invokeMethod(&manager, "slot_PollDevices", Qt::DirectConnection); }

// Gives openInput and the callback lookup a real object to point to; these tests look at which
// devices are open or found, not at what arrives.
class NullCallback : public juce::MidiInputCallback {
public:
    void handleIncomingMidiMessage(juce::MidiInput *, const juce::MidiMessage &) override {}
};

// Runs one manager through a series of device lists, so each step starts from the devices the step
// before left open. The signals push their names into one vector, which checks their order as well
// as their number.
TEST(SensorMidiManager, PollingSignalsOnlyWhatChangedAndDropsDevicesThatWent)
{
    auto ports = std::make_shared<FakeMidiPorts>();
    ports->inputNames = {"Glove", "Insoles"};
    ports->outputNames = {"Glove"};
    MidiManager manager(ports);
    std::vector<std::string> order;
    for (auto [signal, name] : {std::pair{&MidiManager::signal_MidiInputsChanged, "inputs"},
                                std::pair{&MidiManager::signal_MidiOutputsChanged, "outputs"},
                                std::pair{&MidiManager::signal_MidiSystemChanged, "system"}})
        QObject::connect(&manager, signal, [&order, name = std::string(name)] { order.push_back(name); });

    poll(manager);
    // The first poll reports the lists present at the start as changes, so the steps below begin
    // from a known state.
    EXPECT_EQ(order, (std::vector<std::string>{"inputs", "outputs", "system"}));
    NullCallback callback;
    ASSERT_TRUE(manager.openInput("Insoles", &callback));
    ASSERT_TRUE(manager.openInput("Glove", &callback));
    ASSERT_TRUE(manager.openOutput("Glove"));
    EXPECT_FALSE(manager.openInput("insoles", &callback)) << "names are exact";

    // One change of the device lists: the names to be seen by the poll, the signals expected from
    // it in order, and the names that must still be open afterwards.
    struct Step {
        std::vector<std::string> inputs, outputs, emitted, openInputs, openOutputs;
    };
    // The first and last steps repeat the lists before them and must emit nothing. In the fourth
    // the output Glove comes back after going in the third, and openOutputs stays empty: a
    // returning device is listed again but not reopened.
    const Step steps[] = {
        {{"Glove", "Insoles"}, {"Glove"}, {}, {"Glove", "Insoles"}, {"Glove"}},
        {{"Glove"}, {"Glove"}, {"inputs", "system"}, {"Glove"}, {"Glove"}},
        {{"Glove"}, {}, {"outputs", "system"}, {"Glove"}, {}},
        {{}, {"Glove"}, {"inputs", "outputs", "system"}, {}, {}},
        {{}, {"Glove"}, {}, {}, {}},
    };
    for (const Step &step : steps) {
        order.clear();
        // Both counts are taken before the poll, since closed keeps adding up over the steps.
        const int closedBefore = ports->closed;
        const size_t openBefore = manager.getOpenInputNames().size();
        ports->inputNames = step.inputs;
        ports->outputNames = step.outputs;
        poll(manager);
        EXPECT_EQ(order, step.emitted);
        std::vector<std::string> openInputs, openOutputs;
        for (const auto &name : manager.getOpenInputNames())
            openInputs.push_back(name.toStdString());
        for (const auto &name : manager.getOpenOutputNames())
            openOutputs.push_back(name.toStdString());
        EXPECT_EQ(openInputs, step.openInputs);
        EXPECT_EQ(openOutputs, step.openOutputs);
        // In the second step two inputs were open and one is expected, so closed must rise by 1.
        // In the third just an output goes, and closed must not move. The unsigned subtraction
        // holds because no step expects more open inputs than the one before.
        EXPECT_EQ(ports->closed - closedBefore, static_cast<int>(openBefore - step.openInputs.size()))
            << "an input that went is stopped and closed";
    }
}

TEST(SensorAudioMidiIO, SendsToTheOutputOfThatExactNameOnly)
{
    auto ports = std::make_shared<FakeMidiPorts>();
    // Glove is listed twice, and the single entry expected in sent shows that one send reaches one
    // port, not each port of that name.
    ports->outputNames = {"Lights", "Glove", "Glove"};
    FennicSensors_AudioMIDIIO io(ports);
    const auto message = juce::MidiMessage::controllerEvent(2, 7, 100);
    io.slot_OutputMIDIMessage("glove", message);
    io.slot_OutputMIDIMessage("Glove ", message);
    EXPECT_TRUE(ports->sent.empty());
    io.slot_OutputMIDIMessage("Glove", message);
    ASSERT_EQ(ports->sent.size(), 1u);
    EXPECT_EQ(ports->sent[0].first, "out:Glove");
    EXPECT_EQ(ports->sent[0].second, bytesOf(message));
}

/* The input is found through the ports seam by its exact name; the toolkit's device manager keys
   callbacks by the entry's identifier, and an empty one would mean every input, so such an entry
   is passed over like a missing name. Whether the manager keeps the callback is the toolkit's
   (it keeps it only for an input it has enabled), so the lookup is what is seen here. */
TEST(SensorAudioMidiIO, AddsAnInputCallbackByExactNameAndNeverForEveryInput)
{
    // The listed input names, the name asked for, and whether the lookup should find it. Case and
    // a trailing space both count as differences.
    struct Case {
        std::vector<std::string> listed;
        const char *asked;
        bool found;
    };
    const std::vector<Case> cases = {
        {{"Glove", "Insoles"}, "Insoles", true},
        {{"Glove"}, "glove", false},
        {{"Glove"}, "Glove ", false},
        {{}, "Glove", false},
    };
    NullCallback callback;
    for (const auto &c : cases) {
        auto ports = std::make_shared<FakeMidiPorts>();
        ports->inputNames = c.listed;
        FennicSensors_AudioMIDIIO io(ports);
        // Has to exist before the call, as the line logged for a failed lookup is what tells the
        // two outcomes apart.
        DebugLines debug;
        io.slot_AddMIDIInputCallback(c.asked, &callback);
        EXPECT_EQ(debug.lines().join("\n").contains("no MIDI input named"), !c.found) << c.asked;
    }

    // Lists an input whose name matches but whose identifier is empty, so the name check alone
    // would let it through.
    struct EmptyIdentifier : FakeMidiPorts {
        juce::Array<juce::MidiDeviceInfo> inputs() override { return {juce::MidiDeviceInfo("Glove", "")}; }
    };
    FennicSensors_AudioMIDIIO io(std::make_shared<EmptyIdentifier>());
    DebugLines debug;
    io.slot_AddMIDIInputCallback("Glove", &callback);
    EXPECT_TRUE(debug.lines().join("\n").contains("no MIDI input named")) << "an empty identifier is no input's";
}

// Collects what a manager plays and how often a track reports its end, starting from construction;
// events played earlier are not in it. The connections use receiver as their context, so they end
// when the record is destroyed and the lambdas can't write into a dead object.
struct PlayerRecord {
    explicit PlayerRecord(MidiFileManager &manager)
    {
        QObject::connect(&manager, &MidiFileManager::signal_PlayedBackMidiMessage, &receiver,
                         [this](QString name, MidiMessage message) {
                             played.push_back({name, bytesOf(message), message.getTimeStamp()});
                         });
        QObject::connect(&manager, &MidiFileManager::signal_ReachedEndOfMidiFile, &receiver, [this] { ++ends; });
    }
    QObject receiver;
    std::vector<Played> played;
    int ends = 0;
};

// The controller number marks the event, so a test can tell which one was played; channel 1 and
// value 0 are the same for each.
juce::MidiMessage stamped(int controller, double time) { return juce::MidiMessage::controllerEvent(1, controller, 0).withTimeStamp(time); }

// Checks how the name picks the track, then the order within a track, then the two overloads of
// slot_ClearTrack.
TEST(SensorMidiFileManager, AppendsByTrackName)
{
    struct Case {
        const char *name;
        int track; // -1: nowhere
    };
    // Names without a number, such as "Track x" and "Insole", land on track 0, while the numbers 2
    // and -1 are outside the two tracks and the message is dropped.
    const Case cases[] = {{"Track 0", 0}, {"Track 1", 1}, {"Track 2", -1}, {"Track x", 0}, {"Track -1", -1}, {"Insole", 0}};
    for (const Case &c : cases) {
        MidiFileManager manager;
        manager.slot_AppendMidiMessage(c.name, stamped(1, 5));
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(manager.track(t).getNumEvents(), t == c.track ? 1 : 0) << c.name << " track " << t;
    }
    MidiFileManager manager;
    // The stamps arrive out of order and 10 comes twice, so both sorting and the keeping of equal
    // stamps are covered.
    for (double time : {30.0, 10.0, 20.0, 10.0})
        manager.slot_AppendMidiMessage("Track 1", stamped(static_cast<int>(time), time));
    std::vector<double> times;
    for (const auto *event : manager.track(1))
        times.push_back(event->message.getTimeStamp());
    EXPECT_EQ(times, (std::vector<double>{10, 10, 20, 30})) << "a track stays in time order";
    manager.slot_ClearTrack(QString("Track 1"));
    EXPECT_EQ(manager.track(1).getNumEvents(), 4) << "clearing by name does nothing";
    manager.slot_ClearTrack(1);
    EXPECT_EQ(manager.track(1).getNumEvents(), 0);
}

// Ticks player 0 by hand, so the result doesn't depend on real time. Player 1 is started but not
// ticked, which keeps its event out of the record.
TEST(SensorMidiFileManager, PlaysOneEventATickOnTheMillisecondClock)
{
    MidiFileManager manager;
    for (auto [controller, time] : {std::pair{1, 0.0}, std::pair{2, 0.0}, std::pair{3, 3.0}})
        manager.slot_AppendMidiMessage("Track 0", stamped(controller, time));
    manager.slot_AppendMidiMessage("Track 1", stamped(9, 1.0));
    PlayerRecord record(manager);
    manager.slot_PlayMidiFile();
    EXPECT_TRUE(manager.player(0).isRunning());
    EXPECT_TRUE(manager.player(1).isRunning());
    std::vector<std::pair<int, int>> heard; // (tick, controller) of track 0
    // The clock starts at 0 and moves 1 ms a tick. Tick 0 plays controller 1; controller 2 was due
    // then too but waits for tick 1; tick 2 finds nothing due, as the next stamp is 3; tick 3
    // plays controller 3 and stops the player.
    for (int tick = 0; tick < 4; ++tick) {
        const size_t before = record.played.size();
        manager.player(0).slot_TickClock();
        // Byte 1 of a controller message is the controller number, after the status byte.
        for (size_t i = before; i < record.played.size(); ++i)
            heard.emplace_back(tick, record.played[i].bytes[1]);
    }
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {3, 3}}))
        << "equal stamps leave one tick apart";
    EXPECT_EQ(record.played[0].name, "Track 0");
    EXPECT_FALSE(manager.player(0).isRunning());
    EXPECT_EQ(record.ends, 1) << "the end is reported once, on the tick that plays the last event";
    // Reaching the end doesn't rewind, so this start finds the place still behind the last event.
    manager.slot_PlayMidiFile();
    manager.player(0).slot_TickClock();
    EXPECT_EQ(record.played.size(), 3u) << "a start at the end plays nothing";
    EXPECT_EQ(record.ends, 2) << "and reports the end on its first tick";
    EXPECT_FALSE(manager.player(0).isRunning());
}

// Follows one player through a pause, a rebuild of what was heard, and jumps to a middle, an
// invalid and a far offset. Clock and index must move together, or playback would repeat or skip
// events.
TEST(SensorMidiFileManager, PauseOffsetMovesTheClockAndThePlace)
{
    MidiFileManager manager;
    for (double time : {100.0, 199.0, 200.0, 450.0, 600.0})
        manager.slot_AppendMidiMessage("Track 0", stamped(static_cast<int>(time / 10), time));
    PlayerRecord record(manager);
    manager.slot_PlayMidiFile();
    auto &player = manager.player(0);
    // Ticking until the clock shows 500 plays the events at 100, 199, 200 and 450 and leaves the
    // one at 600.
    while (player.getCurrentTime() < 500)
        player.slot_TickClock();
    manager.slot_Pause();
    EXPECT_FALSE(player.isRunning());
    EXPECT_EQ(player.getPauseOffset(), 500);
    EXPECT_EQ(record.played.size(), 4u);

    std::vector<Played> rebuilt;
    QObject::connect(&manager, &MidiFileManager::signal_PausedMidiMessage, &record.receiver,
                     [&](QString name, MidiMessage message) { rebuilt.push_back({name, bytesOf(message), message.getTimeStamp()}); });
    // Showing the paused place must send the same four messages in the same order as playback did,
    // through a signal of its own, so record.played does not grow.
    manager.slot_DisplayPausedOffset();
    EXPECT_EQ(rebuilt, std::vector<Played>(record.played.begin(), record.played.end()));

    // The events at 100 and 199 lie before 200, so the index becomes 2, the event stamped exactly
    // 200.
    manager.slot_SetPauseOffset(200);
    EXPECT_EQ(player.getCurrentTime(), 200);
    EXPECT_EQ(player.getCurrentIndex(), 2);
    record.played.clear();
    manager.slot_PlayMidiFile();
    player.slot_TickClock();
    ASSERT_EQ(record.played.size(), 1u);
    EXPECT_EQ(record.played[0].time, 200.0) << "resumes at the first event at 200 or later";

    // A negative or NaN offset falls back to the start instead of reaching the index search.
    for (double bad : {-5.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
        manager.slot_SetPauseOffset(bad);
        EXPECT_EQ(player.getCurrentTime(), 0);
        EXPECT_EQ(player.getCurrentIndex(), 0);
    }
    // Far past the last stamp the index stops at 5, the number of events, and a tick from there
    // has nothing to play.
    manager.slot_SetPauseOffset(1e12);
    EXPECT_EQ(player.getCurrentIndex(), 5);
    record.played.clear();
    player.slot_TickClock();
    EXPECT_TRUE(record.played.empty());
}

// Leaves the ticking to the player's own timer, so the event loop has to run while the test waits.
// Track 0 is empty and doesn't start, which is why a single end is expected.
TEST(SensorMidiFileManager, PlaysOnItsOwnTimerToTheEnd)
{
    MidiFileManager manager;
    for (double time : {0.0, 5.0, 12.0})
        manager.slot_AppendMidiMessage("Track 1", stamped(static_cast<int>(time), time));
    PlayerRecord record(manager);
    manager.slot_PlayMidiFile();
    EXPECT_FALSE(manager.player(0).isRunning()) << "an empty track does not start";
    ASSERT_TRUE(eventuallyWithEvents([&] { return record.ends == 1; }));
    ASSERT_EQ(record.played.size(), 3u);
    EXPECT_EQ(record.played[2].name, "Track 1");
}

// Saves an empty pair, one filled track and two filled tracks, checks the header bytes, then reads
// each file back with a second manager and compares the messages.
TEST(SensorMidiFileManager, SavesTwoTracksUnderAFormatZeroHeader)
{
    QTemporaryDir folder;
    struct Case {
        int events0, events1;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{2, 5}}) {
        MidiFileManager manager;
        for (int i = 0; i < c.events0; ++i)
            manager.slot_AppendMidiMessage("Track 0", stamped(i, i * 10.0));
        for (int i = 0; i < c.events1; ++i)
            manager.slot_AppendMidiMessage("Track 1", stamped(i, i * 7.0));
        const QString path = folder.filePath("saved.mid");
        writeFile(path, QByteArray(100000, 'x')); // an older, longer file is replaced
        manager.slot_SaveMidiFile(path);
        const QByteArray bytes = fileBytes(path);
        // The smallest possible file: a 14-byte header and two chunk headers of 8 bytes each.
        ASSERT_GE(bytes.size(), 14 + 2 * 8);
        // The header holds a length of 6, format 0, two tracks and 0x60, or 96, ticks per quarter
        // note. The size is passed explicitly because the literal contains zero bytes, at which a
        // plain C string would end.
        EXPECT_EQ(bytes.left(14), QByteArray("MThd\0\0\0\x06\0\0\0\x02\0\x60", 14));
        EXPECT_EQ(bytes.count("MTrk"), 2) << "an empty track is still written";

        MidiFileManager reader;
        reader.slot_OpenMidiFile(path);
        for (int t = 0; t < 2; ++t) {
            std::vector<std::vector<int>> wrote, read;
            for (const auto *event : manager.track(t))
                wrote.push_back(bytesOf(event->message));
            // End-of-track events are left out because a read track can hold one that was not
            // appended.
            for (const auto *event : reader.track(t))
                if (!event->message.isEndOfTrackMetaEvent())
                    read.push_back(bytesOf(event->message));
            EXPECT_EQ(read, wrote) << "track " << t;
        }
    }
}

// In a MIDI file an event that starts with a byte below 0x80 is taken as running status, so
// messages like {16, 0, 0} would not survive if written as they are. This checks that they return
// with their bytes, order and stamps, next to an ordinary controller message, 0xB2.
TEST(SensorMidiFileManager, MessagesWithoutAStatusByteComeBackWhole)
{
    QTemporaryDir folder;
    MidiFileManager manager;
    const std::vector<std::vector<int>> messages = {
        {16, 0, 0}, {0, 0, 5}, {16, 1, 0}, {0, 0, 7}, {16, 1, 0}, {0x7F, 0x7F, 0x7F}, {0xB2, 3, 4}, {16, 2, 0}};
    // The integer division gives each pair one stamp: i = 0 and 1 get 100, i = 2 and 3 get 101.
    // Equal stamps must not change the order of the messages.
    for (size_t i = 0; i < messages.size(); ++i)
        manager.slot_AppendMidiMessage("Track 0", rawMessage(messages[i], 100.0 + static_cast<double>(i / 2)));
    // A sequencer-specific event of another maker stays what it is.
    manager.slot_AppendMidiMessage("Track 1", rawMessage({0xFF, 0x7F, 0x03, 0x41, 0x10, 0x20}, 3));
    const QString path = folder.filePath("stream.mid");
    manager.slot_SaveMidiFile(path);

    MidiFileManager reader;
    reader.slot_OpenMidiFile(path);
    std::vector<std::vector<int>> read;
    std::vector<double> times;
    for (const auto *event : reader.track(0))
        if (!event->message.isEndOfTrackMetaEvent()) {
            read.push_back(bytesOf(event->message));
            times.push_back(event->message.getTimeStamp());
        }
    EXPECT_EQ(read, messages);
    EXPECT_EQ(times, (std::vector<double>{100, 100, 101, 101, 102, 102, 103, 103}));
    ASSERT_GE(reader.track(1).getNumEvents(), 1);
    // A meta event is compared whole, with its type 0x7F and length byte 3 before the three data
    // bytes.
    EXPECT_EQ(bytesOf(reader.track(1).getEventPointer(0)->message), (std::vector<int>{0xFF, 0x7F, 0x03, 0x41, 0x10, 0x20}));
}

// A failed open must leave both tracks as they were, while a successful one replaces both, even if
// the file has fewer tracks.
TEST(SensorMidiFileManager, AnUnreadableFileLeavesTheTracksAndAOneTrackFileEmptiesTheSecond)
{
    QTemporaryDir folder;
    MidiFileManager manager;
    manager.slot_AppendMidiMessage("Track 0", stamped(1, 1));
    manager.slot_AppendMidiMessage("Track 1", stamped(2, 2));
    writeFile(folder.filePath("junk.mid"), "MThd junk that is no MIDI file");
    // A file that doesn't exist, one that starts with the right four letters but goes on as text,
    // and a folder in place of a file.
    for (const QString &path : {folder.filePath("missing.mid"), folder.filePath("junk.mid"), folder.path()}) {
        manager.slot_OpenMidiFile(path);
        EXPECT_EQ(manager.track(0).getNumEvents(), 1) << path.toStdString();
        EXPECT_EQ(manager.track(1).getNumEvents(), 1) << path.toStdString();
    }

    juce::MidiFile oneTrack;
    oneTrack.setTicksPerQuarterNote(96);
    juce::MidiMessageSequence only;
    only.addEvent(stamped(5, 10));
    oneTrack.addTrack(only);
    const juce::File file(folder.filePath("one.mid").toStdString());
    {
        // The stream lives in its own block so that it is flushed and closed before the manager
        // opens the file.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(oneTrack.writeTo(out, 0));
    }
    manager.slot_OpenMidiFile(folder.filePath("one.mid"));
    ASSERT_GE(manager.track(0).getNumEvents(), 1);
    EXPECT_EQ(manager.track(0).getEventPointer(0)->message.getControllerNumber(), 5);
    // The message appended to Track 1 at the start must not outlive the open.
    EXPECT_EQ(manager.track(1).getNumEvents(), 0);
}

// Sets the driver's buffer and position directly, so no audio device or incoming MIDI is needed,
// then checks them around a stop, a start and another stop.
TEST(SensorMidiRecorder, StartClearsTheRecordingAndTheParameterFollows)
{
    FennicSensors_MIDIRecorder recorder;
    auto *driver = recorder.getDriver();
    driver->recordedBuffer.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 10);
    driver->samplePosition = 4800;
    // The stop comes first because a start would clear the note that this step must find kept.
    recorder.slot_StartStopRecording(false);
    EXPECT_EQ(driver->recordedBuffer.getNumEvents(), 1) << "stopping keeps what was recorded";
    EXPECT_EQ(recorder.getRecordingParameter().getValue(), 0.0f);
    recorder.slot_StartStopRecording(true);
    EXPECT_TRUE(driver->recordedBuffer.isEmpty());
    // The position goes back to 0 together with the buffer, so stamps of a new recording do not
    // carry on from the old 4800.
    EXPECT_EQ(driver->samplePosition, 0);
    EXPECT_EQ(recorder.getRecordingParameter().getValue(), 1.0f);
    recorder.slot_StartStopRecording(false);
    EXPECT_EQ(recorder.getRecordingParameter().getValue(), 0.0f);
}

} // namespace
} // namespace ruvotest

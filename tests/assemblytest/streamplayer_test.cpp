/* The sensor stream player: recording into the two tracks, playback and its times, the stream
   file, the comma-separated import and the whole-millisecond replay. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "fennic_sensorstreamplayer.h"

#include <QTemporaryDir>

#include <algorithm>
#include <random>

namespace ruvotest {
namespace {

/* A player whose dialogs answer with prepared paths and whose recording clock is set by hand. */
class PlayerUnderTest : public Fennic_SensorStreamPlayer {
public:
    // Stands in for the file dialog: it notes what was asked and returns the prepared path at
    // once, so no test waits for a user. An empty answer plays the part of a cancelled dialog.
    QString askForPath(FileDialog kind, const QString &title, const QString &filter) override
    {
        asked.push_back({kind == FileDialog::save ? "save" : "open", title, filter});
        return answer;
    }
    // The value becomes the time stamp of whatever is recorded next, which lets a test expect
    // exact times.
    double elapsedRecordingMs() const override { return now; }

    struct Question {
        QString kind, title, filter;
    };
    // Kept in call order, cancelled questions included, so back() is the latest one.
    std::vector<Question> asked;
    QString answer;
    double now = 0;
};

// Reads a track in its stored order. The name stays empty because a track holds messages without
// one; expected values use {} in its place.
std::vector<Played> trackContents(Fennic_SensorStreamPlayer &player, int track)
{
    std::vector<Played> contents;
    for (const auto *event : player.getFileManager().track(track))
        contents.push_back({QString(), bytesOf(event->message), event->message.getTimeStamp()});
    return contents;
}

TEST(SensorStreamPlayer, RecordsEachSideIntoItsTrackAtTheElapsedTime)
{
    PlayerUnderTest player;
    std::vector<double> recordingTimes;
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_CurrentRecordingTime,
                     [&](double ms) { recordingTimes.push_back(ms); });
    // Put into the track directly, past the recording, so that there is something for the start of
    // the recording to clear.
    player.getFileManager().slot_AppendMidiMessage("Track 1", controller(1, 1));
    player.slot_ReceiveRecordingStream("Insole_Left", controller(2, 2));
    EXPECT_TRUE(recordingTimes.empty()) << "nothing is recorded before a recording starts";

    // Pausing first makes the check below meaningful: starting a recording must also end the
    // pause.
    player.slot_Pause();
    player.slot_Record();
    EXPECT_TRUE(player.isRecording());
    EXPECT_FALSE(player.isPaused());
    EXPECT_TRUE(trackContents(player, 1).empty()) << "a recording starts on empty tracks";
    player.now = 1500;
    player.slot_ReceiveRecordingStream("Insole_Left", controller(3, 30));
    player.now = 1501;
    player.slot_ReceiveRecordingStream("Insole_Right", controller(4, 40));
    player.slot_ReceiveRecordingStream("Track 1", controller(5, 50));
    player.slot_ReceiveRecordingStream("Glove", controller(6, 60));
    // The same slot stops a running recording, so the message after it must reach neither a track
    // nor the time signal.
    player.slot_Record();
    player.slot_ReceiveRecordingStream("Insole_Left", controller(7, 70));

    // Any other name is handed on as it is, and a track name without a number means track 0.
    EXPECT_EQ(trackContents(player, 0),
              (std::vector<Played>{{{}, bytesOf(controller(3, 30)), 1500}, {{}, bytesOf(controller(6, 60)), 1501}}));
    EXPECT_EQ(trackContents(player, 1),
              (std::vector<Played>{{{}, bytesOf(controller(4, 40)), 1501}, {{}, bytesOf(controller(5, 50)), 1501}}));
    // One report for each of the four messages taken while recording. The last three share 1501
    // because the clock was not moved between them.
    EXPECT_EQ(recordingTimes, (std::vector<double>{1500, 1501, 1501, 1501}));
}

TEST(SensorStreamPlayer, PlaybackReportsTheTotalOfTheLongerTrack)
{
    PlayerUnderTest player;
    // Playing empty tracks is allowed and gives a total of 0.
    player.slot_Play();
    EXPECT_EQ(player.getTotalTime(), 0.0);

    auto &manager = player.getFileManager();
    manager.slot_AppendMidiMessage("Track 0", controller(1, 1).withTimeStamp(1));
    manager.slot_AppendMidiMessage("Track 1", controller(2, 2).withTimeStamp(3));
    // Joins the manager's playback to the player: a played message goes from the manager into the
    // player's slot, which passes it on and reports the time through the signals the lambdas below
    // listen to.
    QObject::connect(&manager, &MidiFileManager::signal_PlayedBackMidiMessage, &player,
                     &Fennic_SensorStreamPlayer::slot_ReceivePlaybackStream);
    QObject::connect(&manager, &MidiFileManager::signal_ReachedEndOfMidiFile, &player,
                     &Fennic_SensorStreamPlayer::slot_ReachedEndOfPlayback);
    std::vector<std::pair<QString, double>> played;
    std::vector<std::pair<double, double>> times;
    int ends = 0;
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_PlayedBackMidiMessage,
                     [&](QString name, MidiMessage message) { played.emplace_back(name, message.getTimeStamp()); });
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_CurrentPlaybackTime,
                     [&](double ms, double total) { times.emplace_back(ms, total); });
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_ReachedEndOfPlayback, [&] { ++ends; });
    // Leaves the player paused so that slot_Play has a pause to end.
    player.slot_Pause();
    player.slot_Play();
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(player.getTotalTime(), 3.0);
    ASSERT_TRUE(eventuallyWithEvents([&] { return ends == 2; })) << "each track reports its end";
    // The order in which the two tracks' messages arrive is not part of the check, so both lists
    // are sorted before comparing.
    std::sort(played.begin(), played.end());
    std::sort(times.begin(), times.end());
    EXPECT_EQ(played, (std::vector<std::pair<QString, double>>{{"Track 0", 1}, {"Track 1", 3}}));
    // The total is 3 for both messages, also for the one from Track 0, whose own last time is 1.
    EXPECT_EQ(times, (std::vector<std::pair<double, double>>{{1, 3}, {3, 3}}));
}

TEST(SensorStreamPlayer, StreamFilesGoThroughTheDialogsAndCancelDoesNothing)
{
    QTemporaryDir folder;
    PlayerUnderTest player;
    // The first byte, 16, is below 0x80 and so is no MIDI status byte; such a message must still
    // come back from the file byte for byte, with its time.
    player.getFileManager().slot_AppendMidiMessage("Track 0", rawMessage({16, 3, 0}, 12));
    player.answer = "";
    player.slot_SaveStreamFile();
    player.answer = folder.filePath("s.mid");
    player.slot_SaveStreamFile();
    // A cancelled save has asked its question too, so two are counted.
    ASSERT_EQ(player.asked.size(), 2u);
    EXPECT_EQ(player.asked[1].kind, "save");
    EXPECT_EQ(player.asked[1].title, "Save Stream");
    EXPECT_TRUE(QFile::exists(folder.filePath("s.mid")));

    PlayerUnderTest loader;
    // Something for a cancelled load to leave in place.
    loader.getFileManager().slot_AppendMidiMessage("Track 1", controller(1, 1));
    loader.answer = "";
    loader.slot_LoadStream();
    EXPECT_EQ(loader.getFileManager().track(1).getNumEvents(), 1) << "a cancelled load keeps the tracks";
    loader.answer = folder.filePath("s.mid");
    loader.slot_LoadStream();
    EXPECT_EQ(loader.asked.back().title, "Load Stream");
    // A loaded track may hold more than the saved message, such as an end-of-track event, so at
    // least one is required and the first is compared.
    ASSERT_GE(loader.getFileManager().track(0).getNumEvents(), 1);
    EXPECT_EQ(trackContents(loader, 0)[0], (Played{{}, {16, 3, 0}, 12}));
}

TEST(SensorStreamPlayer, ImportsOnlyTheValuesThatChanged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("left.csv");
    // Each line is a time and then values by index. The first gives two new values, the second
    // changes index 1 from 7 to 8, the third changes nothing, the fourth adds index 2, and the
    // last changes index 0 to 70000 and adds index 3.
    writeFile(path, "100,5,7\n200,5,8\n300,5,8\n400,5,8,1\nx,70000,8,1,2");
    for (bool left : {true, false}) {
        PlayerUnderTest player;
        // The message goes into the track the import does not fill, so finding that track empty
        // shows that both were cleared.
        player.getFileManager().slot_AppendMidiMessage(left ? "Track 1" : "Track 0", controller(1, 1));
        player.answer = path;
        left ? player.slot_ImportCSVLeft() : player.slot_ImportCSVRight();
        EXPECT_EQ(player.asked.back().title, "Import CSV RIGHT");
        EXPECT_EQ(player.asked.back().filter, "*.csv");
        EXPECT_TRUE(trackContents(player, left ? 1 : 0).empty()) << "both tracks are cleared";
        // Each changed value makes two messages of the same time: 16 with the index, then the
        // value in 7-bit groups, highest first. 70000 is 4 * 16384 + 34 * 128 + 112, hence 4, 34,
        // 112. The last line of the text comes first here because its time is 0 and a track is
        // ordered by time.
        const std::vector<Played> expected = {
            // a time that is no number reads as 0; 70000 keeps its low 21 bits in three bytes
            {{}, {16, 0, 0}, 0}, {{}, {4, 34, 112}, 0}, {{}, {16, 3, 0}, 0}, {{}, {0, 0, 2}, 0},
            {{}, {16, 0, 0}, 100}, {{}, {0, 0, 5}, 100}, {{}, {16, 1, 0}, 100}, {{}, {0, 0, 7}, 100},
            {{}, {16, 1, 0}, 200}, {{}, {0, 0, 8}, 200},
            // index 2 is new to the line before: changed
            {{}, {16, 2, 0}, 400}, {{}, {0, 0, 1}, 400}};
        // The left file fills track 0 and the right one track 1.
        EXPECT_EQ(trackContents(player, left ? 0 : 1), expected);
    }
}

TEST(SensorStreamPlayer, AnImportThatCannotOpenKeepsTheTracks)
{
    QTemporaryDir folder;
    PlayerUnderTest player;
    player.getFileManager().slot_AppendMidiMessage("Track 0", controller(1, 1));
    // The empty path is a cancelled dialog, the other a file that does not exist. In both cases
    // the tracks may be cleared only once a file is open, or the old stream would be lost.
    for (const QString &answer : {QString(), folder.filePath("missing.csv")}) {
        player.answer = answer;
        player.slot_ImportCSVLeft();
        EXPECT_EQ(player.getFileManager().track(0).getNumEvents(), 1);
    }
}

TEST(SensorStreamPlayer, ReplaysAtWholeMillisecondsOneMessageEach)
{
    PlayerUnderTest player;
    auto &manager = player.getFileManager();
    // Two messages share time 0. The first keeps it and the second moves to 1, while the one at 10
    // is late enough to stay.
    for (double time : {0.0, 0.0, 10.0})
        manager.slot_AppendMidiMessage("Track 0", controller(1, static_cast<int>(time)).withTimeStamp(time));
    // Times are rounded up and then pushed past the message before: 0.4 gives 1, 0.6 would give 1
    // too and moves to 2, 1.0 moves to 3, and 2.5 rounds to 3 and moves to 4. The count starts
    // afresh for this track, and 1e9 is kept.
    for (double time : {0.4, 0.6, 1.0, 2.5, 1e9})
        manager.slot_AppendMidiMessage("Track 1", controller(2, 0).withTimeStamp(time));
    std::vector<std::pair<QString, double>> replay;
    int finished = 0;
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_ExportCSVStream,
                     [&](QString name, MidiMessage, double time) {
                         // The finishing signal must come after the last message, so it may not
                         // have been seen yet.
                         EXPECT_EQ(finished, 0);
                         replay.emplace_back(name, time);
                     });
    QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_CSVFormattingFinished, [&] { ++finished; });
    player.slot_FormatStreamAsCSV();
    // Compared straight after the call, without turning the event loop: the whole replay, the
    // message at 1e9 included, is delivered before the slot returns.
    EXPECT_EQ(replay, (std::vector<std::pair<QString, double>>{
                          {"Track 0", 0}, {"Track 0", 1}, {"Track 0", 10},
                          {"Track 1", 1}, {"Track 1", 2}, {"Track 1", 3}, {"Track 1", 4}, {"Track 1", 1e9}}));
    EXPECT_EQ(finished, 1);
}

TEST(SensorStreamPlayerFuzz, ImportsRandomTextWithoutFault)
{
    // The same seed gives the same texts, so a failing run can be repeated; setting ZOV_FUZZ_SEED
    // varies them.
    std::mt19937 rng(sensorSeed(130));
    QTemporaryDir folder;
    const QString path = folder.filePath("random.csv");
    // The comma stands four times among the 19 characters so that it is drawn more often and lines
    // split into many fields.
    const char alphabet[] = "0123456789,,,,\n\r- x";
    for (int round = 0; round < 40; ++round) {
        QByteArray text;
        // From 0 to 19999 characters, so an empty file is possible too.
        const int length = static_cast<int>(rng() % 20000);
        // The size less one leaves out the terminating zero of the literal.
        for (int i = 0; i < length; ++i)
            text.append(alphabet[rng() % (sizeof alphabet - 1)]);
        // One round is fixed: a single line with a time and a million empty fields, far more than
        // random text would put on a line.
        if (round == 0)
            text = "5" + QByteArray(1000000, ',') + "\r\n";
        writeFile(path, text);
        PlayerUnderTest player;
        player.answer = path;
        player.slot_ImportCSVRight();
        const auto &track = player.getFileManager().track(1);
        EXPECT_EQ(player.getFileManager().track(0).getNumEvents(), 0);
        // An index message and a value message are added together, so an odd count would mean that
        // a pair was torn apart.
        EXPECT_EQ(track.getNumEvents() % 2, 0);
        for (const auto *event : track)
            ASSERT_EQ(event->message.getRawDataSize(), 3);
    }
}

} // namespace
} // namespace ruvotest

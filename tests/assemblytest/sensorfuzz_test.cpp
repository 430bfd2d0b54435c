/* Damaged stream files: mutated two-track MIDI files opened, played to the end, shown at a
   pause and replayed, with no fault and no event played past the end of its track. Seeded;
   ZOV_FUZZ_SEED varies the run. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "fennic_sensorstreamplayer.h"

#include <random>

namespace ruvotest {
namespace {

// Builds the undamaged file that each round starts from: 20 messages per track, odd i on Track 0
// and even i on Track 1. When i divides by 3 the message is raw and begins with 16, which is no
// MIDI status byte, so both ordinary controller changes and such raw messages are in the file to
// be damaged. Stamps are whole numbers from 0 to 299.
QByteArray savedStream(const QString &path, std::mt19937 &rng)
{
    MidiFileManager manager;
    for (int i = 0; i < 40; ++i) {
        const double time = static_cast<double>(rng() % 300);
        manager.slot_AppendMidiMessage(i % 2 ? "Track 0" : "Track 1",
                                       i % 3 ? juce::MidiMessage::controllerEvent(1 + static_cast<int>(rng() % 16), 3, 9).withTimeStamp(time)
                                             : rawMessage({16, static_cast<int>(rng() % 20), 0}, time));
    }
    manager.slot_SaveMidiFile(path);
    return fileBytes(path);
}

TEST(SensorStreamFuzz, DamagedStreamFilesOpenAndPlayToTheEnd)
{
    std::mt19937 rng(sensorSeed(120));
    QTemporaryDir folder;
    const QString path = folder.filePath("stream.mid");
    const QByteArray original = savedStream(path, rng);
    ASSERT_GT(original.size(), 100);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = original;
        const int changes = 1 + static_cast<int>(rng() % 8);
        for (int c = 0; c < changes; ++c) {
            // The modulo needs a non-empty array. A truncation at 0 can empty it, so the loop
            // restores the original bytes before the next change.
            const int at = static_cast<int>(rng() % static_cast<unsigned>(bytes.size()));
            switch (rng() % 4) {
            case 0: bytes[at] = static_cast<char>(rng()); break;
            case 1: bytes.truncate(at); break;
            case 2: bytes.insert(at, QByteArray(1 + static_cast<int>(rng() % 16), static_cast<char>(rng()))); break;
            default: bytes[at] = static_cast<char>(bytes[at] ^ 0x80); break;
            }
            if (bytes.isEmpty())
                bytes = original;
        }
        writeFile(path, bytes);

        Fennic_SensorStreamPlayer player;
        MidiFileManager &manager = player.getFileManager();
        manager.slot_OpenMidiFile(path);
        int ends = 0;
        QObject::connect(&manager, &MidiFileManager::signal_ReachedEndOfMidiFile, [&] { ++ends; });
        manager.slot_PlayMidiFile();
        for (int t = 0; t < 2; ++t) {
            auto &playback = manager.player(t);
            const int events = manager.track(t).getNumEvents();
            // The cap of 400 ticks covers the original stamps up to 299; a damaged delta time may
            // lie far beyond it.
            for (int tick = 0; tick < 400 && playback.getCurrentIndex() < events; ++tick)
                playback.slot_TickClock();
            // Far stamps are reached by moving the clock there rather than ticking to them.
            manager.slot_SetPauseOffset(manager.track(t).getEndTime());
            // With the clock at the end time everything left is due, one event a tick, so events +
            // 2 ticks are enough.
            for (int tick = 0; tick < events + 2 && playback.getCurrentIndex() < events; ++tick)
                playback.slot_TickClock();
            // For an empty track both loops above are skipped and this is its one tick, which it
            // needs to report its end and bring ends to 2.
            playback.slot_TickClock();
            ASSERT_LE(playback.getCurrentIndex(), events);
        }
        EXPECT_GE(ends, 2) << "round " << round;
        manager.slot_DisplayPausedOffset();
        int replayed = 0;
        QObject::connect(&player, &Fennic_SensorStreamPlayer::signal_ExportCSVStream, [&] { ++replayed; });
        player.slot_FormatStreamAsCSV();
        // The CSV replay must signal once per event of both tracks, whatever the damage left in
        // them.
        EXPECT_EQ(replayed, manager.track(0).getNumEvents() + manager.track(1).getNumEvents());
    }
}

} // namespace
} // namespace ruvotest

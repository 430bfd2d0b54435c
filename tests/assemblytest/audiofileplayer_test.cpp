/* The audio-file player: WAV, FLAC and Ogg Vorbis files made here, advancing round the list,
   loading stopped or playing, and damaged files refused. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "fennicsensors_audiofileplayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace ruvotest {
namespace {

/* A second-long tone of the given length in the format, written with the toolkit's writer. */
juce::File makeTone(const QTemporaryDir &folder, const QString &name, juce::AudioFormat &format, double seconds)
{
    const juce::File file(folder.filePath(name).toStdString());
    const int rate = 44100;
    // The product is truncated to whole frames, so 2.0 seconds gives 88200 of them.
    const int samples = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(2, samples);
    // Both channels carry the same sine. A step of 0.05 radians a frame at 44100 Hz is a tone of
    // about 351 Hz, and the peak of 0.25 stays well below clipping.
    for (int i = 0; i < samples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample(channel, i, 0.25f * std::sin(static_cast<float>(i) * 0.05f));
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), rate, 2, 16, {}, 0));
    // On failure the stream still belongs to the unique_ptr and is freed here. The empty File
    // returned does not exist on disk, so SetUp stops the test.
    if (writer == nullptr)
        return {};
    // A writer that was created owns the stream and deletes it, so letting go here prevents a
    // double delete. This has to come after the null check. The writer's destructor finishes the
    // file as the function returns, so the caller gets a complete one.
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
    return file;
}

// Gives each test its own temporary folder with one file per format. The lengths of 1, 2 and 3
// seconds differ so that a length alone tells which track is loaded.
class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        files = {makeTone(folder, "one.wav", wav, 1.0), makeTone(folder, "two.flac", flac, 2.0),
                 makeTone(folder, "three.ogg", ogg, 3.0)};
        for (const auto &file : files)
            ASSERT_TRUE(file.existsAsFile());
    }
    QTemporaryDir folder;
    QList<juce::File> files;
};

TEST_F(AudioFiles, AdvancesRoundTheListAndReadsEachFormat)
{
    FennicSensors_AudioFilePlayer player(files);
    std::vector<int> lengths;
    std::vector<QString> artists;
    // Four steps over three files visit indexes 0, 1, 2 and 0, which shows the wrap as well as the
    // order.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(player.hasSource()) << "track " << player.getTrackIndex();
        // Rounding to whole seconds tolerates a format that reports slightly more or less than the
        // length written.
        lengths.push_back(static_cast<int>(std::lround(player.getTransport().getLengthInSeconds())));
        artists.push_back(player.getArtist());
        EXPECT_FALSE(player.getTransport().isPlaying()) << "loaded stopped";
        EXPECT_EQ(player.getTransport().getCurrentPosition(), 0.0);
        // The flag stands in for a track that has played out. The poller acts on it, so the list
        // moves on without any audio being pulled.
        player.setEndFlag();
        player.slot_TrackPoller();
    }
    EXPECT_EQ(lengths, (std::vector<int>{1, 2, 3, 1})) << "after the third comes the first";
    // The fourth poll has already moved on from the first file, so the index goes 1, 2, 0, 1.
    EXPECT_EQ(player.getTrackIndex(), 1);
    EXPECT_NE(artists[0], artists[1]);
    EXPECT_EQ(artists[3], artists[0]);
    EXPECT_EQ(player.getPosition(), 0);
}

TEST_F(AudioFiles, PlayingStartsEachNewTrack)
{
    FennicSensors_AudioFilePlayer player(files);
    auto &transport = player.getTransport();
    transport.prepareToPlay(512, 44100);
    player.setPlaying(true);
    // The player starts on index 0, so this loads the two-second FLAC file. With playing set, the
    // new track starts by itself.
    player.nextTrack();
    EXPECT_TRUE(transport.isPlaying());
    juce::AudioBuffer<float> block(2, 512);
    // The read-ahead thread fills the buffer at its own pace; blocks before that do not move.
    auto playUntil = [&](const std::function<bool()> &reached) {
        // The test pulls the audio itself, one block a try. A block of 512 frames at 44100 Hz is
        // about 11.6 ms, so at least 87 blocks that move are needed to reach 1.0 second.
        return zovtest::eventually([&] {
            transport.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
            return reached();
        });
    };
    ASSERT_TRUE(playUntil([&] { return transport.getCurrentPosition() >= 1.0; }));
    // The poller also refreshes the position in whole seconds. The track has not ended yet, so the
    // index stays at 1.
    player.slot_TrackPoller();
    EXPECT_EQ(player.getPosition(), 1);
    EXPECT_EQ(player.getTrackIndex(), 1);
    // Here the stream really runs out, and the test does not set the end flag itself.
    ASSERT_TRUE(playUntil([&] { return transport.hasStreamFinished(); }));
    player.slot_TrackPoller();
    EXPECT_EQ(player.getTrackIndex(), 2) << "the two-second file ended and the next began";
    EXPECT_EQ(player.getPosition(), 0);
    EXPECT_TRUE(transport.isPlaying());
    transport.releaseResources();
}

TEST_F(AudioFiles, UnreadableAndAiffFilesLeaveTheTransportSilent)
{
    juce::AiffAudioFormat aiff;
    // The text has the opening marks of a WAV file but no usable chunks, so recognising the start
    // is not enough to load it.
    writeFile(folder.filePath("junk.wav"), "RIFF....WAVEjunk");
    QList<juce::File> list = {juce::File(folder.filePath("missing.wav").toStdString()),
                              juce::File(folder.filePath("junk.wav").toStdString()),
                              makeTone(folder, "tone.aiff", aiff, 1.0), files[0]};
    FennicSensors_AudioFilePlayer player(list);
    // The first three entries give no source, yet nextTrack still steps over them one at a time
    // and reaches the good file at index 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(player.hasSource()) << i;
        EXPECT_EQ(player.getTransport().getLengthInSeconds(), 0.0);
        player.nextTrack();
    }
    EXPECT_TRUE(player.hasSource());
    FennicSensors_AudioFilePlayer empty({});
    // With an empty list there is no next index to go to, so the poll has to leave the player
    // without a source.
    empty.setEndFlag();
    empty.slot_TrackPoller();
    EXPECT_FALSE(empty.hasSource());
}

TEST_F(AudioFiles, DamagedFilesLoadWithoutFault)
{
    // The damage is drawn from this one generator, so the same seed gives the same sixty files.
    std::mt19937 rng(sensorSeed(122));
    QList<juce::File> damaged;
    for (int i = 0; i < 60; ++i) {
        QByteArray bytes = fileBytes(QString::fromStdString(files[i % 3].getFullPathName().toStdString()));
        // Keeps between 4096 and 12287 bytes. A file that is already shorter keeps its length.
        bytes.truncate(static_cast<int>(4096 + rng() % 8192));
        const int flips = 1 + static_cast<int>(rng() % 12);
        // One to twelve bytes among the first 200 are overwritten, where the format headers lie.
        // The same place can be drawn twice.
        for (int f = 0; f < flips; ++f)
            bytes[static_cast<int>(rng() % 200)] = static_cast<char>(rng());
        const QString name = folder.filePath(QString("damaged%1.%2").arg(i).arg(i % 3 == 0 ? "wav" : i % 3 == 1 ? "flac" : "ogg"));
        writeFile(name, bytes);
        damaged.append(juce::File(name.toStdString()));
    }
    FennicSensors_AudioFilePlayer player(damaged);
    player.getTransport().prepareToPlay(512, 44100);
    player.setPlaying(true);
    juce::AudioBuffer<float> block(2, 512);
    for (int i = 0; i < damaged.size(); ++i) {
        // What the blocks contain is not checked. The point is that reading from a damaged file
        // returns and the next one can be loaded.
        for (int b = 0; b < 4; ++b)
            player.getTransport().getNextAudioBlock(juce::AudioSourceChannelInfo(block));
        player.nextTrack();
    }
    player.getTransport().releaseResources();
    // Sixty steps through sixty files come back to index 0, so a file that does not load still
    // counts as one step.
    EXPECT_EQ(player.getTrackIndex(), 0);
}

} // namespace
} // namespace ruvotest

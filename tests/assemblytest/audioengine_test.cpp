/* The feedback sounds, rendered block by block as the audio thread would: which requests sound,
   the beep limiter on a stand-in clock, switching feedback off, missing and damaged sound files,
   and a block that allocates nothing. */
#include "assemblytesting.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Counted through the sanitizer's hooks in sanitizer builds: a replaced operator new would take
// every allocation Qt makes as the test program's own, hiding which library made it.
#include "allocationcount.h"

namespace ruvotest {
namespace {

constexpr int blockSize = 512;

/* An engine on a stand-in clock, playing from a folder that holds the named sounds. */
class EngineUnderTest {
public:
    explicit EngineUnderTest(std::vector<const char *> sounds = {"Beep", "Click", "Bell"})
    {
        for (const char *sound : sounds) {
            const QString name = QString("/Ruvo_AssemblyTest_%1.wav").arg(sound);
            QFile::copy(QString(RUVO_SOUNDS) + name, folder.path() + name);
        }
        engine = std::make_unique<AudioEngine>(folder.path(), [this] { return now; });
        engine->prepareToPlay(blockSize, 44100.0);
    }
    /* Renders one block; its loudest sample. */
    float block()
    {
        juce::AudioSourceChannelInfo info(&buffer, 0, blockSize);
        buffer.setSample(0, 0, 1.0f); // a block starts from whatever the buffer held
        engine->getNextAudioBlock(info);
        return buffer.getMagnitude(0, blockSize);
    }
    /* Renders until every sound has ended (the longest, the bell, lasts 0.8 s). */
    void drain()
    {
        for (int i = 0; i < 80; ++i)
            block();
        ASSERT_EQ(block(), 0.0f);
    }

    QTemporaryDir folder;
    qint64 now = 0;
    std::unique_ptr<AudioEngine> engine;
    juce::AudioBuffer<float> buffer{2, blockSize};
};

TEST(FeedbackSounds, EachRequestSoundsAtTheNextBlock)
{
    EngineUnderTest e;
    EXPECT_EQ(e.block(), 0.0f);
    for (auto request : {&AudioEngine::slot_Beep, &AudioEngine::slot_Click, &AudioEngine::slot_Ding}) {
        (e.engine.get()->*request)();
        e.now += 1000;
        EXPECT_GT(e.block(), 0.0f);
        e.drain();
    }
}

TEST(FeedbackSounds, BeepsAtZeroAndSixHundredFiftyOfFourRequests)
{
    EngineUnderTest e;
    std::vector<qint64> beeped;
    for (qint64 at : {0, 100, 600, 650}) {
        e.now = at;
        e.engine->slot_Beep();
        if (e.block() > 0.0f)
            beeped.push_back(at);
        e.drain();
    }
    EXPECT_EQ(beeped, (std::vector<qint64>{0, 650}));
}

TEST(FeedbackSounds, SeveralRequestsBeforeABlockGiveOneSound)
{
    EngineUnderTest once;
    EngineUnderTest twice;
    once.engine->slot_Click();
    twice.engine->slot_Click();
    twice.engine->slot_Click();
    for (int i = 0; i < 4; ++i) {
        once.block();
        twice.block();
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(0, std::memcmp(once.buffer.getReadPointer(c), twice.buffer.getReadPointer(c), blockSize * sizeof(float)));
    }
}

TEST(FeedbackSounds, AClickAndABellInOneBlockSoundTogether)
{
    EngineUnderTest both, click, bell;
    both.engine->slot_Click();
    both.engine->slot_Ding();
    click.engine->slot_Click();
    bell.engine->slot_Ding();
    both.block();
    click.block();
    bell.block();
    for (int s = 0; s < blockSize; ++s)
        ASSERT_NEAR(both.buffer.getSample(0, s), click.buffer.getSample(0, s) + bell.buffer.getSample(0, s), 1e-5f) << s;
    EXPECT_GT(click.buffer.getMagnitude(0, blockSize), 0.0f);
    EXPECT_GT(bell.buffer.getMagnitude(0, blockSize), 0.0f);
}

TEST(FeedbackSounds, SwitchingOffSilencesAtOnceAndForgetsRequests)
{
    EngineUnderTest e, reference;
    e.engine->slot_Ding();
    reference.engine->slot_Ding();
    EXPECT_GT(e.block(), 0.0f);
    reference.block();
    e.engine->slot_SetAudioOnOff(false);
    EXPECT_EQ(e.block(), 0.0f);
    e.engine->slot_Click();
    e.engine->slot_Beep();
    EXPECT_EQ(e.block(), 0.0f);
    e.engine->slot_SetAudioOnOff(true);
    // The bell goes on where it stopped; the click and beep asked for meanwhile do not sound.
    e.block();
    reference.block();
    for (int s = 0; s < blockSize; ++s)
        ASSERT_EQ(e.buffer.getSample(0, s), reference.buffer.getSample(0, s)) << s;
}

TEST(FeedbackSounds, AMissingSoundIsLeftOutAndTheOthersPlay)
{
    EngineUnderTest e({"Bell"});
    EXPECT_FALSE(e.engine->hasSound(1));
    EXPECT_FALSE(e.engine->hasSound(2));
    EXPECT_TRUE(e.engine->hasSound(3));
    e.engine->slot_Beep();
    e.engine->slot_Click();
    EXPECT_EQ(e.block(), 0.0f);
    e.engine->slot_Ding();
    EXPECT_GT(e.block(), 0.0f);
}

/* A WAV of 16 frames of silence with the given header fields. */
juce::MemoryBlock wavBytes(int channels, int rate, int bits, int dataBytes = 64)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(static_cast<short>(channels));
    out.writeInt(rate);
    out.writeInt(rate * channels * bits / 8);
    out.writeShort(static_cast<short>(channels * bits / 8));
    out.writeShort(static_cast<short>(bits));
    out.write("data", 4);
    out.writeInt(dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte(0);
    return out.getMemoryBlock();
}

struct HeaderCase {
    int channels, rate, bits, dataBytes;
    bool playable;
};

class SoundHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SoundHeaders, OnlyPlayableFormatsMakeASound)
{
    const HeaderCase &c = GetParam();
    const juce::MemoryBlock bytes = wavBytes(c.channels, c.rate, c.bits, c.dataBytes);
    std::unique_ptr<juce::SynthesiserSound> sound(
        loadSamplerSound("test", new juce::MemoryInputStream(bytes, false), 2, 0.01, 0.01));
    EXPECT_EQ(sound != nullptr, c.playable);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundHeaders,
                         ::testing::Values(HeaderCase{1, 44100, 16, 64, true}, HeaderCase{2, 48000, 24, 96, true},
                                           HeaderCase{8, 384000, 32, 64, true}, HeaderCase{1, 0, 16, 64, false},
                                           HeaderCase{1, 400000, 16, 64, false}, HeaderCase{0, 44100, 16, 64, false},
                                           HeaderCase{1, 44100, 16, 0, false}));

TEST(FeedbackSounds, NotAWavMakesNoSound)
{
    const char text[] = "RIFF....WAVEnot a sound at all";
    std::unique_ptr<juce::SynthesiserSound> sound(
        loadSamplerSound("test", new juce::MemoryInputStream(text, sizeof text, false), 1, 0.01, 0.01));
    EXPECT_EQ(sound, nullptr);
}

/* The toolkit's reader allocates what a chunk claims before reading it: a damaged size on a
   cue or list chunk asked for gigabytes. A chunk claiming more than the file holds is refused;
   one that fits still plays. */
TEST(FeedbackSounds, AChunkClaimingMoreThanTheFileHoldsIsRefused)
{
    struct Case {
        const char *id;
        uint32_t declared, present;
        bool playable;
    } cases[] = {
        {"cue ", 28, 28, true},         {"LIST", 12, 12, true},       {"cue ", 0x36000000u, 4, false},
        {"LIST", 0x7ffffff0u, 8, false}, {"smpl", 0xffffffffu, 60, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + std::to_string(c.declared));
        juce::MemoryBlock bytes = wavBytes(1, 44100, 16, 64);
        {
            juce::MemoryOutputStream out(bytes, true);
            out.write(c.id, 4);
            out.writeInt(static_cast<int>(c.declared));
            for (uint32_t i = 0; i < c.present; ++i)
                out.writeByte(i == 0 ? 1 : 0); // one cue point when it is a whole cue chunk
        }
        const auto riffSize = static_cast<uint32_t>(bytes.getSize() - 8);
        bytes.copyFrom(&riffSize, 4, 4);
        std::unique_ptr<juce::SynthesiserSound> sound(
            loadSamplerSound("test", new juce::MemoryInputStream(bytes, false), 2, 0.01, 0.01));
        EXPECT_EQ(sound != nullptr, c.playable);
    }
}

TEST(FeedbackSounds, ABlockAllocatesNothingAfterWarmUp)
{
    EngineUnderTest e;
    e.block();
    e.engine->slot_Beep();
    e.engine->slot_Click();
    e.engine->slot_Ding();
    e.block();
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 20; ++i) {
        e.engine->slot_Click();
        e.engine->slot_Ding();
        e.block();
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
}

} // namespace
} // namespace ruvotest

/* Random input where the tester meets the outside: MIDI byte streams from the controller's port
   (every status, long system exclusive, bursts) through the window's callback to the 44
   widgets, and damaged sound files through the loader. Seeded; ZOV_FUZZ_SEED varies the run. */
#include "assemblytesting.h"
#include "testerexercise.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace ruvotest {
namespace {

unsigned seedOr(unsigned fixed)
{
    const char *given = std::getenv("ZOV_FUZZ_SEED");
    return given ? fixed ^ static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : fixed;
}

/* Bytes weighted towards status bytes and the controllers' and notes' numbers. */
std::vector<uint8_t> midiishBytes(std::mt19937 &rng, size_t length)
{
    std::uniform_int_distribution<int> anyByte(0, 255), kind(0, 9), small(0, 45);
    std::vector<uint8_t> bytes(length);
    for (auto &b : bytes) {
        const int k = kind(rng);
        b = static_cast<uint8_t>(k < 3 ? 0x80 | (anyByte(rng) & 0x7F) : k < 6 ? small(rng) : anyByte(rng));
    }
    return bytes;
}

TEST(AssemblyTestFuzz, MidiStreamsReachTheWidgetsInOrderAndOnlyAsNotesAndControllers)
{
    std::mt19937 rng(seedOr(79));
    WindowUnderTest t;
    t.plugIn();
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = midiishBytes(rng, 1 + rng() % 2000);
        if (round % 10 == 3) { // a system exclusive of 64 KB in the middle of the stream
            std::vector<uint8_t> sysex(65536, 0x11);
            sysex.front() = 0xF0;
            sysex.back() = 0xF7;
            bytes.insert(bytes.begin() + static_cast<long>(bytes.size() / 2), sysex.begin(), sysex.end());
        }
        SCOPED_TRACE("round " + std::to_string(round));
        exerciseMidiBytes(t, bytes.data(), bytes.size());
        if (HasFatalFailure())
            return;
        if (round % 20 == 19)
            t.window->slot_Init();
    }
}

TEST(AssemblyTestFuzz, DamagedSoundFilesMakeAPlayableSoundOrNone)
{
    juce::MemoryBlock original;
    ASSERT_TRUE(juce::File(RUVO_SOUNDS "/Ruvo_AssemblyTest_Click.wav").loadFileAsData(original));
    std::mt19937 rng(seedOr(105));
    int made = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes(static_cast<const uint8_t *>(original.getData()),
                                   static_cast<const uint8_t *>(original.getData()) + original.getSize());
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Most edits land in the header, where the reader decides what it will read.
            const size_t at = rng() % 4 ? rng() % 48 : rng() % bytes.size();
            switch (rng() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: bytes.resize(at + 1); break;
            default: bytes[at] = (rng() % 2) ? 0xFF : 0x00; break;
            }
        }
        if (exerciseSoundBytes(bytes.data(), bytes.size()))
            ++made;
    }
    EXPECT_GT(made, 0); // some damage leaves a playable file: the loader was exercised both ways
}

/* Found by the libFuzzer target: an extensible format chunk declaring 254 channels made the
   toolkit's reader name channel types that do not exist (undefined behaviour) before the
   loader could look at the count. */
TEST(AssemblyTestFuzz, AFormatChunkOfTooManyChannelsIsRefusedBeforeTheReader)
{
    const uint8_t bytes[] = {0x52, 0x49, 0x46, 0x46, 0xd2, 0x33, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66,
                             0x6d, 0x74, 0x20, 0x10, 0xfc, 0xff, 0xff, 0xfe, 0xff, 0xfe, 0x00, 0x10, 0x00,
                             0x64, 0x61, 0x74, 0x61, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x04, 0x00, 0xfb, 0x00, 0x00, 0x00, 0xfe, 0x5f, 0xff, 0xca, 0xff};
    EXPECT_FALSE(exerciseSoundBytes(bytes, sizeof bytes));
    // A plain first format chunk and a second one of 510 channels: the reader takes the last.
    const uint8_t twoChunks[] = {0x52, 0x49, 0x46, 0x46, 0xd2, 0x33, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66,
                                    0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xac,
                                    0x00, 0x00, 0x46, 0x00, 0x57, 0x00, 0x33, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74,
                                    0x20, 0x10, 0xf9, 0xff, 0xff, 0xfe, 0xff, 0xfe, 0x01, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x0c, 0xfe, 0x5f, 0xff, 0xca, 0xff};
    EXPECT_FALSE(exerciseSoundBytes(twoChunks, sizeof twoChunks));
}

/* Found by the libFuzzer target: a data chunk whose length in samples does not fit an int,
   which the sampler narrows to one, asked for an allocation of exabytes. */
TEST(AssemblyTestFuzz, ALengthBeyondAnIntIsRefused)
{
    const uint8_t bytes[] = {0x52, 0x49, 0x46, 0x46, 0xd2, 0x33, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66,
                             0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xea,
                             0x00, 0x00, 0x00, 0x58, 0x01, 0x00, 0xfe, 0xff, 0xef, 0xfb, 0x64, 0x61, 0x74,
                             0x61, 0xcd, 0xd6, 0x0d, 0xc7, 0x25, 0xc2, 0xb7, 0xc0, 0x47, 0xc0, 0x21, 0xc0,
                             0x13, 0xc0, 0x0e, 0xc0, 0x0c, 0xc0, 0x0d, 0xc0, 0x12, 0xc0, 0x1e, 0xc0, 0x40,
                             0xc0, 0xa1, 0xc0, 0xdc, 0xc1, 0x10, 0xc6, 0xd4, 0xd3, 0x2b, 0xf5, 0x26, 0x1e,
                             0xef, 0x34, 0xac, 0x3c, 0xef, 0x3e, 0x9d, 0x3f, 0xd5, 0x3f, 0xe9, 0x3f, 0xcc,
                             0x3f, 0x72, 0x3f, 0x15, 0x3f, 0xb5, 0x3e, 0x50, 0x3e, 0xdd, 0x3d, 0x42, 0x3d,
                             0x25, 0x3c, 0x46, 0x39, 0x6f, 0x30, 0x3d, 0x18, 0xfd, 0xf0, 0x7c, 0xd4, 0xae,
                             0xc9, 0xb5, 0xc6, 0x18, 0xc6, 0x28, 0xc6, 0x6a, 0xc6, 0xbc, 0xc6, 0x15, 0xc7,
                             0x71, 0xc7, 0xba, 0x89, 0x02, 0x52, 0x49, 0x46, 0x46, 0xd2, 0x33, 0x00, 0x00,
                             0x57, 0x01, 0x00, 0x6e};
    EXPECT_FALSE(exerciseSoundBytes(bytes, sizeof bytes));
}

} // namespace
} // namespace ruvotest

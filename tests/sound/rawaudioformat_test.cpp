/* The headerless format: its reader over bare big-endian words and its writer at each depth. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/rawaudioformat.h"

namespace {

// Writes one vector of samples per channel and returns the bytes produced. The first row sets the
// frame count, so there must be at least one row and the others must be no shorter.
std::string written(int channels, int bits, bool floatFlag, const std::vector<std::vector<int>> &rows)
{
    juce::MemoryBlock block;
    {
        // The inner scope destroys the writer, and with it the stream it owns, before the block is
        // read: the stream trims the block to the bytes written only when it goes away.
        OSTRawAudioFormat format;
        auto *stream = new juce::MemoryOutputStream(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream, 44100, unsigned(channels), bits, {}, 0, floatFlag));
        // An ASSERT would not compile here, because the function returns a value; hence the
        // explicit null check after it.
        EXPECT_NE(writer, nullptr);
        if (!writer) {
            // A refused call leaves the stream with the caller, so it has to be deleted here.
            delete stream;
            return {};
        }
        std::vector<const int *> pointers;
        for (const auto &row : rows)
            pointers.push_back(row.data());
        // JUCE's write() finds the end of the channel list by a null pointer.
        pointers.push_back(nullptr);
        EXPECT_TRUE(writer->write(pointers.data(), int(rows[0].size())));
    }
    return std::string(static_cast<const char *>(block.getData()), block.getSize());
}

TEST(RawAudioFormat, DescribesItselfAsAHeaderlessMonoFormat)
{
    OSTRawAudioFormat format;
    EXPECT_EQ(format.getFormatName(), "OST Raw file");
    EXPECT_EQ(format.getFileExtensions(), juce::StringArray({".data", ".raw"}));
    EXPECT_EQ(format.getPossibleSampleRates(),
              juce::Array<int>({22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000}));
    // Only 32 bits is advertised, yet the writer also takes 8, 16 and 24, as the next test shows.
    // Likewise stereo is denied below, though two channels can be written.
    EXPECT_EQ(format.getPossibleBitDepths(), juce::Array<int>({32}));
    EXPECT_FALSE(format.canDoStereo());
    EXPECT_TRUE(format.canDoMono());
    EXPECT_TRUE(format.canHandleFile(juce::File("/tmp/x.raw")));
    EXPECT_FALSE(format.canHandleFile(juce::File("/tmp/x.wav")));
}

TEST(RawAudioFormat, WritesTheTopBitsOfEachWordMostSignificantFirst)
{
    // All four bytes differ, so a swapped order or bits taken from the wrong end would show.
    const int word = 0x12345678;
    const struct {
        int bits;
        std::string bytes;
    } cases[] = {{8, "\x12"}, {16, "\x12\x34"}, {24, "\x12\x34\x56"}, {32, "\x12\x34\x56\x78"}};
    for (const auto &c : cases)
        EXPECT_EQ(written(1, c.bits, false, {{word}}), c.bytes) << c.bits;
    // Negative integers keep their sign in the narrow widths.
    EXPECT_EQ(written(1, 16, false, {{int(0xFFFE0000u)}}), std::string("\xFF\xFE"));
    // With the float flag at 32 bits the float's bits go out as stored.
    float half = 0.5f;
    // write() takes int pointers even for float data, so the float's bit pattern is carried in an
    // int: 0.5f is 0x3F000000. The expected string needs its explicit length because it contains
    // zero bytes.
    int bits;
    std::memcpy(&bits, &half, 4);
    EXPECT_EQ(written(1, 32, true, {{bits}}), std::string("\x3F\x00\x00\x00", 4));
}

TEST(RawAudioFormat, InterleavesChannelsFrameByFrame)
{
    const std::string bytes = written(2, 32, false, {{1, 2, 3}, {-1, -2, -3}});
    // Two channels of three 4-byte samples make 24 bytes. Frame i starts at byte 8 * i, so the
    // last frame, 3 and -3, is at 16. An ASSERT, since substr throws when its start is past the
    // end.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x00\x01\xFF\xFF\xFF\xFF", 8));
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x00\x00\x00\x03\xFF\xFF\xFF\xFD", 8));
}

TEST(RawAudioFormat, RefusesDepthsItCannotConvert)
{
    OSTRawAudioFormat format;
    for (int bits : {0, 1, 12, 20, 64}) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream(block, false); // not taken by a refusing call
        EXPECT_EQ(format.createWriterFor(&stream, 44100, 1, bits, {}, 0, false), nullptr) << bits;
        // The same call without the float flag has to refuse as well.
        EXPECT_EQ(format.createWriterFor(&stream, 44100, 1, bits, {}, 0), nullptr) << bits;
    }
}

TEST(RawAudioFormat, ReaderAssumesOneChannelOf32BitWordsAndReadsOnlyItsLength)
{
    // 15 frames: word i is i + 1, big-endian.
    juce::MemoryBlock data;
    // Samples start at 1, so a 0 in the destination can only be silence and not a frame that was
    // read.
    for (int i = 0; i < 15; ++i) {
        const unsigned char w[4] = {0, 0, 0, uint8_t(i + 1)};
        data.append(w, 4);
    }
    OSTRawAudioFormat format;
    // The input stream refers to the block without copying it, so data must outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(data, false), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getFormatName(), "OST Raw file");
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_FALSE(reader->usesFloatingPointData);
    // With no header to state a length, it stays 0 until the user of the reader sets it.
    EXPECT_EQ(reader->lengthInSamples, 0);

    // Before its user sets the length nothing is read.
    std::vector<int> dest(10, 99);
    // The buffer is filled with 99 before each check, which tells entries the reader zeroed from
    // those it left alone.
    int *rows[1] = {dest.data()};
    ASSERT_TRUE(reader->readSamples(rows, 1, 0, 0, 10));
    EXPECT_EQ(dest, std::vector<int>(10, 0));

    // Frames 10 to 19 of 15: zeros, then the first 5 hold frames 10 to 14.
    reader->lengthInSamples = 15;
    std::fill(dest.begin(), dest.end(), 99);
    ASSERT_TRUE(reader->readSamples(rows, 1, 0, 10, 10));
    EXPECT_EQ(dest, (std::vector<int>{11, 12, 13, 14, 15, 0, 0, 0, 0, 0}));

    // At or past the length: nothing read; a destination offset is honoured; null skipped.
    std::fill(dest.begin(), dest.end(), 99);
    ASSERT_TRUE(reader->readSamples(rows, 1, 0, 15, 4));
    // Four frames were asked for, so the fifth entry keeps its 99.
    EXPECT_EQ(std::vector<int>(dest.begin(), dest.begin() + 5), (std::vector<int>{0, 0, 0, 0, 99}));
    std::fill(dest.begin(), dest.end(), 99);
    ASSERT_TRUE(reader->readSamples(rows, 1, 3, 0, 2));
    EXPECT_EQ(std::vector<int>(dest.begin(), dest.begin() + 6), (std::vector<int>{99, 99, 99, 1, 2, 99}));
    int *none[1] = {nullptr};
    EXPECT_TRUE(reader->readSamples(none, 1, 0, 0, 5));
}

TEST(RawAudioFormat, ALengthBeyondTheStreamReadsSilenceForTheMissingFrames)
{
    // One whole word and half of a second. The stray 0x80 must not turn up as a sample: frame 1 is
    // expected to be 0, just like frames 2 and 3, which have no bytes at all.
    const unsigned char bytes[6] = {0x7F, 0, 0, 0, 0x80, 0};
    OSTRawAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(bytes, sizeof bytes, false), true));
    reader->lengthInSamples = 4;
    std::vector<int> dest(4, 99);
    int *rows[1] = {dest.data()};
    ASSERT_TRUE(reader->readSamples(rows, 1, 0, 0, 4));
    EXPECT_EQ(dest, (std::vector<int>{0x7F000000, 0, 0, 0}));
}

} // namespace

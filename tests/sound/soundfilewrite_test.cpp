/* "writefloats": each format, depth and float flag read back with libsndfile; the file replaced
   whole or not at all; the refusals and their console lines. */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "object/objects.h"
#include "soundtest.h"

namespace {

using zovtest::code;
using zovtest::ramp;
using zovtest::readWithSndfile;

// Tests name a target first, then choose a format, then write. Naming goes through an open whose
// result is ignored, because a failed open by path id still records where to write.
class SoundFileWrite : public zovtest::SoundFileTest {
protected:

    /* Names the file (an open that finds nothing to read keeps the name). */
    void name(const std::string &file) { jsoundfile_open(x, pathId, file.c_str(), 0, 0); }
};

/* A raw file read by libsndfile as big-endian samples of the given coding. */
zovtest::SoundData readRaw(const std::string &path, int channels, int subformat)
{
    // Returned as it is if the file cannot be opened, so the caller's frame check fails instead of
    // this helper.
    zovtest::SoundData data;
    SF_INFO info{};
    // A raw file has no header, so libsndfile must be told channels, rate and coding before the
    // open. The rate has no effect on the samples.
    info.channels = channels;
    info.samplerate = 44100;
    info.format = SF_FORMAT_RAW | subformat | SF_ENDIAN_BIG;
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return data;
    data.channels = channels;
    // The frame count is worked out by libsndfile from the file's size; the buffer must have its
    // full length before the read fills it.
    data.samples.resize(size_t(info.frames) * size_t(channels));
    // Stores the frames actually read, so a file cut short is noticed by the caller.
    data.frames = sf_readf_float(file, data.samples.data(), info.frames);
    data.format = info.format;
    sf_close(file);
    return data;
}

// What is asked of "writefloats" and what libsndfile must then find in the file.
struct WriteCase {
    const char *format;
    long bits;
    long floatFlag;
    int major;     // libsndfile's reading of the file (SF_FORMAT_RAW: read as raw)
    int subformat; // the coding libsndfile finds
};

// The flag matters only at 32 bits, and there only for AIFF and DATA, where it chooses float over
// integer. WAVE at 32 bits is float with or without it. A depth of 0 means 24 bits.
const WriteCase kWrites[] = {
    {"WAVE", 8, 0, SF_FORMAT_WAV, SF_FORMAT_PCM_U8},   {"WAVE", 16, 0, SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {"WAVE", 24, 1, SF_FORMAT_WAV, SF_FORMAT_PCM_24},  {"WAVE", 0, 0, SF_FORMAT_WAV, SF_FORMAT_PCM_24},
    {"WAVE", 32, 0, SF_FORMAT_WAV, SF_FORMAT_FLOAT},   {"WAVE", 32, 1, SF_FORMAT_WAV, SF_FORMAT_FLOAT},
    {"AIFF", 8, 0, SF_FORMAT_AIFF, SF_FORMAT_PCM_S8},  {"AIFF", 16, 1, SF_FORMAT_AIFF, SF_FORMAT_PCM_16},
    {"AIFF", 24, 0, SF_FORMAT_AIFF, SF_FORMAT_PCM_24}, {"AIFF", 32, 0, SF_FORMAT_AIFF, SF_FORMAT_PCM_32},
    {"AIFF", 32, 1, SF_FORMAT_AIFF, SF_FORMAT_FLOAT},  {"FLAC", 16, 0, SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    {"FLAC", 24, 1, SF_FORMAT_FLAC, SF_FORMAT_PCM_24}, {"DATA", 8, 0, SF_FORMAT_RAW, SF_FORMAT_PCM_S8},
    {"DATA", 16, 1, SF_FORMAT_RAW, SF_FORMAT_PCM_16},  {"DATA", 24, 0, SF_FORMAT_RAW, SF_FORMAT_PCM_24},
    {"DATA", 32, 0, SF_FORMAT_RAW, SF_FORMAT_PCM_32},  {"DATA", 32, 1, SF_FORMAT_RAW, SF_FORMAT_FLOAT},
};

TEST_F(SoundFileWrite, EachFormatDepthAndFlagReadsBackAsWritten)
{
    const int channels = 2;
    const int64_t frames = 70000; // more than one piece of the conversion
    std::vector<float> samples = ramp(frames, channels);
    // Out of range and not-a-number: integers clamp (NaN as 0), floats keep them.
    samples[0] = 2.0f;
    samples[1] = -3.0f;
    samples[2] = std::numeric_limits<float>::quiet_NaN();
    // The fraction is cut off, so the headers must say 48000, not 48001. Set once, the rate holds
    // for all the files written below.
    jsoundfile_sr(x, 48000.9);
    for (const WriteCase &w : kWrites) {
        SCOPED_TRACE(std::string(w.format) + " " + std::to_string(w.bits) + " flag " + std::to_string(w.floatFlag));
        // The index in the table gives "out0", "out1" and so on. The names have no extension, so
        // the format comes from the message alone.
        const std::string file = std::string("out") + std::to_string(&w - kWrites);
        name(file);
        jsoundfile_format(x, zovtest::codeOf(w.format));
        ASSERT_EQ(jsoundfile_writefloats(x, samples.data(), frames, channels, w.bits, w.floatFlag), 0);
        const zovtest::SoundData back =
            w.major == SF_FORMAT_RAW ? readRaw(at(file), channels, w.subformat) : readWithSndfile(at(file));
        ASSERT_EQ(back.frames, frames);
        ASSERT_EQ(back.channels, channels);
        EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, w.major);
        EXPECT_EQ(back.format & SF_FORMAT_SUBMASK, w.subformat);
        // The rate of a raw file would be the one `readRaw` supplied itself, so there is nothing
        // to compare.
        if (w.major != SF_FORMAT_RAW) {
            EXPECT_EQ(back.rate, 48000);
        }
        const int bits = w.bits == 0 ? 24 : int(w.bits);
        const bool floats = w.subformat == SF_FORMAT_FLOAT;
        // One step of the integer coding, 2^(1 - bits): 0.0078125 for 8 bits. The 1e-7 leaves room
        // for float rounding, which matters at 24 and 32 bits, where a step is about as small or
        // smaller.
        const double tolerance = floats ? 0 : std::ldexp(1.0, 1 - bits) + 1e-7;
        if (floats) {
            EXPECT_EQ(back.samples[0], 2.0f);
            EXPECT_EQ(back.samples[1], -3.0f);
            EXPECT_TRUE(std::isnan(back.samples[2]));
        } else {
            // The 2 and -3 must land at the ends of the range, not wrap around. Full scale in 8
            // bits is 127/128, about 0.992, which is within one step of 1.
            EXPECT_NEAR(back.samples[0], 1.0, tolerance);
            EXPECT_NEAR(back.samples[1], -1.0, tolerance);
            EXPECT_EQ(back.samples[2], 0.0f);
        }
        // Starts after the three special values. The odd stride of 101 alternates between even and
        // odd indexes, so both channels are sampled over the whole length.
        for (size_t i = 3; i < samples.size(); i += 101)
            ASSERT_NEAR(back.samples[i], samples[i], tolerance) << i;
    }
}

TEST_F(SoundFileWrite, RawFloatsAtThirtyTwoBitsAreFourBytesAFrame)
{
    name("f.data");
    jsoundfile_format(x, code("DATA"));
    const std::vector<float> samples = ramp(100, 1);
    ASSERT_EQ(jsoundfile_writefloats(x, samples.data(), 100, 1, 32, 1), 0);
    const std::string bytes = zovtest::readFile(at("f.data"));
    // 100 frames of one channel at 4 bytes, and nothing else: a raw file has no header.
    ASSERT_EQ(bytes.size(), 400u);
    uint32_t first = 0;
    // Builds the word from its most significant byte down, which gives the same value on any host.
    // The cast to uint8_t keeps a byte above 127 from being extended with its sign.
    for (int b = 0; b < 4; ++b)
        first = (first << 8) | uint8_t(bytes[size_t(b)]);
    float value;
    // Copies the bits; a cast would convert the integer's value.
    std::memcpy(&value, &first, 4);
    EXPECT_EQ(value, samples[0]);
}

TEST_F(SoundFileWrite, RefusalsLeaveTheOldFileWhole)
{
    const std::string old = "the old contents";
    zovtest::writeFile(at("keep.wav"), old);
    // The text is no sound file, so the open fails but keeps the name, and later writes would go
    // to this file.
    name("keep.wav");
    const std::vector<float> samples = ramp(10, 1);

    // No frames (or no channels): -1, nothing said, nothing touched.
    EXPECT_EQ(jsoundfile_writefloats(x, samples.data(), 0, 1, 16, 0), -1);
    // Checked before the depth and the stream, hence the empty console below.
    EXPECT_EQ(jsoundfile_writefloats(x, samples.data(), 10, 0, 16, 0), -1);
    EXPECT_TRUE(consoleTexts().empty());

    // A depth the format has no writer for.
    const struct {
        const char *format;
        long bits;
    } bogus[] = {{"FLAC", 8}, {"FLAC", 32}, {"WAVE", 12}, {"AIFF", 64}, {"DATA", 20}};
    for (const auto &b : bogus) {
        jsoundfile_format(x, zovtest::codeOf(b.format));
        EXPECT_EQ(jsoundfile_writefloats(x, samples.data(), 10, 1, b.bits, 0), -1) << b.format << b.bits;
        // Exactly one line for each refusal, as the comparison is with the whole list: lines
        // already returned must not appear again on the next pass.
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{"jsoundfile_writefloats: bogus format specified"});
    }
    // The refusals must come before the target is touched, so the old text is still there after
    // seven failed writes.
    EXPECT_EQ(zovtest::readFile(at("keep.wav")), old);
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(SoundFileWrite, WithoutAFileNamedByPathIdThereIsNoStream)
{
    const std::vector<float> samples = ramp(10, 1);
    // No open has been tried on this object, so it has no file name to write to; the format and
    // depth are not the reason.
    EXPECT_EQ(jsoundfile_writefloats(x, samples.data(), 10, 1, 16, 0), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"jsoundfile_writefloats: could not create output stream. "
                                                       "check permissions of output directory."});
    // A name in a folder that is gone.
    name("gone/x.wav");
    // Here a name is known but its folder does not exist, so creating the output fails and again
    // one line is reported.
    EXPECT_EQ(jsoundfile_writefloats(x, samples.data(), 10, 1, 16, 0), -1);
    EXPECT_EQ(consoleTexts().size(), 1u);
}

TEST_F(SoundFileWrite, ReplacesAnOpenFileWhichReadsBackTheNewSamples)
{
    std::vector<float> first = ramp(50, 1);
    name("r.wav");
    jsoundfile_format(x, code("WAVE"));
    ASSERT_EQ(jsoundfile_writefloats(x, first.data(), 50, 1, 32, 0), 0);
    ASSERT_EQ(jsoundfile_open(x, pathId, "r.wav", 0, 0), 0);
    EXPECT_EQ(jsoundfile_getlength(x), 50);
    std::vector<float> second(20, 0.25f);
    // The target is still open for reading from the call above, and the write must succeed all the
    // same.
    ASSERT_EQ(jsoundfile_writefloats(x, second.data(), 20, 1, 32, 0), 0);
    // Opened again so that length and samples come from the new file and not from the reader of
    // the old one.
    ASSERT_EQ(jsoundfile_open(x, pathId, "r.wav", 0, 0), 0);
    // Twenty, not fifty: the new file replaces the old one whole and does not merely overwrite its
    // first frames.
    EXPECT_EQ(jsoundfile_getlength(x), 20);
    std::vector<float> got(20);
    jsoundfile_readfloats(x, got.data(), 0, 20, 1);
    // WAVE at 32 bits holds floats, so the samples come back exactly.
    EXPECT_EQ(got, second);
}

} // namespace

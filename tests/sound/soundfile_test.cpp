/* "jsoundfile": opening by path-table id and through the path layer, properties, reading
   floats, AIFF instrument values and markers, and the system's own many-channel WAVE. */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/pathtable.h"
#include "files/soundfileheader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "soundtest.h"
#include "fixturefiles.h"

namespace {

using zovtest::callLong;
using zovtest::code;
using zovtest::ramp;
using zovtest::readWithSndfile;
using zovtest::writeWithSndfile;

// Adds two shorthands to the shared fixture, which supplies the object `x`, the folder behind
// `at()` and its path id `pathId`. Tests write a file with `at(name)`, open it by the bare name,
// then question `x` by messages.
class SoundFile : public zovtest::SoundFileTest {
protected:

    // The message takes pointer-sized arguments, so the integers travel as pointers: the path id
    // is widened through intptr_t first, which keeps the sign of a negative id. `name` only has to
    // live until the call returns.
    long open(short path, const std::string &name, long channels = 0, long buffer = 0)
    {
        return callLong(x, "open", reinterpret_cast<void *>(intptr_t(path)), const_cast<char *>(name.c_str()),
                        reinterpret_cast<void *>(channels), reinterpret_cast<void *>(buffer));
    }

    // The result is filled with -7 before the read, so samples the reader leaves alone can be told
    // from zeros it wrote. Four frames of two channels give 8 floats, frame by frame.
    std::vector<float> readFloats(int64_t start, int64_t frames, long channels)
    {
        std::vector<float> out(size_t(frames) * size_t(channels), -7.0f);
        jsoundfile_readfloats(x, out.data(), start, frames, channels);
        return out;
    }
};

TEST_F(SoundFile, BeforeAnOpenEveryMessageAnswersZeroAndTouchesNothing)
{
    // The format is the one property that is not zero on a new object: it starts as FLAC, since it
    // is also the format used for writing.
    EXPECT_EQ(callLong(x, "getformat"), long(code("FLAC")));
    for (const char *m : {"getsr", "getchannelcount", "getlength", "getgain", "getbasepitch", "getsustainloopend"})
        EXPECT_EQ(callLong(x, m), 0) << m;
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(1)), 0);
    double position = 5;
    callLong(x, "getposition", &position);
    EXPECT_EQ(position, 0.0);
    // With no file the read returns without writing, so all 8 floats keep the -7 from the helper;
    // a read past the end of an open file writes zeros instead.
    std::vector<float> out = readFloats(0, 4, 2);
    EXPECT_EQ(out, std::vector<float>(8, -7.0f));
    // Playback differs from reading here: outputs must be overwritten with silence even with no
    // file. The arrays start at 1, so a skipped output would make the sum below nonzero.
    double left[3] = {1, 1, 1}, right[3] = {1, 1, 1};
    double *outputs[2] = {left, right};
    jsoundfile_playsamples(x, 2, 3, outputs, nullptr);
    EXPECT_EQ(left[2] + right[0], 0.0);
    for (const char *m : {"start", "stop", "pause", "resume"})
        callLong(x, m);
    // The transport messages are accepted without a file, but "start" must not leave the object
    // marked as playing.
    EXPECT_EQ(x->playing, 0);
}

// One file to be written by libsndfile and what the object must then report about it. `tolerance`
// is the largest difference allowed between a written sample and the one read back.
struct FormatCase {
    const char *name;
    int sndfileFormat; // 0: raw bytes written by the test
    uint32_t code;
    int channels;
    int rate;
    double tolerance;
};

const FormatCase kFormats[] = {
    // libsndfile scales floats by 32767 (2^23 - 1) when it writes integers: within a step.
    {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, code("WAVE"), 2, 44100, 1.0 / 32768},
    {"a.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, code("AIFF"), 1, 48000, 1e-6},
    {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, code("FLAC"), 2, 22050, 1.0 / 32768},
    {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, code("????"), 1, 44100, 0.05},
    {"a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, code("WAVE"), 3, 96000, 0},
};

TEST_F(SoundFile, OpensEachFormatByPathIdAndThroughThePathLayer)
{
    const int64_t frames = 3000;
    for (const FormatCase &f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::vector<float> written = ramp(frames, f.channels);
        ASSERT_TRUE(writeWithSndfile(at(f.name), f.sndfileFormat, f.channels, f.rate, written));
        // The same file is opened twice: directly by its folder's id, then with id 0, which
        // searches the default path.
        for (short path : {pathId, short(0)}) {
            // Makes the test folder the default path; without it, id 0 would not lead to the file
            // just written.
            path_setdefault(pathId, 0);
            ASSERT_EQ(open(path, f.name), 0) << path;
            EXPECT_EQ(x->opened, 1);
            EXPECT_EQ(callLong(x, "getformat"), long(f.code));
            EXPECT_EQ(callLong(x, "getsr"), f.rate);
            EXPECT_EQ(callLong(x, "getchannelcount"), f.channels);
            EXPECT_EQ(callLong(x, "getlength"), frames);
            // The two ways of opening leave different state behind: a negative id sets `file`, the
            // name on disk, while id 0 sets `contents`. Exactly one of them is set after an open.
            EXPECT_EQ((x->file != nullptr), path < 0);
            EXPECT_EQ((x->contents != nullptr), path >= 0);
            // Reads the whole file at its own channel count, so index i means the same sample in
            // `got` and `written`. Lossless formats are compared at every 97th sample, the lossy
            // one at a single sample.
            const std::vector<float> got = readFloats(0, frames, f.channels);
            if (f.code == code("????")) // lossy: the sound, not the samples
                EXPECT_NEAR(got[1000], written[1000], f.tolerance);
            else
                for (size_t i = 0; i < got.size(); i += 97)
                    ASSERT_NEAR(got[i], written[i], f.tolerance) << i;
        }
    }
}

TEST_F(SoundFile, AFileNoFormatReadsAnswersMinusOneAndKeepsItsNameForWriting)
{
    zovtest::writeFile(at("junk.wav"), std::string(300, 'x'));
    // Three hundred letters carry no header any reader accepts, and the name does not select the
    // raw format, so the open answers -1.
    EXPECT_EQ(open(pathId, "junk.wav"), -1);
    EXPECT_EQ(x->opened, 0);
    EXPECT_EQ(callLong(x, "getlength"), 0);
    // Must stop the test if null, because the next check builds a string from the pointer. The
    // kept name is what a later "writefloats" uses as its target.
    ASSERT_NE(x->file, nullptr);
    EXPECT_EQ(std::string(x->file), at("junk.wav"));
    // Through the path layer a missing file answers the layer's error.
    path_setdefault(pathId, 0);
    // The two failures stay distinguishable: -1 means that a file was found but not understood,
    // any other nonzero value comes from the path layer.
    const long missing = open(0, "none.wav");
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, -1);
}

TEST_F(SoundFile, ReadsMixStereoDownAndCopyMonoUp)
{
    const std::vector<float> stereo = {0.5f, -0.25f, 0.125f, 0.375f, -1.0f, 0.0f};
    ASSERT_TRUE(writeWithSndfile(at("s.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stereo));
    ASSERT_EQ(open(pathId, "s.wav"), 0);
    // One channel asked of a stereo file gives the mean of each pair: (0.5 - 0.25) / 2 = 0.125,
    // (0.125 + 0.375) / 2 = 0.25 and (-1 + 0) / 2 = -0.5.
    EXPECT_EQ(readFloats(0, 3, 1), (std::vector<float>{0.125f, 0.25f, -0.5f}));
    // Interleaved: frame i of channel c at i x channels + c; past the end, zeros.
    EXPECT_EQ(readFloats(1, 3, 2), (std::vector<float>{0.125f, 0.375f, -1.0f, 0.0f, 0.0f, 0.0f}));
    // Before the first frame, zeros; the same for every channel count asked.
    EXPECT_EQ(readFloats(-2, 3, 2), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.5f, -0.25f}));
    // Asking for more channels than the file has repeats its last one: frame 0 is 0.5, -0.25 and
    // again -0.25. Frame -1 lies before the file and gives three zeros.
    EXPECT_EQ(readFloats(-1, 2, 3), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f, -0.25f, -0.25f}));
    // A read that starts beyond the three frames still fills the whole buffer with zeros,
    // replacing the -7 put there by the helper.
    EXPECT_EQ(readFloats(5, 2, 2), std::vector<float>(4, 0.0f));

    const std::vector<float> mono = {0.25f, -0.5f};
    ASSERT_TRUE(writeWithSndfile(at("m.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, mono));
    ASSERT_EQ(open(pathId, "m.wav"), 0);
    // Exact comparison works despite the 16-bit file: 0.25 x 32767 = 8191.75 is stored as 8192 and
    // -0.5 x 32767 = -16383.5 as -16384, and over 32768 these are 0.25 and -0.5 again.
    EXPECT_EQ(readFloats(0, 2, 2), (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
    EXPECT_EQ(readFloats(0, 2, 3), (std::vector<float>{0.25f, 0.25f, 0.25f, -0.5f, -0.5f, -0.5f}));
}

TEST_F(SoundFile, ForceFloatTakesIntegerWordsAsFloats)
{
    // A raw file of one 32-bit word, the bits of 0.75f, most significant byte first.
    zovtest::writeFile(at("w.raw"), std::string("\x3f\x40\x00\x00", 4));
    // No header is present; the file is taken as raw data, one channel of big-endian 32-bit words,
    // so 4 bytes make one frame.
    ASSERT_EQ(open(pathId, "w.raw"), 0);
    EXPECT_EQ(callLong(x, "getformat"), long(code("DATA")));
    EXPECT_EQ(callLong(x, "getlength"), 1);
    // By default the word is a signed integer scaled by 2^31: 0x3f400000 / 2^31 is about 0.494,
    // not the 0.75 its bits spell as a float.
    EXPECT_FLOAT_EQ(readFloats(0, 1, 1)[0], float(0x3f400000 / 2147483648.0));
    t_atom on;
    atom_setlong(&on, 1);
    // The attribute is set with the file already open and takes effect on the next read, without a
    // second open.
    ASSERT_EQ(object_attr_setvalueof(x, gensym("forcefloat"), 1, &on), 0);
    EXPECT_EQ(readFloats(0, 1, 1)[0], 0.75f);
}

TEST_F(SoundFile, RawLengthIsTheBytesOverFourOnBothPaths)
{
    // 103 bytes: 103 / 4 = 25 whole words, and the 3 bytes left over are dropped instead of
    // counting as a frame.
    zovtest::writeFile(at("r.data"), std::string(4 * 25 + 3, '\x01'));
    path_setdefault(pathId, 0);
    for (short path : {pathId, short(0)}) {
        ASSERT_EQ(open(path, "r.data"), 0);
        EXPECT_EQ(callLong(x, "getlength"), 25) << path;
        // A raw file states no rate, so 44100 is assumed.
        EXPECT_EQ(callLong(x, "getsr"), 44100);
    }
}

std::string fixture(const std::string &name)
{
    return zovtest::fixtureFile("soundfiles/" + name);
}

TEST_F(SoundFile, TakesInstrumentValuesAndMarkersFromAiff)
{
    std::filesystem::copy_file(fixture("markers.aiff"), at("markers.aiff"));
    // Set beforehand, the values stay when the file has no instrument chunk.
    x->instrument[JSOUNDFILE_GAIN] = 9;
    std::filesystem::copy_file(fixture("s24.aiff"), at("s24.aiff"));
    ASSERT_EQ(open(pathId, "s24.aiff"), 0);
    // The 9 set by hand survives the open: a file without instrument data does not reset the
    // fields to defaults.
    EXPECT_EQ(callLong(x, "getgain"), 9);
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(1)), 0);

    path_setdefault(pathId, 0);
    for (short path : {pathId, short(0)}) {
        ASSERT_EQ(open(path, "markers.aiff"), 0);
        EXPECT_EQ(callLong(x, "getformat"), long(code("AIFF")));
        // Values held by the fixture's instrument chunk. Both ways of opening must give the same
        // set, including the negative gain, which shows that the sign is kept.
        const struct {
            const char *message;
            long value;
        } values[] = {{"getsustainloopmode", 1}, {"getsustainloopstart", 1}, {"getsustainloopend", 2},
                      {"getreleaseloopmode", 0}, {"getreleaseloopstart", 0}, {"getreleaseloopend", 0},
                      {"getbasepitch", 60},      {"getdetune", 0},           {"getlowpitch", 0},
                      {"gethighpitch", 127},     {"getlowvelocity", 1},      {"gethighvelocity", 127},
                      {"getgain", -3}};
        for (const auto &v : values)
            EXPECT_EQ(callLong(x, v.message), v.value) << v.message;
        // A search takes a marker's id and answers its position in frames. An id that is absent,
        // as 3 is here, answers 0, so a marker at frame 0 looks the same as none.
        EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(1)), 10);
        EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(2)), 400);
        EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(3)), 0);
    }
    // Closing drops the marker block and clears its pointer, so id 2, found a moment ago, now
    // answers 0.
    callLong(x, "close");
    EXPECT_EQ(x->markers, nullptr);
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(2)), 0);
}

/* An AIFF of one frame with a MARK chunk: markers of the given ids, positions and names. */
std::string aiffWithMarkers(const std::vector<std::pair<int, std::string>> &markers, uint16_t claimed)
{
    // AIFF numbers are big-endian. The char casts keep the low 8 bits of each part, so a 32-bit
    // value is written as two 16-bit halves, high half first.
    auto be16 = [](std::string &s, unsigned v) { s += char(v >> 8), s += char(v); };
    auto be32 = [&](std::string &s, uint32_t v) { be16(s, v >> 16), be16(s, v & 0xFFFF); };
    std::string mark;
    // The count is written as given and is independent of the records that follow, which lets a
    // caller claim more markers than exist.
    be16(mark, claimed);
    // Positions follow from the order alone: the first marker is at 100, the second at 200, and so
    // on.
    uint32_t position = 100;
    for (const auto &[id, name] : markers) {
        be16(mark, unsigned(id));
        be32(mark, position);
        position += 100;
        // Names are Pascal strings: a length byte, then the characters. Length byte and text
        // together must take an even number of bytes, so "ab" (1 + 2) gets a padding zero and
        // "xyz" (1 + 3) none.
        mark += char(name.size());
        mark += name;
        if (name.size() % 2 == 0)
            mark += '\0';
    }
    std::string body = "AIFF";
    body += "COMM";
    // The size counts what follows it in the chunk: channels 2, frames 4, bits 2 and the 80-bit
    // rate 10 make 18.
    be32(body, 18);
    be16(body, 1);
    be32(body, 1);
    be16(body, 16);
    unsigned char rate[10];
    double_to_ieee_80(rate, 44100);
    body.append(reinterpret_cast<char *>(rate), 10);
    body += "MARK";
    be32(body, uint32_t(mark.size()));
    body += mark;
    // Chunks start on even offsets; the padding byte is not part of the size, which was written
    // before it.
    if (mark.size() % 2)
        body += '\0';
    body += "SSND";
    // Ten bytes: the offset and block size, both 0 and 4 bytes long, then the one 16-bit sample.
    be32(body, 10);
    be32(body, 0);
    be32(body, 0);
    be16(body, 0x1234);
    std::string file = "FORM";
    // The outer size covers everything after itself, including the "AIFF" tag, so it can only be
    // written once the body is complete.
    be32(file, uint32_t(body.size()));
    return file + body;
}

TEST_F(SoundFile, SearchesMarkersOverNamesOfEveryLengthAndStopsAtTheBlocksEnd)
{
    // Names of odd and even lengths move the walk by 7 + length, plus one for an even length.
    zovtest::writeFile(at("m.aif"), aiffWithMarkers({{4, ""}, {7, "ab"}, {9, "xyz"}, {11, "long name"}}, 4));
    // The records take 8, 10, 10 and 16 bytes: 7 + 0 + 1, 7 + 2 + 1, 7 + 3 and 7 + 9. A wrong step
    // at the empty or the even name would miss the later ids.
    ASSERT_EQ(open(pathId, "m.aif"), 0);
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(9)), 300); // the third marker
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(11)), 400);
    // A count of 65,535 over two records: the walk ends inside the block.
    zovtest::writeFile(at("lying.aif"), aiffWithMarkers({{4, "a"}, {5, "bb"}}, 65535));
    ASSERT_EQ(open(pathId, "lying.aif"), 0);
    // Id 5 is the last real record and must still be found; id 6 makes the walk run on until the
    // block ends, where it has to give up with 0.
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(5)), 200);
    EXPECT_EQ(callLong(x, "searchmarkers", reinterpret_cast<void *>(6)), 0);
}

TEST_F(SoundFile, OpensTheSystemsOwnSixChannelWave)
{
    // The system's extended WAVE header (GUID 28 bytes into "fmt "), then float samples.
    const int channels = 6, frames = 50;
    t_filehandle fh = nullptr;
    ASSERT_EQ(zov::files::openFileHandle(at("six.wav").c_str(), 3, true, &fh), 0);
    // The size argument is in bytes: 50 frames x 6 channels x 4 bytes = 1200. The header must go
    // first, as the samples are written right after it.
    ASSERT_EQ(sndfile_writeheader(fh, code("WAVE"), frames * channels * 4, channels, 4, 48000, code("FL32")), 0);
    std::vector<float> samples = ramp(frames, channels);
    // The count is passed by address and is in bytes, not samples.
    t_ptr_uint count = samples.size() * 4;
    ASSERT_EQ(sysfile_write(fh, &count, samples.data()), 0);
    sysfile_close(fh);
    // Zero channels mean that libsndfile could not open the file, so the opens below succeed only
    // through the system's own reader.
    ASSERT_EQ(readWithSndfile(at("six.wav")).channels, 0) << "libsndfile refuses this layout";

    path_setdefault(pathId, 0);
    for (short path : {pathId, short(0)}) {
        ASSERT_EQ(open(path, "six.wav"), 0);
        EXPECT_EQ(callLong(x, "getformat"), long(code("WAVE")));
        EXPECT_EQ(callLong(x, "getchannelcount"), channels);
        EXPECT_EQ(callLong(x, "getsr"), 48000);
        EXPECT_EQ(callLong(x, "getlength"), frames);
        // Float samples need no scaling, so the comparison is exact.
        EXPECT_EQ(readFloats(0, frames, channels), samples);
    }
}

TEST_F(SoundFile, RefusesReadersOfTooManyChannelsOrNoRate)
{
    // The system's own layout, which only our reader takes: 2,000 channels; then a rate of 0.
    const struct {
        const char *name;
        long channels;
        bool zeroRate;
    } cases[] = {{"many.wav", 2000, false}, {"norate.wav", 6, true}, {"fine.wav", 1024, false}};
    // The accepted file comes last, so a refusal must not spoil the next open. 1024 channels pass
    // and 2000 do not.
    for (const auto &c : cases) {
        t_filehandle fh = nullptr;
        ASSERT_EQ(zov::files::openFileHandle(at(c.name).c_str(), 3, true, &fh), 0);
        // Two frames of 16-bit samples: 2 x 2000 x 2 = 8000 bytes for the first case. The header
        // and data agree, so only the channel count or rate can cause a refusal.
        ASSERT_EQ(sndfile_writeheader(fh, code("WAVE"), 2 * c.channels * 2, c.channels, 2, 44100, code("NONE")), 0);
        std::string data(size_t(2 * c.channels * 2), '\x01');
        t_ptr_uint count = data.size();
        sysfile_write(fh, &count, data.data());
        if (c.zeroRate) {
            // Overwrites bytes 24 to 27, the sample rate in a WAVE header whose "fmt " chunk comes
            // first. The count is set again because the variable still belongs to the data write.
            const uint32_t zero = 0;
            sysfile_setpos(fh, SYSFILE_FROMSTART, 24);
            count = 4;
            sysfile_write(fh, &count, &zero);
        }
        sysfile_close(fh);
        EXPECT_EQ(open(pathId, c.name), c.channels == 1024 ? 0 : -1) << c.name;
        // After a refused open the channel count reads 0, not the number found in the header or
        // that of an earlier file.
        EXPECT_EQ(callLong(x, "getchannelcount"), c.channels == 1024 ? 1024 : 0) << c.name;
    }
}

TEST_F(SoundFile, TheSystemsWaveOfSixteenBitIntegersReadsScaled)
{
    const int channels = 4, frames = 3;
    t_filehandle fh = nullptr;
    ASSERT_EQ(zov::files::openFileHandle(at("int.wav").c_str(), 3, true, &fh), 0);
    ASSERT_EQ(sndfile_writeheader(fh, code("WAVE"), frames * channels * 2, channels, 2, 44100, code("NONE")), 0);
    std::vector<int16_t> words(size_t(frames * channels));
    // Twelve words from -4000 to 7000 in steps of 1000, so negative, zero and positive values are
    // covered.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = int16_t(int(i) * 1000 - 4000);
    t_ptr_uint count = words.size() * 2;
    ASSERT_EQ(sysfile_write(fh, &count, words.data()), 0);
    sysfile_close(fh);
    ASSERT_EQ(open(pathId, "int.wav"), 0);
    const std::vector<float> got = readFloats(0, frames, channels);
    // The scale is 32768, a power of two, so the division is exact in a float and equality can be
    // asked: -4000 becomes -0.1220703125.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(got[i], float(words[i]) / 32768.0f) << i;
}

} // namespace

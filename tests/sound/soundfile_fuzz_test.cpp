/* Hostile sound files opened through the path layer (read whole into a memory block, every
   format offered in turn), then read as floats and played for a few blocks: each input gives a
   reader within bounds or -1, and never a crash or a hang. Seeds: the committed fixtures, files
   of each format libsndfile writes, the system's own WAVE layouts, and files shaped like those
   that break the toolkit's own WAV and AIFF readers. Fixed seeds; run under the sanitizers. */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/pathtable.h"
#include "files/soundfileheader.h"
#include "object/objects.h"
#include "sound/audioformats.h"
#include "soundtest.h"
#include "fixturefiles.h"

namespace {

using Bytes = std::string;
using zovtest::code;

void be16(Bytes &s, unsigned v) { s += char(v >> 8), s += char(v); }
void be32(Bytes &s, uint32_t v) { be16(s, v >> 16), be16(s, v & 0xFFFF); }
void le16(Bytes &s, unsigned v) { s += char(v), s += char(v >> 8); }
void le32(Bytes &s, uint32_t v) { le16(s, v & 0xFFFF), le16(s, v >> 16); }

/* A WAVE whose extensible "fmt " claims 65,281 channels, in 51 bytes. */
Bytes hugeChannelWave()
{
    Bytes fmt;
    le16(fmt, 0xFFFE);
    le16(fmt, 0xFF01);
    le32(fmt, 44100);
    le32(fmt, 0xFFFFFFFF);
    le16(fmt, 0);
    le16(fmt, 16);
    Bytes body = "WAVEfmt ";
    le32(body, uint32_t(fmt.size()));
    body += fmt;
    body += "data";
    le32(body, 3);
    body += "abc";
    Bytes file = "RIFF";
    le32(file, uint32_t(body.size()));
    return file + body;
}

/* An AIFF of 4-bit samples, and one whose sound chunk says it is empty. */
Bytes aiff(unsigned bits, uint32_t ssndSize, const Bytes &sound)
{
    Bytes body = "AIFFCOMM";
    be32(body, 18);
    be16(body, 1);
    be32(body, 1000);
    be16(body, bits);
    unsigned char rate[10];
    double_to_ieee_80(rate, 8000);
    body.append(reinterpret_cast<char *>(rate), 10);
    body += "SSND";
    be32(body, ssndSize);
    be32(body, 0);
    be32(body, 0);
    body += sound;
    Bytes file = "FORM";
    be32(file, uint32_t(body.size()));
    return file + body;
}

class SoundFileFuzz : public zovtest::SoundTest {
protected:
    /* Opens `bytes` through the path layer and exercises what opened. */
    void exercise(const Bytes &bytes)
    {
        zovtest::writeFile(at("in"), bytes);
        t_jsoundfile *x = zovtest::newSoundFile();
        ASSERT_NE(x, nullptr);
        const long err = jsoundfile_open(x, 0, "in", -1, 512);
        if (err != 0) {
            EXPECT_EQ(x->opened, 0);
            EXPECT_EQ(x->reader, nullptr);
        } else {
            const long channels = jsoundfile_getchannelcount(x);
            const int64_t length = jsoundfile_getlength(x);
            ASSERT_GE(channels, 1);
            ASSERT_LE(channels, zov::sound::kMostChannels);
            ASSERT_GE(length, 0);
            // No length beyond what the bytes could hold, whatever the header says.
            EXPECT_LE(length, int64_t(bytes.size()) * zov::sound::kMostFramesPerByte) << jsoundfile_getformat(x);
            if (jsoundfile_getformat(x) == long(code("WAVE")) || jsoundfile_getformat(x) == long(code("AIFF"))) {
                EXPECT_LE(length, int64_t(bytes.size()) * 8) << "no WAV or AIFF coding packs more";
            }
            const int64_t frames = std::min<int64_t>(length + 3, 2048);
            std::vector<float> out(size_t(frames) * size_t(channels));
            jsoundfile_readfloats(x, out.data(), 0, frames, channels);
            const double rate = 44100;
            jsoundfile_preparetoplay(x, 256, &rate);
            jsoundfile_start(x);
            std::vector<std::vector<double>> buffers(size_t(channels), std::vector<double>(256));
            std::vector<double *> outputs;
            for (auto &b : buffers)
                outputs.push_back(b.data());
            for (int i = 0; i < 3; ++i)
                jsoundfile_playsamples(x, channels, 256, outputs.data(), nullptr);
        }
        object_free(x);
    }

    std::vector<Bytes> seeds()
    {
        std::vector<Bytes> found;
        for (const auto &entry : std::filesystem::directory_iterator(zovtest::fixtureFile("soundfiles"))) {
            if (entry.path().extension() != ".sh" && entry.path().extension() != ".au") // AU: no reader
                found.push_back(zovtest::readFile(entry.path()));
        }
        const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                               SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                               SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16};
        for (int format : formats) {
            EXPECT_TRUE(zovtest::writeWithSndfile(at("seed"), format, 2, 22050, zovtest::ramp(300, 2)));
            found.push_back(zovtest::readFile(at("seed")));
        }
        // The system's own WAVE layouts: plain 16-bit stereo and extended float of 6 channels.
        for (const auto &[channels, size, coding] :
             {std::tuple{2L, 2L, code("NONE")}, std::tuple{6L, 4L, code("FL32")}}) {
            t_filehandle fh = nullptr;
            EXPECT_EQ(zov::files::openFileHandle(at("seed").c_str(), 3, true, &fh), 0);
            sysfile_seteof(fh, 0);
            EXPECT_EQ(sndfile_writeheader(fh, code("WAVE"), 40 * channels * size, channels, size, 44100, coding), 0);
            Bytes data(size_t(40 * channels * size), '\x11');
            t_ptr_uint count = data.size();
            sysfile_write(fh, &count, data.data());
            sysfile_close(fh);
            found.push_back(zovtest::readFile(at("seed")));
        }
        found.push_back(hugeChannelWave());
        found.push_back(aiff(4, 8 + 500, Bytes(500, '\x5a')));
        found.push_back(aiff(16, 0, Bytes(327 - 54, '\0')));
        found.push_back(aiff(16, 0xFFFFFFFF, Bytes(100, '\x01')));
        return found;
    }
};

Bytes mutated(std::mt19937 &rng, Bytes s)
{
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (rng() % 5) {
        case 0: s[rng() % s.size()] = char(rng()); break;
        case 1: s.resize(rng() % (s.size() + 1)); break;
        case 2: s.insert(rng() % (s.size() + 1), Bytes(1 + rng() % 8, char(rng()))); break;
        case 3: { // a lying 32-bit field in the first 80 bytes
            const size_t at = rng() % std::min<size_t>(s.size(), 80);
            const uint32_t lie = rng() % 3 == 0 ? 0xFFFFFFFFu : rng();
            for (size_t b = 0; b < 4 && at + b < s.size(); ++b)
                s[at + b] = char(lie >> (8 * b));
            break;
        }
        default: s.erase(rng() % s.size(), 1 + rng() % 16); break;
        }
    }
    return s;
}

TEST_F(SoundFileFuzz, SeedsOpenAsTheirFormat)
{
    // The seeds themselves are good files (bar the last four): each opens.
    const std::vector<Bytes> all = seeds();
    path_setdefault(pathId, 0);
    for (size_t i = 0; i + 4 < all.size(); ++i) {
        zovtest::writeFile(at("in"), all[i]);
        t_jsoundfile *x = zovtest::newSoundFile();
        EXPECT_EQ(jsoundfile_open(x, 0, "in", -1, 0), 0) << i;
        EXPECT_NE(jsoundfile_getformat(x), long(code("DATA"))) << i;
        object_free(x);
    }
}

TEST_F(SoundFileFuzz, MutatedFilesGiveAReaderOrMinusOne)
{
    path_setdefault(pathId, 0);
    std::mt19937 rng(7601);
    const std::vector<Bytes> all = seeds();
    for (const Bytes &seed : all)
        exercise(seed);
    for (int round = 0; round < 1200; ++round) {
        const Bytes &seed = all[rng() % all.size()];
        SCOPED_TRACE(round);
        exercise(mutated(rng, seed));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(SoundFileFuzz, EveryCutOfASmallFileOpens)
{
    path_setdefault(pathId, 0);
    const std::vector<Bytes> all = seeds();
    for (size_t which : {size_t(0), all.size() - 6, all.size() - 5}) {
        const Bytes &seed = all[which];
        for (size_t cut = 0; cut < std::min<size_t>(seed.size(), 400); cut += 3)
            exercise(seed.substr(0, cut));
    }
}

} // namespace

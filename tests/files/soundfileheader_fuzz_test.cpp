/* The sound-file header reader on damaged and made-up input over a memory handle: flipped,
   dropped and inserted bytes and lying size fields in the writer's headers and the committed
   fixtures, every cut of each seed, random bytes behind a valid chunk header. Each read answers
   a consistent record or -1, never reads past the given bytes (each input sits in a block of
   exactly its size) and never allocates more than the file holds. Fixed seeds. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/soundfileheader.h"
#include "kernel/memory.h"
#include "filestest.h"
#include "fixturefiles.h"

namespace {

using SoundFileHeaderFuzz = zovtest::FilesTest;
using Bytes = std::vector<unsigned char>;

using zovtest::code;

/* Reads `input` as `type` from a block of exactly its size and checks the record. */
short readOnce(const Bytes &input, uint32_t type)
{
    char *block = sysmem_newptr(input.empty() ? 1 : input.size());
    if (!input.empty())
        std::memcpy(block, input.data(), input.size());
    t_filehandle fh = nullptr;
    EXPECT_EQ(sysfile_openptrsize(block, input.size(), 0, &fh), 0);
    t_soundfileinfo info{};
    const short err = zov::files::soundfileInfoFromHandle(fh, type, &info);
    sysfile_close(fh);
    sysmem_freeptr(block);
    EXPECT_TRUE(err == 0 || err == -1) << err;
    if (err == 0) {
        EXPECT_GT(info.channels, 0);
        EXPECT_GT(info.samplesize, 0);
        EXPECT_EQ(info.framesize, int64_t(info.channels) * info.samplesize);
        EXPECT_GE(info.datasize, 0);
        EXPECT_LE(info.datasize + info.dataoffset, int64_t(std::max<std::size_t>(input.size(), info.dataoffset)));
        EXPECT_EQ(info.frames, info.datasize / info.framesize);
        // The blocks hold only what the file had, beyond their least sizes.
        if (info.inst) {
            EXPECT_EQ(sysmem_ptrsize(info.inst), 28u);
        }
        if (info.mark) {
            EXPECT_LE(sysmem_ptrsize(info.mark), std::max<std::size_t>(272, input.size()));
        }
    } else {
        EXPECT_EQ(info.inst, nullptr);
        EXPECT_EQ(info.mark, nullptr);
    }
    sysmem_freeptr(info.inst);
    sysmem_freeptr(info.mark);
    return err;
}

/* A header from the writer followed by `data` bytes of samples. */
Bytes written(uint32_t type, long channels, long samplesize, uint32_t compression, std::size_t data)
{
    t_handle h = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    Bytes out;
    if (sysfile_openhandle(h, FILEHANDLE_WRITABLE | FILEHANDLE_GROWABLE, &fh) != 0)
        return out;
    EXPECT_EQ(sndfile_writeheader(fh, type, int64_t(data), channels, samplesize, 44100, compression), 0);
    uint64_t size = 0;
    sysfile_geteof_64(fh, &size);
    out.assign(reinterpret_cast<unsigned char *>(*h), reinterpret_cast<unsigned char *>(*h) + size);
    sysfile_close(fh);
    sysmem_freehandle(h);
    out.resize(out.size() + data, 0x55);
    return out;
}

Bytes fixtureBytes(const char *name)
{
    std::ifstream in(zovtest::fixtureFile(std::string("soundfiles/") + name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Seed {
    Bytes bytes;
    uint32_t type;
};

std::vector<Seed> seeds()
{
    std::vector<Seed> s = {
        {written(code("WAVE"), 2, 2, code("NONE"), 64), code("WAVE")},
        {written(code("WAVE"), 6, 4, code("FL32"), 96), code("WAVE")},
        {written(code("AIFF"), 2, 3, code("NONE"), 60), code("AIFF")},
        {written(code("AIFF"), 1, 4, code("FL32"), 32), code("AIFC")},
        {written(code("ULAW"), 1, 1, code("ULAW"), 16), code("NxTS")},
    };
    const struct {
        const char *name;
        uint32_t type;
    } files[] = {{"s16_stereo.wav", code("WAVE")}, {"float_6ch.wav", code("WAVE")}, {"s24.aiff", code("AIFF")},
                 {"markers.aiff", code("AIFF")},   {"sowt.aifc", code("AIFC")},     {"ulaw.au", code("NxTS")}};
    for (const auto &f : files) {
        Bytes b = fixtureBytes(f.name);
        EXPECT_FALSE(b.empty()) << f.name;
        s.push_back({b, f.type});
    }
    return s;
}

/* Sizes that lie most often break readers: 0, 1, odd, all ones, just past the end. */
uint32_t lyingSize(std::mt19937 &rng, std::size_t fileSize)
{
    const uint32_t choices[] = {0, 1, 7, 17, 18, 44, 45, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8,
                                uint32_t(fileSize), uint32_t(fileSize + 1)};
    return choices[rng() % (sizeof choices / sizeof choices[0])];
}

Bytes mutate(Bytes b, std::mt19937 &rng)
{
    const int edits = 1 + int(rng() % 5);
    for (int k = 0; k < edits && !b.empty(); ++k) {
        const std::size_t at = rng() % b.size();
        switch (rng() % 5) {
        case 0:
            b[at] = uint8_t(rng());
            break;
        case 1:
            b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + rng() % 8));
            break;
        case 2:
            b.insert(b.begin() + at, uint8_t(rng()));
            break;
        default: {
            // A size field: four bytes at a chunk-aligned place, either byte order.
            const std::size_t where = (at & ~std::size_t(1)) + 4 < b.size() ? (at & ~std::size_t(1)) : 0;
            const uint32_t v = lyingSize(rng, b.size());
            for (int i = 0; i < 4 && where + i < b.size(); ++i)
                b[where + i] = uint8_t(rng() % 2 ? v >> (8 * i) : v >> (24 - 8 * i));
            break;
        }
        }
    }
    return b;
}

TEST_F(SoundFileHeaderFuzz, MutatedSeedsGiveARecordOrRefusal)
{
    std::mt19937 rng(0x50F11E);
    const std::vector<Seed> all = seeds();
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const Seed &seed = all[round % all.size()];
        accepted += readOnce(mutate(seed.bytes, rng), seed.type) == 0;
    }
    // Mutations are mostly small: many inputs still read, so the checks above ran on records.
    EXPECT_GT(accepted, 400);
}

TEST_F(SoundFileHeaderFuzz, EveryCutOfEverySeed)
{
    for (const Seed &seed : seeds()) {
        const std::size_t most = std::min<std::size_t>(seed.bytes.size(), 400);
        for (std::size_t cut = 0; cut <= most; ++cut)
            readOnce(Bytes(seed.bytes.begin(), seed.bytes.begin() + cut), seed.type);
    }
}

TEST_F(SoundFileHeaderFuzz, RandomBytesBehindChunkHeaders)
{
    std::mt19937 rng(0xA1FF);
    const char *heads[][2] = {{"FORM", "AIFC"}, {"RIFF", "WAVE"}, {".snd", ""}};
    const char *chunks[] = {"COMM", "SSND", "INST", "MARK", "fmt ", "data", "APPL"};
    const uint32_t types[] = {code("AIFF"), code("WAVE"), code("NxTS")};
    for (int round = 0; round < 3000; ++round) {
        const int family = round % 3;
        Bytes b(heads[family][0], heads[family][0] + 4);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(rng()));
        b.insert(b.end(), heads[family][1], heads[family][1] + std::strlen(heads[family][1]));
        const int count = 1 + int(rng() % 5);
        for (int c = 0; c < count; ++c) {
            const char *id = chunks[rng() % 7];
            b.insert(b.end(), id, id + 4);
            const uint32_t size = rng() % 4 ? uint32_t(rng() % 64) : lyingSize(rng, b.size());
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(family == 1 ? size >> (8 * i) : size >> (24 - 8 * i)));
            const std::size_t body = rng() % 80;
            for (std::size_t i = 0; i < body; ++i)
                b.push_back(uint8_t(rng() % 3 ? rng() % 4 : rng()));
        }
        readOnce(b, types[family]);
    }
}

} // namespace

/* The AIFF reader's instrument and marker blocks: their layouts, padding, and chunks whose
   lengths and counts lie (an INST of 3 bytes, a length of 0xFFFFFFFF, a count of 65,535). Each
   file also goes through the exercise the fuzz target aiffchunks runs. */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aiffchunkexercise.h"

namespace aiffchunkstest {

using Bytes = std::vector<uint8_t>;

void be16(Bytes &b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void be32(Bytes &b, uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

/* A chunk with `body`; `length` overrides the length field; odd bodies get their pad byte
   unless `pad` is false. */
Bytes chunk(const char *id, const Bytes &body, int64_t length = -1, bool pad = true)
{
    Bytes b(id, id + 4);
    be32(b, length < 0 ? uint32_t(body.size()) : uint32_t(length));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        b.push_back(0);
    return b;
}

/* FORM AIFF with a mono 16-bit 44.1 kHz COMM, an empty SSND, then `rest`. */
Bytes aiff(const Bytes &rest)
{
    Bytes comm;
    be16(comm, 1);
    be32(comm, 0);
    be16(comm, 16);
    const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate, rate + 10);
    Bytes ssnd;
    be32(ssnd, 0);
    be32(ssnd, 0);
    Bytes body{'A', 'I', 'F', 'F'};
    for (const Bytes &c : {chunk("COMM", comm), chunk("SSND", ssnd), rest})
        body.insert(body.end(), c.begin(), c.end());
    Bytes file{'F', 'O', 'R', 'M'};
    be32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes instBody()
{
    Bytes b{60, 0xFE, 10, 100, 1, 127};
    be16(b, 0xFFFA); // gain -6
    for (unsigned v : {1u, 7u, 8u, 2u, 9u, 10u})
        be16(b, v);
    return b;
}

Bytes marker(unsigned id, uint32_t position, const std::string &name)
{
    Bytes b;
    be16(b, id);
    be32(b, position);
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if ((name.size() & 1) == 0)
        b.push_back(0);
    return b;
}

Bytes markBody(unsigned count, const std::vector<Bytes> &markers)
{
    Bytes b;
    be16(b, count);
    for (const Bytes &m : markers)
        b.insert(b.end(), m.begin(), m.end());
    return b;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint16_t h16(const void *p, int at)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const char *>(p) + at, 2);
    return v;
}

uint32_t h32(const void *p, int at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const char *>(p) + at, 4);
    return v;
}

struct Read {
    std::unique_ptr<juce::AudioFormatReader> reader;
    const void *inst = nullptr;
    const void *mark = nullptr;
};

Read read(const Bytes &file)
{
    static juce::AiffAudioFormat format;
    Read r;
    r.reader.reset(format.createReaderFor(new juce::MemoryInputStream(file.data(), file.size(), true), true));
    if (r.reader) {
        r.inst = r.reader->getInstrumentData();
        r.mark = r.reader->getMarkerData();
    }
    zovtest::exerciseAiffChunkBytes(file.data(), file.size());
    return r;
}

TEST(AiffChunks, FileWithoutTheChunksHasNeitherBlock)
{
    Read r = read(aiff({}));
    ASSERT_TRUE(r.reader);
    EXPECT_EQ(r.inst, nullptr);
    EXPECT_EQ(r.mark, nullptr);
}

TEST(AiffChunks, InstrumentBlockLayoutInHostOrder)
{
    // An odd-length chunk before it: the next chunk starts after its pad byte.
    Read r = read(aiff(chunk("APPL", {1, 2, 3}) + chunk("INST", instBody())));
    ASSERT_TRUE(r.inst);
    const auto *b = static_cast<const uint8_t *>(r.inst);
    EXPECT_EQ(std::memcmp(b, "INST", 4), 0);
    EXPECT_EQ(h32(b, 4), 20u);
    EXPECT_EQ(Bytes(b + 8, b + 14), (Bytes{60, 0xFE, 10, 100, 1, 127}));
    EXPECT_EQ(int16_t(h16(b, 14)), -6);
    const unsigned loops[] = {1, 7, 8, 2, 9, 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h16(b, 16 + 2 * i), loops[i]) << "field at " << 16 + 2 * i;
    EXPECT_EQ(r.reader->metadataValues["Loop0StartIdentifier"], "7");
}

TEST(AiffChunks, ShortAndOverlongInstrumentChunks)
{
    struct Case {
        const char *what;
        Bytes file;
        uint32_t held;
        Bytes notes; // bytes 8..13
        uint16_t sustainBegin;
    };
    const Bytes full = instBody();
    const Case cases[] = {
        {"three bytes", aiff(chunk("INST", {60, 1, 2})), 3, {60, 1, 2, 0, 0, 0}, 0},
        // The length claims 4 GB at the file's end: what is there is read, nothing more.
        {"length 0xFFFFFFFF", aiff(chunk("INST", full, 0xFFFFFFFF)), 20, Bytes(full.begin(), full.begin() + 6), 7},
        {"length past a cut body", aiff(chunk("INST", Bytes(full.begin(), full.begin() + 12), 20, false)), 12,
         Bytes(full.begin(), full.begin() + 6), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read(c.file);
        ASSERT_TRUE(r.inst);
        const auto *b = static_cast<const uint8_t *>(r.inst);
        EXPECT_EQ(h32(b, 4), c.held);
        EXPECT_EQ(Bytes(b + 8, b + 14), c.notes);
        EXPECT_EQ(h16(b, 18), c.sustainBegin);
        EXPECT_EQ(h16(b, 26), c.held >= 20 ? 10u : 0u);
    }
}

TEST(AiffChunks, MarkerBlockLayoutAndPadding)
{
    // "ab": count byte and two letters are odd, so a pad byte follows; "xyz" needs none.
    const Bytes body = markBody(2, {marker(3, 1000, "ab"), marker(4, 70000, "xyz")});
    Read r = read(aiff(chunk("MARK", body)));
    ASSERT_TRUE(r.mark);
    const auto *b = static_cast<const uint8_t *>(r.mark);
    EXPECT_EQ(std::memcmp(b, "MARK", 4), 0);
    EXPECT_EQ(h32(b, 4), body.size());
    EXPECT_EQ(h16(b, 8), 2u);
    EXPECT_EQ(h16(b, 10), 3u);
    EXPECT_EQ(h32(b, 12), 1000u);
    EXPECT_EQ(Bytes(b + 16, b + 20), (Bytes{2, 'a', 'b', 0}));
    EXPECT_EQ(h16(b, 20), 4u) << "the second marker follows the first's pad byte";
    EXPECT_EQ(h32(b, 22), 70000u);
    EXPECT_EQ(Bytes(b + 26, b + 30), (Bytes{3, 'x', 'y', 'z'}));
    EXPECT_EQ(r.reader->metadataValues["CueLabel1Text"], "xyz");
}

TEST(AiffChunks, MarkerCountsAndLengthsAreCheckedAgainstTheBlock)
{
    struct Case {
        const char *what;
        Bytes file;
        uint32_t held;
        const char *cues;
        uint32_t lastPosition; // of the second marker, at offset 20 (0: not converted)
    };
    const Bytes two = markBody(65535, {marker(1, 5, "a"), marker(2, 6, "b")});
    const Bytes cut = markBody(2, {marker(1, 5, "a")}) + Bytes{0, 2, 0, 0};
    const Case cases[] = {
        {"count 65535 with two markers", aiff(chunk("MARK", two)), uint32_t(two.size()), "2", 6},
        {"length 0xFFFFFFFF at the end", aiff(chunk("MARK", two, 0xFFFFFFFF)), uint32_t(two.size()), "2", 6},
        // The second marker's fields run past the block: it stays as stored (big-endian).
        {"second marker cut", aiff(chunk("MARK", cut)), uint32_t(cut.size()), "1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read(c.file);
        ASSERT_TRUE(r.mark);
        EXPECT_EQ(h32(r.mark, 4), c.held);
        EXPECT_EQ(r.reader->metadataValues["NumCuePoints"], c.cues);
        EXPECT_EQ(h32(r.mark, 12), 5u);
        if (c.lastPosition != 0)
            EXPECT_EQ(h32(r.mark, 20), c.lastPosition);
        else
            EXPECT_EQ(h16(r.mark, 18), 0x0200u) << "bytes 00 02 left as in the file";
    }
}

} // namespace aiffchunkstest

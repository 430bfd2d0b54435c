/*
 * Feeds one byte string to two readers and compares what they make of it. JUCE's reader goes
 * first, and its marker block is copied out at the length it states. The same input then reaches
 * soundfileInfoFromHandle through an in-memory file handle. The resulting blocks are compared only
 * where both readers produced one and occursOnce finds a single chunk id.
 */
#include "aiffchunkexercise.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "files/soundfileheader.h"
#include "kernel/memory.h"

namespace zovtest {

namespace aiffexercise {

uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t host32(const unsigned char *p)
{
    // Copied rather than cast, since a position need not be 4-byte aligned: after a first marker
    // named "ab" the second starts at offset 20 and its position at 22.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Marker {
    uint16_t id;
    uint32_t position;
    bool operator==(const Marker &o) const { return id == o.id && position == o.position; }
};

/* The markers of a host-order marker block of `size` bytes, walked as the reader documents. */
std::vector<Marker> walkMarkers(const unsigned char *block, std::size_t size)
{
    std::vector<Marker> out;
    // Eight bytes of id and length, then the two-byte marker count, must be there before the count
    // can be read.
    if (size < 10)
        return out;
    const unsigned count = host16(block + 8);
    std::size_t at = 10;
    for (unsigned i = 0; i < count && at + 7 <= size; ++i) {
        const std::size_t name = 1 + std::size_t(block[at + 6]);
        // Names are padded to an even size, length byte included: "ab" takes 3 bytes plus a pad,
        // so its record is 10 bytes, and "xyz" takes 4, also giving 10.
        const std::size_t record = 6 + name + (name & 1);
        if (at + record > size)
            break;
        out.push_back({host16(block + at), host32(block + at + 2)});
        at += record;
    }
    return out;
}

// Matches at any offset, not just at chunk starts, so the four letters inside sound data count
// too. That may skip a valid comparison, but avoids one where the readers could have picked
// different chunks.
bool occursOnce(const uint8_t *data, std::size_t size, const char *id)
{
    int found = 0;
    for (std::size_t i = 0; i + 4 <= size && found < 2; ++i)
        if (std::memcmp(data + i, id, 4) == 0)
            ++found;
    return found == 1;
}

constexpr uint32_t kAiff = uint32_t('A') << 24 | uint32_t('I') << 16 | uint32_t('F') << 8 | uint32_t('F');

} // namespace aiffexercise
using namespace aiffexercise;

void exerciseAiffChunkBytes(const uint8_t *data, std::size_t size)
{
    // The bytes sit in a block of exactly their size, so that reading past them is caught.
    std::vector<uint8_t> exact(data, data + size);
    juce::AiffAudioFormat format;
    auto *stream = new juce::MemoryInputStream(exact.data(), exact.size(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream, true));
    const unsigned char *inst = nullptr, *mark = nullptr;
    std::vector<unsigned char> markCopy;
    if (reader) {
        inst = static_cast<const unsigned char *>(reader->getInstrumentData());
        mark = static_cast<const unsigned char *>(reader->getMarkerData());
        if (inst) {
            EXPECT_EQ(std::memcmp(inst, "INST", 4), 0);
            EXPECT_LE(host32(inst + 4), size);
        }
        if (mark) {
            EXPECT_EQ(std::memcmp(mark, "MARK", 4), 0);
            const uint32_t held = host32(mark + 4);
            EXPECT_LE(held, size);
            // A copy of exactly the stated size: a walk that strays past it is caught.
            markCopy.assign(mark, mark + 8 + held);
        }
    }

    // Empty input still gets a one-byte block, while the handle is opened with the true size of 0.
    char *block = sysmem_newptr(size ? size : 1);
    if (size)
        std::memcpy(block, data, size);
    t_filehandle fh = nullptr;
    ASSERT_EQ(sysfile_openptrsize(block, size, 0, &fh), 0);
    // Zeroed so that inst and mark are null unless filled in; the checks and frees below rely on
    // it.
    t_soundfileinfo info{};
    const short err = zov::files::soundfileInfoFromHandle(fh, kAiff, &info);
    sysfile_close(fh);
    sysmem_freeptr(block);

    if (err == 0 && inst && info.inst && occursOnce(data, size, "INST")) {
        const auto *other = reinterpret_cast<const unsigned char *>(info.inst);
        EXPECT_EQ(std::memcmp(inst + 8, other + 8, 6), 0) << "notes and velocities";
        // Gain, then the sustain loop's three fields; the release loop from offset 22 on is not
        // compared.
        for (int at : {14, 16, 18, 20})
            EXPECT_EQ(host16(inst + at), host16(other + at)) << "field at " << at;
    }
    if (!markCopy.empty()) {
        const std::vector<Marker> ours = walkMarkers(markCopy.data(), markCopy.size());
        if (err == 0 && info.mark && occursOnce(data, size, "MARK")) {
            const auto *other = reinterpret_cast<const unsigned char *>(info.mark);
            // Its block is zero-filled beyond the bytes it copied: walk the same bytes.
            const std::size_t both = std::min<std::size_t>(sysmem_ptrsize(info.mark), markCopy.size());
            EXPECT_EQ(ours, walkMarkers(other, both));
        }
    }
    sysmem_freeptr(info.inst);
    sysmem_freeptr(info.mark);
}

} // namespace zovtest

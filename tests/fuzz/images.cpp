/* Any bytes as an image file and as Base64 text: the checks of the seeded suite
   (graphics/imagecodecs_test) through the surface interface.

   The decoders are the system's libpng, TurboJPEG and giflib, built without the fuzzer's
   coverage, so the fuzzer sees only this layer's few branches and cannot tell an input that
   went deep into a decoder from one refused at once. Two things make up for part of that. A
   PNG is read a second time with the checksum of every chunk set right: libpng refuses a chunk
   whose checksum is wrong before it reads a byte of it, so almost every change the fuzzer made
   inside a chunk stopped there, and its chunk readers and zlib saw only the seeds. And the
   dictionary (images.dict) holds the three formats' chunk names, markers and blocks, which
   random byte changes rarely make. */
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzcheck.h"
#include "imagebytes.h"

namespace {

uint32_t bigEndian32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

/* The PNG's bytes with each whole chunk's checksum (over its type and data) rewritten; false
   when the bytes are no PNG or every checksum was already right. A chunk cut short by the end
   of the bytes keeps what it has. */
bool withChunkChecksumsSet(const uint8_t *data, size_t size, std::vector<uint8_t> &out)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return false;
    out.assign(data, data + size);
    bool changed = false;
    for (size_t at = sizeof signature; size - at >= 12;) {
        const uint32_t length = bigEndian32(out.data() + at);
        if (length > size - at - 12)
            break;
        const size_t checksumAt = at + 8 + length;
        const auto checksum = static_cast<uint32_t>(crc32(0, out.data() + at + 4, static_cast<uInt>(length) + 4));
        if (bigEndian32(out.data() + checksumAt) != checksum) {
            for (int i = 0; i < 4; ++i)
                out[checksumAt + static_cast<size_t>(i)] = static_cast<uint8_t>(checksum >> (24 - 8 * i));
            changed = true;
        }
        at = checksumAt + 4;
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseImageBytes(data, size);
    std::vector<uint8_t> repaired;
    if (withChunkChecksumsSet(data, size, repaired))
        zovtest::exerciseImageBytes(repaired.data(), repaired.size());
    return 0;
}

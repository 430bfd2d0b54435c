/* Sound-file headers read by walking chunks through the file handle, one bounded read at a
   time, so a 3 GB recording costs a few small reads and a lying size field can only point past
   the end of the file, never make us read or allocate more than the file holds.

   The walk: each chunk's size (unsigned 32-bit) moves the position to the next chunk, an odd
   size followed by one pad byte. A cut file ends the walk as if it ended there; what was found
   by then decides. Sizes of the sample data are cut to the bytes after the data offset. The
   number of chunks one walk visits is capped, so a large file of tiny or empty chunks (zeros,
   say) cannot keep us reading for minutes.

   The system's own WAVE files put the extensible sub-format GUID 28 bytes into the "fmt "
   payload (the writer below); the published layout has it at 24 and reads as '????'. */

#include "files/soundfileheader.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "files/filedialogs.h"
#include "files/fileoperations.h"
#include "kernel/console.h"
#include "kernel/memory.h"

namespace zov::files {
namespace {

constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

constexpr long kInstSize = 28;
constexpr long kMarkMinSize = 272;
constexpr uint64_t kMarkMaxSize = 10 + 65535ull * 262;
constexpr int kMaxChunks = 100000;

uint16_t be16(const unsigned char *p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const unsigned char *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

void putBe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
void putBe32(unsigned char *p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
void putLe16(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void putLe32(unsigned char *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }

/* Host order is little-endian: fields named big-endian in a block are turned in place. */
void hostBe16(char *p) { putLe16(reinterpret_cast<unsigned char *>(p), be16(reinterpret_cast<unsigned char *>(p))); }
void hostBe32(char *p) { putLe32(reinterpret_cast<unsigned char *>(p), be32(reinterpret_cast<unsigned char *>(p))); }

int32_t saturatedInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v); // truncates toward zero
}

int32_t saturatedInt32(uint32_t v) { return v > 0x7FFFFFFFu ? std::numeric_limits<int32_t>::max() : int32_t(v); }

/* Reads through the handle at absolute positions, never past the file's end. */
class Reader {
public:
    explicit Reader(t_filehandle fh) : fh_(fh)
    {
        uint64_t eof = 0;
        if (sysfile_geteof_64(fh, &eof) == 0)
            eof_ = eof;
    }

    uint64_t eof() const { return eof_; }

    /* Up to `want` bytes at `at`; how many were read. */
    uint64_t readAt(uint64_t at, void *buffer, uint64_t want)
    {
        if (at >= eof_ || want == 0)
            return 0;
        if (want > eof_ - at)
            want = eof_ - at;
        if (sysfile_setpos_64(fh_, SYSFILE_FROMSTART, static_cast<int64_t>(at)) != 0)
            return 0;
        t_ptr_uint count = static_cast<t_ptr_uint>(want);
        if (sysfile_read(fh_, &count, buffer) != 0 && count == 0)
            return 0;
        return count < want ? count : want;
    }

    bool readExact(uint64_t at, void *buffer, uint64_t want) { return readAt(at, buffer, want) == want; }

    /* The bytes of the file after `offset`, the most a data size there can be. */
    uint64_t bytesAfter(uint64_t offset) const { return offset < eof_ ? eof_ - offset : 0; }

private:
    t_filehandle fh_;
    uint64_t eof_ = 0;
};

enum class Step { Next, Refuse };

/* What one walk made, freed again when the file is refused. */
struct Blocks {
    char *inst = nullptr;
    char *mark = nullptr;
};

void replaceBlock(char *&slot, char *block)
{
    if (slot)
        sysmem_freeptr(slot);
    slot = block;
}

/* A copy of the chunk's bytes that are present, at most `most`, zero-filled to at least
   `least`; null when memory cannot be had. */
char *copyChunk(Reader &r, uint64_t start, uint32_t size, uint64_t least, uint64_t most, uint64_t *copied)
{
    uint64_t want = 8 + uint64_t(size);
    if (want > most)
        want = most;
    want = std::min<uint64_t>(want, r.bytesAfter(start));
    const uint64_t blockSize = want > least ? want : least;
    char *block = sysmem_newptrclear(static_cast<t_ptr_uint>(blockSize));
    if (!block)
        return nullptr;
    *copied = r.readAt(start, block, want);
    return block;
}

void takeInst(Reader &r, uint64_t start, uint32_t size, Blocks &made)
{
    uint64_t copied = 0;
    char *block = copyChunk(r, start, size, kInstSize, kInstSize, &copied);
    if (!block)
        return;
    hostBe32(block + 4);
    for (int at : {14, 16, 18, 20})
        hostBe16(block + at);
    replaceBlock(made.inst, block);
}

void takeMark(Reader &r, uint64_t start, uint32_t size, Blocks &made)
{
    uint64_t copied = 0;
    char *block = copyChunk(r, start, size, kMarkMinSize, kMarkMaxSize, &copied);
    if (!block)
        return;
    auto *bytes = reinterpret_cast<unsigned char *>(block);
    const unsigned count = be16(bytes + 8);
    hostBe32(block + 4);
    hostBe16(block + 8);
    // A marker: id (2), position (4), then a name counted by its first byte and padded to even.
    uint64_t at = 10;
    for (unsigned i = 0; i < count && at + 7 <= copied; ++i) {
        const uint64_t name = 1 + uint64_t(bytes[at + 6]);
        const uint64_t record = 6 + name + (name & 1);
        if (at + record > copied)
            break;
        hostBe16(block + at);
        hostBe32(block + at + 2);
        at += record;
    }
    replaceBlock(made.mark, block);
}

struct Chunk {
    uint64_t start;
    uint32_t id;
    uint32_t size;
    uint64_t next() const { return start + 8 + size + (size & 1); }
};

/* Data that starts at `offset` and claims `claimed` bytes: no more than the file holds. */
int64_t boundedDataSize(const Reader &r, uint64_t offset, uint64_t claimed)
{
    return static_cast<int64_t>(std::min<uint64_t>(claimed, r.bytesAfter(offset)));
}

/* Calls `handle` for each chunk from the start of the file; true unless a handler refused. */
template <typename Handler>
bool walkChunks(Reader &r, bool bigEndian, Handler handle)
{
    uint64_t at = 0;
    for (int n = 0; n < kMaxChunks && at < r.eof(); ++n) {
        unsigned char head[8];
        if (!r.readExact(at, head, 8))
            return true;
        Chunk c{at, be32(head), bigEndian ? be32(head + 4) : le32(head + 4)};
        uint64_t next = 0;
        if (handle(c, next) == Step::Refuse)
            return false;
        at = next;
    }
    return true;
}

uint32_t aiffCompression(uint32_t stored, long bits, t_soundfileinfo *info, bool *known)
{
    *known = true;
    switch (stored) {
    case fourcc("fl32"):
    case fourcc("FL32"):
        info->samplesize = 4;
        return fourcc("FL32");
    case fourcc("in32"):
    case fourcc("IN32"):
        info->samplesize = 4;
        return fourcc("NONE");
    case fourcc("in24"):
    case fourcc("IN24"):
        info->samplesize = 3;
        return fourcc("NONE");
    case fourcc("fl64"):
    case fourcc("FL64"):
        info->samplesize = 8;
        return fourcc("FL64");
    case fourcc("NONE"):
        // Integer widths of 1 to 4 bytes keep what COMM says: a 24-bit file read as 16-bit
        // would give the wrong frame count and play noise.
        info->samplesize = (bits / 8 >= 1 && bits / 8 <= 4) ? bits / 8 : 2;
        return fourcc("NONE");
    case fourcc("alaw"):
    case fourcc("ALAW"):
        info->samplesize = 1;
        return fourcc("ALAW");
    case fourcc("ulaw"):
    case fourcc("ULAW"):
        info->samplesize = 1;
        return fourcc("ULAW");
    case fourcc("sowt"):
        info->samplesize = 2;
        info->bigendian = 0;
        return fourcc("NONE");
    default:
        *known = false;
        return 0;
    }
}

Step aiffComm(Reader &r, const Chunk &c, t_soundfileinfo *info)
{
    if (c.size < 18)
        return Step::Refuse;
    unsigned char p[22] = {};
    const uint64_t want = c.size >= 22 ? 22 : 18;
    if (!r.readExact(c.start + 8, p, want))
        return Step::Next; // cut inside COMM: the walk ends at the end of the file
    const int channels = be16(p);
    if (channels <= 0)
        return Step::Refuse;
    const long bits = be16(p + 6);
    info->channels = channels;
    info->samplesize = bits / 8;
    info->samplerate = saturatedInt32(aiff_extended80ToDouble(p + 8));
    info->bigendian = 1;
    info->compression = fourcc("NONE");
    if (c.size <= 18)
        return Step::Next;
    if (c.size < 22)
        return Step::Refuse; // a compression type cut short is no type we know
    bool known = false;
    info->compression = aiffCompression(be32(p + 18), bits, info, &known);
    return known ? Step::Next : Step::Refuse;
}

bool parseAiff(Reader &r, t_soundfileinfo *info, Blocks &made)
{
    return walkChunks(r, true, [&](const Chunk &c, uint64_t &next) {
        next = c.next();
        switch (c.id) {
        case fourcc("FORM"): {
            unsigned char form[4];
            if (!r.readExact(c.start + 8, form, 4))
                return Step::Refuse;
            const uint32_t kind = be32(form);
            if (kind != fourcc("AIFF") && kind != fourcc("AIFC"))
                return Step::Refuse;
            next = c.start + 12;
            return Step::Next;
        }
        case fourcc("COMM"):
            return aiffComm(r, c, info);
        case fourcc("SSND"): {
            info->dataoffset = static_cast<int64_t>(c.start + 16);
            info->datasize = boundedDataSize(r, c.start + 16, c.size >= 8 ? c.size - 8u : 0u);
            return Step::Next;
        }
        case fourcc("INST"):
            takeInst(r, c.start, c.size, made);
            return Step::Next;
        case fourcc("MARK"):
            takeMark(r, c.start, c.size, made);
            return Step::Next;
        default:
            return Step::Next;
        }
    });
}

const unsigned char kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

/* The format tag a data-format GUID names (1, 3, 6 or 7), as stored or with its first three
   fields written most significant byte first; 0 for any other. */
unsigned guidTag(const unsigned char *g)
{
    for (unsigned tag : {1u, 3u, 6u, 7u}) {
        unsigned char stored[16];
        putLe32(stored, tag);
        std::memcpy(stored + 4, kGuidTail, 12);
        if (std::memcmp(g, stored, 16) == 0)
            return tag;
    }
    for (unsigned tag : {1u, 3u, 6u, 7u}) {
        unsigned char swapped[16];
        putBe32(swapped, tag);
        putBe16(swapped + 4, 0x0000);
        putBe16(swapped + 6, 0x0010);
        std::memcpy(swapped + 8, kGuidTail + 4, 8);
        if (std::memcmp(g, swapped, 16) == 0)
            return tag;
    }
    return 0;
}

uint32_t waveCompression(unsigned tag, int64_t samplesize)
{
    switch (tag) {
    case 1:
        return samplesize == 1 ? fourcc("UNSN") : fourcc("NONE");
    case 3:
        return samplesize == 8 ? fourcc("FL64") : fourcc("FL32");
    case 6:
        return fourcc("ALAW");
    case 7:
        return fourcc("ULAW");
    default:
        return fourcc("????");
    }
}

Step waveFmt(Reader &r, const Chunk &c, t_soundfileinfo *info)
{
    if (c.size >= 45 || c.size < 16)
        return Step::Refuse;
    unsigned char p[44] = {};
    if (!r.readExact(c.start + 8, p, c.size))
        return Step::Next; // cut inside "fmt ": the walk ends at the end of the file
    const int channels = le16(p + 2);
    if (channels <= 0)
        return Step::Refuse;
    info->channels = channels;
    info->samplerate = saturatedInt32(le32(p + 4));
    info->samplesize = le16(p + 14) / 8;
    const unsigned tag = le16(p);
    if (tag == 1 || tag == 3 || tag == 6 || tag == 7) {
        info->compression = waveCompression(tag, info->samplesize);
    } else if (tag == 0xFFFE) {
        // The GUID is compared only when all of it lies inside the payload.
        info->compression = waveCompression(c.size >= 44 ? guidTag(p + 28) : 0, info->samplesize);
    } else {
        error("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat");
        info->compression = fourcc("????");
    }
    return Step::Next;
}

bool parseWave(Reader &r, t_soundfileinfo *info)
{
    return walkChunks(r, false, [&](const Chunk &c, uint64_t &next) {
        next = c.next();
        switch (c.id) {
        case fourcc("RIFF"): {
            unsigned char form[4];
            if (!r.readExact(c.start + 8, form, 4) || be32(form) != fourcc("WAVE"))
                return Step::Refuse;
            next = c.start + 12;
            return Step::Next;
        }
        case fourcc("fmt "):
            return waveFmt(r, c, info);
        case fourcc("data"):
            info->dataoffset = static_cast<int64_t>(c.start + 8);
            info->datasize = boundedDataSize(r, c.start + 8, c.size);
            return Step::Next;
        default:
            return Step::Next;
        }
    });
}

bool parseAu(Reader &r, t_soundfileinfo *info)
{
    unsigned char h[24];
    if (!r.readExact(0, h, 24) || be32(h) != fourcc(".snd"))
        return false;
    const uint32_t headerSize = be32(h + 4);
    if (headerSize < 24)
        return false;
    const uint32_t claimed = be32(h + 8);
    info->dataoffset = headerSize;
    info->datasize = boundedDataSize(r, headerSize, claimed == 0xFFFFFFFFu ? r.bytesAfter(headerSize) : claimed);
    static const struct {
        uint32_t compression;
        int64_t size;
    } encodings[8] = {{0, 0},
                      {fourcc("ULAW"), 1},
                      {fourcc("NONE"), 1},
                      {fourcc("NONE"), 2},
                      {fourcc("NONE"), 3},
                      {fourcc("NONE"), 4},
                      {fourcc("FL32"), 4},
                      {fourcc("FL64"), 8}};
    const uint32_t encoding = be32(h + 12);
    if (encoding >= 1 && encoding <= 7) {
        info->compression = encodings[encoding].compression;
        info->samplesize = encodings[encoding].size;
    }
    info->samplerate = saturatedInt32(be32(h + 16));
    const int32_t channels = static_cast<int32_t>(be32(h + 20));
    if (channels <= 0)
        return false;
    info->channels = channels;
    info->bigendian = 1;
    return true;
}

enum class Family { None, Wave, Aiff, Au };

Family familyOf(uint32_t type)
{
    if (type == fourcc("WAVE") || type == fourcc(".WAV"))
        return Family::Wave;
    if (type == fourcc("AIFF") || type == fourcc("AIFC"))
        return Family::Aiff;
    if (type == fourcc("ULAW") || type == fourcc("NxTS"))
        return Family::Au;
    return Family::None;
}

void resetFields(t_soundfileinfo *info, uint32_t type)
{
    info->samplerate = 0;
    info->datasize = 0;
    info->samplesize = 0;
    info->filetype = type;
    info->compression = fourcc("NONE");
    info->bigendian = 0;
    info->channels = 0;
    info->frames = 0;
    info->framesize = 0;
    info->dataoffset = 0;
}

/* A name of at most 127 bytes, cut before a UTF-8 sequence that would not fit whole. */
void copyName(char *dest, const char *name)
{
    std::size_t n = name ? std::strlen(name) : 0;
    if (n > 127) {
        n = 127;
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(dest, name, n);
    dest[n] = '\0';
}

} // namespace

short soundfileInfoFromHandle(t_filehandle fh, uint32_t type, t_soundfileinfo *info)
{
    const Family family = familyOf(type);
    if (!fh || !info || family == Family::None)
        return -1;
    resetFields(info, type);
    Reader r(fh);
    bool parsed = false;
    if (family == Family::Aiff) {
        info->inst = nullptr;
        info->mark = nullptr;
        Blocks made;
        parsed = parseAiff(r, info, made);
        if (parsed && info->channels > 0 && info->samplesize > 0) {
            info->inst = made.inst;
            info->mark = made.mark;
        } else {
            replaceBlock(made.inst, nullptr);
            replaceBlock(made.mark, nullptr);
            parsed = false;
        }
    } else {
        parsed = family == Family::Wave ? parseWave(r, info) : parseAu(r, info);
    }
    if (!parsed || info->channels <= 0 || info->samplesize <= 0)
        return -1;
    info->framesize = int64_t(info->channels) * info->samplesize;
    info->frames = info->datasize / info->framesize;
    return 0;
}

} // namespace zov::files

namespace {

using zov::files::fourcc;

/* The field limits the writers share: false when a value does not fit. */
bool fitsHeader(int64_t datasize, long channels, long samplesize, long samplerate, int64_t overhead)
{
    if (channels < 1 || channels > 65535 || samplesize < 1 || samplesize > 8191 || samplerate <= 0)
        return false;
    if (datasize < 0 || datasize > int64_t(0xFFFFFFFFu) - overhead)
        return false;
    return true;
}

short writeAll(t_filehandle fh, const unsigned char *bytes, std::size_t size)
{
    t_ptr_uint count = size;
    const t_zov_err err = sysfile_write(fh, &count, bytes);
    if (err != 0)
        return static_cast<short>(err);
    return count == size ? 0 : -1;
}

short writeWave(t_filehandle fh, int64_t datasize, long channels, long samplesize, long samplerate,
                uint32_t compression)
{
    using zov::files::putLe16;
    using zov::files::putLe32;
    const bool extended = channels > 2;
    const int64_t blockAlign = int64_t(channels) * samplesize;
    const int64_t byteRate = int64_t(samplerate) * blockAlign;
    if (!fitsHeader(datasize, channels, samplesize, samplerate, extended ? 64 : 40) || blockAlign > 65535 ||
        byteRate > int64_t(0xFFFFFFFFu))
        return -1;
    unsigned tag = 1;
    if (compression == fourcc("FL32") || compression == fourcc("FL64"))
        tag = 3;
    else if (compression == fourcc("ALAW"))
        tag = 6;
    else if (compression == fourcc("ULAW"))
        tag = 7;
    unsigned char h[72] = {};
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, uint32_t(datasize + (extended ? 64 : 40)));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, extended ? 44 : 20);
    putLe16(h + 20, extended ? 0xFFFE : tag);
    putLe16(h + 22, uint32_t(channels));
    putLe32(h + 24, uint32_t(samplerate));
    putLe32(h + 28, uint32_t(byteRate));
    putLe16(h + 32, uint32_t(blockAlign));
    putLe16(h + 34, uint32_t(samplesize * 8));
    unsigned char *data = h + 40;
    if (extended) {
        putLe16(h + 36, 24);
        putLe16(h + 40, uint32_t(samplesize * 8));
        putLe32(h + 44, channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u);
        putLe32(h + 48, tag);
        std::memcpy(h + 52, zov::files::kGuidTail, 12);
        data = h + 64;
    }
    std::memcpy(data, "data", 4);
    putLe32(data + 4, uint32_t(datasize));
    return writeAll(fh, h, extended ? 72 : 48);
}

uint32_t aifcCompressionType(uint32_t compression)
{
    if (compression == fourcc("ALAW"))
        return fourcc("alaw");
    if (compression == fourcc("ULAW"))
        return fourcc("ulaw");
    if (compression == fourcc("FL32"))
        return fourcc("fl32");
    if (compression == fourcc("FL64"))
        return fourcc("fl64");
    return compression;
}

short writeAiff(t_filehandle fh, int64_t datasize, long channels, long samplesize, long samplerate,
                uint32_t compression)
{
    using zov::files::putBe16;
    using zov::files::putBe32;
    const bool aifc = compression != fourcc("NONE");
    if (!fitsHeader(datasize, channels, samplesize, samplerate, aifc ? 64 : 46))
        return -1;
    unsigned char h[72] = {};
    std::memcpy(h, "FORM", 4);
    putBe32(h + 4, uint32_t(datasize + (aifc ? 64 : 46)));
    std::memcpy(h + 8, aifc ? "AIFC" : "AIFF", 4);
    unsigned char *comm = h + 12;
    if (aifc) {
        std::memcpy(h + 12, "FVER", 4);
        putBe32(h + 16, 4);
        putBe32(h + 20, 0xA2805140u);
        comm = h + 24;
    }
    std::memcpy(comm, "COMM", 4);
    putBe32(comm + 4, aifc ? 24 : 18);
    putBe16(comm + 8, uint32_t(channels));
    putBe32(comm + 10, uint32_t(datasize / (int64_t(channels) * samplesize)));
    putBe16(comm + 14, aifc ? 16u : uint32_t(samplesize * 8));
    double_to_ieee_80(comm + 16, double(samplerate));
    unsigned char *ssnd = comm + 26;
    if (aifc) {
        putBe32(comm + 26, aifcCompressionType(compression));
        ssnd = comm + 32; // an empty name: its count byte and the pad byte
    }
    std::memcpy(ssnd, "SSND", 4);
    putBe32(ssnd + 4, uint32_t(datasize + 8));
    return writeAll(fh, h, aifc ? 72 : 54);
}

short writeAu(t_filehandle fh, int64_t datasize, long channels, long samplesize, long samplerate,
              uint32_t compression)
{
    using zov::files::putBe32;
    if (!fitsHeader(datasize, channels, samplesize, samplerate, 0) || uint64_t(samplerate) > 0xFFFFFFFFu)
        return -1;
    uint32_t encoding = 3;
    if (compression == fourcc("ULAW"))
        encoding = 1;
    else if (compression == fourcc("FL32"))
        encoding = 6;
    else if (compression == fourcc("FL64"))
        encoding = 7;
    else if (samplesize >= 1 && samplesize <= 4)
        encoding = uint32_t(samplesize + 1);
    unsigned char h[24];
    std::memcpy(h, ".snd", 4);
    putBe32(h + 4, 24);
    putBe32(h + 8, uint32_t(datasize));
    putBe32(h + 12, encoding);
    putBe32(h + 16, uint32_t(samplerate));
    putBe32(h + 20, uint32_t(channels));
    return writeAll(fh, h, 24);
}

} // namespace

extern "C" {

short soundfile_info(const char *name, short path, uint32_t type, t_soundfileinfo *info)
{
    if (!name || !info)
        return -1;
    if (type == 0) {
        const short err = getfiletype(name, path, &type);
        if (err)
            return err;
    }
    if (zov::files::familyOf(type) == zov::files::Family::None)
        return -1;
    info->filetype = type;
    t_filehandle fh = nullptr;
    const short err = path_opensysfile(name, path, &fh, PATH_READ_PERM);
    if (err)
        return err;
    const short result = zov::files::soundfileInfoFromHandle(fh, type, info);
    sysfile_close(fh);
    if (result == 0)
        zov::files::copyName(info->filename, name);
    return result;
}

short sndfile_info(const char *name, short path, uint32_t type, t_soundfileinfo *info)
{
    return soundfile_info(name, path, type, info);
}

short sndfile_writeheader(t_filehandle fh, uint32_t type, int64_t datasize, long channels, long samplesize,
                          long samplerate, uint32_t compression)
{
    if (!fh)
        return -1;
    if (type == fourcc("WAVE"))
        return writeWave(fh, datasize, channels, samplesize, samplerate, compression);
    if (type == fourcc("AIFF"))
        return writeAiff(fh, datasize, channels, samplesize, samplerate, compression);
    if (type == fourcc("ULAW"))
        return writeAu(fh, datasize, channels, samplesize, samplerate, compression);
    return -1;
}

void double_to_ieee_80(unsigned char *dest, double value)
{
    if (!dest)
        return;
    std::memset(dest, 0, 10);
    if (value == 0.0)
        return;
    const unsigned sign = std::signbit(value) ? 0x8000u : 0u;
    if (std::isnan(value) || std::isinf(value)) {
        zov::files::putBe16(dest, sign | 0x7FFFu);
        dest[2] = std::isnan(value) ? 0xC0 : 0x80;
        return;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1)
    // The mantissa carries its integer bit at the top: fraction times 2^64 fits 64 bits whole.
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    zov::files::putBe16(dest, sign | uint32_t(exponent - 1 + 16383));
    zov::files::putBe32(dest + 2, uint32_t(mantissa >> 32));
    zov::files::putBe32(dest + 6, uint32_t(mantissa));
}

double aiff_extended80ToDouble(const unsigned char *source)
{
    if (!source)
        return 0.0;
    const unsigned exponent = zov::files::be16(source) & 0x7FFFu;
    const uint64_t mantissa = (uint64_t(zov::files::be32(source + 2)) << 32) | zov::files::be32(source + 6);
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    if (exponent == 0x7FFF)
        return 1.0;
    const double magnitude = std::ldexp(static_cast<double>(mantissa), int(exponent) - 16383 - 63);
    return (source[0] & 0x80) ? -magnitude : magnitude;
}

} // extern "C"

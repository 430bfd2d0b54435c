/*
 * Converts between Mac Roman and UTF-8 through tables derived from one array, kHighHalf, which
 * gives the characters of bytes 0x80 to 0xFF. The first conversion in each direction builds its
 * table by running macRomanToUnicode over the byte values, and later calls only read it. A change
 * to kHighHalf therefore reaches both directions.
 */
#include "platform/macroman.h"

#include <array>
#include <cstdint>

namespace zov::platform {
namespace {

// Indexed by byte - 0x80. Entries are single 16-bit characters, so three UTF-8 bytes are enough
// for each and reverseTable can be indexed by them directly.
const char16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

/* Each byte's UTF-8 sequence, made once, so that decoding is a copy per byte. */
struct Utf8Forms {
    std::array<std::array<char, 3>, 256> bytes{};
    std::array<unsigned char, 256> length{};
};

// Handles characters up to U+FFFF only, and out needs room for three bytes. U+00E9 takes the
// middle case: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
std::size_t encodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

const Utf8Forms &utf8Forms()
{
    // A function's static is initialized once even when several threads arrive together, so no
    // lock is needed here.
    static const Utf8Forms forms = [] {
        Utf8Forms f;
        for (int b = 0; b < 256; ++b)
            f.length[b] = static_cast<unsigned char>(encodeUtf8(macRomanToUnicode(static_cast<unsigned char>(b)), f.bytes[b].data()));
        return f;
    }();
    return forms;
}

/* Character (below U+10000) -> its byte; 0 where Mac Roman has no byte. */
const std::array<std::uint8_t, 0x10000> &reverseTable()
{
    static const std::array<std::uint8_t, 0x10000> table = [] {
        std::array<std::uint8_t, 0x10000> t{};
        // Starts at 1 because 0 marks an empty entry. The NUL character does not need the table:
        // utf8ToMacRoman copies ASCII without looking it up.
        for (int b = 1; b < 256; ++b)
            t[macRomanToUnicode(static_cast<unsigned char>(b))] = static_cast<std::uint8_t>(b);
        return t;
    }();
    return table;
}

} // namespace

char32_t macRomanToUnicode(unsigned char byte)
{
    return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

std::size_t macRomanToUtf8(const unsigned char *in, std::size_t n, char *out)
{
    const Utf8Forms &forms = utf8Forms();
    char *start = out;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = in[i];
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            continue;
        }
        const auto &seq = forms.bytes[b];
        // Three bytes are copied whatever the length, which avoids a branch. After a two-byte
        // sequence the third is filler that the next character overwrites, and the returned count
        // leaves it out.
        out[0] = seq[0];
        out[1] = seq[1];
        out[2] = seq[2];
        out += forms.length[b];
    }
    return static_cast<std::size_t>(out - start);
}

// Each character yields one byte and takes at least one, so the output never outgrows the input.
// On failure out may already hold the characters converted so far.
std::size_t utf8ToMacRoman(const char *in, std::size_t n, unsigned char *out)
{
    const auto &table = reverseTable();
    const auto *p = reinterpret_cast<const unsigned char *>(in);
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out[written++] = b;
            ++i;
            continue;
        }
        char32_t c;
        // The bounds test comes before the look at the following byte, so a sequence cut off at
        // the end is refused without reading past n.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            c = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, which the table maps back to 0xDB.
            c = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            i += 3;
        } else {
            return kMacRomanUnmappable; // four-byte characters lie outside Mac Roman too
        }
        // Both branches above give at most 0xFFFF, so the index stays inside the table.
        std::uint8_t mapped = table[c];
        if (!mapped || mapped < 0x80)
            return kMacRomanUnmappable;
        out[written++] = mapped;
    }
    return written;
}

} // namespace zov::platform

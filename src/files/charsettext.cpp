/* UTF-8 validation and measuring, the guess of an encoding, and URL encoding: plain byte
   scans with no conversion. */
#include <cstring>

#include "files/charset.h"
#include "kernel/symbols.h"

namespace {

/* Bytes a lead byte says its character takes; 1 for ASCII and for bytes that lead nothing. */
int leadLength(unsigned char b)
{
    // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF, so they count
    // as leading nothing.
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

/* The range RFC 3629 allows for the byte after a lead byte. */
void secondByteRange(unsigned char lead, unsigned char *low, unsigned char *high)
{
    *low = 0x80;
    *high = 0xBF;
    // E0 and F0 are narrowed to shut out overlong forms, ED to shut out surrogates, and F4 to stay
    // within U+10FFFF.
    if (lead == 0xE0)
        *low = 0xA0;
    else if (lead == 0xED)
        *high = 0x9F;
    else if (lead == 0xF0)
        *low = 0x90;
    else if (lead == 0xF4)
        *high = 0x8F;
}

} // namespace

extern "C" {

// The ascii flag starts at 1 and drops at the first byte above 7F, even if the text then proves
// invalid. Null text answers 0 with the flag still 1.
long charset_isvalidutf8(const char *bytes, long length, long *ascii)
{
    if (ascii)
        *ascii = 1;
    if (!bytes)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const long limit = length < 0 ? 0x7FFFFFFF : length;
    long i = 0;
    while (i < limit) {
        unsigned char b = p[i];
        // With a given length a zero may only be the last byte: "ab" plus its zero passes at
        // length 3, but a zero in the middle fails.
        if (b == 0)
            return length < 0 || i == limit - 1;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (ascii)
            *ascii = 0;
        int need = leadLength(b) - 1;
        if (need == 0)
            return 0;
        unsigned char low, high;
        secondByteRange(b, &low, &high);
        for (int k = 1; k <= need; ++k) {
            // A character cut off by the given length makes the text invalid.
            if (i + k >= limit)
                return 0;
            unsigned char c = p[i + k];
            if (c < low || c > high)
                return 0;
            // Only the second byte has a narrowed range; later ones take the full 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
        i += need + 1;
    }
    return 1;
}

t_symbol *charset_whichencoding(const char *bytes, long length, long *ascii)
{
    // Tested first, so plain ASCII and empty text are also reported as utf-8.
    if (charset_isvalidutf8(bytes, length, ascii))
        return gensym("utf-8");
    if (!bytes || length < 0)
        return gensym("binary");
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return gensym("utf-16le");
    if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return gensym("utf-16be");
    // The pair scan stops once this many bytes or fewer are left: 4 for 40 bytes, 10 for 50, 20
    // for 200.
    long margin = length / 10;
    if (length >= 41 && margin < 10)
        margin = 10;
    bool highLow = false, lowHigh = false;
    long i = 0;
    // A last odd byte has no partner: it is left unread rather than paired with what lies past
    // the data.
    while (length - i > margin && i + 1 < length) {
        unsigned char a = p[i], b = p[i + 1];
        if (!a && !b)
            return gensym("binary");
        // Zeros on one side of the pairs are what 16-bit text looks like; zeros on both sides, or
        // a pair of zeros, mean binary.
        highLow = highLow || (a && !b);
        lowHigh = lowHigh || (!a && b);
        if (highLow && lowHigh)
            return gensym("binary");
        i += 2;
    }
    long rest = length < 2 ? length : length - i;
    if (std::memchr(p, 0, static_cast<size_t>(rest)))
        return gensym("binary");
    return gensym("macroman");
}

// Counts without validating: a stray byte is one character, and a character cut short ends at the
// terminator. C3 A9 61 gives 2 characters and 3 bytes.
long charset_utf8_count(const char *utf8, long *bytecount)
{
    long characters = 0;
    long bytes = 0;
    if (utf8) {
        const auto *p = reinterpret_cast<const unsigned char *>(utf8);
        while (p[bytes]) {
            int n = leadLength(p[bytes]);
            ++characters;
            ++bytes;
            for (int k = 1; k < n && p[bytes]; ++k)
                ++bytes;
        }
    }
    if (bytecount)
        *bytecount = bytes;
    return characters;
}

// Going forward stops at the terminator. Going back has no such stop, so at least that many
// characters must lie before utf8.
char *charset_utf8_offset(char *utf8, long charoffset, long *byteoffset)
{
    if (byteoffset)
        *byteoffset = 0;
    if (!utf8)
        return nullptr;
    auto *p = reinterpret_cast<unsigned char *>(utf8);
    long offset = 0;
    if (charoffset >= 0) {
        for (long c = 0; c < charoffset && p[offset]; ++c) {
            int n = leadLength(p[offset]);
            ++offset;
            for (int k = 1; k < n && p[offset]; ++k)
                ++offset;
        }
    } else {
        for (long c = 0; c < -charoffset; ++c) {
            --offset;
            // Steps over continuation bytes to the lead byte: from just past C3 A9, an offset of
            // -1 gives a byte offset of -2.
            while ((p[offset] & 0xC0) == 0x80)
                --offset;
        }
    }
    if (byteoffset)
        *byteoffset = offset;
    return utf8 + offset;
}

long charset_urlencode(const char *text, char *out)
{
    if (!text || !out)
        return -1;
    static const char kHex[] = "0123456789ABCDEF";
    char *o = out;
    for (const auto *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        unsigned char c = *p;
        // Works on bytes, so C3 A9 becomes %C3%A9. The percent sign is escaped as well, so
        // encoding twice turns %20 into %2520.
        if (c >= 32 && c <= 122 && !std::strchr(" #%():<>[\\]^", c)) {
            *o++ = static_cast<char>(c);
        } else {
            *o++ = '%';
            *o++ = kHex[c >> 4];
            *o++ = kHex[c & 0xF];
        }
    }
    *o = '\0';
    return 0;
}

} // extern "C"

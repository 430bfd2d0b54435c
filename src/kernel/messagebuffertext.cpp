/* Message buffers to and from text. Text that is not valid UTF-8 is taken to be Mac Roman,
   the character set older message texts were written in. */
#include <cstring>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/messagebuffer.h"
#include "kernel/messagebufferstorage.h"
#include "kernel/symbols.h"

using namespace zov::binbuf_detail;

namespace {

/* Unicode code points of the Mac Roman bytes 0x80 to 0xFF. */
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

/* Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8(const unsigned char *s, long size)
{
    // Each pass checks one whole character. The lead byte sets how many bytes must follow and
    // gives the top bits of the code point; C0 and C1 are refused at once because they could only
    // start overlong forms.
    long i = 0;
    while (i < size) {
        unsigned char c = s[i];
        long extra;
        uint32_t cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte is at i + extra and must lie inside the text, so a character cut off at
        // the end makes the whole text invalid.
        if (size - i <= extra)
            return false;
        for (long k = 1; k <= extra; k++) {
            if (!isContinuation(s[i + k]))
                return false;
            // Each continuation byte adds six bits: E2 80 98 goes from 2 to 0x80 to 0x2018.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The lead byte alone does not exclude overlong three- and four-byte forms, surrogates or
        // values past the Unicode range, so the finished code point is checked. Two-byte forms
        // need no check, as C2 is their lowest lead.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Meant for code points from 0x80 up, since there is no one-byte form here; macRomanToUtf8 copies
// ASCII itself. 0x00C4 becomes C3 84 and 0x2020 becomes E2 80 A0.
void appendUtf8(std::string &out, char16_t cp)
{
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

std::string macRomanToUtf8(const unsigned char *s, long size)
{
    std::string out;
    // Only a first guess at the size: a high byte grows to two or three bytes, and the string
    // grows further if needed.
    out.reserve(static_cast<size_t>(size) + static_cast<size_t>(size) / 2);
    for (long i = 0; i < size; i++) {
        if (s[i] < 0x80)
            out += static_cast<char>(s[i]);
        else
            appendUtf8(out, kMacRomanHigh[s[i] - 0x80]);
    }
    return out;
}

/* Bytes that follow a lead byte, by the quote repair's own reckoning. */
long continuationCount(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE1 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF1 && lead <= 0xF4)
        return 3;
    // ASCII, stray continuation bytes and the leads E0 and F0 count as single bytes, which the
    // repair copies one at a time, unchanged.
    return 0;
}

// An empty batch succeeds without touching the buffer. The last call in readAtomsInto needs this
// when there were no atoms or their number was an exact multiple of the limit.
bool appendBatch(t_binbuf *x, std::vector<t_atom> &batch)
{
    long n = static_cast<long>(batch.size());
    batch.clear();
    return n == 0 || binbuf_insq(x, n, batch.data(), 1, 1) == 0;
}

/* Reads the atoms of text[0..size) into x, in batches. False when the storage failed to grow. */
bool readAtomsInto(t_binbuf *x, char *text, long size, bool keepSeparators)
{
    zov::TokenBuffer token;
    std::vector<t_atom> batch;
    batch.reserve(kMessageAtomLimit);
    char *cursor = text;
    long position = 0;
    t_atom a;
    // readatom moves cursor and position on together; the loop ends at the end of the text or when
    // it finds no further atom. Full batches go in along the way, so a failure can leave earlier
    // ones in the buffer, and the caller has to clear it.
    while (position < size && readatom(token.get(), &cursor, &position, size, &a)) {
        // Without keepSeparators, separators become ordinary symbols, so the added text does not
        // split into several messages.
        if (!keepSeparators && a.a_type == ATOM_SEMICOLON) {
            a.a_type = ATOM_SYMBOL;
            a.a_w.w_sym = gensym(";");
        } else if (!keepSeparators && a.a_type == ATOM_COMMA) {
            a.a_type = ATOM_SYMBOL;
            a.a_w.w_sym = gensym(",");
        }
        batch.push_back(a);
        if (static_cast<long>(batch.size()) == kMessageAtomLimit)
            if (!appendBatch(x, batch))
                return false;
    }
    return appendBatch(x, batch);
}

} // namespace

extern "C" {

// Works in place and returns the new length. A replaced quote shrinks from three bytes to one, so
// out never passes in and no unread byte is overwritten; the ranges can overlap, hence memmove.
long binbuf_smartquotestoquotes(char *text, long size)
{
    if (!text || size <= 0)
        return 0;
    auto *s = reinterpret_cast<unsigned char *>(text);
    long in = 0, out = 0;
    while (in < size) {
        long extra = continuationCount(s[in]);
        bool complete = size - in > extra;
        for (long k = 1; complete && k <= extra; k++)
            complete = isContinuation(s[in + k]);
        if (!complete)
            break;
        if (extra == 2 && s[in] == 0xE2 && s[in + 1] == 0x80 && (s[in + 2] == 0x98 || s[in + 2] == 0x99)) {
            s[out++] = '"';
        } else {
            std::memmove(s + out, s + in, static_cast<size_t>(extra + 1));
            out += extra + 1;
        }
        in += extra + 1;
    }
    /* A broken sequence ends the repair; what follows is kept as it is. */
    std::memmove(s + out, s + in, static_cast<size_t>(size - in));
    out += size - in;
    // The NUL is written only when the text became shorter, so nothing is stored beyond the given
    // size.
    if (out < size)
        text[out] = 0;
    return out;
}

// Returns 0 on success and 1 on failure. A missing text counts as empty, which still empties the
// buffer when clear is set.
long binbuf_dotext(void *x, char **text, long size, long clear)
{
    t_binbuf *b = checked(x, "binbuf_dotext");
    if (!b)
        return 1;
    if (!text || !*text || size < 0)
        size = 0;
    // Declared out here because source may point into it until the atoms are read. Valid UTF-8 is
    // read straight from the caller's text, without a copy or the quote repair.
    std::string converted;
    char *source = size > 0 ? *text : nullptr;
    if (size > 0 && !isValidUtf8(reinterpret_cast<unsigned char *>(source), size)) {
        converted = macRomanToUtf8(reinterpret_cast<unsigned char *>(source), size);
        // The repair may shorten the text without resizing the string, so size holds the valid
        // length from here on.
        size = binbuf_smartquotestoquotes(converted.data(), static_cast<long>(converted.size()));
        source = converted.data();
    }
    if (clear)
        binbuf_clear(b);
    setGrowthFailed(false);
    // clear also decides how separators are read: they stay separators when the text replaces the
    // contents and become symbols when it is added.
    if (size > 0 && !readAtomsInto(b, source, size, clear != 0)) {
        // Empties the buffer instead of leaving part of the text in it; when adding, the atoms
        // held before go too.
        binbuf_clear(b);
        return 1;
    }
    return 0;
}

long binbuf_text(void *x, char **text, long size)
{
    return binbuf_dotext(x, text, size, 1);
}

long binbuf_addtext(void *x, char **text, long size)
{
    return binbuf_dotext(x, text, size, 0);
}

long binbuf_totext(void *x, char **text, t_ptr_uint *size)
{
    t_binbuf *b = checked(x, "binbuf_totext");
    if (!text || !size)
        return 1;
    std::string out;
    if (b) {
        // The storage stays locked while the atoms are walked, and the earlier lock state is put
        // back afterwards.
        long wasLocked = sysmem_lockhandle(b->b_storage, 1);
        long typeIndex = 0, valueOffset = 0;
        t_atom a;
        while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0)
            zov::writeListAtom(out, a);
        sysmem_lockhandle(b->b_storage, wasLocked);
    }
    // textIntoHandle cuts the handle to one byte itself when it fails, so only the case of a bad
    // buffer has to do so here.
    if (!b || !zov::textIntoHandle(text, out)) {
        if (!b)
            sysmem_resizehandle(text, 1);
        *size = 0;
        return 1;
    }
    *size = out.size();
    return 0;
}

} // extern "C"

namespace zov {

// The handle gets exactly the text's bytes, with no NUL added, so callers must go by the size. On
// failure it is cut to one byte and its former contents are lost.
bool textIntoHandle(char **handle, std::string_view text)
{
    if (sysmem_resizehandle(handle, text.size()) != 0) {
        sysmem_resizehandle(handle, 1);
        return false;
    }
    if (!text.empty())
        std::memcpy(*handle, text.data(), text.size());
    return true;
}

} // namespace zov

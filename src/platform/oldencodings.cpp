/*
 * Converts text in a numbered old encoding to UTF-8. The low 16 bits of the number are the base,
 * which picks the converter: Mac Roman goes through the tables of macroman, the rest through iconv
 * under the name oldEncodingName finds. Input that iconv rejects does not stop the conversion but
 * is replaced by "?" and reported in the result.
 */
#include "platform/oldencodings.h"

#include <cerrno>
#include <iconv.h>

#include "platform/macroman.h"

namespace zov::platform {

namespace {

constexpr long kMacRoman = 0;

struct Named {
    long base;
    const char *name;
};

/* Old encoding bases this system can read, with their iconv names. */
constexpr Named kEncodings[] = {
    {1, "SHIFT_JIS"},           {2, "BIG5"},           {3, "EUC-KR"},        {7, "MAC-CYRILLIC"},
    {25, "GB2312"},             {29, "MAC-CENTRALEUROPE"}, {37, "MAC-IS"},   {152, "MAC-UK"},
    {0x201, "ISO-8859-1"},      {0x202, "ISO-8859-2"}, {0x203, "ISO-8859-3"}, {0x204, "ISO-8859-4"},
    {0x205, "ISO-8859-5"},      {0x206, "ISO-8859-6"}, {0x207, "ISO-8859-7"}, {0x208, "ISO-8859-8"},
    {0x209, "ISO-8859-9"},      {0x20A, "ISO-8859-10"}, {0x20B, "ISO-8859-11"}, {0x20D, "ISO-8859-13"},
    {0x20E, "ISO-8859-14"},     {0x20F, "ISO-8859-15"}, {0x210, "ISO-8859-16"}, {0x400, "CP437"},
    {0x410, "CP850"},           {0x420, "CP932"},      {0x421, "CP936"},     {0x422, "CP949"},
    {0x423, "CP950"},           {0x500, "CP1252"},     {0x501, "CP1250"},    {0x502, "CP1251"},
    {0x503, "CP1253"},          {0x504, "CP1254"},     {0x505, "CP1255"},    {0x506, "CP1256"},
    {0x507, "CP1257"},          {0x508, "CP1258"},     {0x600, "ASCII"},     {0x920, "EUC-JP"},
    {0x930, "GB2312"},          {0x940, "EUC-KR"},     {0xA01, "SHIFT_JIS"}, {0xA02, "KOI8-R"},
    {0xA03, "BIG5"},
};

/* The Unicode bases (0x100 to 0x104) by their format: UTF-16, UTF-7 or UTF-8. */
const char *unicodeName(long encoding)
{
    // The format sits in bits 26 to 31. 0x08000100 has base 0x100 and format 2, so it is read as
    // UTF-8.
    switch ((static_cast<unsigned long>(encoding) >> 26) & 0x3F) {
    case 0:
        return "UTF-16";
    case 1:
        return "UTF-7";
    case 2:
        return "UTF-8";
    default:
        return nullptr;
    }
}

OldTextConversion fromMacRoman(const char *text, std::size_t length, std::string &out)
{
    // Sized for the worst case first, because macRomanToUtf8 writes without checking for room,
    // then cut to the bytes really written.
    out.assign(kMacRomanMaxUtf8 * length + 1, '\0');
    out.resize(macRomanToUtf8(reinterpret_cast<const unsigned char *>(text), length, out.data()));
    return OldTextConversion::Exact;
}

} // namespace

// Base 0 is not in the table, so Mac Roman gets null here although oldEncodingToUtf8 converts it.
const char *oldEncodingName(long encoding)
{
    const long base = encoding & 0xFFFF;
    if (base >= 0x100 && base <= 0x104)
        return unicodeName(encoding);
    for (const Named &e : kEncodings)
        if (e.base == base)
            return e.name;
    return nullptr;
}

OldTextConversion oldEncodingToUtf8(const char *text, std::size_t length, long encoding, std::string &out)
{
    // Cleared before text is read, so text must not point into out. An unsupported encoding leaves
    // out empty.
    out.clear();
    if ((encoding & 0xFFFF) == kMacRoman)
        return fromMacRoman(text, length, out);
    const char *name = oldEncodingName(encoding);
    if (!name)
        return OldTextConversion::Unsupported;
    iconv_t cd = iconv_open("UTF-8", name);
    // A name in the table is no promise that the installed iconv has a converter for it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return OldTextConversion::Unsupported;
    bool fallbacks = false;
    char *in = const_cast<char *>(text);
    std::size_t left = length;
    char buffer[4096];
    while (left > 0) {
        char *to = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &left, &to, &room);
        // Appended before the result is looked at: iconv also writes output when it stops early,
        // and a "?" has to follow the characters converted before it.
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1))
            break;
        // Only the buffer was full. iconv has moved in and left past what it converted, so the
        // next turn continues from there.
        if (errno == E2BIG)
            continue;
        // A byte without a character here, or a character cut off at the end: the byte
        // becomes "?" and the conversion goes on after it.
        out.push_back('?');
        fallbacks = true;
        ++in;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char *to = buffer;
    std::size_t room = sizeof buffer;
    // A call without input writes out whatever the converter still holds back, which could
    // otherwise be missing from the end of the text.
    iconv(cd, nullptr, nullptr, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    iconv_close(cd);
    return fallbacks ? OldTextConversion::WithFallbacks : OldTextConversion::Exact;
}

} // namespace zov::platform

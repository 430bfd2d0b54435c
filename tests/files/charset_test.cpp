/*
 * Exercises the text-encoding functions: guessing an encoding, checking and stepping through
 * UTF-8, URL encoding, converting between character sets, and composing text to its normal form.
 * Most tests walk a table of cases and hand each one to a single function. Expected bytes are
 * built as std::string with a count wherever a zero byte matters, because a plain literal would
 * end at it. Converted text arrives in memory that the test releases with sysmem_freeptr, and
 * messages posted on failure are read through consoleTexts(), which returns those posted since it
 * was last called.
 */
#include <iconv.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/charset.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "platform/unicode.h"

namespace {

using zovtest::FilesTest;

class Charsets : public FilesTest {};

TEST_F(Charsets, GuessesTheEncoding)
{
    struct Case {
        std::string bytes;
        const char *encoding;
    };
    std::string macRoman = "Caf\x8E au lait, tr\x8E" "s bien!";
    // The text has 11 characters of two bytes each, so the count 22 keeps the last zero. It
    // carries no byte order mark, which is why the table expects "binary" and not "utf-16le".
    std::string utf16 = std::string("h\0e\0l\0l\0o\0 \0w\0o\0r\0l\0d\0", 22);
    // Literals such as "\xFF\xFE" "a\0" are split because a hex escape takes every hex digit after
    // it, and 'a' would be read as part of \xFE.
    const Case cases[] = {
        {"plain text \xC3\xA9t\xC3\xA9", "utf-8"},
        {std::string("\xFF\xFE" "a\0", 4), "utf-16le"},
        {std::string("\xFE\xFF\0a", 4), "utf-16be"},
        {macRoman, "macroman"},
        {std::string(4, '\0'), "binary"},
        {utf16, "binary"},
        {std::string("ab\x8E", 3), "macroman"},          // an odd byte at the end stands alone
        {std::string("\x8E\0", 2), "macroman"},           // one high-low pair alone is no proof
        {std::string("a\0", 2) + std::string(48, '\x8E'), "binary"}, // a zero among the first bytes
        {std::string("a\0\0b\x8E\x8E", 6), "binary"},
    };
    for (const Case &c : cases) {
        long ascii = -1;
        t_symbol *s = charset_whichencoding(c.bytes.data(), static_cast<long>(c.bytes.size()), &ascii);
        EXPECT_STREQ(s->s_name, c.encoding) << testing::PrintToString(c.bytes);
    }
}

TEST_F(Charsets, ValidatesUtf8AsTheRfcDefinesIt)
{
    struct Case {
        std::string bytes;
        long length; // -2: the byte count
        long valid;
        long ascii;
    };
    // The rows sit on both sides of each limit: F0 90 80 80 is U+10000, the lowest code point that
    // needs four bytes, while F4 90 80 80 would be 0x110000, one past the last. The two answers
    // are independent: "ab\0c" is pure ASCII and still not valid.
    const Case cases[] = {
        {"\xC0\x80", -2, 0, 0},            // 0xC0 leads nothing
        {"\xE0\xA4\x85", -2, 1, 0},
        {"\xE0\x80\x80", -2, 0, 0},        // overlong
        {"\xED\xA0\x80", -2, 0, 0},        // a surrogate
        {"\xF4\x90\x80\x80", -2, 0, 0},    // beyond U+10FFFF
        {"\xF0\x90\x80\x80", -2, 1, 0},
        {"\xF5\x80\x80\x80", -2, 0, 0},
        {"\xE2\x82", -2, 0, 0},            // cut short
        {"abc", -2, 1, 1},
        {std::string("ab\0c", 4), -2, 0, 1}, // a zero inside the counted bytes
        {std::string("abc\0", 4), -2, 1, 1}, // the zero as the last counted byte
        {"ab\xC3\xA9", -1, 1, 0},            // negative length: up to the terminator
        {"", -2, 1, 1},
    };
    for (const Case &c : cases) {
        long ascii = -1;
        // The mark -2 belongs to this table and is replaced here; -1 goes to the function as it
        // stands.
        long length = c.length == -2 ? static_cast<long>(c.bytes.size()) : c.length;
        EXPECT_EQ(charset_isvalidutf8(c.bytes.data(), length, &ascii), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(ascii, c.ascii) << testing::PrintToString(c.bytes);
    }
    // A null text is answered with 0 even though a length is claimed, and the ASCII answer may be
    // declined with a null pointer.
    EXPECT_EQ(charset_isvalidutf8(nullptr, 3, nullptr), 0);
}

TEST_F(Charsets, CountsAndStepsOverCharacters)
{
    long bytes = 0;
    EXPECT_EQ(charset_utf8_count("\xE0\xA4\x85", &bytes), 1);
    EXPECT_EQ(bytes, 3);
    // The characters take 1, 2, 4 and 1 bytes, so four characters give 8 bytes.
    EXPECT_EQ(charset_utf8_count("a\xC3\xA9\xF0\x9F\x8E\xB5z", &bytes), 4);
    EXPECT_EQ(bytes, 8);
    // E2 announces a three-byte character, but the terminator follows at once. The lone lead byte
    // counts as one character, and nothing past the terminator is read.
    EXPECT_EQ(charset_utf8_count("a\xE2", &bytes), 2) << "stops at the terminator inside a character";
    EXPECT_EQ(bytes, 2);

    char text[] = "a\xC3\xA9\xF0\x9F\x8E\xB5z";
    long offset = 0;
    char *p = charset_utf8_offset(text, 2, &offset);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(p, text + 3);
    // Only four characters are there, so a step of ten stops at the terminator, 8 bytes in.
    p = charset_utf8_offset(text, 10, &offset);
    EXPECT_EQ(offset, 8);
    // Stepping back from the terminator passes 'z' (1 byte) and the four-byte character, hence -5.
    // The offset is relative to the pointer passed in, not to the start of the text.
    char *back = charset_utf8_offset(text + 8, -2, &offset);
    EXPECT_EQ(offset, -5);
    EXPECT_EQ(back, text + 3);
    // A null text also resets the offset, which still held -5 from the call before.
    EXPECT_EQ(charset_utf8_offset(nullptr, 1, &offset), nullptr);
    EXPECT_EQ(offset, 0);
}

TEST_F(Charsets, UrlEncodesReservedAndHighBytes)
{
    struct Case {
        const char *text;
        const char *encoded;
    };
    // These rows pin the function's own choice of characters: '/', '?', '=' and '&' pass
    // unchanged, so a whole address keeps its structure, while '~' is escaped although RFC 3986
    // lists it as unreserved.
    const Case cases[] = {{" ", "%20"},
                          {"\xC3\xA9", "%C3%A9"},
                          {"a/b?c=d&e", "a/b?c=d&e"},
                          {"#%():<>[\\]^", "%23%25%28%29%3A%3C%3E%5B%5C%5D%5E"},
                          {"{|}~\x7F\t", "%7B%7C%7D%7E%7F%09"},
                          {"", ""}};
    for (const Case &c : cases) {
        // Each byte can grow to three. The longest row has 11 characters and needs 33 bytes plus
        // the terminator.
        char out[64];
        EXPECT_EQ(charset_urlencode(c.text, out), 0);
        EXPECT_STREQ(out, c.encoded);
    }
    char out[4];
    EXPECT_EQ(charset_urlencode(nullptr, out), -1);
}

/* The C library's "MACINTOSH" table, which agrees with Unicode's Mac Roman except at 0xC6 and
   0xF0. */
std::string libcMacintoshToUtf8(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    // iconv_open reports failure as -1, not as null. The "?" returned then matches no expected
    // byte except '?' itself, so a missing table shows up as failed comparisons.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "?";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *inp = in, *outp = out;
    size_t inleft = 1, outleft = sizeof out;
    size_t answer = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    // iconv lowers outleft by what it writes, so the difference from the buffer size is the length
    // of the result.
    return answer == static_cast<size_t>(-1) ? "?" : std::string(out, sizeof out - outleft);
}

TEST_F(Charsets, EveryMacRomanByteRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const char in[2] = {static_cast<char>(b), '\0'};
        long length = 0;
        char *utf8 = charset_macromantoutf8(in, 1, &length);
        ASSERT_NE(utf8, nullptr);
        std::string expected = b == 0xC6   ? "\xE2\x88\x86"  // INCREMENT
                               : b == 0xF0 ? "\xEF\xA3\xBF"  // the private-use apple
                               : b == 0    ? std::string(1, '\0')
                                           : libcMacintoshToUtf8(static_cast<unsigned char>(b));
        EXPECT_EQ(std::string(utf8, length), expected) << "byte " << b;
        // length is both input and output here. It is passed by value first, so the function sees
        // the UTF-8 length before it stores the new one.
        char *back = charset_utf8tomacroman(utf8, length, &length);
        ASSERT_NE(back, nullptr) << "byte " << b;
        EXPECT_EQ(std::string(back, length), std::string(1, static_cast<char>(b)));
        sysmem_freeptr(utf8);
        sysmem_freeptr(back);
    }
    long length = 0;
    // The euro sign is stated outright, so this check does not rest on the C library's table that
    // the loop compares with.
    char *euro = charset_macromantoutf8("\xDB", 1, &length);
    EXPECT_EQ(std::string(euro, length), "\xE2\x82\xAC");
    sysmem_freeptr(euro);
    EXPECT_EQ(charset_utf8tomacroman("\xE4\xB8\xAD", 3, &length), nullptr) << "no Mac Roman byte for it";
    // A single message also shows that the round trips above posted nothing.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"charset: error -1 converting character encodings"});
    // With length -1 the terminator is converted along with the text and counted: two bytes for
    // the character plus the zero make 3.
    char *withTerminator = charset_macromantoutf8("\x8E", -1, &length);
    EXPECT_EQ(std::string(withTerminator, length), std::string("\xC3\xA9\0", 3));
    sysmem_freeptr(withTerminator);
}

TEST_F(Charsets, ConvertTerminatesItsOutput)
{
    struct Case {
        const char *from;
        std::string in;
        const char *to;
        std::string out;
    };
    // For the 8-bit targets the reported length includes a terminating zero, so "café" in UTF-8
    // gives 5 + 1 = 6 and an empty input gives 1. Input that already ends in a zero gets no second
    // one, and the UTF-16 result is just its two bytes.
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9", "macroman", std::string("caf\x8E\0", 5)},
        {"macroman", "caf\x8E", "utf-8", std::string("caf\xC3\xA9\0", 6)},
        {"macroman", "\x8E", "utf-16le", std::string("\xE9\0", 2)},
        {"utf-16be", std::string("\0a\0\xE9", 4), "macroman", std::string("a\x8E\0", 3)},
        {"iso-8859-1", "\xE9", "utf-8", std::string("\xC3\xA9\0", 3)},
        {"utf-8", "", "macroman", std::string("\0", 1)},
        {"utf-8", std::string("ab\0", 3), "us-ascii", std::string("ab\0", 3)},
    };
    for (const Case &c : cases) {
        char *out = nullptr;
        long length = -1;
        ASSERT_EQ(charset_convert(gensym(c.from), c.in.data(), static_cast<long>(c.in.size()), gensym(c.to), &out,
                                  &length),
                  0)
            << c.from << " -> " << c.to;
        EXPECT_EQ(std::string(out, length), c.out) << c.from << " -> " << c.to;
        sysmem_freeptr(out);
    }
}

TEST_F(Charsets, ConverterFailuresAreReported)
{
    char *out = nullptr;
    long length = 0;
    EXPECT_EQ(charset_convert(gensym("klingon"), "a", 1, gensym("utf-8"), &out, &length), -1);
    EXPECT_EQ(charset_convert(gensym("utf-8"), "\xE4\xB8\xAD", 3, gensym("iso-8859-1"), &out, &length), -1);
    EXPECT_EQ(charset_convert(gensym("utf-8"), nullptr, 1, gensym("utf-8"), &out, &length), -1);
    // Three calls failed but only two messages are expected: the null input is refused silently.
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{
                                  "charset: could not create new converter (bad or no character set supplied)",
                                  "charset: error -1 converting character encodings"}));
    EXPECT_STREQ(charset_encoding_sym2enc(gensym("utf-16")), "UTF-16BE");
    EXPECT_EQ(charset_encoding_sym2enc(gensym("binary")), nullptr);
}

TEST_F(Charsets, ConverterObjectIsMadeByNameAndConverts)
{
    auto *x = static_cast<t_charset_converter *>(
        object_new(gensym("nobox"), gensym("charset_converter"), gensym("macroman"), gensym("utf-8")));
    ASSERT_NE(x, nullptr);
    using Convert = t_zov_err (*)(t_charset_converter *, const char *, long, char **, long *);
    // Nothing checks this cast. The call is right only while the method registered as "convert"
    // has exactly the signature in Convert.
    auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(object_getmethod(x, gensym("convert"))));
    ASSERT_NE(convert, nullptr);
    char *out = nullptr;
    long length = 0;
    EXPECT_EQ(convert(x, "\xA5", 1, &out, &length), 0);
    // The length counts only the three bytes of the bullet, unlike charset_convert, whose length
    // takes in the terminator.
    EXPECT_EQ(std::string(out, length), "\xE2\x80\xA2");
    sysmem_freeptr(out);
    object_free(x);
}

TEST_F(Charsets, Utf16ConversionsComposeAndReplaceBadBytes)
{
    long length = 0;
    t_unichar *units = UTF8ToUnicode("e\xCC\x81t\xC3\xA9", &length);
    // The four units are 'e', U+0301, 't' and U+00E9: this direction leaves the combining accent
    // separate.
    ASSERT_EQ(length, 4);
    EXPECT_EQ(units[0], u'e');
    EXPECT_EQ(units[1], 0x301);
    EXPECT_EQ(units[4], 0) << "terminated";

    char *utf8 = UnicodeToUTF8(units, length, &length);
    EXPECT_STREQ(utf8, "\xC3\xA9t\xC3\xA9") << "composed";
    // Composing leaves three units, and each is allowed three bytes, plus one for the terminator:
    // 10. The text itself fills only 5, so this length must not be taken for the length of the
    // text; the loop below checks that the rest is zero.
    EXPECT_EQ(length, 3 * 3 + 1) << "the platform's buffer size";
    for (long i = static_cast<long>(std::strlen(utf8)); i < length; ++i)
        EXPECT_EQ(utf8[i], 0);
    sysmem_freeptr(utf8);
    sysmem_freeptr(units);

    units = UTF8ToUnicode("a\xFF" "b", &length);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(units), length), u"a*b");
    sysmem_freeptr(units);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>(2, "Attempting to convert non UTF-8 characters"));
    // Null input yields an empty, terminated array that still has to be freed, and posts one
    // message.
    units = UTF8ToUnicode(nullptr, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(units[0], 0);
    sysmem_freeptr(units);
    EXPECT_EQ(consoleTexts().size(), 1u);

    char *conformed = nullptr;
    EXPECT_EQ(zovstring_conform("plain", 5, &conformed, &length), 0);
    // The answer tells whether the text had to change: 0 for one already composed, 1 when a new
    // text was made, which the caller then frees.
    EXPECT_EQ(zovstring_conform("e\xCC\x81", 3, &conformed, &length), 1);
    EXPECT_STREQ(conformed, "\xC3\xA9");
    sysmem_freeptr(conformed);
}

// Turns a field of hexadecimal code points separated by blanks into UTF-16. An empty field gives
// an empty string.
std::u16string hexToUnits(const std::string &field)
{
    std::u16string units;
    std::istringstream in(field);
    std::string hex;
    while (in >> hex) {
        char32_t c = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        if (c >= 0x10000) {
            // Code points past 0xFFFF become a surrogate pair. For 1D15E the remainder is 0xD15E;
            // its upper bits, 0x34, give D834 and its lower ten, 0x15E, give DD5E.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

TEST_F(Charsets, ComposesEveryCaseOfTheUnicodeNormalizationTests)
{
    FILE *pipe = popen("bzcat /usr/share/unicode/NormalizationTest.txt.bz2", "r");
    ASSERT_NE(pipe, nullptr) << "the unicode-data package provides the file";
    std::string text;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    pclose(pipe);
    std::istringstream in(text);
    std::string line;
    long checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '@')
            continue;
        std::vector<std::string> fields;
        std::istringstream cols(line);
        std::string field;
        // getline runs before the size test, so a sixth column is read and then dropped, which
        // keeps the trailing remarks out of fields.
        while (std::getline(cols, field, ';') && fields.size() < 5)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        const std::string nfc = *zov::platform::utf16ToUtf8(hexToUnits(fields[1]));
        const std::string nfkc = *zov::platform::utf16ToUtf8(hexToUnits(fields[3]));
        // The columns are source, NFC, NFD, NFKC and NFKD. Composing any of the first three must
        // give the NFC column, and composing either of the last two the NFKC column, since
        // composition does not undo compatibility mappings.
        for (int column = 0; column < 5; ++column) {
            std::u16string units = hexToUnits(fields[column]);
            long length = 0;
            char *composed = UnicodeToUTF8(reinterpret_cast<const t_unichar *>(units.c_str()),
                                           static_cast<long>(units.size()), &length);
            ASSERT_STREQ(composed, (column < 3 ? nfc : nfkc).c_str()) << line;
            sysmem_freeptr(composed);
        }
        ++checked;
    }
    // popen succeeds even when bzcat cannot read the file, and the loop then has no lines to
    // check. This floor keeps such a run from passing.
    EXPECT_GT(checked, 10000);
}

/* Font fallbacks are remembered per Unicode block: blocks follow Unicode's own ranges, not runs of
   128 code points, and code points outside every block still get blocks of their own. */
TEST(UnicodeBlocks, FollowUnicodesRanges)
{
    using zov::platform::unicodeBlockOf;
    EXPECT_EQ(unicodeBlockOf(U'A'), unicodeBlockOf(U'z'));
    EXPECT_NE(unicodeBlockOf(0xFF), unicodeBlockOf(0x100)) << "Latin-1 Supplement, Latin Extended-A";
    EXPECT_EQ(unicodeBlockOf(0x400), unicodeBlockOf(0x4FF)) << "Cyrillic spans two runs of 128";
    EXPECT_NE(unicodeBlockOf(0x4FF), unicodeBlockOf(0x500));
    EXPECT_EQ(unicodeBlockOf(0x3041), unicodeBlockOf(0x309F)) << "Hiragana";
    EXPECT_NE(unicodeBlockOf(0x2FE0), unicodeBlockOf(0x2FE0 + 0x80)) << "outside every block: runs of 128";
    EXPECT_NE(unicodeBlockOf(0x2FE0), unicodeBlockOf(U'A'));
}

} // namespace

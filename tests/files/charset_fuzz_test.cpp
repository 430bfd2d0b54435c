/*
 * Compares the character set conversions with ICU on random input, and checks that converting
 * there and back loses nothing. utf8ish() makes text that is often nearly valid,
 * icuAcceptsStrictly() and icuUnits() give the expected answers, and each test feeds the same
 * bytes to both sides. The generators have fixed seeds, so a failing round can be repeated. Texts
 * are cut at the first zero byte, because several of the calls take C strings and would stop there
 * while ICU is given a length.
 */
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "files/charset.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

using zovtest::FilesTest;

/* Bytes that look like UTF-8 often enough to reach every branch of a decoder. */
std::string utf8ish(std::mt19937 &rng, std::size_t maxLength)
{
    static const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                                0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof interesting - 1);
    std::uniform_int_distribution<int> any(0, 255), kind(0, 3);
    std::string s(length(rng), ' ');
    // Three bytes in four come from the table and one in four is any value at all, so rare
    // sequences are still reached.
    for (char &c : s)
        c = static_cast<char>(kind(rng) ? interesting[pick(rng)] : any(rng));
    return s;
}

// Asks ICU only for the length, with no destination. For text that is not empty this ends in a
// buffer overflow status even when the bytes are good, so only U_INVALID_CHAR_FOUND counts as a
// refusal.
bool icuAcceptsStrictly(const std::string &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status != U_INVALID_CHAR_FOUND;
}

TEST_F(FilesTest, Utf8ValidationAgreesWithIcuStrictDecoder)
{
    std::mt19937 rng(3137);
    for (int round = 0; round < 200000; ++round) {
        std::string bytes = utf8ish(rng, 8);
        if (bytes.find('\0') != std::string::npos)
            bytes.erase(bytes.find('\0')); // a zero is the end of a counted text here
        long ascii = 0;
        // The count is passed along so that this path runs too, but only the verdict is compared
        // with ICU.
        long ours = charset_isvalidutf8(bytes.data(), static_cast<long>(bytes.size()), &ascii);
        ASSERT_EQ(ours != 0, icuAcceptsStrictly(bytes)) << testing::PrintToString(bytes);
    }
}

/* The library's UTF-16 for bytes it accepts; for the rest, UTF8ToUnicode's stand-in (every byte
   from 0x80 up read as '*'). */
std::u16string icuUnits(std::string bytes)
{
    // After the replacement the text is pure ASCII, so the conversion below cannot fail and gives
    // one unit per byte.
    if (!icuAcceptsStrictly(bytes))
        for (char &c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '*';
    // UTF-16 never needs more units than UTF-8 needs bytes: three bytes make one unit and four
    // make two. The extra place is for the terminator, and the resize below trims the rest.
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()), &length, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

/* Plain ASCII runs of any length between short pieces of utf8ish bytes: plain text is decoded
   a word at a time, so runs must start, end and break off at every offset of a word. */
std::string asciiRunsBetween(std::mt19937 &rng)
{
    // Runs of 0 to 20 letters can be longer than a machine word, and up to five pieces shift where
    // the next run begins. Letters start at 1, though the utf8ish pieces may still contain a zero,
    // which the caller cuts off.
    std::uniform_int_distribution<int> run(0, 20), letter(1, 0x7F), pieces(1, 5);
    std::string s;
    for (int piece = pieces(rng); piece > 0; --piece) {
        for (int i = run(rng); i > 0; --i)
            s += static_cast<char>(letter(rng));
        s += utf8ish(rng, 3);
    }
    return s;
}

TEST_F(FilesTest, Utf8ToUnicodeDecodesAsIcuDoes)
{
    std::mt19937 rng(4099);
    for (int round = 0; round < 150000; ++round) {
        // Every third round uses ASCII runs. The others take short texts of up to 8 bytes in odd
        // rounds and up to 40 in even ones, so rounds 0, 1 and 2 give 40, 8 and runs.
        std::string bytes = round % 3 == 2 ? asciiRunsBetween(rng) : utf8ish(rng, round % 2 ? 8 : 40);
        bytes.erase(std::find(bytes.begin(), bytes.end(), '\0'), bytes.end());
        long units = -1;
        t_unichar *wide = UTF8ToUnicode(bytes.c_str(), &units);
        ASSERT_NE(wide, nullptr);
        std::u16string ours(reinterpret_cast<const char16_t *>(wide), static_cast<std::size_t>(units));
        // The unit count leaves out the terminating zero, which must still be there.
        ASSERT_EQ(wide[units], 0);
        sysmem_freeptr(wide);
        ASSERT_EQ(ours, icuUnits(bytes)) << testing::PrintToString(bytes);
    }
    zovtest::consoleTexts();
}

TEST_F(FilesTest, ConversionsRoundTrip)
{
    std::mt19937 rng(1337);
    // Zero is left out; every other byte value must come back unchanged.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<std::size_t> length(0, 200);
    for (int round = 0; round < 3000; ++round) {
        // Any Mac Roman text survives UTF-8 and back.
        std::string roman(length(rng), ' ');
        for (char &c : roman)
            c = static_cast<char>(byte(rng));
        long n = 0;
        char *utf8 = charset_macromantoutf8(roman.data(), static_cast<long>(roman.size()), &n);
        ASSERT_EQ(charset_isvalidutf8(utf8, n, nullptr), 1);
        // The length goes in by value and the new length comes back in the same variable, so from
        // here n counts Mac Roman bytes.
        char *back = charset_utf8tomacroman(utf8, n, &n);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(std::string(back, n), roman);

        // Valid UTF-8 survives UTF-16 and back (composed), and the named converters agree.
        std::string text = utf8ish(rng, 24);
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        // Random bytes are often not valid UTF-8, and those rounds test only the Mac Roman half.
        if (charset_isvalidutf8(text.data(), static_cast<long>(text.size()), nullptr)) {
            long units = 0;
            t_unichar *wide = UTF8ToUnicode(text.c_str(), &units);
            long size = 0;
            char *narrow = UnicodeToUTF8(wide, units, &size);
            char *composed = nullptr;
            long composedSize = 0;
            // UnicodeToUTF8 gives composed text, so the expectation is composed as well. When
            // zovstring_conform answers 0 there is no composed copy and the text itself is
            // expected.
            std::string expected = zovstring_conform(text.c_str(), static_cast<long>(text.size()), &composed, &composedSize)
                                       ? std::string(composed)
                                       : text;
            ASSERT_EQ(std::string(narrow), expected);
            char *sixteen = nullptr;
            long sixteenLength = 0;
            ASSERT_EQ(charset_convert(gensym("utf-8"), text.data(), static_cast<long>(text.size()), gensym("utf-16le"),
                                      &sixteen, &sixteenLength),
                      0);
            char *eight = nullptr;
            long eightLength = 0;
            // A UTF-16 unit takes two bytes, so an odd length is cut by one before converting
            // back: 7 would become 6.
            long body = sixteenLength - (sixteenLength % 2 ? 1 : 0);
            ASSERT_EQ(charset_convert(gensym("utf-16le"), sixteen, body, gensym("utf-8"), &eight, &eightLength), 0);
            // Compared with the original text and not the composed one: the named converters must
            // keep the characters as they were.
            ASSERT_EQ(std::string(eight), text);
            sysmem_freeptr(wide);
            sysmem_freeptr(narrow);
            sysmem_freeptr(composed);
            sysmem_freeptr(sixteen);
            sysmem_freeptr(eight);
        }
        sysmem_freeptr(utf8);
        sysmem_freeptr(back);
    }
}

} // namespace

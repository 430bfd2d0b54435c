/*
 * Pins down the C string helpers at their edges: how much text fits, what a refused call leaves
 * behind, and how bytes outside ASCII are treated. Most tests run a table of cases through one
 * helper and name the failing case in the message. The helpers differ in where the answer lives:
 * in the caller's buffer, in a block the caller must free, or in storage kept per thread. Tests
 * that compare pointers check that choice, those that compare text check the content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/strings.h"

namespace {

TEST(Strings, StrncpyZeroCopiesAtMostSizeMinusOne)
{
    struct Case {
        const char *source;
        long size;
        const char *result;
    };
    const Case cases[] = {{"abcdef", 4, "abc"}, {"ab", 10, "ab"}, {"abc", 1, ""}, {"", 5, ""}};
    for (const Case &c : cases) {
        // The filler makes a missing terminator visible: "abcdef" with size 4 must give three
        // characters and a zero, and size 1 leaves room for the zero alone.
        char destination[16];
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(strncpy_zero(destination, c.source, c.size), destination);
        EXPECT_STREQ(destination, c.result);
    }
}

TEST(Strings, StrncpyZeroRefusesNullAndEmptySize)
{
    char destination[4] = "xy";
    EXPECT_EQ(strncpy_zero(destination, "abc", 0), nullptr);
    EXPECT_EQ(strncpy_zero(destination, "abc", -1), nullptr);
    EXPECT_EQ(strncpy_zero(destination, nullptr, 4), nullptr);
    EXPECT_EQ(strncpy_zero(nullptr, "abc", 4), nullptr);
    EXPECT_STREQ(destination, "xy");
}

// The size is that of the whole destination, not the room left. With "abc" in place, size 5 leaves
// room for one more character, giving "abcd", and 7 is an exact fit (3 + 3 + 1). Cutting the text
// short still answers the destination; sizes 4, 3 and 0 leave no room at all and answer null.
TEST(Strings, StrncatZeroAppendsWhatFits)
{
    struct Case {
        long size;
        const char *result;
        bool refused;
    };
    const Case cases[] = {{5, "abcd", false}, {7, "abcdef", false}, {20, "abcdef", false},
                          {4, "abc", true},   {3, "abc", true},     {0, "abc", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char destination[20] = "abc";
        char *answer = strncat_zero(destination, "def", c.size);
        EXPECT_EQ(answer, c.refused ? nullptr : destination);
        EXPECT_STREQ(destination, c.result);
    }
}

TEST(Strings, StrncatZeroRefusesUnterminatedDestination)
{
    // There is no terminator within the four bytes, hence no place to append at, and the check
    // must use memcmp because this is not a C string.
    char destination[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(strncat_zero(destination, "e", 4), nullptr);
    EXPECT_EQ(std::memcmp(destination, "abcd", 4), 0);
}

TEST(Strings, SnprintfZeroAlwaysTerminatesAndAnswersTheCount)
{
    char destination[8];
    // The answer is the full length, 5, although only "123" was stored. Size 0 is the exception:
    // it answers 0, not 4, and writes nothing.
    EXPECT_EQ(snprintf_zero(destination, 4, "%d", 12345), 5);
    EXPECT_STREQ(destination, "123");
    EXPECT_EQ(snprintf_zero(destination, 4, "%s", "abcd"), 4);
    EXPECT_STREQ(destination, "abc");
    std::strcpy(destination, "keep");
    EXPECT_EQ(snprintf_zero(destination, 0, "%s", "abcd"), 0);
    EXPECT_STREQ(destination, "keep");
}

TEST(Strings, CtopcpyCutsAt255Characters)
{
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += static_cast<char>('a' + i % 26);
    char pascal[300];
    ctopcpy(pascal, source.c_str());
    // The length of a Pascal string is one byte, so 255 is its limit. The cast is needed where
    // char is signed and 255 would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(pascal[0]), 255);
    EXPECT_EQ(std::string(pascal + 1, 255), source.substr(0, 255));

    char back[300];
    ptoccpy(back, pascal);
    EXPECT_EQ(std::string(back), source.substr(0, 255));
}

TEST(Strings, PstrcpyCopiesLengthByteAndCharactersOnly)
{
    const char source[] = "\003abcXYZ";
    char destination[8];
    std::memset(destination, '#', sizeof destination);
    // The source comes first here, unlike in ctopcpy and ptoccpy. Length byte 3 means four bytes
    // are copied, and the filler shows that XYZ and the terminator are not.
    pstrcpy(source, destination);
    EXPECT_EQ(std::memcmp(destination, "\003abc####", 8), 0);
}

TEST(Strings, NewstrCopiesIntoOwnBlock)
{
    const char text[] = "hello";
    char *copy = newstr(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // The copy belongs to the caller, who gives it back with freestring.
    freestring(copy);
    EXPECT_EQ(newstr(nullptr), nullptr);
}

TEST(Strings, CaseConversionTouchesAsciiLettersOnly)
{
    struct Case {
        int c;
        int lower;
        int upper;
    };
    // The punctuation cases are the direct neighbours of A-Z and a-z. Bytes above 127 come back
    // unfolded but as signed chars: 0xC1 is 193, and 193 - 256 = -63.
    const Case cases[] = {{'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'},
                          {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'},
                          {'5', '5', '5'}, {0xC1, -63, -63}, {0xE1, -31, -31}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(char_tolower(c.c), c.lower);
        EXPECT_EQ(char_toupper(c.c), c.upper);
    }
    char text[] = "Hello, World \xC1!";
    lower_string(text);
    EXPECT_STREQ(text, "hello, world \xC1!");
    upper_string(text);
    EXPECT_STREQ(text, "HELLO, WORLD \xC1!");
}

TEST(Strings, StringcasecmpIgnoresCaseOfLetters)
{
    struct Case {
        const char *a;
        const char *b;
        int result;
    };
    // Answers are -1, 0 or 1. "[" (91) sorts before "a" (97), so letters are compared in lower
    // case; as "A" (65) it would sort after. The last two fit a difference held in a signed byte:
    // 97 - 226 = -129 wraps to 127, giving 1, while 97 - 160 = -63 gives -1.
    const Case cases[] = {
        {"ABC", "abd", -1}, {"abc", "ab", 1},    {"", "", 0},      {"ab", "abc", -1},
        {"HeLLo", "hello", 0}, {"[", "a", -1},   {"a", "[", 1},    {"b", "A", 1},
        {"a", "\xE2", 1},   {"a", "\xA0", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(stringcasecmp(c.a, c.b), c.result);
    }
}

TEST(Strings, QuotestringQuotesOnlyTextWithWhiteSpace)
{
    const char spaced[] = "a b";
    EXPECT_STREQ(quotestring(spaced), "\"a b\"");
    EXPECT_STREQ(quotestring("a\tb"), "\"a\tb\"");

    // Text already in quotes is left alone, and bytes 0xA0 and 0x85 do not count as white space.
    // The literals are split because "b" would otherwise be read as another hex digit.
    const char *unchanged[] = {"ab", "", "\"a b\"", "a\xA0" "b", "\"", "a\x85" "b"};
    for (const char *text : unchanged) {
        SCOPED_TRACE(text);
        // Compares pointers: unchanged text comes back as the argument itself, not as a copy.
        EXPECT_EQ(quotestring(text), text);
    }

    char *buffer = quotestring(spaced);
    EXPECT_EQ(quotestring(buffer), buffer);
    EXPECT_STREQ(buffer, "\"a b\"");
}

TEST(Strings, QuotestringLooksAtTheFirst2045Characters)
{
    // The space is character 2046, just past the part examined, so the text counts as having none.
    std::string late = std::string(2045, 'x') + " y";
    EXPECT_EQ(quotestring(late.c_str()), late.c_str());

    std::string early = " " + std::string(3000, 'x');
    std::string quoted = quotestring(early.c_str());
    // Text that does get quoted is also cut: 2045 characters plus two quotes make 2047.
    EXPECT_EQ(quoted, "\"" + early.substr(0, 2045) + "\"");
}

TEST(Strings, QuotestringCopyTable)
{
    struct Case {
        const char *source;
        long force;
        const char *result;
    };
    // Forcing adds quotes around whatever the unforced call would give, so "a b" is quoted twice,
    // with backslashes before the inner pair.
    const Case cases[] = {{"ab", 0, "ab"},
                          {"a b", 0, "\"a b\""},
                          {"ab", 1, "\"ab\""},
                          {"", 1, "\"\""},
                          {"", 0, ""},
                          {"a b", 1, "\"\\\"a b\\\"\""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.force ? " forced" : ""));
        char destination[32];
        quotestring_copy(c.source, destination, c.force);
        EXPECT_STREQ(destination, c.result);
    }
}

TEST(Strings, DebracketTable)
{
    // Pairs are removed while both ends match, so "[[a b]]" loses two. A lone "[" cannot serve as
    // both ends and stays.
    const std::pair<const char *, const char *> cases[] = {
        {"[[a b]]", "a b"}, {"[a]", "a"}, {"[", "["}, {"", ""}, {"a]", "a]"}, {"[]", ""}, {"a [b]", "a [b]"}};
    for (const auto &[text, result] : cases) {
        char buffer[16];
        std::strcpy(buffer, text);
        debracket(buffer);
        EXPECT_STREQ(buffer, result) << "from " << text;
    }
}

TEST(Strings, TruncateZerosStripsOnlyZerosOfAFraction)
{
    // The point itself stays ("1.0" becomes "1."). Whole numbers keep their zeros, and so does an
    // exponent, where stripping would change the value.
    const std::pair<const char *, const char *> cases[] = {
        {"1.500", "1.5"}, {"1.0", "1."},     {"100", "100"},       {"0", "0"},   {"0.00", "0."},
        {"-2.50", "-2.5"}, {".0", "."},      {"1.5e00", "1.5e00"}, {"10", "10"}, {"3.25", "3.25"}};
    for (const auto &[text, result] : cases) {
        char buffer[16];
        std::strcpy(buffer, text);
        truncate_zeros(buffer);
        EXPECT_STREQ(buffer, result) << "from " << text;
    }
}

TEST(Strings, SqlstringEscapeBracketsWildcards)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a_b%", "a[_]b[%]"}, {"", ""}, {"%%", "[%][%]"}, {"plain", "plain"}};
    for (const auto &[text, result] : cases) {
        char *escaped = sqlstring_escape(text);
        ASSERT_NE(escaped, nullptr);
        EXPECT_STREQ(escaped, result);
        // Escaping lengthens the text (four characters become eight in the first case), so the
        // answer is a new block that the caller frees.
        sysmem_freeptr(escaped);
    }
}

TEST(Strings, OSTypeStringWritesMostSignificantByteFirst)
{
    EXPECT_STREQ(OSTypeString(0x54455854), "TEXT");
    EXPECT_STREQ(OSTypeString(0x7A6F7620), "zov ");
}

TEST(Strings, StaticAnswersAreKeptApartPerThread)
{
    char *type = OSTypeString(0x54455854);
    char *quoted = quotestring("a b");
    // Both pointers were taken before this thread calls the same helpers; storage shared between
    // threads would now show its text instead.
    std::thread other([] {
        OSTypeString(0x61626364);
        quotestring("other thread text");
    });
    other.join();
    EXPECT_STREQ(type, "TEXT");
    EXPECT_STREQ(quoted, "\"a b\"");
}

TEST(Strings, DebugPrintfBoundsItsText)
{
    zov::app::setDebugOutputCapture(true);
    // Taking the output also empties it, so text from before cannot mix into the comparisons.
    zov::app::takeDebugOutput();
    debug_printf("n=%d", 5);
    EXPECT_EQ(zov::app::takeDebugOutput(), "n=5");
    std::string longText(300, 'x');
    debug_printf("%s", longText.c_str());
    // 300 characters are cut to 199 without an error.
    EXPECT_EQ(zov::app::takeDebugOutput(), std::string(199, 'x'));
    zov::app::setDebugOutputCapture(false);
}

} // namespace

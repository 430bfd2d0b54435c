/*
 * Checks the atom text code against worked examples: text read into atoms, atoms written as text,
 * and the helpers that convert, compare, allocate, copy and substitute atoms. Texts go through the
 * tokenizer into a vector of atoms, which is flattened to one string so that a table row can state
 * the expected result as a literal. The dialect setting, the console sink's echo, the debug
 * capture and the C locale outlive a single test, so a test that changes one puts it back before
 * it ends. The sink and the debug capture are drained with their take calls, so that reported
 * lines can be checked or dropped.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;

// The symbol is interned, so two atoms made from the same text hold the same pointer. For
// ATOM_DOLLARSYM the text is given without its dollar: "1-x" is written as "$1-x".
t_atom symAtom(const std::string &text, short type = ATOM_SYMBOL)
{
    t_atom a{};
    a.a_type = type;
    a.a_w.w_sym = gensym(text.c_str());
    return a;
}

// The zeroed payload matters for ATOM_OBJECT, where it gives a null object; a test that needs a
// real object fills in w_obj afterwards.
t_atom markAtom(short type)
{
    t_atom a{};
    a.a_type = type;
    return a;
}

// Every atom of a text through the exported tokenizer, one readatom_flags call at a time.
std::vector<t_atom> readAll(const std::string &text, long flags = 0)
{
    std::vector<char> token(ATOMTEXT_TOKEN_SIZE);
    char *start = const_cast<char *>(text.data());
    long position = 0;
    std::vector<t_atom> atoms;
    t_atom atom;
    // The loop never touches position: the tokenizer moves it along, and a zero answer ends the
    // reading. The length is passed along, so a NUL byte inside the text does not end it.
    while (readatom_flags(token.data(), &start, &position, static_cast<long>(text.size()), &atom, flags))
        atoms.push_back(atom);
    // Separators after the last token must be consumed too, so position has to reach the full
    // length even when the final call gives no atom.
    EXPECT_EQ(position, static_cast<long>(text.size())) << text;
    return atoms;
}

// A readable form of an atom for comparisons: "L:12", "F:2.5", "S:foo", "$:1", "$S:1-x", ";", ",".
std::string describeAtom(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
        return "L:" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: {
        char text[64];
        // Seventeen significant digits tell any two doubles apart, so the expected strings use
        // values that are exact in binary, such as 2.5 or -0.25. The decimal point follows the C
        // locale, so a locale must be restored before atoms are described.
        std::snprintf(text, sizeof text, "F:%.17g", a.a_w.w_float);
        return text;
    }
    case ATOM_SYMBOL:
        return std::string("S:") + a.a_w.w_sym->s_name;
    case ATOM_DOLLAR:
        return "$:" + std::to_string(a.a_w.w_long);
    case ATOM_DOLLARSYM:
        return std::string("$S:") + a.a_w.w_sym->s_name;
    case ATOM_SEMICOLON:
        return ";";
    case ATOM_COMMA:
        return ",";
    default:
        return "?" + std::to_string(a.a_type);
    }
}

std::string describeAtoms(const std::vector<t_atom> &atoms)
{
    std::string out;
    // The bar goes in front of an atom once something has been written, so no atoms at all give an
    // empty string, which is what the table rows for blank text expect.
    for (const t_atom &a : atoms)
        out += (out.empty() ? "" : " | ") + describeAtom(a);
    return out;
}

// Equal atoms, floats within the six decimals the writer keeps.
bool sameAtoms(const std::vector<t_atom> &a, const std::vector<t_atom> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The tolerance applies when both atoms are floats. Otherwise the descriptions are
        // compared, and as these begin with the kind, a long 2 ("L:2") and a float 2 ("F:2")
        // differ.
        bool floats = a[i].a_type == ATOM_FLOAT && b[i].a_type == ATOM_FLOAT;
        if (floats ? std::fabs(a[i].a_w.w_float - b[i].a_w.w_float) > 1e-5 : describeAtom(a[i]) != describeAtom(b[i]))
            return false;
    }
    return true;
}

std::string written(const t_atom &a, long flags = 0)
{
    std::string out;
    zov::writeAtom(out, a, flags);
    return out;
}

// Restores the dialect even when a check fails.
class OldDialect {
public:
    // One call both switches to the older dialect and answers the setting that was in force, which
    // the destructor hands back.
    OldDialect() : previous_(cmdlex_setoldreadatom(1)) {}
    ~OldDialect() { cmdlex_setoldreadatom(previous_); }

private:
    long previous_;
};

struct ReadCase {
    const char *text;
    long flags;
    const char *atoms;
};

// Closed quotes keep a number a symbol, so "12" in quotes is S:12, while an opening quote left
// unclosed lets 12 read as a long. Hex takes a fraction, 0x1.8 being 1 + 8/16 = 1.5, but neither a
// minus sign nor bare 0x makes a number. There is no exponent form, so 1e5 is a symbol.
// 9223372036854775808 is one past the largest 64-bit value and is held at 9223372036854775807. A
// backslash at the very end is dropped.
const ReadCase currentDialectCases[] = {
    {"1", 0, "L:1"},
    {"-17", 0, "L:-17"},
    {"2.5", 0, "F:2.5"},
    {"-.5", 0, "F:-0.5"},
    {"3.", 0, "F:3"},
    {"foo", 0, "S:foo"},
    {"\"a b\"", 0, "S:a b"},
    {"\"12\"", 0, "S:12"},
    {"\"\"", 0, "S:"},
    {"$1", 0, "$:1"},
    {"$0", 0, "$:0"},
    {"$1-x", 0, "$S:1-x"},
    {"$10", 0, "$S:10"},
    {"$12", 0, "S:$12"},
    {"\\$1", 0, "S:$1"},
    {"\"$1\"", 0, "S:$1"},
    {"-0x10", 0, "S:-0x10"},
    {"0x1A", 0, "L:26"},
    {"0xff", 0, "L:255"},
    {"0x", 0, "S:0x"},
    {"0x1.8", 0, "F:1.5"},
    {"1e5", 0, "S:1e5"},
    {".", 0, "S:."},
    {"-", 0, "S:-"},
    {"-.", 0, "S:-."},
    {"1.2.3", 0, "S:1.2.3"},
    {"9223372036854775808", 0, "L:9223372036854775807"},
    {"a\\ b", 0, "S:a b"},
    {"a;b", 0, "S:a | ; | S:b"},
    {"a;b", READATOM_SEMICOLON_ORDINARY, "S:a;b"},
    {"a,b", 0, "S:a | , | S:b"},
    {"a,b", READATOM_COMMA_ORDINARY, "S:a,b"},
    {"\"a;b, c\" d", 0, "S:a;b, c | S:d"},
    {"x\"y z\"w", 0, "S:xy zw"},
    {"  \t\r\n 1 \v\f 2  ", 0, "L:1 | L:2"},
    {"a\\\\b", 0, "S:a\\b"},
    {"trailing\\", 0, "S:trailing"},
    {"\"open 12", 0, "S:open 12"},
    {"\"12", 0, "L:12"},
    {"", 0, ""},
    {"   ", 0, ""},
};

TEST(AtomText, CurrentDialectReadsEachTokenKind)
{
    for (const ReadCase &c : currentDialectCases)
        EXPECT_EQ(describeAtoms(readAll(c.text, c.flags)), c.atoms) << c.text;
}

// Here the quote marks stay on a quoted token without white space, and quotes do not protect a
// semicolon. A comma separates even when READATOM_COMMA_ORDINARY is passed, which in the current
// dialect would give the one symbol a,b.
const ReadCase olderDialectCases[] = {
    {"\"12\"", 0, "S:\"12\""},
    {"\"a b\"", 0, "S:a b"},
    {"\"1 2\" 3", 0, "S:1 2 | L:3"},
    {"\"a;b\"", 0, "S:a | ; | S:b "},
    {"a,b", READATOM_COMMA_ORDINARY, "S:a | , | S:b"},
    {"x \"", 0, "S:x | S: "},
    {"5 $1 $2-y", 0, "L:5 | $:1 | $S:2-y"},
};

TEST(AtomText, OlderDialectKeepsMarksAndAlwaysSeparates)
{
    OldDialect old;
    for (const ReadCase &c : olderDialectCases)
        EXPECT_EQ(describeAtoms(readAll(c.text, c.flags)), c.atoms) << c.text;
}

TEST(AtomText, DialectSwitchAnswersThePreviousSetting)
{
    // The first answer is kept rather than checked, since it is whatever setting the run came
    // with. Putting it back must answer the 0 set just before. The last check expects the quotes
    // to be gone, so it relies on that first setting being the current dialect.
    long original = cmdlex_setoldreadatom(1);
    EXPECT_EQ(cmdlex_setoldreadatom(0), 1);
    EXPECT_EQ(cmdlex_setoldreadatom(original), 0);
    EXPECT_EQ(describeAtoms(readAll("\"12\"")), "S:12");
}

TEST(AtomText, ReadingAnswersZeroAtTheEndAndAdvancesPastSeparators)
{
    std::vector<char> token(ATOMTEXT_TOKEN_SIZE);
    std::string text = " ;  ";
    char *start = text.data();
    long position = 0;
    t_atom atom;
    ASSERT_EQ(readatom(token.data(), &start, &position, 4, &atom), 1);
    EXPECT_EQ(atom.a_type, ATOM_SEMICOLON);
    // The space at index 0 and the semicolon at index 1 are used up, giving 2. The next call finds
    // no atom but still skips the two trailing spaces, giving 4.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(readatom(token.data(), &start, &position, 4, &atom), 0);
    EXPECT_EQ(position, 4);
}

TEST(AtomText, OverlongTokenIsCutAndTheRestReadsAsTheNextToken)
{
    std::string text(40000, 'q');
    std::vector<t_atom> atoms = readAll(text);
    ASSERT_EQ(atoms.size(), 2u);
    // A token holds at most 32767 characters, so 40000 letters read as one symbol of 32767 and a
    // second of the remaining 7233. Nothing is lost, but one word becomes two atoms.
    EXPECT_EQ(std::strlen(atoms[0].a_w.w_sym->s_name), 32767u);
    EXPECT_EQ(std::strlen(atoms[1].a_w.w_sym->s_name), 40000u - 32767u);
}

/* The token buffer is the thread's own and is not cleared between reads: a short token read
   after a long one must not keep the long one's tail, and a read while the buffer is taken
   gets a buffer of its own. */
TEST(AtomText, TokenBuffersAreNotSharedByNestedReadsNorLeakOldTokens)
{
    std::vector<t_atom> atoms;
    zov::textToAtoms(std::string(1000, 'L'), atoms);
    // textToAtoms appends to the vector, so the long symbol stays at index 0 and the short one
    // lands at index 1.
    zov::textToAtoms("s", atoms);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_STREQ(atoms[1].a_w.w_sym->s_name, "s");

    zov::TokenBuffer outer;
    // While outer is alive it holds the thread's buffer, and the fill makes any write into it
    // visible. The first byte still being x after the nested read shows that the read worked
    // elsewhere.
    std::memset(outer.get(), 'x', ATOMTEXT_TOKEN_SIZE);
    zov::TokenBuffer inner;
    EXPECT_NE(inner.get(), outer.get());
    std::vector<t_atom> nested;
    zov::textToAtoms("a b", nested);
    EXPECT_EQ(describeAtoms(nested), "S:a | S:b");
    EXPECT_EQ(outer.get()[0], 'x');
}

TEST(AtomText, NulBytesInACountedTextSeparateInsteadOfCuttingTokens)
{
    // The length of 13 has to be given, as building the string from the literal alone would stop
    // at the first NUL. Outside quotes a NUL separates ab from cd; inside quotes it is dropped and
    // e and f join. The lone backslash at the end gives no atom.
    std::string text("ab\0cd \"e\0f\" \\", 13);
    EXPECT_EQ(describeAtoms(readAll(text)), "S:ab | S:cd | S:ef");
}

TEST(AtomText, NumbersReadTheSameUnderACommaDecimalLocale)
{
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // the returned pointer refers to.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The bytes c2 a0 are a non-breaking space in UTF-8. They must stay inside the token instead
    // of separating it, even if the locale counts such a character as white space.
    std::vector<t_atom> atoms = readAll("2.5 -0.25 3, 1\xc2\xa0x");
    t_atom f = floatAtom(2.5);
    std::string text = written(f);
    std::vector<char> plain(64);
    atoms_totext(plain.data(), 1, &f);
    std::string shown = atom_string(&f);
    // The locale goes back before any check runs, because describeAtom prints floats through
    // snprintf and would show 2,5 under the comma locale.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(describeAtoms(atoms), "F:2.5 | F:-0.25 | L:3 | , | S:1\xc2\xa0x");
    EXPECT_EQ(text, "2.5");
    EXPECT_STREQ(plain.data(), "2.500000");
    EXPECT_EQ(shown, "2.50");
}

TEST(AtomText, TextToAtomsStopsAtTheGivenCountAndReports)
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    t_atom atoms[4];
    // A marker in the slot just past the given count of three, so that a write beyond the limit
    // shows up as a changed value.
    atoms[3] = longAtom(-1);
    short count = 3;
    EXPECT_EQ(text_toatoms("1 2 3 4 5", &count, atoms), ZOV_ERR_GENERIC);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(atoms[3].a_w.w_long, -1) << "wrote past the given count";
    auto lines = zov::ConsoleSink::instance().take().lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, CONSOLE_ERROR);
    zov::ConsoleSink::instance().setEcho(true);

    // On entry a positive count is the room in the array, and on return it is the number of atoms
    // stored. Zero sets no such limit, so the caller must know that the text fits: this one gives
    // four atoms, exactly filling the array.
    count = 0;
    EXPECT_EQ(textToAtoms("a, 2.5;", &count, atoms), ZOV_ERR_NONE);
    EXPECT_EQ(describeAtoms({atoms, atoms + count}), "S:a | , | F:2.5 | ;");
    EXPECT_EQ(text_toatoms(nullptr, &count, atoms), ZOV_ERR_INVALID_PTR);
}

TEST(AtomText, TextToAtomsNeverWrapsTheSixteenBitCount)
{
    zov::ConsoleSink::instance().setEcho(false);
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "7 ";
    // The array has more room than a short can count, so the stop at 32767 comes from the count's
    // range and not from the array. The atoms start zeroed, and the one at index 32767 must still
    // be ATOM_NONE afterwards.
    std::vector<t_atom> atoms(40000);
    short count = 0;
    EXPECT_EQ(text_toatoms(text.c_str(), &count, atoms.data()), ZOV_ERR_GENERIC);
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(atoms[32767].a_type, ATOM_NONE);
    zov::ConsoleSink::instance().take();
    zov::ConsoleSink::instance().setEcho(true);

    // The vector form has no sixteen-bit count and takes the whole text.
    std::vector<t_atom> all;
    zov::textToAtoms(text, all);
    EXPECT_EQ(all.size(), 100000u);
}

struct WriteCase {
    t_atom atom;
    const char *text;
};

TEST(AtomWriter, WritesEachKindSoThatItReadsBack)
{
    // A symbol that would read back as a number is put in quotes, while lookalikes such as 1.2.3,
    // 1e5 or a lone dot stay bare. White space also calls for quotes, and inside them a semicolon
    // or comma needs no backslash: a;b becomes a\;b, but "a; b" is quoted without one. A whole
    // float keeps its point, so 2.0 is written as 2. and does not come back as a long.
    const WriteCase cases[] = {
        {longAtom(-42), "-42"},
        {floatAtom(2.0), "2."},
        {floatAtom(0.5), "0.5"},
        {floatAtom(-1.25), "-1.25"},
        {symAtom("foo"), "foo"},
        {symAtom("12"), "\"12\""},
        {symAtom("-1.5"), "\"-1.5\""},
        {symAtom("3."), "\"3.\""},
        {symAtom(".5"), "\".5\""},
        {symAtom("a b"), "\"a b\""},
        {symAtom("-"), "-"},
        {symAtom("."), "."},
        {symAtom("1.2.3"), "1.2.3"},
        {symAtom("1e5"), "1e5"},
        {symAtom("a;b"), "a\\;b"},
        {symAtom("a,b"), "a\\,b"},
        {symAtom("say \"hi\""), "\"say \\\"hi\\\"\""},
        {symAtom("back\\slash"), "back\\\\slash"},
        {symAtom("$1"), "\\$1"},
        {symAtom("$0"), "$0"},
        {symAtom("a; b"), "\"a; b\""},
        {symAtom(""), "\"\""},
        {symAtom("0x1F"), "\"0x1F\""},
        {symAtom("tab\there"), "\"tab\there\""},
        {symAtom("1-x", ATOM_DOLLARSYM), "$1-x"},
        {symAtom("1;x", ATOM_DOLLARSYM), "$1\\;x"},
        {markAtom(ATOM_SEMICOLON), ";\r"},
        {markAtom(ATOM_COMMA), ","},
        {markAtom(ATOM_NONE), "???"},
    };
    for (const WriteCase &c : cases)
        EXPECT_EQ(written(c.atom), c.text) << describeAtom(c.atom);

    t_atom dollar = longAtom(3);
    dollar.a_type = ATOM_DOLLAR;
    EXPECT_EQ(written(dollar), "$3");
    EXPECT_EQ(written(symAtom("a;b,c"), SLASH_KEEP_SEMICOLON | SLASH_KEEP_COMMA), "a;b,c");
}

struct TidyCase {
    double value;
    const char *text;
};

TEST(AtomWriter, FloatTidyTable)
{
    // Values start from six decimals, and some lose a near-zero or near-nine tail. The rounding
    // can carry into the whole part, as when 99.999999 becomes 100. with its point kept. Rows such
    // as 0.299999, 1.999999 and 4.103004 pin values that must keep all their digits. Infinity is
    // written as inf, without a point.
    const TidyCase cases[] = {
        {2.0, "2."},
        {2.299999, "2.3"},
        {5.109998, "5.11"},
        {7.100003, "7.1"},
        {9.999999, "10."},
        {-9.999999, "-10."},
        {-2.299999, "-2.3"},
        {0.299999, "0.299999"},
        {1.999999, "1.999999"},
        {-1.000001, "-1.000001"},
        {2.000010, "2."},
        {3.120003, "3.12"},
        {4.500300, "4.5003"},
        {4.103004, "4.103004"},
        {6.100450, "6.1"},
        {6.123456, "6.123456"},
        {99.999999, "100."},
        {3000000000.999999, "3000000001."},
        {12.5, "12.5"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const TidyCase &c : cases)
        EXPECT_EQ(written(floatAtom(c.value)), c.text) << c.value;
}

TEST(AtomWriter, EatzerosTidiesAPrintedFloatInPlace)
{
    char text[32] = "5.109998";
    eatzeros(text);
    EXPECT_STREQ(text, "5.11");
    std::strcpy(text, "12.500000");
    eatzeros(text);
    EXPECT_STREQ(text, "12.5");
    // Without a decimal point the zero is part of the number, so the text must stay as it is
    // rather than shrink to 4.
    std::strcpy(text, "40");
    eatzeros(text);
    EXPECT_STREQ(text, "40");
}

TEST(AtomWriter, SlashAndRequoteFollowTheirRules)
{
    std::vector<char> out(ATOMTEXT_WORK_SIZE);
    // When nothing needs escaping, slash answers 0 and leaves the output empty instead of copying
    // the input. A caller must therefore go on using its own text on a 0 answer.
    EXPECT_EQ(slash(out.data(), "plain"), 0);
    EXPECT_STREQ(out.data(), "");
    EXPECT_EQ(slash(out.data(), "$2x;"), 1);
    EXPECT_STREQ(out.data(), "\\$2x\\;");
    EXPECT_EQ(slash_flags(out.data(), "a;b,c", SLASH_KEEP_COMMA), 1);
    EXPECT_STREQ(out.data(), "a\\;b,c");

    // requote works in place on text that is already slashed. When it adds quotes it drops the
    // backslash before a semicolon but keeps the one before a quote mark, which would otherwise
    // end the quoted text early. It leaves empty text and 0x1F alone, although writeAtom puts
    // quotes around both.
    const struct {
        const char *in, *out;
    } quotes[] = {{"12", "\"12\""},  {"-1.5", "\"-1.5\""}, {"3.", "\"3.\""}, {".5", "\".5\""},
                  {"a b", "\"a b\""}, {"-", "-"},           {".", "."},      {"1.2.3", "1.2.3"},
                  {"0x1F", "0x1F"},   {"1e5", "1e5"},       {"", ""},        {"a\\;b c", "\"a;b c\""},
                  {"a\\\"b c", "\"a\\\"b c\""}};
    for (const auto &q : quotes) {
        // The text is copied into the large work buffer first because adding quotes makes it two
        // characters longer in place.
        std::strcpy(out.data(), q.in);
        requote(out.data());
        EXPECT_STREQ(out.data(), q.out) << q.in;
    }
}

TEST(AtomWriter, LongSymbolsAreCutWithoutHalfAnEscapeOrAMissingQuote)
{
    // Escaping would turn 32766 semicolons into 65532 characters, twice the limit. The cut has to
    // fall between pairs: an even length means no backslash is left without its semicolon.
    std::string text(32766, ';');
    std::vector<char> out(ATOMTEXT_WORK_SIZE);
    EXPECT_EQ(slash(out.data(), text.c_str()), 1);
    std::string slashed = out.data();
    EXPECT_LE(slashed.size(), 32767u);
    EXPECT_EQ(slashed.size() % 2, 0u);

    // With its two quotes this text would need 32769 characters. It is cut to 32766 with both
    // quotes counted, so the closing one is still there.
    std::string spaced(32767, ' ');
    std::strcpy(out.data(), spaced.c_str());
    requote(out.data());
    std::string quoted = out.data();
    EXPECT_EQ(quoted.size(), 32766u);
    EXPECT_EQ(quoted.front(), '"');
    EXPECT_EQ(quoted.back(), '"');
}

TEST(AtomWriter, UnslashDropsEscapes)
{
    t_symbol *s = gensym("a\\;b\\\\c\\");
    unslash(&s);
    // Comparing pointers is enough, because gensym answers the same symbol for the same text. The
    // backslash at the end has nothing to escape and is dropped.
    EXPECT_EQ(s, gensym("a;b\\c"));
    t_symbol *plain = gensym("plain");
    s = plain;
    unslash(&s);
    EXPECT_EQ(s, plain);
}

TEST(AtomWriter, PlainTextHasNoEscapesAndDropsSeparators)
{
    t_atom atoms[] = {longAtom(1), floatAtom(2.0), symAtom("a b;"), markAtom(ATOM_SEMICOLON),
                      symAtom("2-x", ATOM_DOLLARSYM), markAtom(ATOM_COMMA)};
    atoms[3].a_type = ATOM_SEMICOLON;
    char text[256];
    long length = atoms_totext(text, 6, atoms);
    EXPECT_STREQ(text, "1 2.000000 a b; $2-x");
    // The returned length counts the terminating NUL: 20 characters of text give 21. The semicolon
    // seen in the text belongs to the symbol "a b;", as the separator atoms add nothing, not even
    // a second space.
    EXPECT_EQ(length, static_cast<long>(std::strlen(text)) + 1);

    std::strcpy(text, "x=");
    t_atom dollar = longAtom(4);
    dollar.a_type = ATOM_DOLLAR;
    // appendatom writes after what the buffer already holds and ends with a space. The atom of
    // type 9 adds neither text nor a space.
    appendatom(&dollar, text);
    t_atom unknown = markAtom(9);
    appendatom(&unknown, text);
    EXPECT_STREQ(text, "x=$4 ");

    char small[8];
    t_atom many[] = {longAtom(123456), longAtom(789)};
    // Both numbers with a space and the NUL would take 11 bytes and there are 8. The second is
    // left out whole rather than cut, and no space trails the first.
    zov::atomsToText(small, sizeof small, 2, many);
    EXPECT_STREQ(small, "123456");
}

TEST(AtomWriter, DiagnosticTextsPerKind)
{
    t_atom dollar = longAtom(7);
    dollar.a_type = ATOM_DOLLAR;
    const WriteCase cases[] = {
        {longAtom(-3), "-3"},
        {floatAtom(3.14159), "3.14"},
        {symAtom("a b"), "a b"},
        {dollar, "$7"},
        {symAtom("1-x", ATOM_DOLLARSYM), "$1-x"},
        {markAtom(ATOM_SEMICOLON), ";"},
        {markAtom(ATOM_COMMA), ","},
        {markAtom(ATOM_NONE), "(end)"},
        {markAtom(ATOM_VARLIST), "?"},
    };
    for (const WriteCase &c : cases) {
        EXPECT_STREQ(atom_string(&c.atom), c.text);
        // attostr gives "?" for a float, where atom_string prints two decimals; for the other
        // kinds in the table the two agree.
        const char *expected = c.atom.a_type == ATOM_FLOAT ? "?" : c.text;
        EXPECT_STREQ(attostr(c.atom.a_type, &c.atom.a_w), expected);
    }
    t_atom nullObject = markAtom(ATOM_OBJECT);
    EXPECT_STREQ(atom_string(&nullObject), "NULL");
}

TEST(AtomText, RoundTripTextAtomsTextAtoms)
{
    const char *texts[] = {
        "1 -2 2.5 foo \"a b\" \"12\" $1 $2-x \\$1 a\\;b ; x , y",
        "0.299999 2.299999 1e5 \"0x1F\" \"\" \"tab\tx\" back\\\\slash \"say \\\"hi\\\"\"",
        "-0x10 0xff . - 1.2.3 \"-1.5\" \"3.\" 7.25 -9.75 100000.5",
    };
    for (const char *text : texts) {
        std::vector<t_atom> first = readAll(text);
        std::string out;
        for (const t_atom &a : first) {
            zov::writeAtom(out, a);
            out += ' ';
        }
        std::vector<t_atom> second = readAll(out);
        EXPECT_TRUE(sameAtoms(first, second)) << text << "\nwritten: " << out << "\nread: " << describeAtoms(second);
        std::string again;
        for (const t_atom &a : second) {
            zov::writeAtom(again, a);
            again += ' ';
        }
        // Writing must settle after one pass. 2.299999 is first written as 2.3, so the second
        // vector holds a slightly different value, yet writing that one must give the same text
        // again.
        EXPECT_EQ(again, out);
    }
}

TEST(AtomUtils, ConversionsAndEquality)
{
    t_atom f = floatAtom(-2.75), i = longAtom(9), s = symAtom("x");
    // The fraction is cut toward zero, so -2.75 gives -2 and not -3. A float beyond the 64-bit
    // range is held at the largest value, and NaN and symbols give 0.
    EXPECT_EQ(atom_toint(&f), -2);
    EXPECT_EQ(atom_toint(&i), 9);
    EXPECT_EQ(atom_toint(&s), 0);
    t_atom huge = floatAtom(1e300), nan = floatAtom(std::nan(""));
    EXPECT_EQ(atom_toint(&huge), INT64_MAX);
    EXPECT_EQ(atom_toint(&nan), 0);
    EXPECT_EQ(atom_tofloat(&i), 9.0);
    EXPECT_EQ(atom_tofloat(&s), 0.0);

    // A long and a float count as equal when they are close: 3.0005 is 0.0005 away and matches,
    // 3.002 is 0.002 away and does not. The order of the two must not matter.
    t_atom three = longAtom(3), close = floatAtom(3.0005), far = floatAtom(3.002), negative = floatAtom(-3.0005);
    EXPECT_EQ(atom_equal(&three, &close), 1);
    EXPECT_EQ(atom_equal(&close, &three), 1);
    EXPECT_EQ(atom_equal(&three, &far), 0);
    EXPECT_EQ(atom_equal(&three, &negative), 0);
    EXPECT_EQ(atom_equal(&nan, &nan), 0);
    t_atom s2 = symAtom("x");
    EXPECT_EQ(atom_equal(&s, &s2), 1);
    t_atom object = markAtom(ATOM_OBJECT);
    // Any non-null address will do here. Object atoms compare as unequal even when both hold the
    // same pointer, and so do separator atoms.
    object.a_w.w_obj = reinterpret_cast<t_object *>(&object);
    EXPECT_EQ(atom_equal(&object, &object), 0);
    t_atom semicolon = markAtom(ATOM_SEMICOLON);
    EXPECT_EQ(atom_equal(&semicolon, &semicolon), 0);
}

TEST(AtomUtils, AllocFillsTheCallersAtomsOrAllocates)
{
    t_atom mine[3];
    t_atom *atoms = mine;
    long count = 3;
    // Starts as 1 so that the later check proves the call cleared it when the caller's own atoms
    // were used.
    char allocated = 1;
    EXPECT_EQ(atom_alloc_array(5, &count, &atoms, &allocated), ZOV_ERR_GENERIC);
    EXPECT_EQ(atom_alloc_array(2, &count, &atoms, &allocated), ZOV_ERR_NONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(atoms, mine);
    EXPECT_EQ(allocated, 0);

    // The last call lowered count to the 2 atoms asked for, so the room has to be stated again
    // before the next one.
    count = 3;
    EXPECT_EQ(atom_alloc(&count, &atoms, &allocated), ZOV_ERR_NONE);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(atoms, mine);

    // A null pointer with a zero count asks for a new block. The caller then owns it and frees it
    // with sysmem_freeptr.
    atoms = nullptr;
    count = 0;
    EXPECT_EQ(atom_alloc_array(5, &count, &atoms, &allocated), ZOV_ERR_NONE);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(allocated, 1);
    ASSERT_NE(atoms, nullptr);
    atoms[4] = longAtom(1);
    sysmem_freeptr(atoms);

    atoms = nullptr;
    count = 0;
    // With a zero count atom_alloc provides a single atom, and the allocated flag may be left out
    // by passing null.
    EXPECT_EQ(atom_alloc(&count, &atoms, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(count, 1);
    sysmem_freeptr(atoms);
}

TEST(AtomUtils, CopyatomsCopiesIntoTheCallersRoomOrANewBlock)
{
    t_atom source[] = {longAtom(1), symAtom("two"), floatAtom(3.0)};
    t_atom room[2];
    t_atom *destination = room;
    long count = 2;
    // Three atoms into room for two is no error: the first two are copied and count tells how many
    // arrived, so a caller that cares must compare it with what it asked for.
    EXPECT_EQ(copyatoms(3, source, &count, &destination), ZOV_ERR_NONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(describeAtoms({room, room + 2}), "L:1 | S:two");

    destination = nullptr;
    count = 0;
    EXPECT_EQ(cloneatoms(3, source, &count, &destination), ZOV_ERR_NONE);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(describeAtoms({destination, destination + 3}), "L:1 | S:two | F:3");
    sysmem_freeptr(destination);

    EXPECT_EQ(copyatoms(3, source, nullptr, &destination), ZOV_ERR_GENERIC);

    /* Nothing to copy from nowhere into the caller's room: no copy is attempted. */
    destination = room;
    count = 2;
    EXPECT_EQ(copyatoms(0, nullptr, &count, &destination), ZOV_ERR_NONE);
    EXPECT_EQ(count, 0);
}

struct Sample {
    // The object header comes first, so a pointer to a Sample and a pointer to its t_object can be
    // cast into each other, as the clone test does.
    t_object ob;
    long value;
};

t_class *sampleClass(bool clonable)
{
    static t_class *withClone = nullptr;
    static t_class *withoutClone = nullptr;
    // Both classes are made on the first call and kept for the rest of the run, so calling again
    // does not register them twice.
    if (!withClone) {
        zov::start_object_system();
        withClone = class_new("atomtext_test_clonable", nullptr, nullptr, sizeof(Sample), nullptr, 0);
        // The call back into sampleClass happens when an object is cloned, by which time withClone
        // is set and is simply returned. The lambda captures nothing, which is what lets the plus
        // sign turn it into a function pointer for asMethod.
        auto clone = [](Sample *x) -> void * {
            auto *copy = static_cast<Sample *>(object_alloc(sampleClass(true)));
            copy->value = x->value;
            return copy;
        };
        class_addmethod(withClone, zov::asMethod(+clone), "object_clone", ATOM_NOTCALLABLE, 0);
        withoutClone = class_new("atomtext_test_plain", nullptr, nullptr, sizeof(Sample), nullptr, 0);
        class_register(gensym("nobox"), withClone);
        class_register(gensym("nobox"), withoutClone);
    }
    return clonable ? withClone : withoutClone;
}

TEST(AtomUtils, CloneatomsClonesObjectsAndSharesTheOthers)
{
    auto *clonable = static_cast<Sample *>(object_alloc(sampleClass(true)));
    auto *plain = static_cast<Sample *>(object_alloc(sampleClass(false)));
    clonable->value = 17;
    t_atom source[3] = {longAtom(1), markAtom(ATOM_OBJECT), markAtom(ATOM_OBJECT)};
    source[1].a_w.w_obj = &clonable->ob;
    source[2].a_w.w_obj = &plain->ob;

    // Capture has to be on before the copy, since cloneatoms reports the object it cannot clone as
    // debug output, and that text names the class.
    zov::app::setDebugOutputCapture(true);
    t_atom *copy = nullptr;
    long count = 0;
    EXPECT_EQ(cloneatoms(3, source, &count, &copy), ZOV_ERR_NONE);
    std::string debug = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);

    ASSERT_EQ(count, 3);
    ASSERT_NE(copy[1].a_w.w_obj, source[1].a_w.w_obj);
    EXPECT_EQ(reinterpret_cast<Sample *>(copy[1].a_w.w_obj)->value, 17);
    EXPECT_EQ(copy[2].a_w.w_obj, source[2].a_w.w_obj);
    EXPECT_NE(debug.find("cloneatoms: non-clonable object; class is atomtext_test_plain"), std::string::npos) << debug;
    EXPECT_EQ(written(source[2]), "(atomtext_test_plain)");
    EXPECT_STREQ(atom_string(&source[1]), "atomtext_test_clonable");

    // The clone is freed through the copied atom, so this must come before the block holding that
    // atom is released. The third atom shares its object with the source, so that object is freed
    // once, through plain.
    object_free(copy[1].a_w.w_obj);
    sysmem_freeptr(copy);
    object_free(clonable);
    object_free(plain);
}

TEST(AtomUtils, ReplaceargSubstitutesPlaceholders)
{
    // Placeholders count from zero, so #1 picks 42, and a float placed inside a longer symbol is
    // printed with two decimals, giving 1.50-x. For an index past the arguments, makeplaceholder
    // decides: 0 puts in a zero, 1 keeps a placeholder, spelled with # even when the marker is a
    // dollar. The answer is 1 in both cases, as it tells that a numbered placeholder was found,
    // not that an argument existed.
    t_atom argv[] = {symAtom("first"), longAtom(42), floatAtom(1.5)};
    struct Case {
        t_atom atom;
        char marker;
        long makeplaceholder;
        long replaced;
        const char *result;
    } cases[] = {
        {symAtom("#1"), '#', 0, 1, "L:42"},
        {symAtom("#0"), '#', 0, 1, "S:first"},
        {symAtom("#2-x"), '#', 0, 1, "S:1.50-x"},
        {symAtom("#5"), '#', 1, 1, "S:#5"},
        {symAtom("#5"), '#', 0, 1, "L:0"},
        {symAtom("#5y"), '#', 0, 1, "S:0y"},
        {symAtom("#5y"), '#', 1, 1, "S:#5y"},
        {symAtom("#x"), '#', 0, 0, "S:#x"},
        {symAtom("plain"), '#', 0, 0, "S:plain"},
        {longAtom(3), '#', 0, 0, "L:3"},
        {symAtom("1-z", ATOM_DOLLARSYM), '$', 0, 1, "S:42-z"},
        {symAtom("7-z", ATOM_DOLLARSYM), '$', 1, 1, "S:#7-z"},
    };
    for (Case &c : cases) {
        EXPECT_EQ(atom_replacearg(&c.atom, 3, argv, c.marker, c.makeplaceholder, 0), c.replaced) << c.result;
        EXPECT_EQ(describeAtom(c.atom), c.result);
    }
    t_atom dollar = longAtom(2);
    dollar.a_type = ATOM_DOLLAR;
    EXPECT_EQ(atom_replacearg(&dollar, 3, argv, '$', 0, 0), 1);
    EXPECT_EQ(describeAtom(dollar), "F:1.5");
    // A negative index counts as out of range too, so with makeplaceholder set it becomes the
    // symbol #-1 instead of reading before the first argument.
    dollar = longAtom(-1);
    dollar.a_type = ATOM_DOLLAR;
    EXPECT_EQ(atom_replacearg(&dollar, 3, argv, '$', 1, 0), 1);
    EXPECT_EQ(describeAtom(dollar), "S:#-1");
}

TEST(AtomText, PostatomPostsThePlainTextUnlessEmpty)
{
    auto &sink = zov::ConsoleSink::instance();
    sink.setEcho(false);
    sink.clear();
    t_atom atoms[] = {markAtom(ATOM_SEMICOLON), markAtom(ATOM_COMMA), symAtom(""), floatAtom(1.5)};
    for (const t_atom &a : atoms)
        postatom(&a);
    auto lines = sink.take().lines;
    sink.setEcho(true);
    // Four atoms give two lines. The separators have no plain text and post nothing, while the
    // empty symbol still posts the space that follows an atom.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, " ");
    EXPECT_EQ(lines[1].text, "1.500000 ");
    EXPECT_EQ(lines[1].kind, CONSOLE_POST);
}

} // namespace

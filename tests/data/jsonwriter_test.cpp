/*
 * Builds atoms and dictionaries, has the JSON writer turn them into text and compares that text
 * byte for byte, covering layout, number forms, escapes and substitutes. Where reading back
 * matters, the text goes through dictionary_fromjson and the two values are compared by shape, up
 * to random documents at the end. Successive calls on one writer append to a single output. The
 * handle from getoutput belongs to the writer until it is detached, so the helpers copy the text
 * before they free the writer. One test runs the writer in child processes with little memory.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "jsontest.h"
#include "randomtext.h"

namespace zovtest {
namespace {

class JsonWriter : public DataTest {};

std::string writtenDictionary(t_dictionary *d)
{
    t_jsonwriter *w = jsonwriter_new();
    EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
    t_handle h = nullptr;
    EXPECT_EQ(jsonwriter_getoutput(w, &h), 0);
    std::string text = *h;
    // The handle is sized to the text and its closing zero, so a zero inside the text or spare
    // bytes at the end would show here.
    EXPECT_EQ(sysmem_handlesize(h), text.size() + 1);
    object_free(w);
    return text;
}

TEST_F(JsonWriter, WritesTheDocumentLayout)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *b = dictionary_new();
    t_atom list[] = {longAtom(1), floatAtom(2.5), symbolAtom("x")};
    dictionary_appendatoms(b, sym("c"), 3, list);
    dictionary_appendlong(d, sym("a"), 1);
    // b now belongs to d, so the one object_free(d) at the end releases both.
    dictionary_appenddictionary(d, sym("b"), &b->ob);
    dictionary_appendsym(d, sym("d"), sym("hi"));
    EXPECT_EQ(writtenDictionary(d), "{\n"
                                    "\t\"a\" : 1,\n"
                                    "\t\"b\" : \t{\n"
                                    "\t\t\"c\" : [ 1, 2.5, \"x\" ]\n"
                                    "\t}\n"
                                    ",\n"
                                    "\t\"d\" : \"hi\"\n"
                                    "}\n");
    // With the entry "d" gone, the nested dictionary comes last: the comma after its closing brace
    // disappears but the line break behind it stays, which leaves a blank line.
    dictionary_deleteentry(d, sym("d"));
    EXPECT_EQ(writtenDictionary(d), "{\n"
                                    "\t\"a\" : 1,\n"
                                    "\t\"b\" : \t{\n"
                                    "\t\t\"c\" : [ 1, 2.5, \"x\" ]\n"
                                    "\t}\n"
                                    "\n"
                                    "}\n");
    object_free(d);
}

TEST_F(JsonWriter, WritesEmptyContainersAndDictionariesInsideArrays)
{
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(writtenDictionary(d), "{\n\n}\n");
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, sym("x"), 1);
    // The array takes over inner, so only d is freed. Inside the array the dictionary is indented
    // by two tabs and its entry by three.
    t_atom items[] = {objectAtom(inner), longAtom(2)};
    dictionary_appendatoms(d, sym("list"), 2, items);
    dictionary_appendatomarray(d, sym("none"), &atomarray_new(0, nullptr)->ob);
    EXPECT_EQ(writtenDictionary(d), "{\n"
                                    "\t\"list\" : [ \t\t{\n"
                                    "\t\t\t\"x\" : 1\n"
                                    "\t\t}\n"
                                    ", 2 ],\n"
                                    "\t\"none\" : [  ]\n"
                                    "}\n");
    object_free(d);
}

TEST_F(JsonWriter, WritesNumbersInTheirFileForm)
{
    struct Number {
        t_atom atom;
        const char *text;
    };
    // Floats take a fixed form with six decimals, less the trailing zeros beyond the first
    // decimal: 0.1234567 gives 0.123457, 100.000000 gives 100.0, and 1e-7 rounds to 0.000000 and
    // gives 0.0.
    const Number cases[] = {
        {floatAtom(0.1), "0.1"},       {floatAtom(1e-7), "0.0"},     {floatAtom(100.0), "100.0"},
        {floatAtom(-2.0), "-2.0"},     {floatAtom(2.5), "2.5"},      {floatAtom(3.0), "3.0"},
        {floatAtom(-0.0), "-0.0"},     {floatAtom(0.1234567), "0.123457"},
        {floatAtom(123456789.125), "123456789.125"},
        {longAtom(0), "0"},            {longAtom(-42), "-42"},
        {longAtom(std::numeric_limits<t_atom_long>::min()), "-9223372036854775808"},
    };
    for (const Number &c : cases)
        EXPECT_EQ(written(c.atom), c.text) << c.text;
    /* the largest doubles keep every digit of their fixed form */
    const std::string big = written(floatAtom(1e308));
    // 1e308 has 309 digits before the point, and ".0" brings that to 311 characters.
    EXPECT_EQ(big.size(), 311u);
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big.substr(big.size() - 2), ".0");
}

TEST_F(JsonWriter, NumbersDoNotFollowTheLocale)
{
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // German uses a decimal comma, so number code that followed the locale would write 2,5 and
    // would not read 0.25 in full.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale";
    const std::string text = written(floatAtom(2.5));
    t_dictionary *d = dictionary_fromjson("{\"f\":0.25}");
    // Set back before any check that can leave the test, so that later tests do not run under the
    // German locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "2.5");
    ASSERT_NE(d, nullptr);
    double f = 0;
    dictionary_getfloat(d, sym("f"), &f);
    EXPECT_EQ(f, 0.25);
    object_free(d);
}

TEST_F(JsonWriter, ReplacesInfinityAndNaNWithAWarning)
{
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        // Drops the console lines collected so far, so that the single line expected below comes
        // from this value.
        consoleLines();
        EXPECT_EQ(written(floatAtom(v)), "0.");
        std::vector<Line> lines = consoleLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text,
                  "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
    }
}

TEST_F(JsonWriter, EscapesOnlyWhatTheFormatEscapes)
{
    struct Text {
        const char *in;
        const char *out;
    };
    // A slash, UTF-8 and even a form feed go out as they are. The reader skips a raw form feed, so
    // that byte does not survive a round trip.
    const Text cases[] = {
        {"a\tb", "\"a\\tb\""},
        {"q\"b\\s", "\"q\\\"b\\\\s\""},
        {"\b\n\r", "\"\\b\\n\\r\""},
        {"f\x0c" "f", "\"f\x0c" "f\""},
        {"a/b", "\"a/b\""},
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
        {"", "\"\""},
    };
    for (const Text &c : cases) {
        t_jsonwriter *w = jsonwriter_new();
        // Each text goes two ways, straight to writestring and as a string object through
        // writeatom, and both must give the same bytes.
        jsonwriter_writestring(w, c.in);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        EXPECT_STREQ(*h, c.out) << c.in;
        object_free(w);
        t_string *s = string_new(c.in);
        EXPECT_EQ(written(objectAtom(s)), c.out);
        object_free(s);
    }
    const std::string longText(100000, 'x');
    t_string *s = string_new((longText + "\t").c_str());
    EXPECT_TRUE(written(objectAtom(s)) == "\"" + longText + "\\t\"");
    object_free(s);
}

TEST_F(JsonWriter, TextThatIsNotUtf8StaysReadable)
{
    /* a stray 0xA0 (a Latin-1 no-break space) is an escape; inside UTF-8 it is left alone */
    EXPECT_EQ(written(symbolAtom("a\xA0" "b")), "\"a\\u00a0b\"");
    EXPECT_EQ(written(symbolAtom("\xC2\xA0")), "\"\xC2\xA0\"");
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, sym("t"), sym("no\xA0" "break"));
    t_dictionary *back = dictionary_fromjson(writtenDictionary(d).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shape(objectAtom(back)), "{t=s'no\xC2\xA0" "break'}");
    object_free(back);
    object_free(d);
}

TEST_F(JsonWriter, WritesSubstituteFormsAndSaysSo)
{
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    t_atom comma{};
    comma.a_type = ATOM_COMMA;
    t_atom dollar{};
    dollar.a_type = ATOM_DOLLAR;
    dollar.a_w.w_long = 3;
    t_atom dollarSymbol{};
    dollarSymbol.a_type = ATOM_DOLLARSYM;
    dollarSymbol.a_w.w_sym = sym("1abc");
    t_atom nullSymbol{};
    nullSymbol.a_type = ATOM_SYMBOL;
    t_object *other = newCounted(1);
    struct Written {
        t_atom atom;
        const char *text;
        t_zov_err result;
    };
    const Written cases[] = {
        {symbolAtom(";"), "\"\\u003b\"", 0},
        {symbolAtom(","), "\"\\u002c\"", 0},
        {symbolAtom("$"), "\"\\u0024\"", 0},
        {symbolAtom(";;"), "\";;\"", 0},
        {nullSymbol, "\"\"", 0},
        {t_atom{}, "null", 0},
        {semicolon, "\";\"", -1},
        {comma, "\",\"", -1},
        {dollar, "\"$3\"", -1},
        {dollarSymbol, "\"$1abc\"", -1},
        {objectAtom(other), "\"countedthing\"", -1},
    };
    for (const Written &c : cases) {
        t_zov_err result = 0;
        EXPECT_EQ(written(c.atom, &result), c.text);
        EXPECT_EQ(result, c.result) << c.text;
    }
    object_free(other);
    t_atom odd{};
    // A type the writer does not know still gives valid JSON, null, together with -1 and a console
    // line.
    odd.a_type = 77;
    consoleLines();
    t_zov_err result = 0;
    EXPECT_EQ(written(odd, &result), "null");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"jsonwriter_writeatom: unsupported atom type: 77"});
}

TEST_F(JsonWriter, SubstituteFormsReadBackAsTheyWere)
{
    t_dictionary *d = dictionary_new();
    t_atom atoms[4] = {symbolAtom(";"), {}, {}, {}};
    atoms[1].a_type = ATOM_SEMICOLON;
    atoms[2].a_type = ATOM_DOLLAR;
    atoms[2].a_w.w_long = 2;
    atoms[3].a_type = ATOM_DOLLARSYM;
    atoms[3].a_w.w_sym = sym("1abc");
    dictionary_appendatoms(d, sym("v"), 4, atoms);
    t_dictionary *back = dictionary_fromjson(writtenDictionary(d).c_str());
    ASSERT_NE(back, nullptr);
    // The two semicolons stay apart: the symbol, written as an escape, comes back as a string, and
    // the separator as a separator.
    EXPECT_EQ(shape(objectAtom(back)), "{v=[s';',;,$2,$y'1abc']}");
    object_free(back);
    object_free(d);
}

TEST_F(JsonWriter, CapsIndentationAndRestoresItsLevel)
{
    t_jsonwriter *w = jsonwriter_new();
    // Level 600 gives 511 tabs, the cap; the negative level below adds nothing, so the length
    // stays at 511.
    w->level = 600;
    jsonwriter_writeindent(w);
    EXPECT_EQ(w->length, 511);
    w->level = -3;
    jsonwriter_writeindent(w);
    EXPECT_EQ(w->length, 511);
    w->level = 0;
    t_dictionary *d = dictionary_fromjson("{\"a\":[{\"b\":[]}]}");
    jsonwriter_writedictionary(w, d);
    EXPECT_EQ(w->level, 0);
    EXPECT_EQ(w->first, 0);
    // Marks where the first document ends. The second must match it exactly, so the first call may
    // leave nothing behind in the writer.
    jsonwriter_write(w, "|");
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    const std::string one = "{\n\t\"a\" : [ \t\t{\n\t\t\t\"b\" : [  ]\n\t\t}\n ]\n}\n";
    EXPECT_EQ(std::string(*h), std::string(511, '\t') + one + "|" + one);
    object_free(d);
    object_free(w);
}

TEST_F(JsonWriter, KeepsKeyOrderWhenAKeyIsReplaced)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, sym("z"), 1);
    dictionary_appendlong(d, sym("a"), 2);
    // Replaces the value in place, so z stays ahead of a.
    dictionary_appendlong(d, sym("z"), 3);
    EXPECT_EQ(writtenDictionary(d), "{\n\t\"z\" : 3,\n\t\"a\" : 2\n}\n");
    object_free(d);
}

TEST_F(JsonWriter, DetachedOutputOutlivesTheWriter)
{
    t_object *w = static_cast<t_object *>(object_new(sym("nobox"), sym("jsonwriter")));
    ASSERT_NE(w, nullptr);
    t_atom one = longAtom(1);
    object_method(w, sym("writeatom"), &one);
    t_handle h = nullptr;
    object_method(w, sym("getoutput"), &h);
    // The writer gives up the handle here and the test becomes its owner: the text outlives
    // object_free(w) and has to be freed below.
    object_method(w, sym("detachoutput"), reinterpret_cast<void *>(1));
    object_free(w);
    EXPECT_STREQ(*h, "1");
    sysmem_freehandle(h);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/* Run in a child process whose address space is capped `room` bytes above what it already
   uses: a dictionary holding one text of `textBytes` bytes is written. The child exits 0 when
   the writer's answers and output are the expected ones for `fits`. */
void writeUnderCap(size_t textBytes, size_t room, bool fits)
{
    // The text, the dictionary and the writer are made before the cap is set, so that the room is
    // left for the output.
    std::string text(textBytes, 'z');
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, sym("t"), text.c_str());
    t_jsonwriter *w = jsonwriter_new();
    long pages = 0;
    // The first number in statm is the size of the address space in pages; times the page size, it
    // gives the bytes already in use.
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
        std::_Exit(2);
    std::fclose(statm);
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    // Status 2 means that the set-up failed; status 1 is kept for wrong answers from the writer.
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        std::_Exit(2);
    const t_zov_err written = jsonwriter_writedictionary(w, d);
    // If the first write failed, this one must fail alike and add nothing; otherwise it appends a
    // second copy.
    const t_zov_err again = jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    const t_zov_err taken = jsonwriter_getoutput(w, &h);
    /* compared in place: the cap leaves no room for a copy */
    const std::string_view head = "{\n\t\"t\" : \"", tail = "\"\n}\n";
    const std::string_view out = *h;
    auto isDocumentAt = [&](size_t at) {
        return out.substr(at, head.size()) == head && out.substr(at + head.size(), textBytes) == text &&
               out.substr(at + head.size() + textBytes, tail.size()) == tail;
    };
    // For a 24 MB text this is 10 + 25165824 + 4 = 25165838 bytes, so the fitting case ends with
    // 50331676.
    const size_t one = head.size() + textBytes + tail.size();
    bool ok;
    if (fits)
        ok = written == 0 && again == 0 && taken == 0 && out.size() == 2 * one && isDocumentAt(0) && isDocumentAt(one);
    else /* nothing after the failure: the text stops where the string's bytes would begin */
        ok = written == -4 && again == -4 && taken == -4 && out == head;
    std::_Exit(ok ? 0 : 1);
}

/* Growth asks for more than it needs; a refused request is tried smaller before the writer
   gives up, and a growth that cannot be met at all is answered -4 by every later call. */
TEST_F(JsonWriter, GrowthRefusedByTheMemoryIsTriedSmallerThenReported)
{
    /* a fresh process each, so that no memory freed by earlier tests can meet a request */
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr size_t mb = size_t(1) << 20;
    // Two documents take about 48 MB, which leaves space within 160 MB for an old and a new block
    // side by side. In the next case one 24 MB text cannot fit into 12 MB.
    EXPECT_EXIT(writeUnderCap(24 * mb, 160 * mb, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(writeUnderCap(24 * mb, 12 * mb, false), ::testing::ExitedWithCode(0), "");
}
#endif

/* A random document of every value kind the writer and reader agree on. Texts leave out
   what the format does not keep: control bytes the reader skips, stray 0xA0 bytes, and
   texts that spell a separator or a dollar argument. */
t_dictionary *randomDictionary(std::mt19937 &rng, int depth);

std::string randomKeptText(std::mt19937 &rng, size_t length)
{
    std::string text = randomText(rng, length);
    for (char &c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != 8 && b != 9 && b != 10 && b != 13) || b == 0xA0)
            c = 'x';
    }
    // "$" alone and "$0" read back as strings, so only a digit from 1 to 9 after the dollar calls
    // for the t in front.
    if (text == ";" || text == "," || (text.size() > 1 && text[0] == '$' && text[1] >= '1' && text[1] <= '9'))
        text = "t" + text;
    return text;
}

t_atom randomValue(std::mt19937 &rng, int depth)
{
    // Depth 0 leaves only the kinds 0 to 6, which hold no children, so the recursion ends.
    std::uniform_int_distribution<int> kind(0, depth > 0 ? 9 : 6);
    switch (kind(rng)) {
    case 0:
        return longAtom(std::uniform_int_distribution<t_atom_long>(-1000000, 1000000)(rng));
    case 1:
        // Rounds to a multiple of 1/64, which is 0.015625: such values have at most six decimals,
        // so the writer keeps them exactly.
        return floatAtom(std::round(std::uniform_real_distribution<double>(-1e4, 1e4)(rng) * 64) / 64);
    case 2:
    case 3: {
        std::string text = randomKeptText(rng, 12);
        return objectAtom(string_new(text.c_str()));
    }
    case 4:
        return t_atom{};
    case 5: {
        t_atom a{};
        a.a_type = ATOM_SEMICOLON;
        return a;
    }
    case 6: {
        t_atom a{};
        a.a_type = ATOM_DOLLAR;
        a.a_w.w_long = std::uniform_int_distribution<int>(1, 9)(rng);
        return a;
    }
    case 7:
    case 8: {
        std::vector<t_atom> items(std::uniform_int_distribution<size_t>(0, 4)(rng));
        for (t_atom &a : items)
            a = randomValue(rng, depth - 1);
        t_atomarray *array = atomarray_new(static_cast<long>(items.size()), items.data());
        // Makes the array the owner of its items, so that freeing the document also frees the
        // strings and containers nested in it.
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        return objectAtom(array);
    }
    default:
        return objectAtom(randomDictionary(rng, depth - 1));
    }
}

t_dictionary *randomDictionary(std::mt19937 &rng, int depth)
{
    t_dictionary *d = dictionary_new();
    size_t members = std::uniform_int_distribution<size_t>(0, 5)(rng);
    for (size_t i = 0; i < members; ++i) {
        t_atom value = randomValue(rng, depth);
        std::string key = randomKeptText(rng, 6);
        // A key drawn twice replaces the earlier value, so the dictionary may end up with fewer
        // entries than members.
        dictionary_appendatom(d, sym(key.c_str()), &value);
    }
    return d;
}

TEST_F(JsonWriter, RoundTripsRandomDocuments)
{
    std::mt19937 rng(20261214);
    for (int i = 0; i < 300; ++i) {
        t_dictionary *d = randomDictionary(rng, 4);
        const std::string first = writtenDictionary(d);
        t_dictionary *back = dictionary_fromjson(first.c_str());
        ASSERT_NE(back, nullptr) << first;
        /* read -> write -> read: equal values; write -> read -> write: identical bytes */
        EXPECT_EQ(shape(objectAtom(back)), shape(objectAtom(d))) << first;
        EXPECT_EQ(writtenDictionary(back), first);
        object_free(back);
        object_free(d);
    }
}

} // namespace
} // namespace zovtest

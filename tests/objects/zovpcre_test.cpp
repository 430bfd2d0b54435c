/* The regular-expression object (the console drops a line's final line feed): matches and their groups as atoms, empty matches, every
   substitution form, bad patterns and subjects, the limits that stop a runaway pattern, and
   seeded random patterns, subjects and substitutions in blocks of exact sizes. */
#include <gtest/gtest.h>

#include <pthread.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "objects/regexexercise.h"
#include "objects/zovpcre.h"
#include "testconsole.h"

namespace {

/* An atom as short text: i42, f3.5, s"abc", or [..] for a group array. */
std::string atomText(const t_atom &a)
{
    // An object atom is read as a group array and rendered by recursion, so a match with one group
    // prints as s"abc" [s"b"]. The cast checks nothing, so another kind of object must not come
    // here.
    switch (a.a_type) {
    case ATOM_LONG: return "i" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT: {
        char b[64];
        std::snprintf(b, sizeof b, "f%g", a.a_w.w_float);
        return b;
    }
    case ATOM_SYMBOL: return std::string("s\"") + a.a_w.w_sym->s_name + "\"";
    case ATOM_OBJECT: {
        std::string out = "[";
        auto *groups = static_cast<t_atomarray *>(static_cast<void *>(a.a_w.w_obj));
        for (t_atom_long i = 0; i < atomarray_getsize(groups); ++i) {
            t_atom g;
            atomarray_getindex(groups, i, &g);
            out += (i ? " " : "") + atomText(g);
        }
        return out + "]";
    }
    default: return "?";
    }
}

std::string arrayText(t_atomarray *array)
{
    std::string out;
    for (t_atom_long i = 0; array && i < atomarray_getsize(array); ++i) {
        t_atom a;
        atomarray_getindex(array, i, &a);
        out += (i ? " " : "") + atomText(a);
    }
    return out;
}

// make() keeps each object it hands out for TearDown to free, so a test must not free one itself.
class Zovpcre : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        zovpcre_init();
        // Reading the console also empties it. Lines left from set-up would otherwise be counted
        // by tests that expect an exact number.
        zovtest::consoleLines();
    }

    void TearDown() override
    {
        for (t_zovpcre *x : made_)
            object_free(x);
        ObjectsTest::TearDown();
    }

    t_zovpcre *make(const char *pattern, const char *substitution = nullptr)
    {
        auto *x = static_cast<t_zovpcre *>(object_new(gensym("nobox"), gensym("zovpcre"), pattern, substitution));
        made_.push_back(x);
        return x;
    }

    struct Run {
        t_zov_err rc;
        std::string results;
        std::string offsets;
        std::string substituted;
        bool hasSubstituted;
    };

    // Matches the subject twice, once for the raw offsets and once for the atoms and the
    // substituted text, and expects the same code from both. A subject with a zero byte would end
    // there, because no length is passed.
    static Run run(t_zovpcre *x, const std::string &subject)
    {
        Run r{};
        t_atomarray *offsets = atomarray_new(0, nullptr);
        t_atomarray *results = nullptr;
        r.rc = zovpcre_do_execute(x, subject.c_str(), offsets, &results);
        r.offsets = arrayText(offsets);
        object_free(offsets);
        if (results)
            object_free(results);
        t_string *out = nullptr;
        t_zov_err rc = zovpcre_execute(x, subject.c_str(), &results, &out);
        EXPECT_EQ(rc, r.rc);
        if (rc == 0) {
            r.results = arrayText(results);
            object_free(results);
        }
        r.hasSubstituted = out != nullptr;
        if (out) {
            r.substituted = string_getptr(out);
            object_free(out);
        }
        return r;
    }

    std::vector<t_zovpcre *> made_;
};

TEST_F(Zovpcre, MatchesAndGroupsBecomeAtoms)
{
    // Offsets are byte positions in start and end pairs, end exclusive: "ac" in "ac xabc" is 0 to
    // 2, "abc" 4 to 7. Text that reads as a number becomes a long or a float. A trailing group
    // that took no part is left out, while one before a matched group stays as an empty symbol, as
    // in [s"" s"y"].
    struct Case {
        const char *pattern;
        const char *subject;
        const char *results;
        const char *offsets;
    } cases[] = {
        {"a(b)?c", "ac xabc", "s\"ac\" s\"abc\" [s\"b\"]", "i0 i2 i4 i7"},
        {"x*", "abc", "s\"\" s\"\" s\"\"", "i0 i0 i1 i1 i2 i2"},
        {"[0-9.a-z]+", "42 3.50 abc", "i42 f3.5 s\"abc\"", "i0 i2 i3 i7 i8 i11"},
        {"a[^,]*", "a b,a", "s\"a b\" s\"a\"", "i0 i3 i4 i5"},
        {"(x)|(y)", "y", "s\"y\" [s\"\" s\"y\"]", "i0 i1"},
        {"x*", "a\xc3\xa9" "b", "s\"\" s\"\" s\"\"", "i0 i0 i1 i1 i3 i3"},
        {"", "\r\nx", "s\"\" s\"\" s\"\"", "i0 i0 i1 i1 i2 i2"},
    };
    // After an empty match the search moves on by one whole character: past the two-byte letter in
    // the sixth row it goes from 1 to 3, yet it does stop between \r and \n. An empty match at the
    // subject's end is not reported, so x* on "abc" gives three matches, not four.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Run r = run(make(c.pattern), c.subject);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.results, c.results);
        EXPECT_EQ(r.offsets, c.offsets);
    }
}

TEST_F(Zovpcre, NothingFoundAnswersNegativeAndReturnsNothing)
{
    struct Case {
        const char *pattern;
        const char *subject;
        t_zov_err rc;
    } cases[] = {
        {"z", "abc", -1},
        {"x*", "", -1},          // only the empty match at the end
        {"a", "\xff\xfe", -10},  // not UTF-8: the library's bad-UTF-8 code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        // The object has a substitution, so a null output text below means that nothing was made,
        // not that nothing was asked for.
        t_zovpcre *x = make(c.pattern, "s");
        t_atomarray *results = nullptr;
        t_string *out = nullptr;
        EXPECT_EQ(zovpcre_execute(x, c.subject, &results, &out), c.rc);
        EXPECT_EQ(results, nullptr);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(Zovpcre, BadPatternsPostAndKeepThePreviousOne)
{
    // A pattern that does not compile still yields an object, with one line posted. It has nothing
    // to match with, so execute answers -1 even on a subject that spells out the pattern's
    // letters.
    t_zovpcre *x = make("(unclosed");
    EXPECT_EQ(zovtest::consoleLines().size(), 1u);
    t_atomarray *results = nullptr;
    EXPECT_EQ(zovpcre_execute(x, "unclosed", &results, nullptr), -1);

    EXPECT_EQ(zovpcre_set_regex(x, "b+"), 0);
    EXPECT_EQ(zovpcre_set_regex(x, "\xff["), -1); // not UTF-8
    EXPECT_EQ(zovpcre_set_regex(x, "[z"), -1);
    const auto lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[1].text.rfind("PCRE compile error ", 0), 0u) << lines[1].text;
    EXPECT_EQ(run(x, "abba").results, "s\"bb\"");
}

TEST_F(Zovpcre, SubstitutionFormsFillFromTheGroups)
{
    // The array holds the groups alone, without the whole match, so %1 is index 0. A float is
    // written with six decimals.
    t_atom groups[3];
    atom_setlong(&groups[0], 12);
    atom_setsym(&groups[1], gensym("ab"));
    atom_setfloat(&groups[2], 7.0);
    t_atomarray *array = atomarray_new(3, groups);
    // %% gives one percent sign, and a % with no number after it stays as it is. Numbers below 1
    // give nothing. The number may be hexadecimal: %0x1 is read whole as group 1 and gives 12. A
    // number above the group count loses only its % and posts a line, and one too large for 32
    // bits ends the same way.
    struct Case {
        const char *text;
        const char *expected;
        bool error;
    } cases[] = {
        {"100%%", "100%", false},      {"%q", "%q", false},           {"a%", "a%", false},
        {"%", "%", false},             {"%0", "", false},             {"<%1>", "<12>", false},
        {"%2%1", "ab12", false},       {"%3", "7.000000", false},     {"%-1x", "x", false},
        {"%0x1", "12", false},         {"x%%y%1", "x%y12", false},    {"%4", "4", true},
        {"a%99999999999b", "a99999999999b", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t_string *s = zovpcre_prepare_substitution_string(c.text, array);
        EXPECT_STREQ(string_getptr(s), c.expected);
        object_free(s);
        const auto lines = zovtest::consoleLines();
        if (c.error) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, "only 3 backreferences in result");
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    object_free(array);
}

TEST_F(Zovpcre, ExecuteSubstitutesEveryMatch)
{
    // Text outside the matches is copied through. Groups are filled in from their atoms, not from
    // the subject's bytes, so 7.0 turns into 7.000000. x* on "ab" matches empty at 0 and 1 but not
    // at the end, which gives -a-b. In the last row %2 exceeds the one group, so the digit 2
    // itself replaces the 5.
    struct Case {
        const char *pattern;
        const char *substitution;
        const char *subject;
        const char *expected;
    } cases[] = {
        {"([0-9]+)", "<%1>", "a12b7", "a<12>b<7>"},
        {"([0-9.]+)", "%1", "v=7.0;", "v=7.000000;"},
        {"o", "100%%", "foo", "f100%100%"},
        {"(a)(b)?", "[%1]", "a ab", "[a] [a]"},
        {"x*", "-", "ab", "-a-b"},
        {"([0-9]+)", "%2", "n5", "n2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Run r = run(make(c.pattern, c.substitution), c.subject);
        EXPECT_EQ(r.rc, 0);
        ASSERT_TRUE(r.hasSubstituted);
        EXPECT_EQ(r.substituted, c.expected);
    }
    const auto lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 1u); // "%2" with one group
    EXPECT_EQ(lines[0].text, "only 1 backreferences in result");
}

TEST_F(Zovpcre, MalformedOffsetsAreRefused)
{
    t_zovpcre *x = make("a", "b");
    t_atom odd[3];
    for (t_atom &a : odd)
        atom_setlong(&a, 0);
    // Offsets come as a start and an end for each match, so three entries leave a start without
    // its end.
    t_atomarray *offsets = atomarray_new(3, odd);
    t_string *out = string_new("");
    EXPECT_EQ(zovpcre_substitute(x, "aaa", offsets, nullptr, out), -1);
    EXPECT_EQ(zovtest::consoleLines().at(0).text, "substring result array malformed");
    object_free(out);
    object_free(offsets);
}

TEST_F(Zovpcre, TooManyGroupsKeepsTheFirst255)
{
    // 300 groups against 300 a's make one match, so results has two entries: the matched text and
    // the array of its groups, cut to 255.
    std::string pattern;
    for (int i = 0; i < 300; ++i)
        pattern += "(a)";
    t_zovpcre *x = make(pattern.c_str());
    t_atomarray *results = nullptr;
    ASSERT_EQ(zovpcre_execute(x, std::string(300, 'a').c_str(), &results, nullptr), 0);
    ASSERT_EQ(atomarray_getsize(results), 2);
    t_atom groups;
    atomarray_getindex(results, 1, &groups);
    EXPECT_EQ(atomarray_getsize(static_cast<t_atomarray *>(static_cast<void *>(groups.a_w.w_obj))), 255);
    object_free(results);
    EXPECT_EQ(zovtest::consoleLines().at(0).text, "too many substrings, max: 255");
}

TEST_F(Zovpcre, MethodsAnswerThroughTheObjectSystem)
{
    t_zovpcre *x = make("([a-z]+)");
    // The answer is the string the object itself holds, not a copy for the caller, so it is not
    // freed here.
    t_string *s = reinterpret_cast<t_string *>(object_method(x, gensym("set_substitution_string"), "<%1>"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, x->substitution);
    object_method(x, gensym("set"), "([0-9]+)");
    t_atomarray *results = nullptr;
    t_string *out = nullptr;
    object_method(x, gensym("execute"), "ab 12", &results, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(string_getptr(out), "ab <12>");
    EXPECT_EQ(arrayText(results), "i12 [i12]");
    object_free(out);
    object_free(results);
}

/* A pattern that backtracks without end stops at a limit; on a thread with a small stack the
   interpreter's recursion stays inside it. */
void *runawayOnSmallStack(void *arg)
{
    auto *rc = static_cast<std::vector<t_zov_err> *>(arg);
    const std::string as(200000, 'a');
    const char *patterns[] = {"(?:a|b)*c", "(a+)+$", "((?:a|b)*)*c"};
    for (const char *pattern : patterns) {
        t_zovpcre *x = zovpcre_new(pattern, nullptr);
        t_atomarray *results = nullptr;
        // The second character picks the subject. Only (a+)+$ has an a there and gets 40 a's and a
        // b; the others get 200,000 a's and no c, so they cannot match. The temporary string lives
        // until the call returns.
        rc->push_back(zovpcre_execute(x, (pattern[1] == 'a' ? std::string(40, 'a') + "b" : as).c_str(), &results,
                                      nullptr));
        if (results)
            object_free(results);
        object_free(x);
    }
    return nullptr;
}

TEST_F(Zovpcre, RunawayPatternsStopAtALimit)
{
    std::vector<t_zov_err> rc;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &runawayOnSmallStack, &rc), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(rc.size(), 3u);
    // No match or a limit code (-8 match limit, -21 recursion limit, -27 JIT stack), never a crash.
    for (t_zov_err r : rc)
        EXPECT_TRUE(r == -1 || r == -8 || r == -21 || r == -27) << r;
    // Index 1 is the second pattern in the thread's list. The 40 a's can be shared out among the
    // outer loop's rounds in 2^39 ways, and each stops before the b, where $ fails.
    EXPECT_NE(rc[1], -1) << "(a+)+$ on 40 a's and a b cannot finish inside the match limit";
}

TEST_F(Zovpcre, LongSubjectsMatchInLinearTime)
{
    // 10 MB with 100,000 matches: the subject's UTF-8 is checked once, not per attempt.
    std::string subject;
    for (int i = 0; i < 100000; ++i)
        subject += "abcdefghij" + std::string(89, ' ') + "\n";
    t_zovpcre *x = make("[a-j]+", "X");
    t_atomarray *results = nullptr;
    t_string *out = nullptr;
    ASSERT_EQ(zovpcre_execute(x, subject.c_str(), &results, &out), 0);
    EXPECT_EQ(atomarray_getsize(results), 100000);
    // Each line is 10 letters, 89 spaces and a line feed, so 100 bytes with one match. Ten letters
    // become one X, which takes 9 bytes off each line: 10,000,000 becomes 9,100,000.
    EXPECT_EQ(std::string(string_getptr(out)).size(), subject.size() - 100000 * 9);
    object_free(results);
    object_free(out);
}

/* Seeded random patterns, subjects and substitutions, drawn from blocks of exact sizes; the
   checks are those that hold for any input. */
TEST_F(Zovpcre, RandomInputsInExactBlocks)
{
    const char *tokens[] = {"a", "b", "(", ")", "*", "+", "?", "|", "[a-c]", "\\d", ".", "^", "$", "{2}", "(?:",
                            "\xc3\xa9", "\\", "x*", "\xff", "%", "0", " "};
    const size_t blocks[] = {0, 1, 2, 3, 7, 8, 15, 16, 31, 64, 255, 256, 1024};
    std::mt19937 rng(60);
    for (int round = 0; round < 1500; ++round) {
        const size_t size = blocks[rng() % std::size(blocks)];
        std::string pattern, subject, substitution;
        // Tokens can overshoot the length, and resize cuts back to it, sometimes through a token
        // or a two-byte letter. The remainder keeps patterns short: a size of 255 gives 15 bytes,
        // 1024 gives 16.
        while (pattern.size() < size % 24)
            pattern += tokens[rng() % std::size(tokens)];
        pattern.resize(size % 24);
        for (size_t i = 0; i < size; ++i)
            subject += static_cast<char>(1 + rng() % 255);
        // Odd rounds map the bytes onto nine that suit the tokens better. The two halves of the
        // accented letter are drawn separately, so whole and broken ones can both occur.
        if (round % 2)
            for (char &c : subject)
                c = "ab\xc3\xa9 1x\r\n"[static_cast<unsigned char>(c) % 9];
        for (size_t i = 0; i < size % 12; ++i)
            substitution += "%1a%%2-0x"[rng() % 9];
        zovtest::regex::exerciseRegex(pattern, subject, substitution);
        zovtest::regex::exerciseRegexBytes(pattern + subject);
    }
    zovtest::consoleLines();
}

} // namespace

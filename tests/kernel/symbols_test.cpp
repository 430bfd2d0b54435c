/*
 * Exercises the process-wide symbol table: interning, lookup, hashing, context substitution,
 * overlong names, failed allocations and the joining of "$" arguments. Records made by one test
 * stay in the table for the next, so tests use fresh names or their own prefixes and compare
 * counts as differences. Start-up must have run before the first lookup, which the fixture sees to
 * once for the suite. The context settings and the block allocator are shared state too, and are
 * put back after each test. Some tests race threads against the table, others swap the allocator
 * to make one kind of block fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "testatoms.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

// The context number, its switch and the block allocator outlive a test. Resetting them in
// TearDown also covers a test that stops early at an ASSERT, which would otherwise hand its
// settings to the next one.
class Symbols : public ::testing::Test {
protected:
    // The well-known pointers and the start-up names counted by the total test depend on this call
    // having run first.
    static void SetUpTestSuite() { mess_init(); }

    void TearDown() override
    {
        utils_usecontext(0);
        utils_setcontext(0);
        // Null selects the table's normal allocator again.
        zov::setSymbolBlockAllocator(nullptr);
    }
};

/* A name no other test interns. */
std::string freshName(const char *what)
{
    // Each call takes the next number, so two calls with the same word still give different names.
    static std::atomic<int> counter{0};
    return std::string("symbols-test-") + what + "-" + std::to_string(counter.fetch_add(1));
}

TEST_F(Symbols, EmptyTextIsTheStaticEmptyRecord)
{
    t_symbol *empty = gensym("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty, sym_empty);
    // Pins the position as well as the identity: the empty record is the last of the static ones.
    EXPECT_EQ(empty, &zov::builtinSymbols().back());
    EXPECT_STREQ(empty->s_name, "");
    EXPECT_EQ(gensym(nullptr), empty);
}

// Compares addresses, not texts: a run-time copy of a built-in name would read the same and still
// fail here. It also means that no two static records may carry the same text, since gensym could
// return just one of them.
TEST_F(Symbols, EveryBuiltinNameIsItsStaticRecord)
{
    for (t_symbol &record : zov::builtinSymbols())
        EXPECT_EQ(gensym(record.s_name), &record) << '"' << record.s_name << '"';
}

TEST_F(Symbols, WellKnownPointersAreTheSymbolsOfTheirTexts)
{
    // Built inside the test body so that the pointers are read after start-up has run.
    const struct {
        t_symbol *known;
        const char *text;
    } cases[] = {
        {sym_int, "int"},       {sym_bang, "bang"},         {sym_float, "float"},
        {sym_list, "list"},     {sym_set, "set"},           {sym_in1, "in1"},
        {sym_in2, "in2"},       {sym_ft1, "ft1"},           {sym_ft2, "ft2"},
        {sym_assist, "assist"}, {sym_anything, "anything"}, {sym_dblclick, "dblclick"},
        {sym_click, "click"},   {sym_enable, "enable"},     {sym_update, "update"},
        {sym_empty, ""},        {sym_symbol, "symbol"},     {sym_monitor, "monitor"},
        {sym_ports[0], "a"},    {sym_ports[1], "b"},        {sym_ports[2], "c"},
        {sym_ports[3], "d"},    {sym_ports[4], "e"},        {sym_ports[5], "f"},
    };
    for (const auto &c : cases) {
        // Separates a pointer that was not set from one that is set to the wrong symbol.
        ASSERT_NE(c.known, nullptr) << c.text;
        EXPECT_EQ(c.known, gensym(c.text)) << c.text;
    }
}

TEST_F(Symbols, NewNameIsCopiedUnboundAndInternedOnce)
{
    std::string name = freshName("new");
    t_symbol *first = gensym(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->s_name, name.c_str());
    EXPECT_NE(first->s_name, name.c_str());
    EXPECT_EQ(first->s_thing, nullptr);

    name[0] = 'S'; // the table keeps its own copy of the text
    EXPECT_EQ(first->s_name[0], 's');
    // With the first letter put back the caller's text is again what was interned, so the lookup
    // by content must lead to the same record.
    name[0] = 's';
    EXPECT_EQ(gensym(name.c_str()), first);
}

TEST_F(Symbols, LookupFindsOnlyExistingNamesAndGivesTheChainOnAMiss)
{
    std::string name = freshName("lookup");
    // A chain number is a remainder and so is not negative; -1 therefore shows whether the miss
    // wrote its result.
    long chain = -1;
    EXPECT_EQ(lookupsym(name.c_str(), &chain), nullptr);
    // The chain is the hash modulo 32749, giving 0 to 32748.
    EXPECT_EQ(chain, static_cast<long>(rawhash(name.c_str()) % 32749));
    // The caller may pass null for the chain. Still missing on this second lookup, the name was
    // not created by the first.
    EXPECT_EQ(lookupsym(name.c_str(), nullptr), nullptr);

    t_symbol *made = gensym(name.c_str());
    EXPECT_EQ(lookupsym(name.c_str(), &chain), made);
    EXPECT_EQ(lookupsym("patcher", nullptr), gensym("patcher"));
}

// The hash starts at 1 and for each character c becomes (hash + c) * c. For "ab" that is (1 + 97)
// * 97 = 9506, then (9506 + 98) * 98 = 941192. Characters count as signed: read as unsigned,
// "\x80" would give 129 * 128 instead of 127 * 128.
TEST_F(Symbols, HashReadsAtMostEightSignedCharacters)
{
    EXPECT_EQ(rawhash(""), 1u);
    EXPECT_EQ(rawhash("a"), 98u * 97u);
    EXPECT_EQ(rawhash("ab"), (98u * 97u + 98u) * 98u);
    EXPECT_EQ(rawhash("\xff"), 0u);           // (1 + -1) * -1
    EXPECT_EQ(rawhash("\x80"), 127u * 128u);  // (1 + -128) * -128
    EXPECT_EQ(rawhash("abcdefghXYZ"), rawhash("abcdefgh"));
    // The eighth character still counts; the ninth is the first one ignored.
    EXPECT_NE(rawhash("abcdefg"), rawhash("abcdefgh"));
}

// Generated object names tend to differ at their end, so reading the first eight characters would
// put many of them in one chain. The switch happens at nine characters: "obj:12345" is hashed as
// "bj:12345", while the seven of "obj:123" are read from the start.
TEST_F(Symbols, HashOfLongObjectNamesReadsTheirLastEightCharacters)
{
    EXPECT_EQ(rawhash("obj:12345678"), rawhash("12345678"));
    EXPECT_EQ(rawhash("obj:aaaa-u042-0099"), rawhash("042-0099"));
    EXPECT_EQ(rawhash("obj:12345"), rawhash("bj:12345"));
    EXPECT_NE(rawhash("obj:aaaa-u042-0099"), rawhash("obj:aaaa-u042-0098"));
    // Shorter than nine characters: read from the start like any other name.
    EXPECT_NE(rawhash("obj:123"), rawhash("123"));
}

TEST_F(Symbols, EqualTextFromEightThreadsGivesOnePointer)
{
    constexpr int threads = 8;
    constexpr int names = 2000;
    std::vector<std::string> texts;
    for (int i = 0; i < names; ++i)
        texts.push_back(freshName("race"));

    // Sized before the threads start, and each thread writes its own row, so the results need no
    // lock. They are read after the joins.
    std::vector<std::vector<t_symbol *>> seen(threads, std::vector<t_symbol *>(names));
    // Holds each thread until the eighth arrives, so that none finishes its names before the
    // others begin.
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            // Half the threads walk the names backwards so that creations really collide.
            for (int i = 0; i < names; ++i) {
                // At i = 0 the even threads take name 0 and the odd ones name 1999. The two groups
                // cross in the middle, and threads of one group race for the same name from the
                // start.
                int k = t % 2 ? names - 1 - i : i;
                seen[t][k] = gensym(texts[k].c_str());
            }
        });
    }
    for (auto &w : workers)
        w.join();

    for (int i = 0; i < names; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_STREQ(seen[0][i]->s_name, texts[i].c_str());
        // Row 0 is the reference, so the comparison begins at thread 1.
        for (int t = 1; t < threads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << texts[i];
    }
}

/* A run-time record as the table lays it out, which code outside the table may walk: the
   symbol's two fields, then the link to the record made before it in the same chain. */
struct ChainedRecord {
    // Must stay the first member: the chain walk casts a symbol's address to its record, which
    // holds only while the two addresses are equal.
    t_symbol symbol;
    ChainedRecord *next;
};

/* Names that share their first 8 characters hash alike, so they share one chain. */
std::vector<std::string> prefixedNames(const char *prefix, int count)
{
    // The prefix needs at least eight characters and must not start with "obj:", or the names
    // would spread over several chains.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

TEST_F(Symbols, NamesSharingAPrefixAreDistinctStableAndChainedNewestFirst)
{
    const std::vector<std::string> names = prefixedNames("chained-names-", 6000);
    std::vector<t_symbol *> made;
    for (const std::string &name : names) {
        // Checks the premise of the test, that the names really fall into one chain.
        ASSERT_EQ(rawhash(name.c_str()), rawhash(names[0].c_str())) << name;
        t_symbol *s = gensym(name.c_str());
        ASSERT_NE(s, nullptr) << name;
        ASSERT_STREQ(s->s_name, name.c_str());
        made.push_back(s);
    }
    // A set drops repeated pointers, so its size reaches 6000 only if no two names share a record.
    EXPECT_EQ(std::set<t_symbol *>(made.begin(), made.end()).size(), names.size());
    // A second pass after the last creation shows that the early records neither moved nor got
    // lost while the chain grew.
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(gensym(names[i].c_str()), made[i]) << names[i];
        ASSERT_EQ(lookupsym(names[i].c_str(), nullptr), made[i]) << names[i];
    }

    // The last name made should head the chain, so the walk can begin at its record without access
    // to the table's own heads.
    const auto *record = reinterpret_cast<const ChainedRecord *>(made.back());
    // The test compares i before lowering it, so the body sees 5999 down to 0 and the unsigned
    // index does not wrap within it. Each step along the chain must reach the name made just
    // before.
    for (std::size_t i = made.size(); i-- > 0; record = record->next)
        ASSERT_EQ(&record->symbol, made[i]) << "chain position " << made.size() - 1 - i;
}

/* The readers use lookupsym, which takes no lock at all: gensym would wait on the table's
   lock after a miss and find the name there, hiding a miss. */
TEST_F(Symbols, NamesStayFoundWhileTheIndexGrows)
{
    // Made before the readers start, so from then on a lookup that returns anything but the noted
    // pointer is an error.
    const std::vector<std::string> known = prefixedNames("known-names-", 1000);
    std::vector<t_symbol *> made;
    for (const std::string &name : known)
        made.push_back(gensym(name.c_str()));

    constexpr int readers = 4;
    std::atomic<bool> writing{true};
    std::atomic<int> wrong{0};
    // Counts the four readers and this thread, which does the writing.
    std::latch start(readers + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            while (writing.load()) {
                for (std::size_t i = 0; i < known.size(); ++i) {
                    if (lookupsym(known[i].c_str(), nullptr) != made[i])
                        wrong.fetch_add(1);
                }
            }
        });
    }
    start.arrive_and_wait();
    int unmade = 0;
    // The comparison adds 1 for each name that could not be made. The prefix differs from the
    // readers' within the first eight characters, so the new names have a different hash.
    for (const std::string &name : prefixedNames("grown-names-", 50000))
        unmade += gensym(name.c_str()) == nullptr;
    // Must come before the joins, as the readers loop until it is cleared.
    writing.store(false);
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(unmade, 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Symbols, CreatingANameExaminesFewRecordsHoweverManyShareItsPrefix)
{
    // Gives the average number of records examined per created name, as the growth of a running
    // counter divided by the number of names.
    auto examinedPerName = [](const std::vector<std::string> &names) {
        t_atom_long before = zov::symbolCreationExamined();
        for (const std::string &name : names)
            gensym(name.c_str());
        return static_cast<double>(zov::symbolCreationExamined() - before) / static_cast<double>(names.size());
    };
    double atN = examinedPerName(prefixedNames("counted-a-", 2000));
    // Both prefixes start with "counted-", so these 20000 names join the chain that already holds
    // the first 2000. Walking that chain for each name would examine about 12000 records on
    // average, against the limit of 4.
    double atTenN = examinedPerName(prefixedNames("counted-b-", 20000));
    EXPECT_LE(atN, 4.0);
    EXPECT_LE(atTenN, 4.0);
}

// Only a text that begins with exactly three dashes is changed, its dashes giving way to the
// context number padded to three digits. A fourth dash, two dashes or dashes further in leave the
// text alone.
TEST_F(Symbols, ContextSubstitutionRewritesExactlyThreeDashes)
{
    utils_setcontext(12);
    // Returns the previous setting, here off; switching it off again below returns 1.
    EXPECT_EQ(utils_usecontext(1), 0);
    EXPECT_EQ(utils_getcontextnumber(), 12);
    EXPECT_EQ(utils_contextinuse(), 1);

    const struct {
        const char *text;
        const char *interned;
    } cases[] = {
        {"---abc", "012abc"},
        {"---", "012"},
        {"----abc", "----abc"},
        {"--abc", "--abc"},
        {"a---bc", "a---bc"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(gensym(c.text)->s_name, c.interned) << c.text;
    // The substituted text is interned like typed text, so both spellings share one symbol.
    EXPECT_EQ(gensym("---abc"), gensym("012abc"));

    // The number is read at each gensym call, so a change takes effect at once and leaves the
    // symbols already made as they are.
    utils_setcontext(7);
    EXPECT_STREQ(gensym("---foo")->s_name, "007foo");

    EXPECT_EQ(utils_usecontext(0), 1);
    EXPECT_EQ(utils_contextinuse(), 0);
    EXPECT_STREQ(gensym("---abc")->s_name, "---abc");
}

// Keeps the last three decimal digits and drops the sign: 1234 becomes 234 and -5 becomes 5.
TEST_F(Symbols, ContextNumberKeepsThreeDigits)
{
    const struct {
        long set;
        long kept;
    } cases[] = {{0, 0}, {5, 5}, {999, 999}, {1234, 234}, {-5, 5}};
    for (const auto &c : cases) {
        utils_setcontext(c.set);
        EXPECT_EQ(utils_getcontextnumber(), c.kept) << c.set;
    }
    // The loop ended on -5, so the number is set again before the substitution is tried.
    utils_setcontext(1234);
    utils_usecontext(1);
    EXPECT_STREQ(gensym("---x")->s_name, "234x");
}

TEST_F(Symbols, ContextSubstitutionFromManyThreadsKeepsEachName)
{
    utils_setcontext(42);
    utils_usecontext(1);
    constexpr int threads = 8;
    std::atomic<int> wrong{0};
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 500; ++i) {
                // Thread 3 at i = 7 interns "---ctx-3-7" and expects "042ctx-3-7". As the tails
                // differ by thread, text leaking from one thread's substitution into another's
                // would be counted.
                std::string tail = "ctx-" + std::to_string(t) + "-" + std::to_string(i);
                t_symbol *s = gensym(("---" + tail).c_str());
                if (!s || std::string(s->s_name) != "042" + tail)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A name is stored with at most 32767 characters. The cut text no longer equals the 40000
// characters asked for, so here the rule of one pointer per text does not hold and a second call
// gives a new record.
TEST_F(Symbols, OverlongNameIsCutAndEachCallMakesAFurtherRecord)
{
    std::string name = freshName("long");
    name.resize(40000, 'x');
    t_symbol *first = gensym(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::strlen(first->s_name), 32767u);
    EXPECT_EQ(std::string(first->s_name), name.substr(0, 32767));

    t_symbol *second = gensym(name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->s_name, first->s_name);
}

// The boundary case: at exactly 32767 characters nothing is cut, so the name is found again as
// usual.
TEST_F(Symbols, NameOfTheLongestStoredLengthIsKeptWhole)
{
    std::string name = freshName("fits");
    name.resize(32767, 'y');
    t_symbol *first = gensym(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->s_name), name);
    EXPECT_EQ(gensym(name.c_str()), first);
}

TEST_F(Symbols, TotalCountsStaticSlotsAndRunTimeRecordsAndPostsTheStaticCount)
{
    zov::ConsoleSink &sink = zov::ConsoleSink::instance();
    sink.setEcho(false);
    // Drops earlier lines, so the batch taken below holds what this test posted.
    sink.clear();

    t_atom_long before = symtab_total();
    // This name exists since start-up and adds nothing; the fresh name after it accounts for the
    // one record by which the total grows.
    gensym("patcher");
    gensym(freshName("total").c_str());
    t_atom_long after = symtab_total();

    // Start-up interned the 1,276 distinct common names that are not built-in.
    EXPECT_GE(before, 1973 + 1276);
    EXPECT_EQ(after, before + 1);

    zov::ConsoleSink::Batch batch = sink.take();
    // One line from each of the two symtab_total calls. The text gives the static count, so the
    // record made in between does not change it.
    ASSERT_EQ(batch.lines.size(), 2u);
    for (const zov::ConsoleLine &line : batch.lines) {
        EXPECT_EQ(line.kind, 0);
        EXPECT_EQ(line.text, "1973 static symbols");
    }
    sink.setEcho(true);
}

char *failTextBlocks(t_ptr_uint size)
{
    // Refuses just the blocks of text and passes other sizes on, so the failure under test can
    // come from the text alone.
    return size == SYMBOLS_TEXT_BLOCK ? nullptr : sysmem_newptrclear(size);
}

/* Recognises a block of run-time records by its size: a record is the name, the bound thing
   and the chain link. */
char *failRecordBlocks(t_ptr_uint size)
{
    // The match depends on the record being three pointers, 24 bytes where a pointer has 8. A
    // changed record layout or block count must be followed here.
    return size == SYMBOLS_BLOCK_RECORDS * 3 * sizeof(void *) ? nullptr : sysmem_newptrclear(size);
}

TEST_F(Symbols, FailedTextBlockIsReportedAndGivesNullWithoutSpendingARecord)
{
    // Takes some room in the current text block, so that the long name below cannot fit in what is
    // left.
    gensym(freshName("partly-fill-the-text-block").c_str());
    std::string name = freshName("no-text");
    name.resize(32767, 'z'); // needs a whole new text block

    t_atom_long before = symtab_total();
    zov::app::setDebugOutputCapture(true);
    zov::setSymbolBlockAllocator(failTextBlocks);
    t_symbol *made = gensym(name.c_str());
    // Put back before the checks, whose own calls may need blocks.
    zov::setSymbolBlockAllocator(nullptr);
    std::string reported = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);

    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(reported, "no space for new string");
    // The failed call must leave no trace: the name is not found and the total is unchanged.
    EXPECT_EQ(lookupsym(name.c_str(), nullptr), nullptr);
    EXPECT_EQ(symtab_total(), before);

    // The failure is not remembered; with memory available the same name is made whole.
    t_symbol *retried = gensym(name.c_str());
    ASSERT_NE(retried, nullptr);
    EXPECT_EQ(std::string(retried->s_name), name);
}

TEST_F(Symbols, FailedRecordBlockIsReportedAndGivesNull)
{
    zov::app::setDebugOutputCapture(true);
    zov::setSymbolBlockAllocator(failRecordBlocks);
    std::vector<std::string> made;
    std::string failed;
    // Makes up to one name more than a block holds. Even if the current block were quite empty,
    // the last attempt would need a new one.
    for (int i = 0; i <= SYMBOLS_BLOCK_RECORDS && failed.empty(); ++i) {
        std::string name = freshName("no-record");
        if (gensym(name.c_str()))
            made.push_back(name);
        else
            failed = name;
    }
    zov::setSymbolBlockAllocator(nullptr);
    std::string reported = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);

    ASSERT_FALSE(failed.empty()) << "a block of records never ran out";
    EXPECT_EQ(reported, "no space for new symbol");
    EXPECT_EQ(lookupsym(failed.c_str(), nullptr), nullptr);
    // Records handed out from the old block before the failure must still be found.
    for (const std::string &name : made)
        EXPECT_NE(lookupsym(name.c_str(), nullptr), nullptr) << name;
    EXPECT_NE(gensym(failed.c_str()), nullptr);
}

// The first character minus '0' picks the atom, and the rest of the text follows the atom's text.
// The count leaves out argv[0], so a count of 10 needs 11 atoms and "9x" takes argv[9], giving
// "109x".
TEST_F(Symbols, DollarSymbolJoinsTheArgumentTextAndTheRest)
{
    t_atom argv[11];
    for (int i = 0; i < 11; ++i)
        argv[i] = longAtom(100 + i);
    argv[0] = longAtom(1042);
    argv[1] = symbolAtom("bar");
    // Floats are written with two decimals, hence "3.14".
    argv[2] = floatAtom(3.14159);
    // Too large for 32 bits, so a narrowed conversion would show.
    argv[3] = longAtom(-9000000000LL);
    argv[4].a_type = ATOM_OBJECT;
    argv[4].a_w.w_obj = nullptr;

    const struct {
        const char *stored;
        long argc;
        const char *result; /* null: no symbol */
    } cases[] = {
        {"1-foo", 10, "bar-foo"},
        {"0-x", 10, "1042-x"},
        {"2y", 10, "3.14y"},
        {"3", 10, "-9000000000"},
        {"4tail", 10, "NULLtail"},
        {"9x", 10, "109x"},
        {"x", 10, nullptr},        // 'x' - '0' exceeds the count
        {"2a", 2, "3.14a"},        // the last argument
        {"3a", 2, nullptr},        // past the last argument
        {"1-foo", 0, nullptr},     // no arguments at all
        {"", 10, nullptr},         // nothing after the "$"
        {"/x", 10, nullptr},       // below '0'
    };
    // A null result marks an index outside 0 to the count: 'x' gives 120 - 48 = 72, and '/' gives
    // 47 - 48 = -1.
    for (const auto &c : cases) {
        t_symbol *got = getdollsym(gensym(c.stored), c.argc, argv);
        if (!c.result)
            EXPECT_EQ(got, nullptr) << c.stored;
        else
            EXPECT_EQ(got, gensym(c.result)) << c.stored;
    }
}

TEST_F(Symbols, DollarSymbolJoinIsCutAt1023Characters)
{
    std::string argument = freshName("dollar-arg");
    argument.resize(900, 'a');
    std::string rest(300, 'r');
    t_atom argv[2] = {longAtom(0), symbolAtom(argument.c_str())};

    t_symbol *got = getdollsym(gensym(("1" + rest).c_str()), 1, argv);
    ASSERT_NE(got, nullptr);
    // The join would have 900 + 300 = 1200 characters; 1023 remain, the whole argument and 123 of
    // the rest.
    EXPECT_EQ(std::string(got->s_name), (argument + rest).substr(0, 1023));

    // Written out in full, this number has 301 digits before the point. With ".00" and the "x"
    // that makes 305 characters, which still fit. The digits after the first 16 are those of the
    // nearest double, not zeros.
    argv[1] = floatAtom(1e300);
    got = getdollsym(gensym("1x"), 1, argv);
    ASSERT_NE(got, nullptr);
    std::string large = got->s_name;
    EXPECT_EQ(large.size(), 301u + 4u);
    EXPECT_EQ(large.substr(0, 19), "1000000000000000052");
    EXPECT_EQ(large.substr(301), ".00x");

    // Here the argument alone passes the limit, so nothing of "tail" is left.
    std::string huge = freshName("dollar-huge");
    huge.resize(5000, 'h');
    argv[1] = symbolAtom(huge.c_str());
    got = getdollsym(gensym("1tail"), 1, argv);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got->s_name), huge.substr(0, 1023));
}

} // namespace

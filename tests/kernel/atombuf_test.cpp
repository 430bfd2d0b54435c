/*
 * Exercises atom buffers through their whole life: parsing text, writing it back, saving,
 * evaluating as messages to an object, and editing. Tests usually build a buffer with the
 * fixture's helpers, run one operation and compare short descriptions of the atoms, the messages a
 * receiver recorded, or the console lines. Operations that may replace a buffer take the address
 * of its pointer, so the fixture hands out stable slots and frees whatever each slot holds at the
 * end. Console lines are used up when read, so each check sees just those posted since the
 * previous one.
 */
#include "messagebuffer_fixture.h"

#include <climits>
#include <deque>

#include "kernel/atombuf.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "testatoms.h"
#include "testconsole.h"

using namespace bbtest;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::objectAtom;
using zovtest::dollarSymbolAtom;
using zovtest::symbolAtom;
using zovtest::typedAtom;

namespace {

/* One atom as the tests compare it: "type:text". */
std::string describe(const t_atom &a)
{
    // Separators come back bare while symbols carry a prefix, so a symbol spelled ";" gives
    // "sym:;" and a real separator gives ";". In the same way "$:1" is a dollar atom and "sym:$1"
    // is a symbol that merely looks like one.
    switch (a.a_type) {
    case ATOM_SEMICOLON:
        return ";";
    case ATOM_COMMA:
        return ",";
    case ATOM_DOLLAR:
        return "$:" + std::to_string(a.a_w.w_long);
    case ATOM_DOLLARSYM:
        return "$sym:" + std::string(a.a_w.w_sym->s_name);
    case ATOM_SYMBOL:
        return "sym:" + std::string(a.a_w.w_sym->s_name);
    default:
        return atomText(a);
    }
}

std::vector<std::string> describeAll(const t_atombuf *x)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < x->a_argc; i++)
        out.push_back(describe(x->a_argv[i]));
    return out;
}

// The log is shared by all receivers, so it is filtered by target and keeps the order of arrival.
// It is not cleared here; a test that evaluates twice must clear it in between.
std::vector<std::string> messagesTo(t_object *x)
{
    std::vector<std::string> out;
    for (const auto &r : received())
        if (r.to == x)
            out.push_back(r.message);
    return out;
}

class AtomBuffer : public MessageBufferTest {
protected:
    void TearDown() override
    {
        // Frees the buffers the slots hold now, which may differ from those first stored. A test
        // must therefore not free a buffer it got from these helpers.
        for (t_atombuf *x : owned_)
            atombuf_free(x);
        MessageBufferTest::TearDown();
    }

    /* An atom buffer owned by the test; the slot follows replacements. */
    t_atombuf **slot(t_atombuf *x)
    {
        owned_.push_back(x);
        return &owned_.back();
    }

    t_atombuf **fromText(const std::string &text, long flags = 0)
    {
        // Starts with an empty buffer that the parse then fills or replaces through the slot. A
        // copy of the pointer taken before such a call may be out of date afterwards.
        t_atombuf **x = slot(atombuf_new(0, nullptr));
        char *chars = const_cast<char *>(text.data());
        EXPECT_EQ(atombuf_text_flags(x, &chars, static_cast<long>(text.size()), flags), 0);
        return x;
    }

    t_atombuf **fromAtoms(std::vector<t_atom> atoms)
    {
        // The vector ends with this call, so the buffer has to hold its own copy of the atoms.
        return slot(atombuf_new(static_cast<long>(atoms.size()), atoms.data()));
    }

    static std::string written(t_atombuf *x, long flags = 0)
    {
        t_handle h = sysmem_newhandle(0);
        // Starts at -1 so that a call that leaves the size unset is noticed. The handle must be
        // exactly as long as the text, and the string is built from that size rather than from a
        // terminator.
        long size = -1;
        EXPECT_EQ(atombuf_totext_flags(x, h, &size, flags), 0);
        EXPECT_EQ(static_cast<t_ptr_uint>(size), sysmem_handlesize(h));
        std::string text(*h, static_cast<size_t>(size));
        sysmem_freehandle(h);
        return text;
    }

private:
    // A deque keeps references to its elements valid when more are added at the end. A vector
    // could move them as it grows, leaving earlier slot addresses dangling.
    std::deque<t_atombuf *> owned_;
};

} // namespace

TEST_F(AtomBuffer, ClassifiesBoxTexts)
{
    // The result adds 1 when the first atom is p or patcher, even in quotes, and 2 when a
    // separator divides the text. So "p a, b" gives 1 + 2 = 3, "1 p; x" gives 2 because p is not
    // first, and a lone ";" gives 0.
    const struct {
        const char *text;
        long kind;
    } cases[] = {
        {"", 0},          {"f 1", 0},         {"x", 0},       {"p", 1},         {"patcher", 1},
        {"p foo", 1},     {"patcher a b", 1}, {"a; b", 2},    {"f 1, 2", 2},    {"patcher; x", 3},
        {"p a, b", 3},    {";", 0},           {"pp; x", 2},   {"1 p; x", 2},    {"\"p\" x, y", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(atombuf_misc(*fromText(c.text)), c.kind) << c.text;
}

TEST_F(AtomBuffer, TextIsWrittenBackAsItReads)
{
    // A semicolon is written with a carriage return after it and a comma with a space. The quotes
    // around "12" must survive, or it would read back as a number. Floats are shortened, so
    // 2.299999 becomes 2.3.
    const struct {
        const char *text;
        const char *written;
    } cases[] = {
        {"a; b", "a;\rb"},
        {"a ; b ;", "a;\rb;\r"},
        {"a , b,c", "a, b, c"},
        {"1 2.5 \"12\" x", "1 2.5 \"12\" x"},
        {"\"a b\" -3 .5", "\"a b\" -3 0.5"},
        {"$1 $2-x go\\;on", "$1 $2-x go\\;on"},
        {"2.299999 9.999999 2.", "2.3 10. 2."},
        {"\\$1 a\\\"b", "\\$1 a\\\"b"},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string once = written(*fromText(c.text));
        EXPECT_EQ(once, c.written) << c.text;
        // Reading the written text and writing it again must change nothing, so repeated saves do
        // not drift.
        EXPECT_EQ(written(*fromText(once)), once) << c.text;
    }
}

TEST_F(AtomBuffer, FlagsMakeSeparatorsOrdinaryBothWays)
{
    t_atombuf **plain = fromText("a,b;c");
    EXPECT_EQ(describeAll(*plain), (std::vector<std::string>{"sym:a", ",", "sym:b", ";", "sym:c"}));

    // With both flags the whole text is one symbol. Written plainly, its separators get
    // backslashes so that it reads back as one symbol; the keep flags leave them bare, which suits
    // only a reader using the ordinary flags.
    t_atombuf **ordinary = fromText("a,b;c", READATOM_COMMA_ORDINARY | READATOM_SEMICOLON_ORDINARY);
    EXPECT_EQ(describeAll(*ordinary), (std::vector<std::string>{"sym:a,b;c"}));
    EXPECT_EQ(written(*ordinary), "a\\,b\\;c");
    EXPECT_EQ(written(*ordinary, SLASH_KEEP_COMMA | SLASH_KEEP_SEMICOLON), "a,b;c");
}

TEST_F(AtomBuffer, WritingKeepsTheHandleLockStateAndFailsSoftlyWithoutAtoms)
{
    t_handle h = sysmem_newhandle(64);
    // The writer has to shrink the handle from 64 bytes to the 3 of "x y" although it arrives
    // locked, and leave it locked. Unlocking returns the previous state, hence the nonzero check.
    sysmem_lockhandle(h, 1);
    long size = 0;
    ASSERT_EQ(atombuf_totext(*fromText("x y"), h, &size), 0);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(size)), "x y");
    EXPECT_EQ(sysmem_handlesize(h), 3u);
    EXPECT_NE(sysmem_lockhandle(h, 0), 0);

    // A stale value shows that failure resets the size to 0 instead of leaving it alone.
    size = 7;
    EXPECT_EQ(atombuf_totext(nullptr, h, &size), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(sysmem_handlesize(h), 1u);
    sysmem_freehandle(h);
}

TEST_F(AtomBuffer, TextKeepsTheFirst4096AtomsAndReportsTheRest)
{
    auto numbers = [](int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += std::to_string(i) + " ";
        return text;
    };
    // Exactly the maximum fits and posts nothing, which pins the limit against an off-by-one.
    t_atombuf **full = fromText(numbers(ATOMBUF_TEXT_MAX));
    EXPECT_EQ((*full)->a_argc, ATOMBUF_TEXT_MAX);
    EXPECT_FALSE(posted(consoleTexts(), "atombuf_text"));

    // Of 5000 numbers, 0 to 4095 stay and the last 904 are dropped. Since each number equals its
    // index, the two ends show that the start was kept. One console line covers the whole loss.
    t_atombuf **over = fromText(numbers(5000));
    ASSERT_EQ((*over)->a_argc, ATOMBUF_TEXT_MAX);
    EXPECT_EQ((*over)->a_argv[0].a_w.w_long, 0);
    EXPECT_EQ((*over)->a_argv[ATOMBUF_TEXT_MAX - 1].a_w.w_long, ATOMBUF_TEXT_MAX - 1);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{3, "atombuf_text"}}));
}

TEST_F(AtomBuffer, CountIsSixteenBitsAndHeldAtTheTop)
{
    EXPECT_EQ(atombuf_count(*slot(atombuf_new(-5, nullptr))), 0);
    EXPECT_EQ(atombuf_count(*slot(atombuf_new(300, nullptr))), 300);
    // 40000 does not fit in a signed 16-bit count and would wrap to -25536, so it is held at
    // 32767. Negative sizes and a null buffer count as 0.
    EXPECT_EQ(atombuf_count(*slot(atombuf_new(40000, nullptr))), SHRT_MAX);
    EXPECT_EQ(atombuf_count(nullptr), 0);
}

TEST_F(AtomBuffer, SaveWritesThePatcherFileForm)
{
    static long marker;
    t_atom unchanged = symbolAtom("untouched");
    // Separators and dollar atoms are saved as symbols, so ordinary symbols containing the same
    // characters get a backslash to stay distinct: a dollar atom 3 becomes "$3", but the symbol
    // "$1" becomes "\$1". An object atom has no saved form, and its output place is left as it
    // was.
    const struct {
        t_atom atom;
        std::string saved;
    } cases[] = {
        {longAtom(-4), "-4"},
        {floatAtom(2.5), "2.5"},
        {symbolAtom("plain"), "sym:plain"},
        {symbolAtom("a;b"), "sym:a\\;b"},
        {symbolAtom("q\"x"), "sym:q\\\"x"},
        {symbolAtom("$1"), "sym:\\$1"},
        {symbolAtom("a b"), "sym:a b"},
        {typedAtom(ATOM_SEMICOLON), "sym:;"},
        {typedAtom(ATOM_COMMA), "sym:,"},
        {typedAtom(ATOM_DOLLAR, 3), "sym:$3"},
        {dollarSymbolAtom("1-x"), "sym:$1-x"},
        {dollarSymbolAtom("1-a,b"), "sym:$1-a\\,b"},
        {objectAtom(&marker), "sym:untouched"},
    };
    std::vector<t_atom> atoms;
    for (const auto &c : cases)
        atoms.push_back(c.atom);
    t_atombuf *x = *fromAtoms(atoms);

    // Every place is filled beforehand so that skipped ones can be recognised. The spare place
    // lies within the maximum passed, so it is the buffer's own count that must stop the writing.
    std::vector<t_atom> out(atoms.size() + 1, unchanged);
    atombuf_save(x, out.data(), static_cast<long>(out.size()));
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(describe(out[i]), cases[i].saved) << i;
    EXPECT_EQ(describe(out.back()), "sym:untouched");

    // The maximum bounds what is written.
    std::vector<t_atom> two(4, unchanged);
    atombuf_save(x, two.data(), 2);
    EXPECT_EQ(describe(two[1]), "2.5");
    EXPECT_EQ(describe(two[2]), "sym:untouched");
}

TEST_F(AtomBuffer, EvaluationResolvesDollarsFromTheArguments)
{
    t_object *r = receiver();
    t_atom args[] = {longAtom(5), symbolAtom("abc")};
    // The comma splits this into two messages. The first starts with a number and so arrives as a
    // list; in the second, "$2-y" becomes "abc-y", while "$3" lies beyond the two arguments, stays
    // as text and is reported.
    atombuf_eval(*fromText("$1 $2, go $0-x $2-y $3"), 2, args, r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"list 5 abc", "go 0-x abc-y $3"}));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"\"$\" variable out of range (3)"}));

    // Without arguments the vector is empty: even "$0" does not resolve.
    received().clear();
    atombuf_eval(*fromText("go $1 $0-x"), 0, nullptr, r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"go $1 0-x"}));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"\"$\" variable out of range (1)",
                                                        "\"$\" symbol variable out of range"}));
}

TEST_F(AtomBuffer, EvaluationTakesAtMostNineteenArguments)
{
    std::vector<t_atom> args;
    // The arguments are 10, 20 and so on up to 300. "$19" gives 190, but "$20" is out of range
    // although a twentieth argument was passed, because only nineteen are taken.
    for (int i = 1; i <= 30; i++)
        args.push_back(longAtom(i * 10));
    t_object *r = receiver();
    t_atombuf *x = *fromAtoms({symbolAtom("go"), typedAtom(ATOM_DOLLAR, 19), typedAtom(ATOM_DOLLAR, 20)});
    atombuf_eval(x, static_cast<long>(args.size()), args.data(), r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"go 190 $20"}));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"\"$\" variable out of range (20)"}));
}

namespace {

// Carries the slot to the method below, whose fixed arguments leave no room for it.
t_atombuf **g_retyped;

/* A receiver that retypes the box text being evaluated, as a box that edits itself does. */
void *retypeAndRecord(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    std::string text = "other text entirely";
    char *chars = text.data();
    // Replaces the buffer while its evaluation is still under way. The message is recorded only
    // afterwards, so argv must stay valid through the replacement.
    atombuf_text(g_retyped, &chars, static_cast<long>(text.size()));
    return recordAny(x, s, argc, argv);
}

} // namespace

TEST_F(AtomBuffer, EvaluationSurvivesTheTextBeingReplacedMidway)
{
    t_class *c = class_new("atombuf_test_retyper", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&retypeAndRecord), "anything", ATOM_VARLIST, 0);
    auto *r = static_cast<t_object *>(object_alloc(c));
    g_retyped = fromText("first 1, second 2, third 3");
    // Passes the buffer held before the first message replaces it. All three messages must still
    // come from the old text, while the slot ends up with the new one.
    atombuf_eval(*g_retyped, 0, nullptr, r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"first 1", "second 2", "third 3"}));
    EXPECT_EQ(written(*g_retyped), "other text entirely");
    object_free(r);
}

TEST_F(AtomBuffer, WalkingStopsAtTheEnd)
{
    t_atombuf *x = *fromText("a 2");
    // Each successful call returns the atom at the index and then advances it, so two atoms leave
    // it at 2. At the end the call returns 1 without moving the index, and a negative index is
    // refused too.
    long index = 0;
    t_atom a;
    ASSERT_EQ(atombuf_firstatom(x, &a), 0);
    EXPECT_EQ(describe(a), "sym:a");
    ASSERT_EQ(atombuf_next(x, &index, &a), 0);
    ASSERT_EQ(atombuf_next(x, &index, &a), 0);
    EXPECT_EQ(describe(a), "2");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(atombuf_next(x, &index, &a), 1);
    EXPECT_EQ(index, 2);
    index = -1;
    EXPECT_EQ(atombuf_next(x, &index, &a), 1);

    EXPECT_EQ(atombuf_firstatom(*fromText(""), &a), 1);
}

TEST_F(AtomBuffer, EditingConvertsOnlyTheNewAtoms)
{
    t_atombuf **x = fromText("old \\$1");
    // Conversion turns ",x" into a comma separator, "$1" into a dollar atom, and drops the
    // backslash from "a\b". The symbol "$1" already in the buffer must not go through this again,
    // or its escaped dollar would become a live one.
    std::vector<t_atom> added = {symbolAtom(",x"), symbolAtom("$1"), symbolAtom("a\\b"), symbolAtom(";")};
    const std::vector<std::string> converted = {",", "$:1", "sym:ab", ";"};

    // Kept only for comparison: append puts a different buffer in the slot, so this pointer must
    // not be read afterwards.
    t_atombuf *before = *x;
    atombuf_append(x, nullptr, static_cast<long>(added.size()), added.data());
    EXPECT_NE(*x, before);
    std::vector<std::string> expected = {"sym:old", "sym:$1"};
    expected.insert(expected.end(), converted.begin(), converted.end());
    EXPECT_EQ(describeAll(*x), expected);
    // The caller's atoms are copied, not converted in place.
    EXPECT_EQ(describe(added[0]), "sym:,x");

    atombuf_prepend(x, nullptr, 1, added.data() + 2);
    expected.insert(expected.begin(), "sym:ab");
    EXPECT_EQ(describeAll(*x), expected);

    atombuf_replace(x, nullptr, static_cast<long>(added.size()), added.data());
    EXPECT_EQ(describeAll(*x), converted);

    // Adding zero atoms is allowed with a null pointer and leaves the contents as they are.
    atombuf_prepend(x, nullptr, 0, nullptr);
    EXPECT_EQ(describeAll(*x), converted);
}

TEST_F(AtomBuffer, SetConvertsTheGivenRangeOrEverything)
{
    std::vector<t_atom> atoms = {symbolAtom("$2"), symbolAtom("a\\;b"), symbolAtom(";"), symbolAtom("$2-q")};
    t_atombuf *some = *fromAtoms(atoms);
    // Arguments are a start and a count: 1 and 2 convert the middle two atoms and leave both outer
    // dollar symbols plain. A count of 50 from index 3 stops at the end of the buffer.
    atombuf_set(some, 1, 2);
    EXPECT_EQ(describeAll(some), (std::vector<std::string>{"sym:$2", "sym:a;b", ";", "sym:$2-q"}));
    atombuf_set(some, 3, 50);
    EXPECT_EQ(describe(some->a_argv[3]), "$sym:2-q");

    t_atombuf *all = *fromAtoms(atoms);
    // Start 0 with count 0 means the whole buffer, not an empty range.
    atombuf_set(all, 0, 0);
    EXPECT_EQ(describeAll(all), (std::vector<std::string>{"$:2", "sym:a;b", ";", "$sym:2-q"}));
}

TEST_F(AtomBuffer, SubstReplacesOnlyInsideTheCount)
{
    t_atombuf *x = *fromText("a b");
    t_atom z = longAtom(9);
    // Only index 1 exists in a buffer of two atoms. Index 2 and -1 are ignored, since storing
    // there would write outside the atoms.
    atombuf_subst(x, &z, 1);
    atombuf_subst(x, &z, 2);
    atombuf_subst(x, &z, -1);
    EXPECT_EQ(describeAll(x), (std::vector<std::string>{"sym:a", "9"}));
}

TEST_F(AtomBuffer, PoundArgumentsAreReplacedFromTheArguments)
{
    t_atom args[] = {symbolAtom("zero"), longAtom(7)};
    t_atombuf *x = *fromText("#0 #1 #1-k #5 plain");
    // "#0" takes the first argument, and "#1-k" builds the symbol "7-k". "#5" has no argument and
    // becomes the number 0. The result tells whether anything changed, so a second pass returns 0.
    EXPECT_EQ(atombuf_replacepoundargs(x, 2, args), 1);
    EXPECT_EQ(describeAll(x), (std::vector<std::string>{"sym:zero", "7", "sym:7-k", "0", "sym:plain"}));
    EXPECT_EQ(atombuf_replacepoundargs(x, 2, args), 0);

    t_atombuf *y = *fromText("$1 $3-x #1");
    // With "$" as the marker, "#1" is left alone. "$3-x" has no argument and comes out as the
    // symbol "#3-x".
    EXPECT_EQ(atombuf_replaceargs(y, 2, args, '$', 1), 1);
    EXPECT_EQ(describeAll(y), (std::vector<std::string>{"7", "sym:#3-x", "sym:#1"}));
}

TEST_F(AtomBuffer, GetHandleReadsATableImage)
{
    // Reading stops at the first atom that is not a number: 1, x, 3 yields just 1 plus a warning,
    // and still succeeds. The name alone gives a valid handle with no values, while a wrong or
    // missing name fails and leaves the handle null.
    const struct {
        std::vector<t_atom> atoms;
        long result;
        std::vector<t_atom_long> values;
        bool warned;
    } cases[] = {
        {{symbolAtom("table"), longAtom(1), longAtom(-2), longAtom(3)}, 0, {1, -2, 3}, false},
        {{symbolAtom("table"), longAtom(1), symbolAtom("x"), longAtom(3)}, 0, {1}, true},
        {{symbolAtom("table")}, 0, {}, false},
        {{symbolAtom("other"), longAtom(1)}, 1, {}, false},
        {{longAtom(1)}, 1, {}, false},
        {{}, 1, {}, false},
    };
    for (const auto &c : cases) {
        t_handle h = nullptr;
        long count = -1;
        long result = atombuf_gethandle(static_cast<long>(c.atoms.size()), const_cast<t_atom *>(c.atoms.data()), &h,
                                        &count, gensym("table"));
        EXPECT_EQ(result, c.result);
        // Read on every round, including failing ones, so that a warning cannot carry over into
        // the next case.
        std::vector<std::string> lines = consoleTexts();
        EXPECT_EQ(posted(lines, "extra baggage after table"), c.warned) << c.values.size();
        if (result != 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(count, static_cast<long>(c.values.size()));
        ASSERT_EQ(sysmem_handlesize(h), c.values.size() * sizeof(t_atom_long));
        for (long i = 0; i < count; i++)
            EXPECT_EQ(reinterpret_cast<t_atom_long *>(*h)[i], c.values[static_cast<size_t>(i)]);
        sysmem_freehandle(h);
    }
}

TEST_F(AtomBuffer, FromBinbufTakesTheAtomsAfterTheCursor)
{
    t_binbuf *b = text("a b c; 4");
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    // Two reads move the cursor past a and b; the type index and value offset belong together and
    // must come from the same walk.
    binbuf_getatom(b, &typeIndex, &valueOffset, &a);
    binbuf_getatom(b, &typeIndex, &valueOffset, &a);
    t_atombuf *rest = *slot(atombuf_frombinbuf(b, typeIndex, valueOffset, typeIndex));
    EXPECT_EQ(describeAll(rest), (std::vector<std::string>{"sym:c", ";", "4"}));

    // A fourth argument that does not match the cursor never claims atoms beyond the end.
    t_atombuf *claimed = *slot(atombuf_frombinbuf(b, typeIndex, valueOffset, 0));
    EXPECT_EQ(describeAll(claimed), (std::vector<std::string>{"sym:c", ";", "4"}));
    // The count is the binbuf's atoms less the fourth argument: 5 - 3 = 2 here. In the call
    // before, 5 - 0 = 5 was cut to the 3 left after the cursor.
    t_atombuf *fewer = *slot(atombuf_frombinbuf(b, 0, 0, 3));
    EXPECT_EQ(describeAll(fewer), (std::vector<std::string>{"sym:a", "sym:b"}));
}

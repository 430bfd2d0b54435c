/*
 * Tests message buffers from their storage layout, through text reading and writing, cursors and
 * deletion, to evaluation. A test typically builds a buffer from text or atoms, runs an operation,
 * and compares the atoms, the written text, the console lines or the messages that receivers
 * recorded. Evaluation tests bind symbol names to receivers for the length of a test, so that a
 * message naming its target can find it. Recorded messages, console lines and alerts are shared
 * state: the fixture resets them between tests, and reading console lines or alerts also empties
 * them.
 */
#include "messagebuffer_fixture.h"

#include <cstdarg>

#include "kernel/clipboard.h"
#include "kernel/dispatch.h"
#include "testatoms.h"

using namespace bbtest;

namespace {

using zovtest::longAtom;

// Stores the text as it stands: "$1" stays a plain symbol here, which lets the tests see what the
// buffer functions convert.
t_atom symAtom(const char *s)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = gensym(s);
    return a;
}

// A comma or semicolon is told by its type alone; the value stays zero.
t_atom separator(short type)
{
    t_atom a{};
    a.a_type = type;
    return a;
}

/* Binds a symbol to a value for the life of one test. */
class Binding {
public:
    // Saves the old value before overwriting it, so the destructor can put it back. Declare a
    // binding inside the test body: it then ends before TearDown frees the receiver it points to.
    Binding(const char *name, void *thing) : s_(gensym(name)), old_(s_->s_thing) { s_->s_thing = thing; }
    ~Binding() { s_->s_thing = old_; }

private:
    // Must stay declared before old_, whose initializer reads through this pointer.
    t_symbol *s_;
    void *old_;
};

// Keeps arrival order but hides messages sent elsewhere; check the size of received() to prove
// that nothing else was sent.
std::vector<std::string> messagesTo(t_object *x)
{
    std::vector<std::string> out;
    for (const auto &r : received())
        if (r.to == x)
            out.push_back(r.message);
    return out;
}

} // namespace

TEST_F(MessageBufferTest, EmptyBufferHasTheEightByteLayout)
{
    t_binbuf *b = empty();
    EXPECT_EQ(b->b_count, 0);
    // Type bytes come first and values start at b_valoffset. With no atoms the storage is just 8
    // bytes of type room, and its first byte is the zero that ends the types.
    EXPECT_EQ(b->b_valoffset, 8);
    EXPECT_EQ(b->b_size, 8);
    EXPECT_EQ((*b->b_storage)[0], 0);
    EXPECT_EQ(sysmem_handlesize(b->b_storage), 8u);
}

TEST_F(MessageBufferTest, SeparatorsAddTypeBytesButNoValues)
{
    t_binbuf *b = empty();
    t_atom atoms[] = {separator(ATOM_COMMA), separator(ATOM_SEMICOLON)};
    ASSERT_EQ(binbuf_insq(b, 2, atoms, 0, 0), 0);
    EXPECT_EQ(b->b_count, 2);
    // Two type bytes and the closing zero fit in the first 8 bytes and separators store no value,
    // so the size does not change.
    EXPECT_EQ(b->b_size, 8);
    EXPECT_EQ((*b->b_storage)[0], ATOM_COMMA);
    EXPECT_EQ((*b->b_storage)[1], ATOM_SEMICOLON);
    EXPECT_EQ((*b->b_storage)[2], 0);
}

TEST_F(MessageBufferTest, GrowingMovesTheValuesAndKeepsThemInOrder)
{
    t_binbuf *b = empty();
    // 40 atoms need 48 bytes of type room; grow adds a quarter (48 / 32 * 8).
    std::vector<t_atom> first;
    for (int i = 0; i < 40; i++)
        first.push_back(longAtom(i));
    ASSERT_EQ(binbuf_insq(b, 40, first.data(), 1, 0), 0);
    // The division is whole: 48 / 32 is 1, so 8 bytes are added and values start at 56. The 40
    // longs then take 320 bytes, giving a size of 376.
    EXPECT_EQ(b->b_valoffset, 56);
    EXPECT_EQ(b->b_size, 56 + 40 * 8);
    // One at a time past several moves of the value area, mixed with separators.
    for (int i = 40; i < 1000; i++) {
        // From 40 on, multiples of 7 become commas, the first at 42. The fourth argument
        // alternates so that both of its values are used while growing.
        t_atom a = i % 7 == 0 ? separator(ATOM_COMMA) : longAtom(i);
        ASSERT_EQ(binbuf_insq(b, 1, &a, i % 2, 0), 0);
    }
    EXPECT_EQ(b->b_valoffset % 8, 0);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 1000u);
    for (int i = 0; i < 1000; i++) {
        // Repeats the rule used when inserting. The lower bound matters because 0, 7 and 14 came
        // from the first batch and are longs.
        if (i >= 40 && i % 7 == 0) {
            EXPECT_EQ(atoms[i].a_type, ATOM_COMMA) << i;
        } else {
            ASSERT_EQ(atoms[i].a_type, ATOM_LONG) << i;
            EXPECT_EQ(atoms[i].a_w.w_long, i);
        }
    }
}

TEST_F(MessageBufferTest, SetConvertsCommasDollarsAndBackslashes)
{
    t_binbuf *b = empty();
    // The comma symbol loses its "x", and a backslash is dropped while the character after it is
    // kept. One digit after the dollar makes an argument, alone or with a tail, but two digits
    // leave "$12" a symbol.
    t_atom argv[] = {symAtom(",x"), symAtom("$1"), symAtom("a\\b"), symAtom("$1-x\\;"), symAtom("$12")};
    binbuf_set(b, nullptr, 5, argv);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[0].a_type, ATOM_COMMA);
    EXPECT_EQ(atoms[1].a_type, ATOM_DOLLAR);
    EXPECT_EQ(atoms[1].a_w.w_long, 1);
    EXPECT_EQ(atoms[2].a_w.w_sym, gensym("ab"));
    EXPECT_EQ(atoms[3].a_type, ATOM_DOLLARSYM);
    EXPECT_EQ(atoms[3].a_w.w_sym, gensym("1-x;"));
    EXPECT_EQ(atoms[4].a_type, ATOM_SYMBOL);
    EXPECT_EQ(atoms[4].a_w.w_sym, gensym("$12"));

    // "set" replaces, "append" adds, as messages too.
    t_atom more[] = {longAtom(9)};
    // The buffer is itself an object that takes messages. Five atoms plus one make six, then "set"
    // drops them and leaves only the 9.
    typedmess(reinterpret_cast<t_object *>(b), gensym("append"), 1, more);
    EXPECT_EQ(binbuf_countatoms(b), 6);
    typedmess(reinterpret_cast<t_object *>(b), gensym("set"), 1, more);
    EXPECT_EQ(toText(b), "9");
}

TEST_F(MessageBufferTest, InsertConvertsPoundArgumentsAndEndsTheMessage)
{
    t_binbuf *b = empty();
    t_atom argv[] = {symAtom("#1"), symAtom("#2-foo"), symAtom("#12")};
    binbuf_insert(b, nullptr, 3, argv);
    std::vector<t_atom> atoms = atomsOf(b);
    // Three symbols go in and four atoms come out, because the insert adds the closing semicolon.
    // As with "$", two digits leave "#12" a symbol.
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_EQ(atoms[0].a_type, ATOM_DOLLAR);
    EXPECT_EQ(atoms[0].a_w.w_long, 1);
    EXPECT_EQ(atoms[1].a_type, ATOM_DOLLARSYM);
    EXPECT_EQ(atoms[1].a_w.w_sym, gensym("2-foo"));
    EXPECT_EQ(atoms[2].a_w.w_sym, gensym("#12"));
    EXPECT_EQ(atoms[3].a_type, ATOM_SEMICOLON);
}

TEST_F(MessageBufferTest, InsertTakesAtMost4096Atoms)
{
    t_binbuf *b = empty();
    std::vector<t_atom> argv(5000, longAtom(1));
    binbuf_insert(b, nullptr, 5000, argv.data());
    EXPECT_TRUE(posted(consoleTexts(), "message too long"));
    // The first 4096 atoms are kept, 904 are dropped, and the message is still closed by a
    // semicolon: 4096 + 1.
    EXPECT_EQ(binbuf_countatoms(b), 4097);
}

TEST_F(MessageBufferTest, FormatInsertBuildsOneMessage)
{
    t_binbuf *b = empty();
    t_object *o = receiver();
    binbuf_vinsert(b, "flsxo", 0.1, -7, gensym("name"), o);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 5u);
    // The number passes through single precision, so it must be compared with 0.1f widened to
    // double; plain 0.1 would differ.
    EXPECT_EQ(atoms[0].a_w.w_float, static_cast<double>(0.1f));
    EXPECT_EQ(atoms[1].a_w.w_long, -7);
    EXPECT_EQ(atoms[2].a_w.w_sym, gensym("name"));
    EXPECT_EQ(atoms[3].a_type, ATOM_OBJECT);
    EXPECT_EQ(atoms[3].a_w.w_obj, o);
    EXPECT_EQ(atoms[4].a_type, ATOM_SEMICOLON);
}

TEST_F(MessageBufferTest, WritesAtomsWithTheTextRules)
{
    t_binbuf *b = empty();
    t_atom f{};
    f.a_type = ATOM_FLOAT;
    f.a_w.w_float = 2.5;
    t_atom atoms[] = {longAtom(1), f, symAtom("12"), separator(ATOM_COMMA), symAtom("a"), separator(ATOM_SEMICOLON)};
    binbuf_insq(b, 6, atoms, 0, 0);
    // The symbol 12 is quoted, or it would read back as a number. Separators attach to the atom
    // before them, and a semicolon is followed by a carriage return.
    EXPECT_EQ(toText(b), "1 2.5 \"12\", a;\r");
}

TEST_F(MessageBufferTest, TextReadsAndWritesBackExactly)
{
    // Text may come back in another form. "2.0" becomes "2.", keeping the point that marks a
    // float, "0x1A" becomes 26, 2.299999 becomes 2.3, and "$12" gains a backslash. A carriage
    // return follows a semicolon even at the end of the text.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"foo bar 1, 2; baz 3", "foo bar 1, 2;\rbaz 3"},
        {"a;b", "a;\rb"},
        {"  1   2.0\n\t3.25 ", "1 2. 3.25"},
        {"\"a b\" \"12\" a\\;b", "\"a b\" \"12\" a\\;b"},
        {"$1 $2-x $12 $0", "$1 $2-x \\$12 $0"},
        {"0x1A -0x10 1e5 . -", "26 -0x10 1e5 . -"},
        {"2.299999 ;;", "2.3;\r;\r"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toText(text(c.in)), c.out) << c.in;
}

TEST_F(MessageBufferTest, TextRoundTripGivesTheSameAtoms)
{
    // The first writing may change the form, such as 0x10 to 16, so atoms are compared with atoms
    // and the second writing with the first, not with this input.
    t_binbuf *first = text("set \"a b\" \\$1 $1 $3-x 1.5 -2 \"\" , x;\ny \"1.\" 0x10 \"a;b\"");
    std::string written = toText(first);
    t_binbuf *second = text(written);
    std::vector<t_atom> a = atomsOf(first), b = atomsOf(second);
    ASSERT_EQ(a.size(), b.size()) << written;
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].a_type, b[i].a_type) << i;
        // Compares the raw value whatever the type. This works for symbols because gensym gives
        // one pointer per name.
        EXPECT_EQ(a[i].a_w.w_long, b[i].a_w.w_long) << i;
    }
    EXPECT_EQ(toText(second), written);
}

TEST_F(MessageBufferTest, AddTextTurnsSeparatorsIntoSymbols)
{
    t_binbuf *b = text("x");
    char chars[] = "a;b,";
    char *handle = chars;
    // Adds after the existing "x" instead of replacing it. The four characters give four symbols,
    // where binbuf_text would make separator atoms of ";" and ",".
    ASSERT_EQ(binbuf_addtext(b, &handle, 4), 0);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 5u);
    const char *names[] = {"x", "a", ";", "b", ","};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(atoms[i].a_type, ATOM_SYMBOL);
        EXPECT_EQ(atoms[i].a_w.w_sym, gensym(names[i]));
    }
}

TEST_F(MessageBufferTest, TextThatIsNotUtf8IsReadAsMacRoman)
{
    // 0x8A is a-umlaut; 0xD4 and 0xD5 are curly single quotes, which become straight quotes.
    std::string raw = "\x8A \xD4" "a b\xD5";
    // The literal above is split after \xD4 because the "a" would otherwise be taken as another
    // hex digit. The repaired quotes hold "a b" together, so two atoms are expected, not three.
    t_binbuf *b = text(raw);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(atoms[0].a_w.w_sym, gensym("\xC3\xA4"));
    EXPECT_EQ(atoms[1].a_w.w_sym, gensym("a b"));
}

TEST_F(MessageBufferTest, SmartQuoteRepairKeepsWhatFollowsABrokenSequence)
{
    char fixed[] = "x\xE2\x80\x98y\xE2\x80\x99z";
    // Works in place and returns the new length, which the caller must use. Each three-byte curly
    // quote shrinks to one byte, so 9 bytes become 5 here.
    long n = binbuf_smartquotestoquotes(fixed, sizeof fixed - 1);
    EXPECT_EQ(std::string(fixed, n), "x\"y\"z");

    char broken[] = "\xE2\x80\x98" "a\xC3" "b";
    n = binbuf_smartquotestoquotes(broken, sizeof broken - 1);
    // \xC3 announces a second byte that "b" cannot be. Both are kept, and only the quote before
    // them changes.
    EXPECT_EQ(std::string(broken, n), "\"a\xC3" "b");
}

TEST_F(MessageBufferTest, WalkingStopsAtTheEndWithoutMovingTheCursor)
{
    t_binbuf *b = text("7 x;");
    long typeIndex = 0, valueOffset = 0;
    int32_t n = 0;
    EXPECT_EQ(binbuf_getint32(b, &typeIndex, &valueOffset, &n), 0);
    EXPECT_EQ(n, 7);
    // A wrong type gives 1 but still steps past the atom, which is why the next call finds the
    // semicolon.
    EXPECT_EQ(binbuf_getint32(b, &typeIndex, &valueOffset, &n), 1); // the symbol x
    EXPECT_EQ(binbuf_getsemi(b, &typeIndex, &valueOffset), 0);
    for (int i = 0; i < 3; i++) {
        t_atom a;
        EXPECT_EQ(binbuf_getatom(b, &typeIndex, &valueOffset, &a), 1);
        EXPECT_EQ(a.a_type, ATOM_NONE);
        // Three atoms were passed but only 16 bytes of values, since the semicolon has none.
        // Repeated calls at the end must leave both cursors there.
        EXPECT_EQ(typeIndex, 3);
        EXPECT_EQ(valueOffset, 16);
    }
    // A cursor from elsewhere never reads outside the storage.
    long badIndex = 1, badOffset = 4096;
    t_atom a;
    EXPECT_EQ(binbuf_getatom(b, &badIndex, &badOffset, &a), 1);
}

TEST_F(MessageBufferTest, DeleteRemovesMatchingRanges)
{
    t_binbuf *b = text("a 1; b 2, 3; c");
    // "b 2, 3;" is atoms 3 to 8 with values 16 to 40.
    binbuf_delete(b, 3, 8, 16, 40);
    EXPECT_EQ(toText(b), "a 1;\rc");
    // End positions are exclusive. The atoms left are a, 1, the semicolon and c, and three of them
    // have values, hence 3 * 8 bytes.
    EXPECT_EQ(b->b_size, b->b_valoffset + 3 * 8);
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(MessageBufferTest, DeleteRefusesRangesThatDoNotMatchTheStorage)
{
    struct Case {
        long fromType, toType, fromValue, toValue;
    } cases[] = {
        {3, 8, 16, 32},     // too few value bytes for the atoms
        {3, 8, 8, 40},      // values of other atoms
        {0, 50, 0, 400},    // past the atoms
        {5, 3, 24, 16},     // reversed
        {-1, 2, -8, 16},    // before the start
        {3, 4, 16, 18},     // not a whole value
    };
    // Atom range and value range must agree with each other and with the storage, or nothing is
    // deleted. Atoms 3 to 8 hold three values, 24 bytes, so 16 to 32 is refused. A fresh buffer
    // and emptied console lines keep each case independent.
    for (const Case &c : cases) {
        t_binbuf *b = text("a 1; b 2, 3; c");
        binbuf_delete(b, c.fromType, c.toType, c.fromValue, c.toValue);
        EXPECT_EQ(toText(b), "a 1;\rb 2, 3;\rc") << c.fromType << " " << c.toType;
        std::vector<std::string> lines = consoleTexts();
        EXPECT_TRUE(posted(lines, "binbuf_delete")) << c.fromType << " " << c.toType;
    }
}

TEST_F(MessageBufferTest, TablesGoThroughHandles)
{
    t_binbuf *b = text("table 4 5 6 x 7");
    t_handle h = nullptr;
    long count = 0;
    // A name that does not match the first atom gives 1. The matching call collects the leading
    // numbers, stops at "x" and reports the rest, so the count is 3.
    EXPECT_EQ(binbuf_gethandle(b, &h, &count, gensym("other")), 1);
    ASSERT_EQ(binbuf_gethandle(b, &h, &count, gensym("table")), 0);
    EXPECT_TRUE(posted(consoleTexts(), "extra baggage after table"));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(binbuf_chkload(b), 1);
    // The whole first symbol has to match; "tables" merely starts with the word.
    EXPECT_EQ(binbuf_chkload(text("tables 1")), 0);

    t_binbuf *copy = empty();
    binbuf_inshandle(copy, h, count + 100); // a count beyond the handle reads only the handle
    EXPECT_EQ(toText(copy), "4 5 6");
    // The handle belongs to the caller once binbuf_gethandle succeeds, so the test frees it.
    sysmem_freehandle(h);
}

TEST_F(MessageBufferTest, EvaluationFollowsCommasAndSemicolons)
{
    t_object *a = receiver(), *bObj = receiver();
    Binding foo("foo", a), baz("baz", bObj);
    // Without a receiver, the first atom names the target. A comma starts a new message to the
    // same target, a semicolon makes the next atom a new target name. A lone number arrives as
    // "int".
    binbuf_eval(text("foo bar 1, 2; baz 3"), 0, nullptr, nullptr);
    EXPECT_EQ(messagesTo(a), (std::vector<std::string>{"bar 1", "int 2"}));
    EXPECT_EQ(messagesTo(bObj), (std::vector<std::string>{"int 3"}));
}

TEST_F(MessageBufferTest, EvaluationStartsAtTheReceiver)
{
    t_object *r = receiver(), *s = receiver();
    Binding bound("s", s);
    // With a receiver given, the first message has no target name, so "7 8" goes to r as a list.
    // After the semicolon "s" is looked up as a target, and the comma keeps it for 1.5. The result
    // is what the last message returned.
    void *result = binbuf_eval(text("7 8; s x, 1.5"), 0, nullptr, r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"list 7 8"}));
    EXPECT_EQ(messagesTo(s), (std::vector<std::string>{"x", "float 1.5"}));
    EXPECT_EQ(result, s);
}

TEST_F(MessageBufferTest, EvaluationReplacesDollarArguments)
{
    t_object *r = receiver();
    t_atom args[] = {longAtom(5), symAtom("abc")};
    binbuf_eval(text("$1 $2 $3, go $2-x"), 2, args, r);
    // There is no third argument, so "$3" becomes 0 without a console line, unlike in binbuf_make
    // below.
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"list 5 abc 0", "go abc-x"}));
    EXPECT_TRUE(consoleTexts().empty());

    // "$0" differs from one evaluation to the next.
    t_binbuf *zero = text("$0-x");
    // Drops the two messages recorded above, so that only the "$0" ones are counted.
    received().clear();
    binbuf_eval(zero, 0, nullptr, r);
    binbuf_eval(zero, 0, nullptr, r);
    std::vector<std::string> twice = messagesTo(r);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_NE(twice[0], twice[1]);
}

TEST_F(MessageBufferTest, OutOfRangeDollarsAreReportedAndKeptAsSymbols)
{
    t_object *r = receiver();
    t_atom argv[] = {longAtom(100), longAtom(1), longAtom(2)}; // "$0", then two arguments
    // Here argv[0] stands for "$0" and is not counted, so three atoms are passed with a count of
    // 2. "$1" reads argv[1], which is 1, and "$3" lies beyond the count.
    binbuf_make(text("go $1 $3"), 2, argv, r);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"go 1 $3"}));
    EXPECT_TRUE(posted(consoleTexts(), "\"$\" variable out of range"));
}

TEST_F(MessageBufferTest, TargetsThatAreNotObjectsAreReported)
{
    t_object *r = receiver();
    // Readable memory that is not an object: a bound symbol alone must not be enough to receive a
    // message.
    static long notAnObject[4] = {1, 2, 3, 4};
    Binding number("bbnumber", notAnObject);
    Binding bound("bbr", r);
    binbuf_eval(text("bbnobody 1; bbnumber 2; 3.5 x; bbnumber, 4; bbr ok"), 0, nullptr, nullptr);
    std::vector<std::string> lines = consoleTexts();
    EXPECT_TRUE(posted(lines, "bbnobody: no such object"));
    EXPECT_TRUE(posted(lines, "bbnumber: no such object"));
    EXPECT_TRUE(posted(lines, "not a symbol"));
    // The "4" after the comma is dropped as well, since its target was refused. Evaluation still
    // goes on to the next semicolon, so "ok" arrives.
    EXPECT_EQ(received().size(), 1u);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"ok"}));
}

TEST_F(MessageBufferTest, AMessageLongerThanTheStackRaisesTheAlert)
{
    t_object *r = receiver();
    // One atom more than the stack holds, the smallest message that overflows.
    std::vector<t_atom> atoms(DISPATCH_EVAL_STACK + 1, longAtom(1));
    atoms.push_back(separator(ATOM_SEMICOLON));
    t_binbuf *b = empty();
    binbuf_insq(b, static_cast<long>(atoms.size()), atoms.data(), 1, 0);
    t_atom tail[] = {symAtom("after"), symAtom("go")};
    binbuf_insq(b, 2, tail, 1, 0);
    Binding after("after", r);
    binbuf_eval(b, 0, nullptr, r);
    std::vector<std::string> alerts = zov::app::takeAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Message stack overflow");
    // Only the long message is lost: evaluation resumes after its semicolon and delivers "go".
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"go"}));

    // A dynamic stack sized to the buffer holds the same message.
    received().clear();
    binbuf_eval_dynamic(b, 0, nullptr, r, 0);
    EXPECT_TRUE(zov::app::takeAlerts().empty());
    EXPECT_EQ(messagesTo(r).size(), 2u);
    // A last argument of 2 limits the stack to fewer atoms than the message has, so the alert
    // comes back.
    binbuf_eval_dynamic(text("1 2 3"), 0, nullptr, r, 2);
    EXPECT_EQ(zov::app::takeAlerts().size(), 1u);
}

TEST_F(MessageBufferTest, AMessageMayEditTheBufferBeingEvaluated)
{
    t_object *r = receiver();
    t_binbuf *b = empty();
    // Binding the buffer to a name lets its own text send it "set" while it is being evaluated.
    Binding self("bbself", b);
    // The first message replaces the buffer's storage; the rest still arrives as written.
    std::string big = "bbself set";
    for (int i = 0; i < 300; i++)
        big += " " + std::to_string(i);
    big += "; bbr done 1 2 3";
    char *chars = big.data();
    binbuf_text(b, &chars, static_cast<long>(big.size()));
    Binding target("bbr", r);
    binbuf_eval(b, 0, nullptr, nullptr);
    EXPECT_EQ(messagesTo(r), (std::vector<std::string>{"done 1 2 3"}));
    // The buffer now holds just the numbers 0 to 299, although "done" still came from the old
    // contents.
    EXPECT_EQ(binbuf_countatoms(b), 300);
}

TEST_F(MessageBufferTest, LoadEvalAnswersNothingForTables)
{
    t_object *r = receiver();
    EXPECT_EQ(binbuf_loadeval(text("table 1 2 3"), 0, nullptr, r), nullptr);
    // A table is refused before anything is sent, so r records nothing.
    EXPECT_TRUE(received().empty());
    // A result that is not the newest made object is not answered either.
    EXPECT_EQ(binbuf_loadeval(text("1"), 0, nullptr, r), nullptr);
    // The message itself was delivered; only the answer is withheld, because recordInt returns a
    // receiver that existed before.
    EXPECT_EQ(messagesTo(r).size(), 1u);
}

TEST_F(MessageBufferTest, ClipboardTextIsReadInTheOlderDialect)
{
    std::string clip = "\"12\" x";
    char *chars = clip.data();
    t_binbuf *b = empty();
    ASSERT_EQ(clipboard_tobinbuf(b, &chars, static_cast<long>(clip.size())), 0);
    std::vector<t_atom> atoms = atomsOf(b);
    ASSERT_EQ(atoms.size(), 2u);
    // The older dialect keeps the quotes as part of the symbol, four characters in all, where
    // binbuf_text strips them and gives the symbol 12.
    EXPECT_EQ(atoms[0].a_w.w_sym, gensym("\"12\""));
    // The current dialect is back afterwards.
    EXPECT_EQ(atomsOf(text(clip))[0].a_w.w_sym, gensym("12"));
}

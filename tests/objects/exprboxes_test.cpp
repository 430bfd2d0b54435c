/*
 * Runs the expr and if boxes as a patch would, and calls the C functions beside them: argstostr,
 * expr_new, expr_eval and isdollarsym. Tables of cases give a box text, the messages for its
 * inlets and the outlet messages expected back. The other tests make a box, watch its outlets,
 * send to it and compare what was heard since the last look. Failures are checked through the
 * console, often after taking out older lines. Inlets and outlets count from 0 here, while the
 * variables in the box text count from 1.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/exprlang.h"
#include "objects/exprtest.h"
#include "objects/objectstest.h"
#include "testconsole.h"

namespace {

using zovtest::ExprTest;

// Matches part of a line, so a test need not know what is printed around the text it looks for.
bool posted(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Asks for inlets from 0 upwards until one is null, so it relies on their numbers having no gaps.
long inletCount(t_object *x)
{
    long n = 0;
    while (inlet_nth(x, n))
        ++n;
    return n;
}

TEST_F(ExprTest, ExprBoxEvaluatesOnTheLeftInletAndStoresOnTheOthers)
{
    // In the first case 4 and 100 are only stored, and the 1 on the left inlet evaluates 1 + 4 =
    // 5. An integer variable cuts 2.7 to 2, so the third gives 4. "set 5" stores without output,
    // and an empty "set" keeps the 5, so both bangs give 6. Dividing 3 by 0 gives 3.
    playAll({
        {"expr $i1 + $i3", {{2, "4"}, {1, "100"}, {0, "1"}}, {"0 int 5"}},
        {"expr $f1 * 2", {{0, "3"}}, {"0 float 6"}},
        {"expr $i1 * 2", {{0, "2.7"}}, {"0 int 4"}},
        {"expr $i1 + 1", {{0, "set 5"}, {0, "bang"}, {0, "set"}, {0, "bang"}}, {"0 int 6", "0 int 6"}},
        {"expr $f1 + $f2", {{1, "1"}, {0, "0.5"}}, {"0 float 1.5"}},
        {"expr $i1 + $f2", {{1, "2.5"}, {0, "1"}}, {"0 float 3.5"}},
        {"expr 7", {{0, "bang"}, {0, "3"}}, {"0 int 7", "0 int 7"}},
        {"expr $i1 / 0", {{0, "3"}}, {"0 int 3"}},
    });
}

/* A list reaches a box without a "list" method through the default list handling. */
void sendList(t_object *x, const char *text)
{
    std::vector<t_atom> atoms = zovtest::atomsFromText(text);
    // The count is passed as a short, so text for this helper has to stay within 32767 atoms.
    stdlist(x, gensym("list"), static_cast<short>(atoms.size()), atoms.data());
}

TEST_F(ExprTest, ListsSpreadOverTheInlets)
{
    t_object *x = make("expr $i1 + $i2");
    watchAll(x);
    sendList(x, "2 3");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 5"});
    // The symbol is refused for $i1, which keeps its 2, and nothing is sent. The 4 is still stored
    // for $i2, so the bang gives 2 + 4 = 6.
    sendList(x, "a 4");
    EXPECT_TRUE(heard().empty());
    send(x, 0, "bang");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 6"});

    t_object *y = make("if $i1 then $i1 $i2");
    watchAll(y);
    // The third item has no inlet to go to and is dropped.
    sendList(y, "1 2 3");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 list 1 2"});
    std::vector<t_atom> many(1000, zov::longAtom(2));
    // Lies beyond the two inlets of both boxes, so a wrong type there must not stop the
    // evaluation: 2 + 2 = 4.
    many[7] = zov::symbolAtom(gensym("s"));
    stdlist(x, gensym("list"), 1000, many.data());
    stdlist(y, gensym("list"), 1000, many.data());
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 4", "0 list 2 2"}));
}

// The highest variable number counts, not how many variables there are: $i1 and $i3 make three
// inlets. A box without variables still has one, and $~3 adds none.
TEST_F(ExprTest, ExprBoxHasOneInletPerVariableNumber)
{
    struct Case {
        const char *box;
        long inlets;
    } cases[] = {{"expr $i1 + $i3", 3}, {"expr 1", 1}, {"expr $f9", 9}, {"expr $s2[0]", 2}, {"expr $~3 + 1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inletCount(x), c.inlets);
        // Only the leftmost inlet evaluates; the second one, where there is one, just stores.
        EXPECT_FALSE(cold(x, 0));
        if (c.inlets > 1) {
            EXPECT_TRUE(cold(x, 1));
        }
    }
    expectAssists({
        {"expr $i1 + $i2", 1, 0, " Evaluate Expression, int $i1, float $f1, table $s1"},
        {"expr $i1 + $i2", 1, 1, "int $i2, float $f2, table $s2"},
        {"expr $i1 + $i2", 2, 0, " Expression Result"},
    });
}

TEST_F(ExprTest, ExprBoxReportsWrongInputsAndSymbolResults)
{
    std::vector<t_atom_long> &t = table("exprbox_t", {10, 20, 30});
    (void)t;
    t_object *x = make("expr $i1 + 1");
    watchAll(x);
    zovtest::consoleLines();
    // The refused symbol leaves $i1 at 0, and the box still evaluates: 0 + 1 = 1.
    send(x, 0, "symbol foo");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "set: bad type for inlet 1"));
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 1"}) << "evaluates with the old value";

    t_object *s = make("expr $s1[1]");
    watchAll(s);
    // The symbol picks the table to read, and entry 1 of {10, 20, 30} is 20. The number sent next
    // can't replace it, so the same entry goes out again.
    send(s, 0, "symbol exprbox_t");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 20"});
    send(s, 0, "5");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 20"});

    // An index before the first entry must send nothing and leave a message in the console.
    t_object *r = make("expr exprbox_t[-1]");
    watchAll(r);
    zovtest::consoleLines();
    send(r, 0, "bang");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "bang: unrecognized result 7"));

    // The missing table is reported when the expression is evaluated, not when the box is made.
    t_object *m = make("expr nothing_here[0]");
    watchAll(m);
    send(m, 0, "bang");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "no such table \"nothing_here\""));

    t_object *k = make("expr $i1 + $s2[0]");
    // The number in the selector counts from 0 while the console counts from 1, so "in1" is
    // reported as inlet 2 and "in9" as 10.
    send(k, 0, "in1 7");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "expr_integer: bad type for inlet 2"));
    send(k, 0, "in9 1");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "expr_integer: inlet out of range 10"));
    send(k, 0, "sm1 7");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "list: inlet 2 expects a symbol"));

    // Neither a missing nor an unfinished expression leaves a box behind.
    EXPECT_EQ(make("expr"), nullptr);
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "missing an expression"));
    EXPECT_EQ(make("expr 1 +"), nullptr);
}

TEST_F(ExprTest, ArgsToStrWritesAtomsAndCutsAtTheLimit)
{
    char text[256];
    std::vector<t_atom> atoms = zovtest::atomsFromText("$i1 + 2 * 0.5");
    argstostr(static_cast<long>(atoms.size()), atoms.data(), text, sizeof text);
    // Every atom is followed by a space, the last one too, and a float is written with six
    // decimals.
    EXPECT_STREQ(text, "$i1 + 2 * 0.500000 ");
    t_atom special[3];
    special[0].a_type = ATOM_SEMICOLON;
    special[1].a_type = ATOM_COMMA;
    special[2].a_type = ATOM_DOLLAR;
    special[2].a_w.w_long = 3;
    argstostr(3, special, text, sizeof text);
    // The dollar atom is written without its value, so the 3 doesn't appear.
    EXPECT_STREQ(text, "; , $ ");

    zovtest::consoleLines();
    std::vector<t_atom> many(120, zov::longAtom(1));
    for (std::size_t i = 1; i < many.size(); i += 2)
        many[i] = zov::symbolAtom(gensym("+"));
    // Nine bytes hold the eight characters of "1 + 1 + " and the closing zero.
    argstostr(static_cast<long>(many.size()), many.data(), text, 9);
    EXPECT_STREQ(text, "1 + 1 + ");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "expr: args truncated"));
    // One byte has room for the closing zero alone, so the text is empty but still terminated.
    argstostr(1, special, text, 1);
    EXPECT_STREQ(text, "");

    /* A long box text compiles what fits: 42 whole "111 + " and the last "111" cut from its space. */
    std::string line = "expr";
    for (int i = 0; i < 60; ++i)
        line += " 111 +";
    t_object *x = make(line + " 111");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "expr: args truncated"));
    ASSERT_NE(x, nullptr);
    watchAll(x);
    send(x, 0, "bang");
    // 42 * 111 + 111 = 4773, from 42 * 6 + 3 = 255 characters. All 61 terms would give 6771.
    EXPECT_EQ(heard(), std::vector<std::string>{"0 int 4773"});
}

TEST_F(ExprTest, ExprNewAndExprEvalServeExternalCode)
{
    std::vector<t_atom> atoms = zovtest::atomsFromText("$f1 + $i2");
    t_atom types[9];
    // Fills the array with junk, so the zeros expected for the unused variables must have been
    // written by expr_new.
    std::memset(types, 0x7f, sizeof types);
    void *e = expr_new(static_cast<long>(atoms.size()), atoms.data(), types);
    ASSERT_NE(e, nullptr);
    const short expected[9] = {2, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(types[k].a_type, expected[k]) << k;

    t_atom in[2] = {zov::floatAtom(1.5), zov::longAtom(2)};
    t_atom out{};
    // Only $f1 is given, so $i2 counts as 0 and the sum is 1.5. With both atoms it is 1.5 + 2 =
    // 3.5.
    EXPECT_EQ(expr_eval(e, 1, in, &out), 1);
    EXPECT_EQ(out.a_type, ATOM_FLOAT);
    EXPECT_EQ(out.a_w.w_float, 1.5);
    EXPECT_EQ(expr_eval(e, 2, in, &out), 1);
    EXPECT_EQ(out.a_w.w_float, 3.5);
    t_atom floats[2] = {zov::floatAtom(1.5), zov::floatAtom(2.0)};
    EXPECT_EQ(expr_eval(e, 2, floats, &out), 1);
    EXPECT_EQ(out.a_w.w_float, 3.5) << "a float atom is not stored in an integer slot";
    // A negative count means no inputs. The variables then read as 0 and don't keep the values of
    // the calls before.
    EXPECT_EQ(expr_eval(e, -3, nullptr, &out), 1);
    EXPECT_EQ(out.a_w.w_float, 0.0);
    // The count goes far past the two atoms of in, so the call must give up on the null result
    // without reading that many.
    EXPECT_EQ(expr_eval(e, 1000, in, nullptr), 0);
    // Here the list really has 1000 atoms, and those beyond the expression's variables must be
    // ignored.
    std::vector<t_atom> longList(1000, zov::longAtom(1));
    EXPECT_EQ(expr_eval(e, 1000, longList.data(), &out), 1);

    zovtest::consoleLines();
    // A null pointer and an object of another class both give 0, so the caller can tell a failure
    // from a result by the return value.
    EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &out), 0);
    t_object *other = make("int 3");
    EXPECT_EQ(expr_eval(other, 0, nullptr, &out), 0);
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "invalid object for expr_eval"));

    std::vector<t_atom> bad = zovtest::atomsFromText("1 +");
    EXPECT_EQ(expr_new(static_cast<long>(bad.size()), bad.data(), nullptr), nullptr);
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "bad expression 1 +"));
    EXPECT_EQ(expr_new(-1, nullptr, nullptr), nullptr);
    // The caller owns what expr_new returns and has to free it.
    freeobject(static_cast<t_object *>(e));
}

TEST_F(ExprTest, ExprNewCompilesOnSeveralThreadsAtOnce)
{
    // The workers share only this counter. It is read after the joins, when no thread can change
    // it any more.
    std::atomic<long> failures{0};
    auto work = [&failures](long base) {
        for (int i = 0; i < 200; ++i) {
            std::vector<t_atom> atoms = zovtest::atomsFromText("( $i1 * 3 + $i2 ) % 7 > 2 && $i3 != 0");
            void *e = expr_new(static_cast<long>(atoms.size()), atoms.data(), nullptr);
            if (!e) {
                ++failures;
                continue;
            }
            t_atom in[3] = {zov::longAtom(base + i), zov::longAtom(1), zov::longAtom(1)};
            t_atom out{};
            // Repeats the expression in C++, where % also comes before the comparison: 0 gives 1 %
            // 7 = 1 and so 0, while 1 gives 4 % 7 = 4 and so 1. $i3 is set to 1, which leaves the
            // last condition true.
            const t_atom_long want = ((base + i) * 3 + 1) % 7 > 2;
            if (expr_eval(e, 3, in, &out) != 1 || out.a_w.w_long != want)
                ++failures;
            freeobject(static_cast<t_object *>(e));
        }
    };
    // All three compile the same text but start 1000 apart, so variables mixed up between threads
    // could show as wrong results.
    std::thread a(work, 0), b(work, 1000), c(work, 2000);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ExprTest, IfBoxSendsTheChosenMessage)
{
    // Both 0.0 and -0.0 count as false, so three inputs give two bangs. $I1 is no variable and
    // goes out as written. In the sixth case "set" fills all three variables silently and the bang
    // sends them. An empty then or else branch sends nothing.
    playAll({
        {"if $i1 > 5 then $i1 else 0", {{0, "7"}, {0, "3"}}, {"0 int 7", "0 int 0"}},
        {"if $f1 then bang", {{0, "0.0"}, {0, "0.5"}, {0, "-0.0"}}, {"0 bang", "0 bang"}},
        {"if $i1 == 1 then out2 hello", {{0, "1"}, {0, "2"}}, {"1 hello"}},
        {"if $i1 > 0 then $f2", {{1, "2"}, {0, "1"}}, {"0 float 2"}},
        {"if $i1 then $I1", {{0, "1"}}, {"0 $I1"}},
        {"if $i1 then $i1 $i2 $i3", {{0, "set 1 2 3"}, {0, "bang"}}, {"0 list 1 2 3"}},
        {"if $i1 then", {{0, "1"}}, {}},
        {"if $i1 then 1 else", {{0, "0"}, {0, "1"}}, {"0 int 1"}},
    });
}

// Variables in the message add inlets just as those in the condition do. A branch that sends to a
// name needs no outlet, while out2 makes two outlets even when nothing uses the first.
TEST_F(ExprTest, IfBoxMakesPortsByTheKindsItsTextUses)
{
    struct Case {
        const char *box;
        long inlets, outlets;
    } cases[] = {
        {"if $i1 then send foo $i2", 2, 0},
        {"if $i1 == 1 then out2 hello", 1, 2},
        {"if $i1 > 0 then $f2", 2, 1},
        {"if $i1 then a else out2 b", 1, 2},
        {"if $i3 then 1", 3, 1},
        {"if $~2 then 1", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inletCount(x), c.inlets);
        long outlets = 0;
        while (outlet_nth(x, outlets))
            ++outlets;
        EXPECT_EQ(outlets, c.outlets);
    }
    expectAssists({
        {"if $i1 then 1", 1, 0, "int = $i1, float = $f1"},
        {"if $i1 then out2 1", 2, 0, " Message Following \"then\" or \"else\""},
        {"if $i1 then out2 1", 2, 1, " Message if \"out2\" Follows then or else"},
    });
    zovtest::consoleLines();
    // A text without "then" and a condition that doesn't compile must both fail to make a box,
    // each with its own message.
    EXPECT_EQ(make("if $i1 > 2"), nullptr);
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "if: missing then"));
    EXPECT_EQ(make("if 1 + then 2"), nullptr);
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "bad expression 1 +"));
}

TEST_F(ExprTest, IfBoxSendsToNamedReceiversAndGuardsItsInputs)
{
    t_object *p = probe("foo");
    // Binding the symbol makes the probe a receiver of that name, so the box can find it.
    gensym("exprtest_foo")->s_thing = p;
    t_object *x = make("if $i1 then send exprtest_foo $i2");
    send(x, 1, "4");
    send(x, 0, "1");
    EXPECT_EQ(heard(), std::vector<std::string>{"foo int 4"});
    // The symbol outlives the test, so the binding is removed before the probe goes away.
    gensym("exprtest_foo")->s_thing = nullptr;

    // The condition compares symbols directly, which the language refuses, so no box is made. In
    // the message part, as in the next box, a symbol variable is allowed.
    t_object *s = make("if $s1 == $s1 then $s2");
    ASSERT_EQ(s, nullptr) << "symbol variables name tables";
    t_object *y = make("if $i1 then $s2");
    watchAll(y);
    zovtest::consoleLines();
    send(y, 0, "1");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 \"\""}) << "an empty symbol input goes out as the empty symbol";
    send(y, 1, "symbol z");
    send(y, 0, "1");
    EXPECT_EQ(heard(), std::vector<std::string>{"0 z"});
    // "sm1" goes to the second inlet, which holds a symbol, so the number is refused with a
    // message.
    send(y, 0, "sm1 5");
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "type conflict, 1, if 3, in 1"));

    // The condition needs a table name, and none has been sent yet. The bang must therefore choose
    // neither branch.
    t_object *t = make("if $s1[0] then 1");
    watchAll(t);
    send(t, 0, "bang");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(posted(zovtest::consoleTexts(), "no string for inlet 0"));

    // No result is compared from here on: the calls only have to cope with a list far longer than
    // the inlets and with a symbol sent as an int.
    std::vector<t_atom> longList(1000, zov::longAtom(3));
    sendAtoms(y, 0, gensym("list"), 1000, longList.data());
    sendAtoms(y, 0, gensym("set"), 1000, longList.data());
    t_atom sym = zov::symbolAtom(gensym("q"));
    sendAtoms(x, 0, gensym("int"), 1, &sym);
}

// Reads the dollar, the letter and one digit, so "$i12" gives 1. The digit 0 is refused, which
// leaves 0 free to mean that the atom is no variable, and the letter then stays 0 as well.
TEST_F(ExprTest, IsDollarSymReadsOnlyThreeCharacters)
{
    struct Case {
        const char *text;
        long digit;
        char letter;
    } cases[] = {{"$i3", 3, 'i'}, {"$f1", 1, 'f'}, {"$s9", 9, 's'}, {"$i12", 1, 'i'},
                 {"$I1", 0, 0},   {"$i0", 0, 0},   {"$q1", 0, 0},   {"$i", 0, 0}};
    for (const Case &c : cases) {
        t_atom a = zov::symbolAtom(gensym(c.text));
        char letter = 0;
        EXPECT_EQ(isdollarsym(&a, &letter), c.digit) << c.text;
        EXPECT_EQ(letter, c.letter) << c.text;
    }
    t_atom n = zov::longAtom(3);
    // An atom that isn't a symbol gives 0, and the letter pointer may be null in that case.
    EXPECT_EQ(isdollarsym(&n, nullptr), 0);
}

} // namespace

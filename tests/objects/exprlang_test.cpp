/*
 * Checks the expression language in its two stages: ex_new turns a text into an array of nodes in
 * prefix order, and ex_eval works out a value from that array. The first tests look at compiled
 * nodes and refused texts, the later ones at values, largely through the fixture's eval and
 * valueText, where a leading letter tells an integer from a float. Tests that read the console
 * take its lines before a step, so that what they find afterwards belongs to that step. Tables and
 * the checksum formatter are reached through symbols, which the fixture must bind before the
 * evaluation that needs them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/exprlang.h"
#include "objects/exprtest.h"
#include "objects/objectstest.h"
#include "testconsole.h"

namespace {

using zovtest::ExprTest;

// Spells one node so that a whole compiled array can be compared as one line of text. Floats get
// an f, so 2.5 reads f2.5 and cannot pass for an integer; an operator or kind without a spelling
// falls back to its number, which keeps a mismatch readable.
std::string nodeText(const exnode &n)
{
    // Inlet nodes count from 0 while texts count from 1: $i2 holds 1 and prints as 2. Only the $
    // kinds use the result.
    const long slot = static_cast<long>(n.ex_cont.v_int) + 1;
    switch (n.ex_type) {
    case ET_INT: return std::to_string(n.ex_cont.v_int);
    case ET_FLT: {
        char text[64];
        std::snprintf(text, sizeof text, "f%g", n.ex_cont.v_flt);
        return text;
    }
    case ET_OP:
        switch (n.ex_cont.v_op) {
        case OP_NEG: return "neg";
        case OP_ADD: return "+";
        case OP_SUB: return "-";
        case OP_MUL: return "*";
        case OP_DIV: return "/";
        case OP_MOD: return "%";
        case OP_XOR: return "^";
        case OP_LT: return "<";
        case OP_GT: return ">";
        case OP_LAND: return "&&";
        case OP_NE: return "!=";
        // OP_NOT is the bitwise ~ and OP_LNOT the logical !, two names that are easily swapped.
        case OP_NOT: return "~";
        case OP_LNOT: return "!";
        default: return "op" + std::to_string(n.ex_cont.v_op);
        }
    case ET_TBL: return std::string(n.ex_cont.v_sym->s_name) + "[";
    case ET_FUNC: return std::string(n.ex_cont.v_func->f_name) + "(";
    case ET_SYM: return "\"" + std::string(n.ex_cont.v_sym->s_name) + "\"";
    case ET_VSYM: return "\"$s" + std::to_string(slot) + "\"";
    case ET_II: return "$i" + std::to_string(slot);
    case ET_FI: return "$f" + std::to_string(slot);
    case ET_SI: return "$s" + std::to_string(slot);
    case ET_TILDE: return "$~" + std::to_string(slot);
    default: return "?" + std::to_string(n.ex_type);
    }
}

// Grouping shows only in the order of the nodes: parentheses, commas and closing brackets leave
// none of their own. Thus "$i1 + $i2 * 3" becomes "+ $i1 * $i2 3", while parentheses around the
// sum give "* + $i1 $i2 3".
TEST_F(ExprTest, CompilesToPrefixNodes)
{
    // Equal operators group from the left: "8 - 4 - 2" is "- - 8 4 2", that is (8 - 4) - 2. A
    // minus in front of an operand becomes its own neg node, even before a constant.
    struct Case {
        const char *text, *nodes;
    } cases[] = {
        {"$i1 + $i2 * 3", "+ $i1 * $i2 3"},
        {"($i1 + $i2) * 3", "* + $i1 $i2 3"},
        {"$i1 * (2 + $f2)", "* $i1 + 2 $f2"},
        {"8 - 4 - 2", "- - 8 4 2"},
        {"1 < 2 < 3", "< < 1 2 3"},
        {"- $i1 * 2", "* neg $i1 2"},
        {"3 * - $i1", "* 3 neg $i1"},
        {"3 - - 2", "- 3 neg 2"},
        {"[1 + 2] * 3", "* + 1 2 3"},
        {"min(1, 2.5)", "min( 1 f2.5"},
        {"tab[$i1] > 10 && $f2 != 0.5", "&& > tab[ $i1 10 != $f2 f0.5"},
        {"size(\"tab\")", "size( \"tab\""},
        {"sum(\"$s2\") + $s2[0]", "+ sum( \"$s2\" $s2 0"},
        {"Sum(\"t\", -1, 2)", "Sum( \"t\" neg 1 2"},
        {"~2 ^ !$i1", "^ ~ 2 ! $i1"},
        {"$~1 + 0x1F + 017", "+ + $~1 31 17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t_expr *x = blank();
        ASSERT_EQ(ex_new(x, c.text), 0) << zovtest::consoleTexts().size();
        std::string nodes;
        // The array carries no length; the walk relies on the ET_END node that closes it, which is
        // why a failed compile must stop the test first.
        for (exnode *n = x->exp_stack; n->ex_type != ET_END; ++n)
            nodes += (nodes.empty() ? "" : " ") + nodeText(*n);
        EXPECT_EQ(nodes, c.nodes);
    }
}

// A refused text must make ex_new return 1, leave exp_stack null and post its message somewhere
// among the lines. The message is matched as a part of a line, so wording around it may change
// freely.
TEST_F(ExprTest, CompilationErrorsNameTheFaultAndSomeDumpTheTokens)
{
    // The dump flag marks the faults that also post plain lines of kind 0 beside the error.
    struct Case {
        const char *text, *message;
        bool dump;
    } cases[] = {
        {"1 = 2", " =", false},
        {"1; 2", "expr: ';' not implemented", false},
        {"1 @ 2", "syntax error @ 2", false},
        {"\xc3\xa9 + 1", "syntax error", false},
        {"$q1", "syntax error $q1", false},
        {"$i1.5", "syntax error 1.5", false},
        {"$i0", "inlet out of range: 0", false},
        {"$i10", "inlet out of range: 10", false},
        {"$i1 + $f1", "inlets can only have one type: 1", false},
        {"size(\"\")", "empty symbol: \"\")", false},
        {"size(\"1\")", "bad symbol name: \"1\")", false},
        {"size(\"t)", "missing '\"'", false},
        {"1e5", "expr: syntax error 1e5", false},
        {"(1 + 2", "open parenthesis not matched", false},
        {"t[1", "open bracket not matched", false},
        {"(1 + 2]", "parenthesis or brackets not matched", false},
        {"foo(1)", "function foo not found", false},
        {"foo + 1", "bad string \"foo\"", false},
        {"1 2", "missing operation", true},
        {"1 +", "missing operand", true},
        {"- - 2", "missing operand", true},
        {"1 ) 2", "missing operand", true},
        {"1 , 2", "illegal comma", true},
        {"min(, 2)", "illegal comma", true},
        {"$s1 + 1", "tables need left bracket", true},
        {"min()", "missing argument", true},
        {"min(1)", "function \"min\" needs 2 arguments", false},
        {"\"tab\" + 1", "symbols allowed for functions only", true},
        {"size((\"tab\"))", "symbols allowed for functions only", true},
        {"() + 1", "empty \"()\"", true},
        {"* 3", "not a uniary operator", true},
        {"2 ~ 3", "missing operation", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Drops what the previous text posted; otherwise its plain lines would be counted as this
        // text's dump.
        zovtest::consoleLines();
        t_expr *x = blank();
        EXPECT_EQ(ex_new(x, c.text), 1);
        EXPECT_EQ(x->exp_stack, nullptr);
        std::vector<zovtest::Line> lines = zovtest::consoleLines();
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const zovtest::Line &line : lines)
            found = found || line.text.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << lines[0].text;
        long posts = 0;
        for (const zovtest::Line &line : lines)
            posts += line.kind == 0;
        EXPECT_EQ(posts > 0, c.dump);
    }
}

// Two shapes reach the bound: 300 nested parentheses, and 400 additions without any, which group
// from the left into a tree 400 operators deep. A depth of 100 must still compile.
TEST_F(ExprTest, NestingBeyondTheBoundIsRefusedNotRecursed)
{
    std::string deep(300, '(');
    deep += "1" + std::string(300, ')');
    t_expr *x = blank();
    EXPECT_EQ(ex_new(x, deep.c_str()), 1);
    std::string chain = "1";
    for (int i = 0; i < 400; ++i)
        chain += "+1";
    EXPECT_EQ(ex_new(x, chain.c_str()), 1);
    bool found = false;
    for (const std::string &line : zovtest::consoleTexts())
        found = found || line.find("expression too complex") != std::string::npos;
    EXPECT_TRUE(found);
    std::string fine(100, '(');
    fine += "1" + std::string(100, ')');
    // The same object is used after two refusals, so a failed compile must leave it fit for
    // another one.
    EXPECT_EQ(ex_new(x, fine.c_str()), 0);
}

// Calls the number reader directly. It returns the position after the number, or null for a
// malformed one, and reports the kind apart from the value. A leading 0 does not mean octal, so
// "017" is 17, and a lone "." is the float 0.
TEST_F(ExprTest, NumbersFollowTheLexerRules)
{
    // The expected 0.1 is a single-precision quotient widened to double, about 0.100000001490116,
    // and not the double 0.1.
    struct Case {
        const char *text;
        uint64_t kind;
        double value;
    } cases[] = {
        {"0x1F", ET_INT, 31},
        {"0Xff", ET_INT, 255},
        {"017", ET_INT, 17},
        {"1.5", ET_FLT, 1.5},
        {"0.1", ET_FLT, static_cast<double>(1.0f / 10.0f)},
        {".", ET_FLT, 0},
        {"5.", ET_FLT, 5},
        {"0x", ET_INT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        exnode t{};
        uint64_t kind = 0;
        const char *after = atoif(c.text, &t, &kind);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(*after, 0);
        EXPECT_EQ(kind, c.kind);
        // The value sits in a different member for each kind, so the kind decides which one is
        // read.
        EXPECT_EQ(kind == ET_INT ? static_cast<double>(t.ex_cont.v_int) : t.ex_cont.v_flt, c.value);
    }
    EXPECT_NEAR(eval("0.1").ex_cont.v_flt, 0.100000001490116, 1e-15);
    for (const char *bad : {"1e3", "2E3", "0x1.5", "1.2.3", "1.5a"}) {
        exnode t{};
        uint64_t kind = 0;
        EXPECT_EQ(atoif(bad, &t, &kind), nullptr) << bad;
    }
    // Seventeen hex digits are 68 bits; the low 64 are kept, all ones, which is -1 when signed.
    EXPECT_EQ(eval("0xFFFFFFFFFFFFFFFFF").ex_cont.v_int, -1); /* wraps */
}

// Two integers divide as integers, towards zero, and a float on either side makes the quotient a
// float. Comparisons follow the same rule, so "3 > 2.0" is the float 1. The remainder and logical
// operators cut floats to integers first: "0.5 && 1" is 0, and "5 % 0.5" counts as a division by
// zero.
TEST_F(ExprTest, OperatorsFollowTheLanguagesArithmetic)
{
    // Division by zero gives back the dividend, and the message comes only when that dividend is
    // an integer. Shift counts wrap at 64, so 65 shifts by 1 and -1 by 63. The rows with the
    // smallest integer pin results that plain C++ leaves undefined, such as dividing it by -1.
    struct Case {
        const char *text, *value;
        bool divideMessage;
    } cases[] = {
        {"7 / 2", "i3", false},       {"7 / 2.0", "f3.5", false},   {"7.0 / 2", "f3.5", false},
        {"-7 / 2", "i-3", false},     {"-7 % 2", "i-1", false},     {"7.5 % 2", "i1", false},
        {"1 / 0", "i1", true},        {"1 / 0.0", "f1", true},      {"1.5 / 0", "f1.5", false},
        {"1.5 / 0.0", "f1.5", false}, {"5 % 0", "i0", true},        {"5 % 0.5", "i0", true},
        {"5.5 % 0", "i0", true},      {"5.5 % 0.9", "i0", true},    {"3 > 2", "i1", false},
        {"3 > 2.0", "f1", false},     {"0.5 && 1", "i0", false},    {"!0.0", "i1", false},
        {"~2.7", "i-3", false},       {"1 << 65", "i2", false},     {"-8 >> 1", "i-4", false},
        {"2 ^ 3", "i1", false},       {"8 - 4 - 2", "i2", false},   {"[1 + 2] * 3", "i9", false},
        {"- 2.0", "f-2", false},      {"6 | 1 & 3", "i7", false},   {"0 || 0.5", "i0", false},
        {"2 == 2.0", "f1", false},    {"1 != 1", "i0", false},      {"!5", "i0", false},
        {"-9223372036854775807 - 2", "i9223372036854775807", false},
        {"(-9223372036854775807 - 1) / -1", "i-9223372036854775808", false},
        {"(-9223372036854775807 - 1) % -1", "i0", false},
        {"-(-9223372036854775807 - 1)", "i-9223372036854775808", false},
        {"sqrt(-1.0) % 2", "i0", false},
        {"5 % sqrt(-1.0)", "i0", true},
        {"1 << -1", "i-9223372036854775808", false},
        {"1.0 / 0 < 2", "f1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        zovtest::consoleLines();
        EXPECT_EQ(valueText(eval(c.text)), c.value);
        bool message = false;
        for (const std::string &line : zovtest::consoleTexts())
            message = message || line.find("divide by zero detected") != std::string::npos;
        EXPECT_EQ(message, c.divideMessage);
    }
}

// min and max return the chosen argument with its own kind, and on a tie the second one: "min(2,
// 2.0)" is f2 and "max(2.0, 2)" is i2. With two integers pow stays an integer, so "pow(2, -1)"
// cuts 0.5 to 0, and a result too large stops at the largest integer.
TEST_F(ExprTest, FunctionsGiveTheirResultsAndEdgeCases)
{
    // Factorials wrap at 64 bits. 65! contains exactly 63 factors of two, which leaves only the
    // sign bit; from 66! on the result is 0, so the huge argument can be answered without counting
    // up to it.
    struct Case {
        const char *text, *value;
    } cases[] = {
        {"min(3, 2.5)", "f2.5"},      {"max(3, 2.5)", "i3"},         {"min(2, 2.0)", "f2"},
        {"max(2.0, 2)", "i2"},        {"int(2.7)", "i2"},            {"int(-2.7)", "i-2"},
        {"float(3)", "f3"},           {"pow(2, 10)", "i1024"},       {"pow(2, 0.5)", "f1.41421"},
        {"pow(2, -1)", "i0"},         {"pow(10, 400)", "i9223372036854775807"},
        {"sqrt(4)", "f2"},            {"exp(0)", "f1"},              {"log10(100)", "f2"},
        {"ln(1)", "f0"},              {"log(1)", "f0"},              {"sin(0)", "f0"},
        {"cos(0)", "f1"},             {"tan(0)", "f0"},              {"asin(0)", "f0"},
        {"acos(1)", "f0"},            {"atan(0)", "f0"},             {"atan2(0, 1)", "f0"},
        {"sinh(0)", "f0"},            {"cosh(0)", "f1"},             {"tanh(0)", "f0"},
        {"fact(0)", "i0"},            {"fact(5)", "i120"},           {"fact(21)", "i-4249290049419214848"},
        {"fact(-1)", "i0"},           {"fact(1000000000000000000)", "i0"}, {"fact(65)", "i-9223372036854775808"},
        {"abs(-3)", "i3"},            {"abs(-2.5)", "f2.5"},         {"abs(-9223372036854775807 - 1)", "i-9223372036854775808"},
        {"bitfill(3)", "i127"},       {"bitfill(2.9)", "i0"},        {"random(5, 5)", "i5"},
        {"int(sqrt(-1))", "i0"},      {"int(pow(10.0, 400))", "i9223372036854775807"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueText(eval(c.text)), c.value);
    }
    // The upper limit is excluded: the draws lie in 0 to 9. Equal limits give that limit, as the
    // row "random(5, 5)" shows.
    for (int i = 0; i < 200; ++i) {
        const exnode r = eval("random(0, 10)");
        ASSERT_EQ(r.ex_type, ET_INT);
        EXPECT_GE(r.ex_cont.v_int, 0);
        EXPECT_LT(r.ex_cont.v_int, 10);
    }
    // NaN is tested apart from the table because its printed form can carry a sign that differs
    // between platforms.
    const exnode nan = eval("abs(sqrt(-1.0))");
    EXPECT_TRUE(std::isnan(nan.ex_cont.v_flt));
}

// Whole indexes past the end wrap, so t[4] reads t[1], while fractional ones blend neighbours:
// t[1.5] is halfway between 20 and 30. Beyond the last element the last value holds, so t[2.5] is
// 30. The index -1 yields the table's name as a symbol, which size accepts; the other negative
// indexes here read the first element.
TEST_F(ExprTest, TablesReadAndTheTableFunctionsWalkInside)
{
    std::vector<t_atom_long> &t = table("t", {10, 20, 30});
    // Sum excludes its end, and an end of -1 runs through the last element: "Sum(\"t\", 1, -1)" is
    // 20 + 30. Avg divides by the span asked for, not by the elements found: from 0 to 4 it gives
    // 60 / 4 = 15.
    struct Case {
        const char *text, *value;
    } cases[] = {
        {"t[1]", "i20"},   {"t[4]", "i20"},    {"t[1.5]", "i25"},  {"t[2.5]", "i30"},
        {"t[-1]", "st"},   {"size(t[-1])", "i3"}, {"sum(\"t\")", "i60"}, {"avg(\"t\")", "i20"},
        {"Sum(\"t\", 1, -1)", "i50"}, {"Avg(\"t\", 0, 4)", "i15"}, {"Avg(\"t\", 0, -1)", "i0"},
        {"t[-5]", "i10"}, {"t[-2.5]", "i10"}, {"t[sqrt(-1.0)]", "i10"},
        {"t[4611686018427387904]", "i20"}, {"t[-4611686018427387904]", "i10"},
        {"Sum(\"t\", -100, 100)", "i60"}, {"Sum(\"t\", 5, 1)", "i0"},
        {"Avg(\"t\", -9223372036854775807 - 1, 9223372036854775807)", "i0"},
        {"size(\"none\")", "i0"}, {"sum(\"none\")", "i0"}, {"size(1)", "i0"},
        {"Sum(\"t\", 0.5, 2)", "i0"}, {"store(\"t\", 1.5, 2)", "i0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueText(eval(c.text)), c.value);
    }
    // store answers the value it was given and wraps its index: 5 in a table of three lands on
    // element 2. The write shows in t because the vector is the table's own memory.
    EXPECT_EQ(valueText(eval("store(\"t\", 5, 7)")), "i7");
    EXPECT_EQ(t[2], 7);
    EXPECT_EQ(valueText(eval("store(\"t\", -3, 8)")), "i8");
    EXPECT_EQ(t[0], 8);

    // An empty table reads as 0 and swallows a store, yet store still answers its value: 0 + 5.
    table("empty", {});
    EXPECT_EQ(valueText(eval("empty[3] + store(\"empty\", 2, 5)")), "i5");

    zovtest::consoleLines();
    // Compiles and evaluates by hand, because eval gives the same blank result for both failures
    // and here the compile must succeed while the evaluation fails.
    t_expr *x = blank();
    ASSERT_EQ(ex_new(x, "missing[0] + store(\"t\", 0, 99)"), 0);
    exnode r{};
    EXPECT_EQ(ex_eval(x, x->exp_stack, &r), nullptr);
    // Element 0 still holds the 8 stored above, which shows that the 99 to the right of the
    // missing table was never written.
    EXPECT_EQ(t[0], 8) << "a failed evaluation writes no table";
    std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("no such table \"missing\""), std::string::npos);

    ASSERT_EQ(ex_new(x, "t[\"t\"]"), 1) << "a quoted name is a symbol only in a function";
    // This compiles, since only evaluation reveals that the inner t[-1] is a symbol and no index.
    ASSERT_EQ(ex_new(x, "t[t[-1]]"), 0);
    EXPECT_EQ(ex_eval(x, x->exp_stack, &r), nullptr);
    lines = zovtest::consoleTexts();
    ASSERT_FALSE(lines.empty());
    // The refused compile above has posted a line too, so the evaluation's message is the last
    // one.
    EXPECT_NE(lines.back().find("bad argument for table \"t\""), std::string::npos);
}

// With every element 1, a sum equals the number of elements visited, so a walk that stops short or
// runs over shows at once. 100000 is also more than a 16-bit counter can hold.
TEST_F(ExprTest, LargeTablesAreWalkedWhole)
{
    std::vector<t_atom_long> values(100000, 1);
    table("big", values);
    EXPECT_EQ(valueText(eval("sum(\"big\")")), "i100000");
    EXPECT_EQ(valueText(eval("Sum(\"big\", 40000, 90000)")), "i50000");
    EXPECT_EQ(valueText(eval("big[99999.5]")), "i1");
}

TEST_F(ExprTest, ChecksumAsksTheBoundFormatter)
{
    zovtest::consoleLines();
    EXPECT_EQ(valueText(eval("checksum(1, 2, 3)")), "i0");
    bool found = false;
    for (const std::string &line : zovtest::consoleTexts())
        found = found || line.find("checksum: no current object") != std::string::npos;
    EXPECT_TRUE(found);
    bindFormatter();
    EXPECT_EQ(valueText(eval("checksum(1, 2, 3.5)")), "i6");
    // 200 + 100 is 300, and 300 - 256 leaves 44.
    EXPECT_EQ(valueText(eval("checksum(200, 100, 0)")), "i44"); /* one byte */
}

} // namespace

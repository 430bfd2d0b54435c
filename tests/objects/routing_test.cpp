/*
 * Plays messages into the routing boxes (route, messfilt, select, switch, gate) and compares what
 * leaves their outlets, in order. A playAll row holds the box text, the messages as inlet and
 * text, and the expected output as outlet number, selector and arguments. One row's messages go to
 * the same object, so a message to a right inlet changes what the later ones match. Other tests
 * call the matching function directly, count inlets and outlets, or feed floats that no integer
 * can hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "objects/classicobjects.h"
#include "objects/objectstest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

class Routing : public zovtest::ObjectsTest {};

TEST_F(Routing, RouteSendsEveryMatchLeftFirst)
{
    playAll({
        {"route 1 1 2", {{0, "1"}}, {"0 bang", "1 bang"}},
        {"routepass 1", {{0, "1"}}, {"0 int 1"}},
        {"route 1", {{0, "1.0"}, {0, "1.0 5"}}, {"1 float 1", "0 int 5"}},
        {"route foo", {{0, "foo"}, {0, "foo 1 2"}, {0, "foo bar 2"}}, {"0 bang", "0 list 1 2", "0 bar 2"}},
        {"route list", {{0, "1 2"}}, {"0 list 1 2"}},
        {"route int float", {{0, "3"}, {0, "2.5"}}, {"0 int 3", "1 float 2.5"}},
        {"route", {{0, "0"}}, {"0 bang"}},
        {"route 1.5", {{0, "1"}, {0, "1.5"}}, {"1 int 1", "0 bang"}},
        {"route 16777217", {{0, "16777216.0 x"}, {0, "16777216.0"}}, {"0 x", "1 float 1.67772e+07"}},
        {"route 16777216.0", {{0, "16777217 a"}}, {"0 a"}},
        {"route 5", {{0, "1 2"}, {0, "zap 1"}, {0, "bang"}}, {"1 list 1 2", "1 zap 1", "1 bang"}},
        {"route 1 2", {{2, "foo"}, {0, "foo 3"}, {1, "9 9"}, {0, "9"}}, {"1 int 3", "0 bang"}},
        {"route bang", {{0, "bang"}}, {"0 bang"}},
        {"routepass foo list", {{0, "foo 1"}, {0, "1 2"}}, {"0 foo 1", "1 list 1 2"}},
        {"route 3", {{0, "3 2.5"}, {0, "3 x y"}}, {"0 float 2.5", "0 x y"}},
    });
}

// The result has three values: 0 for no match, 1 for a match of the atom itself, 2 when the
// pattern is the symbol "list" and the input is a number. A long is rounded to single precision
// against a float: 16777217 becomes 16777216 and matches. It is not truncated to an integer, so
// 0.1 does not match 0.
TEST_F(Routing, RouteMatchAtomComparesListAtomsInSinglePrecision)
{
    struct Case {
        t_atom pattern, input;
        long expected;
    } cases[] = {
        {longAtom(3), longAtom(3), 1},
        {longAtom(3), longAtom(4), 0},
        {longAtom(3), floatAtom(3.0), 1},
        {longAtom(16777217), floatAtom(16777216.0), 1},
        {floatAtom(0.1), floatAtom(0.1), 1},
        {floatAtom(16777216.0), longAtom(16777217), 1},
        {floatAtom(0.1), longAtom(0), 0},
        {longAtom(1), symbolAtom("1"), 0},
        {symbolAtom("list"), longAtom(7), 2},
        {symbolAtom("list"), floatAtom(7.5), 2},
        {symbolAtom("list"), symbolAtom("list"), 1},
        {symbolAtom("list"), symbolAtom("foo"), 0},
        {symbolAtom("foo"), symbolAtom("foo"), 1},
        {symbolAtom("foo"), longAtom(0), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(route_matchatom(&c.pattern, &c.input), c.expected)
            << zovtest::atomLogText(c.pattern) << " vs " << zovtest::atomLogText(c.input);
}

// With "messfilt foo foo" both outlets fire, outlet 1 before outlet 0, because matching runs from
// the last argument. A matched selector is stripped and the rest takes its own type: "foo 1 2"
// leaves as a list, "foo x 1" as the message x.
TEST_F(Routing, MessfiltMatchesSelectorsFromTheLastArgument)
{
    playAll({
        {"messfilt int foo", {{0, "3"}, {0, "foo 1"}, {0, "bar"}}, {"0 int 3", "1 int 1", "2 bar"}},
        {"messfilt foo foo", {{0, "foo"}}, {"1 bang", "0 bang"}},
        {"messfilt list bang float", {{0, "1 2"}, {0, "bang"}, {0, "2.5"}}, {"0 list 1 2", "1 bang", "2 float 2.5"}},
        {"messfilt foo", {{0, "foo x 1"}, {0, "foo 1 2"}, {0, "5"}}, {"0 x 1", "0 list 1 2", "1 int 5"}},
    });
    t_object *x = make("messfilt a b c d e f g h i j k l");
    ASSERT_NE(x, nullptr);
    // Twelve arguments are given, and the last two get no outlet.
    EXPECT_EQ(outlet_count(x), 11) << "ten arguments and the unmatched outlet";
}

// Unlike route, "select 1 1" bangs outlet 0 alone. "sel 1" matches 1.7 by its integer part, but
// "sel 1.5" lets 1 pass unmatched until 1.5 arrives in the right inlet; from then on 1 matches.
// The rows depend on this order of messages, so moving one changes the expected output.
TEST_F(Routing, SelectStopsAtItsFirstMatch)
{
    playAll({
        {"sel 1 2", {{0, "2"}, {0, "3"}}, {"1 bang", "2 int 3"}},
        {"sel 1", {{0, "1.7"}}, {"0 bang"}},
        {"sel 1.5", {{0, "1"}, {1, "1.5"}, {0, "1"}}, {"1 int 1", "0 bang"}},
        {"sel foo", {{0, "bang"}}, {"1 symbol bang"}},
        {"select 1 1", {{0, "1"}}, {"0 bang"}},
        {"sel", {{0, "0"}, {0, "0.5"}, {0, "5 5"}}, {"0 bang", "0 bang", "0 bang"}},
        {"sel 2 1.5", {{0, "in1 2"}, {0, "1"}, {1, "2"}, {0, "1"}}, {"2 int 1", "1 bang"}},
        {"sel foo bar", {{0, "symbol bar"}, {0, "symbol baz"}, {0, "zap 1"}, {0, "foo 1 2"}},
         {"1 bang", "2 symbol baz", "2 zap 1", "0 bang"}},
        {"sel 4 5", {{2, "zap"}, {0, "zap 1"}, {1, "1 2"}, {0, "1"}}, {"1 bang", "2 int 1"}},
        {"sel 3 bang", {{0, "bang"}, {0, "3.9"}, {0, "x"}}, {"1 bang", "0 bang", "2 x"}},
        {"sel 1.5 3", {{1, "1.5"}, {0, "3"}, {0, "1"}, {0, "2"}}, {"1 bang", "0 bang", "2 int 2"}},
    });
}

// Both counts are the number of arguments plus one, with no arguments counted as one: "sel" has 2
// and 2, "sel 1 2 3" has 4 and 4.
TEST_F(Routing, SelectRightInletsFollowTheArgumentCount)
{
    struct Case {
        const char *box;
        long inlets, outlets;
    } cases[] = {{"sel", 2, 2}, {"sel 1", 2, 2}, {"sel 1 2 3", 4, 4}, {"select a b", 3, 3}};
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(inlet_count(x), c.inlets) << c.box;
        EXPECT_EQ(outlet_count(x), c.outlets) << c.box;
    }
}

TEST_F(Routing, SwitchConnectsOneDataInlet)
{
    // In the first row inlet 2 starts open, so 5 passes and 6 is dropped; 0 closes the switch and
    // 7 is lost. Then -1 opens inlet 1, and 7 is limited to inlet 3, which bang reports. The
    // smallest 64-bit integer, which has no positive counterpart, must still land on a valid
    // inlet, here 2. A negative argument differs from a negative message: "switch 3 -4" starts
    // closed.
    playAll({
        {"switch 3 2",
         {{2, "5"}, {1, "6"}, {0, "0"}, {2, "7"}, {0, "-1"}, {1, "foo 1"}, {0, "7"}, {3, "8"}, {0, "bang"}},
         {"0 int 5", "0 foo 1", "0 int 8", "0 int 3"}},
        {"switch", {{0, "-9223372036854775808"}, {2, "1"}, {0, "bang"}}, {"0 int 1", "0 int 2"}},
        {"switch 4", {{0, "2.9"}, {2, "1 2"}, {0, "bang"}}, {"0 list 1 2", "0 int 2"}},
        {"switch 3 -4", {{1, "1"}, {0, "bang"}}, {"0 int 0"}},
        {"switch 2 9", {{0, "bang"}}, {"0 int 2"}},
    });
    // The count includes the control inlet. Data inlets are kept between 2 and 100, so "switch 1"
    // has 3 inlets and "switch 500" has 101.
    struct Case {
        const char *box;
        long inlets;
    } cases[] = {{"switch", 3}, {"switch 1", 3}, {"switch 3", 4}, {"switch 100", 101}, {"switch 500", 101}};
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(inlet_count(x), c.inlets) << c.box;
    }
}

TEST_F(Routing, FloatsBecomeIntegersBySaturatingTruncation)
{
    // NaN becomes 0, which closes the box. Negative values part ways: switch ends at its last
    // inlet, 3, while gate ends at outlet 1.
    struct Case {
        const char *box;
        double value;
        const char *expected;
    } cases[] = {
        {"switch 3", std::nan(""), "0 int 0"},
        {"switch 3", -std::numeric_limits<double>::infinity(), "0 int 3"},
        {"switch 3", 1e300, "0 int 3"},
        {"gate 2", std::nan(""), "0 int 0"},
        {"gate 2", -1e300, "0 int 1"},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr);
        watch(x, 0);
        // The number goes in as an atom, so no text parsing comes between the value and its
        // conversion.
        t_atom a = floatAtom(c.value);
        sendAtoms(x, 0, gensym("float"), 1, &a);
        send(x, 0, "bang");
        EXPECT_EQ(heard(), (std::vector<std::string>{c.expected})) << c.box << " " << c.value;
        release(x);
    }
    t_object *i = make("int");
    watch(i, 0);
    // Values beyond the range stop at the largest or smallest 64-bit integer, and -2.9 is cut
    // toward zero to -2.
    for (double v : {std::nan(""), 1e300, -1e300, -2.9}) {
        t_atom a = floatAtom(v);
        sendAtoms(i, 0, gensym("float"), 1, &a);
    }
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 int 0", "0 int 9223372036854775807", "0 int -9223372036854775808",
                                                 "0 int -2"}));
}

} // namespace

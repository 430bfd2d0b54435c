/*
 * Makes small number and routing objects from box text, sends them messages and compares the text
 * log of what came out of their outlets. Most cases are table rows handed to playAll, which probes
 * the outlets, plays the steps in order and checks the whole log; NaN, infinities and extreme
 * integers are sent as ready atoms instead. The log keeps the order of the outlet calls, so an
 * expected list also fixes which outlet fires first. Each call of heard() empties the log, so a
 * check sees just what came since the previous one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "objects/numbers.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

// The limits where a double no longer converts to an integer and, at the low end, where negation
// overflows.
constexpr t_atom_long kLongMin = std::numeric_limits<t_atom_long>::min();
constexpr t_atom_long kLongMax = std::numeric_limits<t_atom_long>::max();
const double kNan = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

// Adds senders that build the atom directly, so a value reaches the object without passing through
// the text parser.
class Numbers : public zovtest::ObjectsTest {
protected:
    /* Sends one float atom (NaN and infinities have no message text). */
    static void sendFloat(t_object *x, long inlet, double f)
    {
        t_atom a = floatAtom(f);
        sendAtoms(x, inlet, gensym("float"), 1, &a);
    }
    static void sendInt(t_object *x, long inlet, t_atom_long n)
    {
        t_atom a = longAtom(n);
        sendAtoms(x, inlet, gensym("int"), 1, &a);
    }
};

// The left inlet rounds a float, while "set" and the middle inlet of an integer accum truncate. So
// -5 * 0.5 = -2.5 goes out as -3, 7 plus 2.9 gives 9 and not 10, and 3 * 2 + 1.5 gives 7 and not
// 8. A float argument keeps the fractions: 1 + 2.6 = 3.6, then halved to 1.8.
TEST_F(Numbers, AccumAddsMultipliesAndRoundsHalfAwayFromZero)
{
    playAll({
        {"accum 1", {{1, "2"}, {0, "bang"}}, {"0 int 3"}},
        {"accum 1.", {{1, "2.6"}, {0, "bang"}, {2, "0.5"}, {0, "bang"}}, {"0 float 3.6", "0 float 1.8"}},
        {"accum -5", {{2, "0.5"}, {0, "bang"}}, {"0 int -3"}},
        {"accum 5", {{2, "0.5"}, {0, "bang"}}, {"0 int 3"}},
        {"accum", {{0, "bang"}, {0, "7"}, {1, "2.9"}, {0, "bang"}}, {"0 int 0", "0 int 7", "0 int 9"}},
        {"accum", {{0, "2.4"}, {0, "set 2.7"}, {0, "bang"}}, {"0 int 2", "0 int 2"}},
        {"accum 0.", {{0, "set 2.7"}, {1, "1"}, {0, "bang"}, {0, "4"}}, {"0 float 3.7", "0 float 4"}},
        {"accum 3", {{2, "2"}, {1, "1.5"}, {0, "bang"}}, {"0 int 7"}},
    });
}

// Converting an out-of-range double or a NaN to an integer is undefined in C++, so the object has
// to clamp first. One object serves all rows because a number at the left inlet replaces the
// stored value.
TEST_F(Numbers, AccumSaturatesAndSendsNanAsZero)
{
    struct Case {
        double value;
        t_atom_long sent;
    } cases[] = {{1e300, kLongMax}, {-1e300, kLongMin}, {kInf, kLongMax}, {-kInf, kLongMin}, {kNan, 0}, {-2.5, -3}, {2.49, 2}};
    t_object *x = make("accum");
    watchAll(x);
    for (const Case &c : cases) {
        sendFloat(x, 0, c.value);
        EXPECT_EQ(heard(), std::vector<std::string>{"0 int " + std::to_string(c.sent)}) << c.value;
    }
}

TEST_F(Numbers, AccumRefusesAnArgumentThatIsNoNumber)
{
    // The result is dropped on purpose: the call clears earlier console lines so that the exact
    // comparison below sees only the refusal.
    zovtest::consoleLines();
    EXPECT_EQ(make("accum foo"), nullptr);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{1, "accum: bad input arg"}}));
}

// The right inlet holds a flag that stays in force: nonzero adds the numbers that follow, zero
// removes them. Without "dup" a second 5 is not stored. "cut" sends and removes the oldest item,
// so 1, 2, 3 gives 1 and leaves a length of 2; on an empty bag it sends nothing. Removing the
// absent 9 is harmless, and 4.8 is stored as 4, which is why removing 4 empties the bag.
TEST_F(Numbers, BagAddsRemovesAndSendsNewestFirst)
{
    /* "n 1" as a patch sends it: the kernel hands 1 to the right inlet, then n to the left. */
    playAll({
        {"bag", {{1, "1"}, {0, "5"}, {0, "5"}, {0, "bang"}}, {"0 int 5"}},
        {"bag dup", {{1, "1"}, {0, "5"}, {0, "5"}, {0, "bang"}}, {"0 int 5", "0 int 5"}},
        {"bag",
         {{1, "1"}, {0, "1"}, {0, "2"}, {0, "3"}, {0, "bang"}, {0, "cut"}, {0, "length"}},
         {"0 int 3", "0 int 2", "0 int 1", "0 int 1", "0 int 2"}},
        {"bag", {{1, "1"}, {0, "1"}, {0, "2"}, {1, "0"}, {0, "9"}, {0, "1"}, {0, "bang"}, {0, "clear"}, {0, "cut"},
                 {0, "length"}},
         {"0 int 2", "0 int 0"}},
        {"bag", {{1, "1"}, {0, "4.8"}, {1, "0"}, {0, "4"}, {0, "length"}}, {"0 int 0"}},
    });
}

TEST_F(Numbers, ListsFromACordSpreadAcrossTheInlets)
{
    struct Case {
        const char *box;
        std::vector<const char *> lists;
        std::vector<std::string> expected;
    } cases[] = {
        {"bag", {"5 1", "5 1", "7 1", "7 0"}, {"0 int 5"}},
        {"stripnote", {"60 0", "62 90"}, {"1 int 90", "0 int 62"}},
        {"swap", {"4 9"}, {"1 int 4", "0 int 9"}},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        watchAll(x);
        for (const char *text : c.lists) {
            std::vector<t_atom> atoms = zovtest::atomsFromText(text);
            // Calls stdlist itself, so the spreading of the list is under test and not the way a
            // message is sent. For "7 0" the 0 must reach the right inlet before the 7 reaches the
            // left one, or the 7 would be added again instead of removed.
            stdlist(x, gensym("list"), static_cast<short>(atoms.size()), atoms.data());
        }
        // A bag stores silently and needs a bang to show its contents; the other two boxes answer
        // the list at once.
        if (std::string(c.box) == "bag")
            send(x, 0, "bang");
        EXPECT_EQ(heard(), c.expected) << c.box;
    }
}

// No outlet is connected here, so whatever the probe hears came through the symbol's binding.
TEST_F(Numbers, BagAndFloatSendReachOnlyABoundObject)
{
    t_object *bag = make("bag");
    t_object *real = make("f 1.5");
    t_object *target = probe("target");
    // A name has one symbol, so setting s_thing here binds the target for the objects that look up
    // the same name.
    gensym("numbers_target")->s_thing = target;
    send(bag, 1, "1");
    send(bag, 0, "1");
    send(bag, 0, "2");
    zovtest::consoleLines();

    send(bag, 0, "send numbers_target");
    send(bag, 0, "send numbers_target length");
    send(bag, 0, "send numbers_unbound");
    send(real, 0, "send numbers_target");
    send(real, 0, "send numbers_target 3");
    send(real, 0, "send numbers_target 0.1");
    // Nothing is bound to this name, so the 7 is not heard, but it is still stored: the next send
    // without a value delivers 7 to the target.
    send(real, 0, "send numbers_unbound 7");
    send(real, 0, "send numbers_target");
    EXPECT_EQ(heard(), (std::vector<std::string>{"target int 2", "target int 1", "target int 2", "target float 1.5",
                                                 "target float 3", "target float 0.1", "target float 7"}));
    EXPECT_TRUE(zovtest::consoleLines().empty());

    // A missing name and a number in place of the name each give one complaint, so two objects
    // make four lines.
    for (t_object *x : {bag, real}) {
        send(x, 0, "send");
        send(x, 0, "send 5");
    }
    const zovtest::Line bad{1, "missing or incorrect arguments to send"};
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{bad, bad, bad, bad}));
    // The symbol outlives the test while the probe is freed in TearDown, so the binding has to go
    // or it would dangle.
    gensym("numbers_target")->s_thing = nullptr;
}

// The transition outlets 1 and 2 fire before outlet 0. From 0, a 3 sends "1 int 1" and then the
// value, a second 3 sends nothing, and a return to 0 fires outlet 2. With "+" or "-" outlet 0
// reports only the direction: after 5, the 2 is silent under "+" and gives -1 under "-". An
// integer change truncates before comparing, so 2.9 followed by 2.1 is no change.
TEST_F(Numbers, ChangeSendsTransitionsRightToLeft)
{
    playAll({
        {"change", {{0, "0"}, {0, "3"}, {0, "3"}, {0, "0"}}, {"1 int 1", "0 int 3", "2 int 1", "0 int 0"}},
        {"change 0 +", {{0, "5"}, {0, "2"}, {0, "7"}}, {"1 int 1", "0 int 1", "0 int 1"}},
        {"change -", {{0, "5"}, {0, "2"}, {0, "-1"}}, {"1 int 1", "0 int -1", "0 int -1"}},
        {"change 1.5", {{0, "1.5"}, {0, "1.7"}, {0, "2"}, {0, "0."}}, {"0 float 1.7", "0 int 2", "2 int 1", "0 float 0"}},
        {"change", {{0, "2.9"}, {0, "2.1"}, {0, "set 0"}, {0, "0"}, {0, "mode +"}, {0, "4"}},
         {"1 int 1", "0 int 2", "1 int 1", "0 int 1"}},
        {"change 7", {{0, "7"}, {0, "0"}}, {"2 int 1", "0 int 0"}},
    });
    t_object *x = make("change 1.");
    watchAll(x);
    // In C++ NaN != 1.0 is true, so a plain inequality test inside the object would send it.
    sendFloat(x, 0, kNan);
    EXPECT_TRUE(heard().empty()) << "a NaN compares equal to everything";
}

// kLongMax and kLongMax - 1 round to the same double, so two integers have to be compared as
// integers. A NaN is neither less nor greater than 1, which leaves 0.
TEST_F(Numbers, AtomCompareOrdersIntegersExactlyAndMixedPairsAsDoubles)
{
    struct Case {
        t_atom a, b;
        long expected;
    } cases[] = {
        {longAtom(kLongMax), longAtom(kLongMax - 1), 1},   {longAtom(kLongMin), longAtom(kLongMin + 1), -1},
        {longAtom(3), floatAtom(3.0), 0},          {floatAtom(2.5), longAtom(3), -1},
        {floatAtom(-0.0), floatAtom(0.0), 0},      {floatAtom(kNan), longAtom(1), 0},
        {floatAtom(kInf), longAtom(kLongMax), 1},      {longAtom(5), longAtom(5), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(atom_compare(&c.a, &c.b), c.expected);
        // Swapping the operands must flip the sign; equal pairs stay 0 both ways.
        EXPECT_EQ(atom_compare(&c.b, &c.a), -c.expected);
    }
}

// A range of 0 or below acts as 1, so 0 is the only possible result. The wider ranges carry a
// seed, which makes their 500 draws the same on each run.
TEST_F(Numbers, RandomStaysInRangeAndRepeatsForOneSeed)
{
    struct Case {
        const char *box;
        t_atom_long below;
    } cases[] = {{"random 10 3", 10}, {"random 0 3", 1}, {"random 100000 3", 100000}, {"random 32767 3", 32767},
                 {"random -4", 1}};
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        watchAll(x);
        bool spread = false;
        for (int i = 0; i < 500; ++i)
            send(x, 0, "bang");
        std::vector<std::string> sent = heard();
        ASSERT_EQ(sent.size(), 500u);
        for (const std::string &line : sent) {
            // Skips the six characters of "0 int " to reach the number.
            t_atom_long v = std::stoll(line.substr(6));
            EXPECT_GE(v, 0) << c.box;
            EXPECT_LT(v, c.below) << c.box;
            // Becomes true once a draw differs from the first one, which must happen exactly when
            // the range is wider than 1.
            spread |= v != std::stoll(sent[0].substr(6));
        }
        EXPECT_EQ(spread, c.below > 1) << c.box;
        release(x);
    }

    t_object *a = make("random 100 7");
    t_object *b = make("random 100 7");
    watch(a, 0, "a");
    watch(b, 0, "b");
    // Drawing in turns also shows that each object keeps its own state: with a shared generator
    // the two would get successive numbers, not equal ones. substr(1) cuts off the labels "a" and
    // "b".
    for (int i = 0; i < 20; ++i) {
        send(a, 0, "bang");
        send(b, 0, "bang");
        std::vector<std::string> pair = heard();
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(pair[0].substr(1), pair[1].substr(1));
    }
}

// The modulus is 2147483647. Seed 2147483647 leaves 0, which has to act as 1; 2147483652 leaves 5.
// The magnitude of kLongMin does not fit the type, so it must act as kLongMax, whose remainder is
// 1, where the exact magnitude would leave 2.
TEST_F(Numbers, RandomSeedsTakeTheMagnitudeModuloTheGeneratorModulus)
{
    /* Seeds that name the same seed word give the same sequence. */
    struct Case {
        t_atom_long seed, same;
    } cases[] = {{7, -7}, {2147483647, 1}, {2147483648LL + 4, 5}, {kLongMin, kLongMax}, {kLongMax, kLongMax % 2147483647}};
    t_object *a = make("random 1000");
    t_object *b = make("random 1000");
    watch(a, 0, "a");
    watch(b, 0, "b");
    for (const Case &c : cases) {
        t_atom s = longAtom(c.seed), t = longAtom(c.same);
        sendAtoms(a, 0, gensym("seed"), 1, &s);
        sendAtoms(b, 0, gensym("seed"), 1, &t);
        for (int i = 0; i < 10; ++i) {
            send(a, 0, "bang");
            send(b, 0, "bang");
        }
        std::vector<std::string> sent = heard();
        ASSERT_EQ(sent.size(), 20u);
        for (size_t i = 0; i < sent.size(); i += 2)
            EXPECT_EQ(sent[i].substr(1), sent[i + 1].substr(1)) << c.seed;
    }
    // With a range of 1 the answer is 0 whatever the seed. The single expected line also shows
    // that neither the seed nor the new range sends anything.
    send(a, 0, "seed 0");
    send(a, 1, "1");
    send(a, 0, "bang");
    EXPECT_EQ(heard(), std::vector<std::string>{"a int 0"});
}

// An integer is stored as a float, so 3 goes out as "float 3". The right inlet, "set" and "in1"
// store without output until the next bang.
TEST_F(Numbers, FloatStoresAndSendsFloats)
{
    playAll({
        {"f 1.5", {{0, "bang"}, {0, "3"}, {1, "2.25"}, {0, "bang"}, {0, "set 4.5"}, {0, "bang"}, {0, "-1.5"}},
         {"0 float 1.5", "0 float 3", "0 float 2.25", "0 float 4.5", "0 float -1.5"}},
        {"float", {{0, "bang"}, {0, "in1 8"}, {0, "bang"}}, {"0 float 0", "0 float 8"}},
        {"f", {{1, "3"}, {0, "bang"}}, {"0 float 3"}},
    });
}

// The stored values do not trade places: a bang after 5 repeats the same pair. The argument's type
// sets only the right value's type, so "swap 2.5" still cuts 1.9 to 1 on the left, while fswap
// keeps 1.9 even with the integer argument 3. A symbol as argument counts as 0.
TEST_F(Numbers, SwapSendsTheLeftValueRightThenTheRightValueLeft)
{
    playAll({
        {"swap 3", {{0, "5"}, {0, "bang"}}, {"1 int 5", "0 int 3", "1 int 5", "0 int 3"}},
        {"swap 2.5", {{0, "1.9"}, {1, "4.25"}, {0, "bang"}}, {"1 int 1", "0 float 2.5", "1 int 1", "0 float 4.25"}},
        {"swap", {{1, "7"}, {0, "2"}}, {"1 int 2", "0 int 7"}},
        {"fswap 3", {{0, "1.9"}, {0, "2"}}, {"1 float 1.9", "0 int 3", "1 float 2", "0 int 3"}},
        {"swap foo", {{0, "1"}}, {"1 int 1", "0 int 0"}},
    });
    zovtest::consoleLines();
    // An extra argument is reported but does not stop the object from being made; the first one
    // still sets the right value.
    t_object *x = make("swap 1 2");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{2, "swap: too many arguments"}}));
    watchAll(x);
    send(x, 0, "9");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 int 9", "0 int 1"}));
}

// The velocity stays stored between notes, so both 60 and 61.7 go out with 64, the velocity first.
TEST_F(Numbers, StripnoteDropsNoteOffs)
{
    playAll({
        {"stripnote", {{1, "0"}, {0, "60"}, {1, "64"}, {0, "60"}, {0, "61.7"}}, {"1 int 64", "0 int 60", "1 int 64", "0 int 61"}},
    });
}

TEST_F(Numbers, BangbangBangsEveryOutletRightToLeft)
{
    playAll({
        {"b", {{0, "bang"}}, {"1 bang", "0 bang"}},
        {"bangbang 3", {{0, "5"}, {0, "foo 1"}}, {"2 bang", "1 bang", "0 bang", "2 bang", "1 bang", "0 bang"}},
        {"b 1", {{0, "2.5"}}, {"0 bang"}},
    });
    struct Case {
        const char *box;
        long outlets;
    } cases[] = {{"b 0", 2}, {"b -3", 2}, {"b 1", 1}, {"b 40", 40}, {"b 50", 40}};
    // Counts below 1 fall back to the default of 2 outlets, and counts above 40 are cut to 40.
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(outlet_count(x), c.outlets) << c.box;
    }
}

// The magnitude of kLongMin does not fit, so kLongMax is expected. Negative zero must lose its
// sign, because %g would log it as "-0".
TEST_F(Numbers, AbsOfIntegersAndFloats)
{
    playAll({
        {"abs", {{0, "-3.7"}, {0, "-4"}, {0, "5"}}, {"0 int 3", "0 int 4", "0 int 5"}},
        {"abs 0.", {{0, "-3.7"}, {0, "-4"}, {0, "-0."}}, {"0 float 3.7", "0 float 4", "0 float 0"}},
    });
    t_object *i = make("abs");
    t_object *f = make("abs 1.");
    watch(i, 0, "i");
    watch(f, 0, "f");
    sendInt(i, 0, kLongMin);
    sendFloat(i, 0, kNan);
    sendFloat(i, 0, -kInf);
    sendFloat(f, 0, -0.0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"i int " + std::to_string(kLongMax), "i int 0", "i int " + std::to_string(kLongMax),
                                                 "f float 0"}));
}

TEST_F(Numbers, DescriptionsAndColdInlets)
{
    struct Case {
        const char *box;
        long m, a;
        const char *text;
    } cases[] = {
        {"accum", 1, 2, " Multiplies Current Value by Input"},
        {"bag", 2, 0, " Output for Items When bang is Received"},
        {"change", 2, 2, " 1 for Logical Transition from Non-Zero to 0"},
        {"random", 1, 1, " Set the Random Number Range"},
        {"f", 1, 1, " Set Value Without Output"},
        {"swap", 2, 1, " Value From Left Inlet"},
        {"stripnote", 2, 1, " Velocity if Note-on Message"},
        {"b 3", 2, 2, "First bang Output"},
        {"b 3", 2, 1, "bang Output After Right Outlet"},
        {"b 3", 2, 0, "Last bang Output"},
        {"b 3", 1, 0, "Any Message, Repeated as One or More bangs"},
        {"abs", 2, 0, " Absolute Value of Input"},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(assist(x, c.m, c.a), c.text) << c.box;
    }
    for (const char *box : {"accum", "bag", "random", "stripnote"}) {
        t_object *x = make(box);
        EXPECT_FALSE(cold(x, 0)) << box;
        EXPECT_TRUE(cold(x, 1)) << box;
    }
}

// Apart from the objects being made, nothing is checked: the test passes if the process survives.
TEST_F(Numbers, ExtremeAndRandomMessagesAtEveryInletNeverCrash)
{
    const char *const boxes[] = {"accum", "accum 1.", "bag", "bag dup", "change", "change 1. +", "change -",
                                 "random 5 -9223372036854775807", "random 40000 2147483647", "f", "swap", "fswap 1.",
                                 "stripnote", "b 5", "abs", "abs 1.", "print fuzz", "error"};
    const char *const selectors[] = {"bang", "int", "float", "list", "set", "mode", "seed", "send", "cut", "length",
                                     "clear", "in1", "ft1", "in2", "symbol", "foo", "error"};
    const t_atom extremes[] = {longAtom(0), longAtom(-1), longAtom(kLongMin), longAtom(kLongMax), longAtom(2147483647),
                               floatAtom(kNan), floatAtom(-kNan), floatAtom(kInf), floatAtom(-kInf),
                               floatAtom(-0.0), floatAtom(1e300), symbolAtom("+"), symbolAtom("length"),
                               symbolAtom("numbers_nothing")};
    constexpr long kExtremes = sizeof extremes / sizeof extremes[0];
    // A fixed seed, used through plain remainders and not a library distribution, gives the same
    // lists on each run, so a crash can be repeated.
    std::mt19937 rng(20261214);
    for (const char *box : boxes) {
        SCOPED_TRACE(box);
        t_object *x = make(box);
        ASSERT_NE(x, nullptr);
        // Counts at least one inlet, so a box that reports none still gets messages at the object
        // itself.
        const long inlets = std::max<long>(inlet_count(x), 1);
        for (long inlet = 0; inlet < inlets; ++inlet) {
            for (const char *selector : selectors) {
                for (const t_atom &a : extremes) {
                    t_atom one = a;
                    sendAtoms(x, inlet, gensym(selector), 1, &one);
                }
                // Zero to five atoms, so selectors also arrive without arguments or with too many.
                std::vector<t_atom> list(rng() % 6);
                for (t_atom &a : list)
                    a = extremes[rng() % kExtremes];
                sendAtoms(x, inlet, gensym(selector), static_cast<long>(list.size()), list.data());
            }
        }
        for (int i = 0; i < 50; ++i)
            send(x, 0, "bang");
        heard();
        release(x);
    }
    // The objects are freed by now, so work they left queued would run here without them.
    pumpToIdle();
    zovtest::consoleLines();
}

} // namespace

/*
 * Calls small typed functions through ob_funcall and funcall with lists of atoms, and checks that
 * each value reaches the parameter meant for it. The called functions record their arguments in
 * g_seen and return answer(), so a test can check both the way in and the way out. Argument lists
 * that are not supported must give a null result and a console line, without the function being
 * entered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/methodcall.h"
#include "kernel/symbols.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

using zov::asMethod;

/* What the last called function saw, in parameter order: integers and doubles apart, so a
   value that arrived in the wrong register file shows up as a wrong number. */
struct Seen {
    void *object = nullptr;
    std::vector<long> longs;
    std::vector<double> doubles;
    // Each called function replaces the whole record but carries this count on: the old value is
    // read before the assignment overwrites it.
    int calls = 0;
};
Seen g_seen;

// A recognisable non-null value that is compared and not dereferenced; it shows that the
// function's own result came back.
void *answer() { return reinterpret_cast<void *>(0x5eed); }

void *floatLong(void *x, double d, long l)
{
    g_seen = Seen{x, {l}, {d}, g_seen.calls + 1};
    return answer();
}

// Integers and doubles alternate here, so a call that passed all of one kind first without regard
// to position would still have to match a to c and b to d.
void *longFloatLongFloat(void *x, long a, double b, long c, double d)
{
    g_seen = Seen{x, {a, c}, {b, d}, g_seen.calls + 1};
    return answer();
}

void *fourFloats(void *x, double a, double b, double c, double d)
{
    g_seen = Seen{x, {}, {a, b, c, d}, g_seen.calls + 1};
    return answer();
}

void *floatFloatLong(void *x, double a, double b, long c)
{
    g_seen = Seen{x, {c}, {a, b}, g_seen.calls + 1};
    return answer();
}

// With the object there are nine pointers, more than the six integer registers of the x86-64
// System V convention or the eight of 64-bit ARM, so the last ones travel on the stack.
void *eightSymbols(void *x, t_symbol *a, t_symbol *b, t_symbol *c, t_symbol *d, t_symbol *e, t_symbol *f,
                   t_symbol *g, t_symbol *h)
{
    g_seen = Seen{x, {}, {}, g_seen.calls + 1};
    // The first letter stands for each symbol, so the recorded list shows the order of arrival.
    for (t_symbol *s : {a, b, c, d, e, f, g, h})
        g_seen.longs.push_back(s->s_name[0]);
    return answer();
}

void *objectOnly(void *x)
{
    g_seen = Seen{x, {}, {}, g_seen.calls + 1};
    return answer();
}

void *makeLongFloat(long a, double b)
{
    g_seen = Seen{nullptr, {a}, {b}, g_seen.calls + 1};
    return answer();
}

// Takes one pointer because funcall passes a single null when there are no atoms.
void *makeWithoutArguments(void *only)
{
    g_seen = Seen{only, {}, {}, g_seen.calls + 1};
    return answer();
}

class MethodCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_seen = Seen{};
    }

    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }

    // Stands in for an object; its address is what the tests compare.
    int self = 0;
};

TEST_F(MethodCall, MixedArgumentsReachTheirDeclaredParameters)
{
    struct Case {
        method f;
        std::vector<t_atom> atoms;
        std::vector<long> longs;
        std::vector<double> doubles;
    };
    const Case cases[] = {
        {asMethod(floatLong), {floatAtom(2.5), longAtom(7)}, {7}, {2.5}},
        {asMethod(longFloatLongFloat),
         {longAtom(1), floatAtom(0.25), longAtom(-3), floatAtom(1e10)},
         {1, -3},
         {0.25, 1e10}},
        {asMethod(fourFloats),
         {floatAtom(1.5), floatAtom(-2.5), floatAtom(3.5), floatAtom(4.5)},
         {},
         {1.5, -2.5, 3.5, 4.5}},
        {asMethod(floatFloatLong), {floatAtom(0.5), floatAtom(8.0), longAtom(42)}, {42}, {0.5, 8.0}},
    };
    for (const Case &k : cases) {
        // The case is const, so the atoms are copied to get a pointer that is not const.
        std::vector<t_atom> atoms = k.atoms;
        EXPECT_EQ(ob_funcall(k.f, &self, gensym("m"), static_cast<long>(atoms.size()), atoms.data()), answer());
        EXPECT_EQ(g_seen.object, &self);
        EXPECT_EQ(g_seen.longs, k.longs);
        EXPECT_EQ(g_seen.doubles, k.doubles);
    }
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(MethodCall, EightSymbolsArriveInOrder)
{
    t_atom atoms[] = {symbolAtom("a"), symbolAtom("b"), symbolAtom("c"), symbolAtom("d"),
                      symbolAtom("e"), symbolAtom("f"), symbolAtom("g"), symbolAtom("h")};
    EXPECT_EQ(ob_funcall(asMethod(eightSymbols), &self, gensym("m"), 8, atoms), answer());
    EXPECT_EQ(g_seen.longs, (std::vector<long>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
}

TEST_F(MethodCall, NoArgumentsCallsWithTheObjectOnly)
{
    EXPECT_EQ(ob_funcall(asMethod(objectOnly), &self, gensym("m"), 0, nullptr), answer());
    EXPECT_EQ(g_seen.object, &self);
}

TEST_F(MethodCall, UnsupportedMixesAreReportedWithTheKeyAndNotCalled)
{
    struct Case {
        std::vector<t_atom> atoms;
        std::string text;
    };
    // The key has one hex digit per argument, with the first argument in the lowest: 1 for an
    // integer, 2 for a float. Four integers and then a float give 0x21111, printed in decimal.
    // Nine integers need 33 bits, so the key must be wider than 32.
    const Case cases[] = {
        {std::vector<t_atom>(5, floatAtom(1.0)), "sel: " + std::to_string(0x22222) + ": unknown argument combination"},
        {std::vector<t_atom>(9, longAtom(1)), "sel: " + std::to_string(0x111111111L) + ": unknown argument combination"},
        {{longAtom(1), longAtom(1), longAtom(1), longAtom(1), floatAtom(1.0)},
         "sel: " + std::to_string(0x21111) + ": unknown argument combination"},
    };
    for (const Case &k : cases) {
        std::vector<t_atom> atoms = k.atoms;
        EXPECT_EQ(ob_funcall(asMethod(objectOnly), &self, gensym("sel"), static_cast<long>(atoms.size()), atoms.data()),
                  nullptr);
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{k.text});
    }
    // SetUp put the count at 0, and objectOnly would have raised it had any of the calls gone
    // through.
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(MethodCall, FuncallPassesValuesWithoutAnObject)
{
    t_atom atoms[] = {longAtom(12), floatAtom(-0.75)};
    EXPECT_EQ(funcall(asMethod(makeLongFloat), gensym("maker"), 2, atoms), answer());
    EXPECT_EQ(g_seen.longs, std::vector<long>{12});
    EXPECT_EQ(g_seen.doubles, std::vector<double>{-0.75});
}

TEST_F(MethodCall, FuncallWithoutArgumentsPassesOneNull)
{
    // Set to something other than null first, so that the null checked below must come from the
    // call.
    g_seen.object = &self;
    EXPECT_EQ(funcall(asMethod(makeWithoutArguments), gensym("maker"), 0, nullptr), answer());
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.object, nullptr);
}

} // namespace

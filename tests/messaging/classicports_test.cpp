/*
 * Checks the inlet and outlet functions by sending messages through them to objects of a small
 * receiver class. Each of that class's methods turns what it got into one line of text in a shared
 * list, so a test makes its ports, sends, and compares the list with the expected lines. The list
 * and the console are cleared before each test, and the object system is started once before the
 * first object is made. Because all receivers write to the same list, it shows the order of
 * arrival across objects but not which object heard a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zov::asMethod;
using zovtest::floatAtom;
using zovtest::Line;
using zovtest::longAtom;
using zovtest::symbolAtom;

/* Every message a receiver got, as "selector arguments...". */
std::vector<std::string> g_heard;

// Numbers lose their type in the text: %g writes the float 3.0 as "3", just like an integer. The
// word in front of the value is what tells them apart.
std::string atomText(const t_atom &a)
{
    char buffer[64];
    switch (a.a_type) {
    case ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ATOM_FLOAT:
        std::snprintf(buffer, sizeof buffer, "%g", a.a_w.w_float);
        return buffer;
    case ATOM_SYMBOL:
        return a.a_w.w_sym->s_name;
    default:
        return "?";
    }
}

// Serves both "list" and "anything", so the first word is the selector that really arrived: "foo"
// with 1 and "two" becomes "foo 1 two".
void hearAtoms(t_object *, t_symbol *s, long argc, t_atom *argv)
{
    std::string text = s->s_name;
    for (long i = 0; i < argc; ++i)
        text += " " + atomText(argv[i]);
    g_heard.push_back(text);
}
void hearInt(t_object *, t_atom_long n) { g_heard.push_back("int " + std::to_string(n)); }
void hearFloat(t_object *, double f)
{
    t_atom a = floatAtom(f);
    g_heard.push_back("float " + atomText(a));
}
// A method is not told the name it was called under, so the inlet number is built in as N and each
// number needs its own instantiation.
template <int N>
void hearIn(t_object *, t_atom_long n)
{
    g_heard.push_back("in" + std::to_string(N) + " " + std::to_string(n));
}
template <int N>
void hearFt(t_object *, double f)
{
    t_atom a = floatAtom(f);
    g_heard.push_back("ft" + std::to_string(N) + " " + atomText(a));
}
void hearGo(t_object *) { g_heard.push_back("go"); }

t_class *receiverClass()
{
    // The class is built and registered on the first call and shared by all later ones.
    static t_class *c = [] {
        // The plain object size is enough, since the receivers keep nothing in themselves.
        t_class *k = class_new("classicports_receiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, asMethod(&hearInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&hearFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(&hearAtoms), "list", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&hearAtoms), "anything", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&hearIn<1>), "in1", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&hearIn<3>), "in3", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&hearFt<2>), "ft2", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(&hearGo), "go", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class ClassicPorts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_heard.clear();
        x = static_cast<t_object *>(object_alloc(receiverClass()));
        // A fatal failure in SetUp keeps the test body from running with a null object.
        ASSERT_NE(x, nullptr);
    }

    void TearDown() override { object_free(x); }

    t_object *x = nullptr;
};

TEST_F(ClassicPorts, NumberedInletsOutsideOneToNineAreRefusedWithBothLines)
{
    // The function pointer lets the integer and the float version go through the same checks, with
    // numbers on both sides of the range, 0 and 10 being the nearest ones.
    struct Case {
        t_inlet *(*make)(void *, short);
        short n;
    } cases[] = {{&intin, 0}, {&intin, 10}, {&floatin, -1}, {&floatin, 12}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        EXPECT_EQ(k.make(x, k.n), nullptr);
        // Compares the whole console, so the two lines must come in this order with nothing else.
        // Reading empties it for the next case.
        EXPECT_EQ(zovtest::consoleLines(),
                  (std::vector<Line>{{CONSOLE_ERROR, "- external object error:"},
                                     {CONSOLE_ERROR, "inlet " + std::to_string(k.n) + " out of range"}}));
        // The 1 is the object's own leftmost inlet: a refused one leaves no trace in the count.
        EXPECT_EQ(inlet_count(x), 1);
    }
}

TEST_F(ClassicPorts, InletsPassTheirMessageOnUnderTheNumberedName)
{
    // Target of the passing inlet, which hands its message to another object than its owner. The
    // fixture does not know it, so the test frees it.
    t_object *other = static_cast<t_object *>(object_alloc(receiverClass()));
    /* Classic code makes its inlets from right to left. */
    t_inlet *passing = inlet4(x, other, "bang", "go");
    t_inlet *any = inlet_new(x, nullptr);
    t_inlet *ft2 = floatin(x, 2);
    t_inlet *in3 = intin(x, 3);
    ASSERT_NE(passing, nullptr);
    ASSERT_NE(any, nullptr);
    ASSERT_NE(ft2, nullptr);
    ASSERT_NE(in3, nullptr);
    // Four inlets made here plus the object's own.
    EXPECT_EQ(inlet_count(x), 5);
    // The newest inlet lies next to the leftmost one, so the order is in3, ft2, any, passing at
    // positions 1 to 4.
    EXPECT_EQ(inlet_nth(x, 1), reinterpret_cast<t_object *>(in3));
    EXPECT_EQ(inlet_nth(x, 4), reinterpret_cast<t_object *>(passing));

    // A float sent to an integer inlet is cut toward zero, so -2.7 arrives as -2 and not -3. The
    // integer sent to the float inlet below arrives as a float.
    inlet_float(in3, -2.7);
    inlet_int(ft2, 3);
    t_atom args[] = {longAtom(1), symbolAtom("two")};
    inlet_anything(any, gensym("foo"), 2, args);
    // The inlet was made with "bang" and "go", so the bang arrives under the second name.
    inlet_bang(passing);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"in3 -2", "ft2 3", "foo 1 two", "go"}));
    object_free(other);
}

TEST_F(ClassicPorts, OutletsAreTypedAndEachNewOneGoesFirst)
{
    t_outlet *any = outlet_new(x, nullptr);
    t_outlet *named = outlet_new(x, "foo");
    t_outlet *list = listout(x);
    t_outlet *floats = floatout(x);
    t_outlet *ints = intout(x);
    t_outlet *bangs = bangout(x);
    struct Case {
        t_outlet *outlet;
        const char *type;
    } cases[] = {{bangs, "bang"}, {ints, "int"}, {floats, "float"}, {list, "list"}, {named, "foo"}, {any, nullptr}};
    // Counts from the left, and the table lists the outlets in the reverse of the order they were
    // made: the last one made, "bang", is at 0 and the first, without a type, at 5.
    long index = 0;
    for (const Case &k : cases) {
        ASSERT_NE(k.outlet, nullptr);
        EXPECT_EQ(k.outlet->o_type, k.type ? gensym(k.type) : nullptr);
        EXPECT_EQ(k.outlet->o_owner, x);
        EXPECT_EQ(outlet_nth(x, index++), k.outlet);
    }
}

TEST_F(ClassicPorts, OutletAtomsSendsByItsFirstAtom)
{
    // A separate sender, so that the fixture's object is purely the listener at the other end of
    // the connection.
    t_object *sender = static_cast<t_object *>(object_alloc(receiverClass()));
    t_outlet *out = outlet_new(sender, nullptr);
    ASSERT_EQ(outlet_add(out, x), 0);
    struct Case {
        const char *name;
        std::vector<t_atom> atoms;
        std::vector<std::string> heard;
    } cases[] = {
        {"one float", {floatAtom(2.5)}, {"float 2.5"}},
        {"one integer", {longAtom(7)}, {"int 7"}},
        {"one symbol", {symbolAtom("foo")}, {"foo"}},
        {"symbol first", {symbolAtom("foo"), longAtom(1), longAtom(2)}, {"foo 1 2"}},
        {"number first", {longAtom(1), longAtom(2)}, {"list 1 2"}},
        {"float then symbol", {floatAtom(2.5), symbolAtom("foo")}, {"list 2.5 foo"}},
        {"nothing", {}, {}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_heard.clear();
        // A single number goes out as "int" or "float", and several atoms led by a number go out
        // as a "list", so 2.5 and foo arrive as "list 2.5 foo". A leading symbol becomes the
        // selector and the rest its arguments. With no atoms nothing is sent.
        outlet_atoms(out, static_cast<short>(k.atoms.size()), k.atoms.data());
        EXPECT_EQ(g_heard, k.heard);
    }
    object_free(sender);
}

} // namespace

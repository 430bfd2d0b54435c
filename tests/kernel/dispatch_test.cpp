/*
 * Checks how a message, a selector with a list of atoms, finds a method of an object and reaches
 * it with converted arguments, and how message text with separators and dollar arguments is
 * evaluated. Test methods record what they receive in the shared list g_calls; the tests compare
 * that list and the console lines with what they expect. TypedDispatch builds a fresh class, an
 * attribute and two objects for each test, and Evaluation binds those objects to symbols so that
 * messages can name them. Reading the console lines also empties them, so each check sees just
 * what was posted since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

using zov::asMethod;

// The object header is the first member, and the class is created with the size of this struct, so
// object_alloc makes room for level as well. The attribute further down reads and writes level.
struct Receiver {
    t_object ob;
    t_atom_long level;
};

/* Every call a test method received: who, by which selector, with which values. */
struct Call {
    // This pointer is only compared, never followed, so a recorded call may outlive the object
    // that received it.
    void *to;
    std::string selector;
    std::vector<t_atom> atoms;
};
// SetUp empties this list, and tests that look at several messages in turn clear it again between
// them.
std::vector<Call> g_calls;

t_atom objectAtom(void *o)
{
    t_atom a{};
    a.a_type = ATOM_OBJECT;
    a.a_w.w_obj = static_cast<t_object *>(o);
    return a;
}

t_atom typeOnly(short type)
{
    // Separators have no value. The zeroed value keeps comparisons by bytes predictable.
    t_atom a{};
    a.a_type = type;
    return a;
}

t_atom dollarAtom(t_atom_long n)
{
    // The number is the position of the argument: dollarAtom(2) stands for $2.
    t_atom a = longAtom(n);
    a.a_type = ATOM_DOLLAR;
    return a;
}

t_atom dollarSymbolAtom(const char *text)
{
    // The text is stored without the leading dollar sign. With eval_b as the first argument, "1-x"
    // becomes eval_b-x.
    t_atom a = symbolAtom(text);
    a.a_type = ATOM_DOLLARSYM;
    return a;
}

void *record(void *x, const char *selector, std::vector<t_atom> atoms)
{
    // The return value is the number of calls so far, disguised as a pointer. It is never null, so
    // a null result from a send means that no test method ran, and 3 means that the third call's
    // result came through.
    g_calls.push_back({x, selector, std::move(atoms)});
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(g_calls.size()));
}

// These methods record a fixed label and not the selector they were sent. The same function is
// registered under several selectors, so the label tells which function ran.
void *oneLong(Receiver *x, long a) { return record(x, "one", {longAtom(a)}); }
void *longOptFloat(Receiver *x, long a, double b) { return record(x, "pair", {longAtom(a), floatAtom(b)}); }
void *oneSymbol(Receiver *x, t_symbol *s) { return record(x, "name", {symbolAtom(s->s_name)}); }
void *optionals(Receiver *x, long a, double b, t_symbol *c)
{
    return record(x, "opts", {longAtom(a), floatAtom(b), symbolAtom(c->s_name)});
}
void *oneObject(Receiver *x, t_object *o) { return record(x, "target", {objectAtom(o)}); }
// Integers and floating-point values often travel in different registers, so alternating them
// shows whether each value lands in its own parameter.
void *floatLongFloatLong(Receiver *x, double a, long b, double c, long d)
{
    return record(x, "mix", {floatAtom(a), longAtom(b), floatAtom(c), longAtom(d)});
}
void *sevenLongs(Receiver *x, long a, long b, long c, long d, long e, long f, long g)
{
    return record(x, "seven", {longAtom(a), longAtom(b), longAtom(c), longAtom(d), longAtom(e), longAtom(f),
                               longAtom(g)});
}
void *varlist(Receiver *x, t_symbol *s, long argc, t_atom *argv)
{
    // Here the real selector is recorded, which lets a test see what a catch-all method was asked
    // for.
    return record(x, s->s_name, std::vector<t_atom>(argv, argv + argc));
}
void *dumpout(Receiver *x, t_symbol *s, long argc, t_atom *argv)
{
    // The symbol passed in goes first among the atoms, so a getter's answer can be compared as one
    // list: the attribute's name, then its value.
    std::vector<t_atom> atoms{symbolAtom(s->s_name)};
    atoms.insert(atoms.end(), argv, argv + argc);
    return record(x, "dumpout", atoms);
}

/* A small attribute: the owner's "level", readable and settable as the test decides. */
struct Attr {
    t_object ob;
    t_symbol *name;
};
long g_userCanGet = 1;
long g_userCanSet = 1;

t_zov_err getLevel(Receiver *x, Attr *, long *argc, t_atom **argv)
{
    // A caller that passes no array gets a newly allocated one of a single atom. An array passed
    // in must have room for at least one, and its count is left as it was.
    if (!*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        *argc = 1;
    }
    (*argv)[0] = longAtom(x->level);
    return 0;
}
t_zov_err setLevel(Receiver *x, Attr *, long argc, t_atom *argv)
{
    // The value is read as an integer without a look at the atom's type, so tests set it with
    // integer atoms. An empty list leaves level alone.
    if (argc > 0)
        x->level = argv[0].a_w.w_long;
    return 0;
}
t_symbol *attrGetname(Attr *a) { return a->name; }
method attrGetmethod(Attr *, t_symbol *which)
{
    // Any name other than "get" is answered with the setter.
    return which == gensym("get") ? asMethod(getLevel) : asMethod(setLevel);
}
long attrUsercanget(Attr *) { return g_userCanGet; }
long attrUsercanset(Attr *) { return g_userCanSet; }

t_class *attrClass()
{
    // The static local makes this class once, on first use, and the attributes of all tests share
    // it.
    static t_class *c = [] {
        t_class *k = class_new("dispatch_attribute", nullptr, nullptr, sizeof(Attr), nullptr, ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrGetname), "getname", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrGetmethod), "getmethod", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrUsercanget), "usercanget", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrUsercanset), "usercanset", ATOM_NOTCALLABLE, 0);
        return k;
    }();
    return c;
}

std::string uniqueName(const char *stem)
{
    // The counter is shared by all stems, so no name comes twice in a run and each test's class is
    // registered under a name of its own.
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(++counter);
}

using zovtest::Line;
using zovtest::consoleLines;

// These are the levels the expected console lines are written with.
const long ERROR = 1, WARNING = 2, BUG = 3;

class TypedDispatch : public ::testing::Test {
protected:
    // This runs once for each fixture's group of tests, and so again for Evaluation, which
    // inherits it.
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        // The console, the alerts and the two permission flags are shared by the process, so
        // whatever an earlier test left there is cleared first. Taking the alerts removes them.
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        zov::app::takeAlerts();
        g_calls.clear();
        g_userCanGet = g_userCanSet = 1;
        className = uniqueName("typedreceiver");
        cls = class_new(className.c_str(), nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(cls, asMethod(oneLong), "one", ATOM_LONG, 0);
        class_addmethod(cls, asMethod(longOptFloat), "pair", ATOM_LONG, ATOM_FLOAT_OPT, 0);
        class_addmethod(cls, asMethod(oneSymbol), "name", ATOM_SYMBOL, 0);
        class_addmethod(cls, asMethod(optionals), "opts", ATOM_LONG_OPT, ATOM_FLOAT_OPT, ATOM_SYMBOL_OPT, 0);
        class_addmethod(cls, asMethod(oneObject), "target", ATOM_OBJECT, 0);
        class_addmethod(cls, asMethod(floatLongFloatLong), "mix", ATOM_FLOAT, ATOM_LONG, ATOM_FLOAT, ATOM_LONG, 0);
        class_addmethod(cls, asMethod(sevenLongs), "seven", ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG,
                        ATOM_LONG, ATOM_LONG, 0);
        /* No call shape takes five floats: never called. */
        class_addmethod(cls, asMethod(oneLong), "five", ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, 0);
        /* Seven codes are the most a method may declare; class_addmethod says so as a bug line. */
        zov::ConsoleSink::instance().clear();
        // These two methods declare argument codes that the conversion does not know in that
        // place: a variable list after a fixed argument, and a list with a result. They exist for
        // the error tests and must never be called.
        class_addmethod(cls, asMethod(oneLong), "later", ATOM_LONG, ATOM_VARLIST, 0);
        class_addmethod(cls, asMethod(oneLong), "resulting", ATOM_VARLIST_RESULT, 0);
        class_addmethod(cls, asMethod(varlist), "gimme", ATOM_VARLIST, 0);
        class_addmethod(cls, asMethod(dumpout), "dumpout", ATOM_VARLIST, 0);
        // The name is filled in before the attribute joins the class, so that attrGetname has an
        // answer as soon as it can be asked.
        attr = static_cast<Attr *>(object_alloc(attrClass()));
        attr->name = gensym("level");
        class_addattr(cls, &attr->ob);
        x = static_cast<Receiver *>(object_alloc(cls));
        other = static_cast<Receiver *>(object_alloc(cls));
    }

    void TearDown() override
    {
        // The objects go first, because they are instances of the class freed after them.
        object_free(x);
        object_free(other);
        class_free(cls);
    }

    // The catch-all is not part of SetUp, so a test can look at the same message before and after
    // it exists.
    void addAnything() { class_addmethod(cls, asMethod(varlist), "anything", ATOM_VARLIST, 0); }

    // The atoms are taken by value because typedmess wants a pointer it may write through; the
    // caller's list stays as it was.
    void *send(const char *selector, std::vector<t_atom> atoms)
    {
        return typedmess(&x->ob, gensym(selector), static_cast<short>(atoms.size()), atoms.data());
    }

    std::string className;
    t_class *cls = nullptr;
    Attr *attr = nullptr;
    Receiver *x = nullptr;
    Receiver *other = nullptr;
};

bool sameAtoms(const std::vector<t_atom> &a, const std::vector<t_atom> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Types are compared as well as values, so integer 2 and float 2.0 differ. Symbols compare
        // by address, which works because gensym gives the same symbol for the same text.
        if (a[i].a_type != b[i].a_type || std::memcmp(&a[i].a_w, &b[i].a_w, sizeof a[i].a_w) != 0)
            return false;
    }
    return true;
}

TEST_F(TypedDispatch, ConvertsEachDeclaredTypeAndFillsOptionalDefaults)
{
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        std::vector<t_atom> received;
    };
    // Floats lose their fraction towards zero, so -3.7 becomes -3, and integers widen to floats.
    // The placeholder symbols #1 and #x turn into zero where a number is wanted. Missing optional
    // arguments become 0, 0.0 or the empty symbol.
    const Case cases[] = {
        {"one", {longAtom(-9)}, {longAtom(-9)}},
        {"one", {floatAtom(-3.7)}, {longAtom(-3)}},
        {"one", {symbolAtom("#1")}, {longAtom(0)}},
        {"pair", {floatAtom(3.7)}, {longAtom(3), floatAtom(0.0)}},
        {"pair", {longAtom(2), longAtom(5)}, {longAtom(2), floatAtom(5.0)}},
        {"pair", {longAtom(2), symbolAtom("#x")}, {longAtom(2), floatAtom(0.0)}},
        {"name", {symbolAtom("hello")}, {symbolAtom("hello")}},
        {"opts", {}, {longAtom(0), floatAtom(0.0), symbolAtom("")}},
        {"opts", {longAtom(4), floatAtom(1.5)}, {longAtom(4), floatAtom(1.5), symbolAtom("")}},
        {"mix", {longAtom(1), floatAtom(2.5), longAtom(3), floatAtom(-4.0)},
         {floatAtom(1.0), longAtom(2), floatAtom(3.0), longAtom(-4)}},
        {"seven", {longAtom(1), longAtom(2), longAtom(3), longAtom(4), longAtom(5), longAtom(6), longAtom(7)},
         {longAtom(1), longAtom(2), longAtom(3), longAtom(4), longAtom(5), longAtom(6), longAtom(7)}},
        /* Atoms already of their declared kinds, optional codes among them, are passed as
           they are; one missing optional still gets its default. */
        {"mix", {floatAtom(1.5), longAtom(-2), floatAtom(-3.25), longAtom(4)},
         {floatAtom(1.5), longAtom(-2), floatAtom(-3.25), longAtom(4)}},
        {"pair", {longAtom(2), floatAtom(0.5)}, {longAtom(2), floatAtom(0.5)}},
        {"pair", {longAtom(6)}, {longAtom(6), floatAtom(0.0)}},
        {"opts", {longAtom(4), floatAtom(1.5), symbolAtom("s")}, {longAtom(4), floatAtom(1.5), symbolAtom("s")}},
        {"opts", {floatAtom(4.5), longAtom(1), symbolAtom("s")}, {longAtom(4), floatAtom(1.0), symbolAtom("s")}},
    };
    for (const Case &k : cases) {
        g_calls.clear();
        void *result = send(k.selector, k.atoms);
        ASSERT_EQ(g_calls.size(), 1u) << k.selector;
        // The list was cleared just before, so the first call's result is 1, and it must come back
        // through typedmess unchanged.
        EXPECT_EQ(result, reinterpret_cast<void *>(1));
        EXPECT_EQ(g_calls[0].to, x);
        EXPECT_TRUE(sameAtoms(g_calls[0].atoms, k.received)) << k.selector;
    }
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(TypedDispatch, ObjectArgumentsComeFromAtomsOrBoundSymbols)
{
    // An object argument given as a symbol is looked up through the symbol's s_thing. Symbols
    // outlast the test while the object does not, so the binding is taken away again.
    gensym("dispatch_bound")->s_thing = other;
    send("target", {symbolAtom("dispatch_bound")});
    send("target", {objectAtom(other)});
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].atoms[0].a_w.w_obj, &other->ob);
    EXPECT_EQ(g_calls[1].atoms[0].a_w.w_obj, &other->ob);
    gensym("dispatch_bound")->s_thing = nullptr;

    // The variable is static so that its address stays readable while the lookup examines it and
    // finds that it is no object. This is reported as a bug, whereas a symbol bound to nothing is
    // an ordinary error.
    static long notAnObject = 17;
    gensym("dispatch_number")->s_thing = &notAnObject;
    EXPECT_EQ(send("target", {symbolAtom("dispatch_unbound")}), nullptr);
    EXPECT_EQ(send("target", {symbolAtom("dispatch_number")}), nullptr);
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "dispatch_unbound: no such object"},
                                                 {ERROR, "bad arguments for message \"target\""},
                                                 {BUG, "dispatch_number: garbage object"},
                                                 {ERROR, "bad arguments for message \"target\""}}));
    gensym("dispatch_number")->s_thing = nullptr;
}

TEST_F(TypedDispatch, ArgumentErrorsHaveTheirTexts)
{
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        std::vector<Line> lines;
        size_t calls;
    };
    const std::string extra = className + ": extra arguments for message \"name\"";
    // Too many arguments only draw a warning and the call still happens, hence the 1 in that row;
    // the others must not reach a method. With four of its five floats, "five" reports a missing
    // argument and not the unknown combination, so the count is checked first.
    const Case cases[] = {
        {"pair", {}, {{ERROR, "missing arguments for message \"pair\""}}, 0},
        {"one", {symbolAtom("word")}, {{ERROR, "bad arguments for message \"one\""}}, 0},
        {"name", {longAtom(1)}, {{ERROR, "bad arguments for message \"name\""}}, 0},
        {"name", {symbolAtom("a"), symbolAtom("b")}, {{WARNING, extra}}, 1},
        {"later", {longAtom(1), longAtom(2)},
         {{BUG, "unknown message argument type"}, {ERROR, "bad arguments for message \"later\""}}, 0},
        {"resulting", {longAtom(1)},
         {{BUG, "unknown message argument type"}, {ERROR, "bad arguments for message \"resulting\""}}, 0},
        {"five", {floatAtom(1), floatAtom(2), floatAtom(3), floatAtom(4), floatAtom(5)},
         {{ERROR, "five: 139810: unknown argument combination"}}, 0},
        {"five", {floatAtom(1), floatAtom(2), floatAtom(3), floatAtom(4)}, {{ERROR, "missing arguments for message \"five\""}}, 0},
    };
    for (const Case &k : cases) {
        g_calls.clear();
        send(k.selector, k.atoms);
        EXPECT_EQ(g_calls.size(), k.calls) << k.selector;
        EXPECT_EQ(consoleLines(), k.lines) << k.selector;
    }
}

TEST_F(TypedDispatch, ExtraArgumentsStillCallWithTheDeclaredOnes)
{
    send("name", {symbolAtom("first"), symbolAtom("second")});
    ASSERT_EQ(g_calls.size(), 1u);
    // The second symbol is dropped before the call, so the method sees the one argument it
    // declared.
    EXPECT_TRUE(sameAtoms(g_calls[0].atoms, {symbolAtom("first")}));
}

TEST_F(TypedDispatch, CheckAndConvertReportsTheCountItKept)
{
    t_messlist *pair = class_fastmess(cls, gensym("pair"));
    // Three atoms against two declared arguments give EXTRA and a count of 2. One atom also gives
    // 2, because the optional float is filled in, and none at all fails on the required integer.
    t_atom in[] = {longAtom(1), floatAtom(2.0), longAtom(3)};
    t_atom out[DISPATCH_MAX_ARGS];
    long count = -1;
    EXPECT_EQ(typedmess_checkandconverttypes(pair, 3, in, &count, out), DISPATCH_ARGS_EXTRA);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(typedmess_checkandconverttypes(pair, 1, in, &count, out), DISPATCH_ARGS_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(typedmess_checkandconverttypes(pair, 0, in, &count, out), DISPATCH_ARGS_MISSING);
    /* A count without atoms is read as no atoms, never through the null array. */
    EXPECT_EQ(typedmess_checkandconverttypes(pair, 2, nullptr, &count, out), DISPATCH_ARGS_MISSING);
}

TEST_F(TypedDispatch, FloatsNoIntegerHoldsConvertSaturating)
{
    t_messlist *pair = class_fastmess(cls, gensym("pair"));
    // Converting such values directly to an integer is undefined in C++, so the conversion has to
    // choose: not-a-number becomes 0, and values too large or too small become the nearest limit.
    const struct {
        double in;
        t_atom_long out;
    } cases[] = {{std::nan(""), 0}, {1e300, INT64_MAX}, {-HUGE_VAL, INT64_MIN}, {-2.9, -2}};
    for (const auto &k : cases) {
        t_atom in[] = {floatAtom(k.in)};
        t_atom out[DISPATCH_MAX_ARGS];
        long count = -1;
        EXPECT_EQ(typedmess_checkandconverttypes(pair, 1, in, &count, out), DISPATCH_ARGS_OK);
        EXPECT_EQ(out[0].a_w.w_long, k.out) << k.in;
    }
}

TEST_F(TypedDispatch, AttributesAnswerAsSetterAndGetter)
{
    // No method called "level" exists, so the attribute's setter answers. "getlevel" asks the
    // getter and sends name and value to the object's own "dumpout" method, which is the single
    // recorded call.
    send("level", {longAtom(12)});
    EXPECT_EQ(x->level, 12);
    send("getlevel", {});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, "dumpout");
    EXPECT_TRUE(sameAtoms(g_calls[0].atoms, {symbolAtom("level"), longAtom(12)}));
}

TEST_F(TypedDispatch, RefusedAttributeFallsBackToAnything)
{
    // With the setter refused, the attribute counts as not found: first an error, and once a
    // catch-all exists, a call to that method under the selector "level". The value stays 0 both
    // times.
    g_userCanSet = 0;
    send("level", {longAtom(5)});
    EXPECT_EQ(x->level, 0);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"level\""}}));
    addAnything();
    send("level", {longAtom(5)});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, "level");
    EXPECT_EQ(x->level, 0);
}

TEST_F(TypedDispatch, UnknownSelectorsGoToAnythingUnlessExact)
{
    EXPECT_EQ(typedmess_lookup(&x->ob, gensym("nosuch"), 0), nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"nosuch\""}}));
    addAnything();
    send("nosuch", {longAtom(1)});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, "nosuch");
    // The last argument asks for an exact match. The catch-all is then passed over and the error
    // is posted although that method could have taken the message.
    EXPECT_EQ(typedmess_lookup(&x->ob, gensym("nosuch"), 1), nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"nosuch\""}}));
    EXPECT_EQ(typedmess_lookup(&x->ob, gensym("one"), 1), class_fastmess(cls, gensym("one")));
}

TEST_F(TypedDispatch, NotCallableRecordsAnswerThroughTheirTypedWrapper)
{
    // The record under this selector cannot be called with typed arguments, so the message has to
    // go to the wrapper. The recorded label is "name" because that is what oneSymbol writes,
    // whatever it was registered as.
    class_addmethod(cls, asMethod(oneLong), "wrapped", ATOM_NOTCALLABLE, 0);
    class_addtypedwrapper(cls, asMethod(oneSymbol), "wrapped", ATOM_SYMBOL, 0);
    send("wrapped", {symbolAtom("via")});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, "name");
}

TEST_F(TypedDispatch, CorruptObjectsAreRefused)
{
    // This object is all zeros and never came from object_alloc, so it has no valid header. It
    // must be refused in the same way as a null pointer.
    Receiver fake{};
    EXPECT_EQ(typedmess(&fake.ob, gensym("one"), 0, nullptr), nullptr);
    EXPECT_EQ(typedmess(nullptr, gensym("one"), 0, nullptr), nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{BUG, "typedmess: one: corrupt object"},
                                                 {BUG, "typedmess: one: corrupt object"}}));
}

t_object *g_registered = nullptr;
long splitObjSelector(t_symbol *s, t_symbol **name_space, t_symbol **name)
{
    *name_space = gensym("box");
    *name = gensym(s->s_name + 4);
    return 1;
}
// The namespace is ignored; only the name "thing" finds the registered object.
t_object *findRegistered(t_symbol *, t_symbol *name) { return name == gensym("thing") ? g_registered : nullptr; }

TEST_F(TypedDispatch, RegisteredObjectSelectorsAnswerAsTheirClassName)
{
    const zov::ObjectSeams saved = zov::objectSeams();
    // The seams are copied and two of them replaced, which keeps the others working. The saved set
    // is put back at the end, since it serves the whole process.
    zov::ObjectSeams seams = saved;
    seams.registeredSplit = &splitObjSelector;
    seams.registeredFind = &findRegistered;
    zov::setObjectSeams(seams);
    t_class *regClass = class_new(uniqueName("reggy").c_str(), nullptr, nullptr, sizeof(Receiver), nullptr, 0);
    g_registered = static_cast<t_object *>(object_alloc(regClass));
    // The method is named after the class of the registered object. Sending "obj:thing" finds that
    // object, takes its class name as the selector and passes "thing" as the argument, though the
    // message itself had none.
    class_addmethod(cls, asMethod(oneSymbol), regClass->c_sym->s_name, ATOM_SYMBOL, 0);

    send("obj:thing", {});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(sameAtoms(g_calls[0].atoms, {symbolAtom("thing")}));
    EXPECT_EQ(typedmess_lookup(&x->ob, gensym("obj:nobody"), 0), nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"obj:nobody\""}}));

    zov::setObjectSeams(saved);
    object_free(g_registered);
    class_free(regClass);
}

TEST_F(TypedDispatch, FunctionLookupsAndTheirErrors)
{
    // The three lookups differ when nothing is found: zgetfn returns null, egetfn returns a
    // function that can be called and gives null, and getfn returns nullfn and posts an error. The
    // first two stay silent.
    EXPECT_EQ(getfn(&x->ob, gensym("one")), asMethod(oneLong));
    EXPECT_EQ(zgetfn(&x->ob, gensym("nosuch")), nullptr);
    method e = egetfn(&x->ob, gensym("nosuch"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e(nullptr), nullptr);
    EXPECT_TRUE(consoleLines().empty());
    EXPECT_EQ(getfn(&x->ob, gensym("nosuch")), asMethod(nullfn));
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"nosuch\""}}));
    EXPECT_EQ(getfn(&x->ob, gensym("level")), asMethod(nullfn)) << "no attribute fallback";
    // This throws away the error posted by the lookup of "level", so that the next comparison
    // starts empty.
    consoleLines();

    Receiver fake{};
    EXPECT_EQ(getfn(&fake.ob, gensym("a")), asMethod(nullfn));
    EXPECT_EQ(egetfn(&fake.ob, gensym("b")), asMethod(nullfn));
    // For a corrupt object zgetfn returns nullfn as well, not null, so a null check alone does not
    // reveal this case.
    EXPECT_EQ(zgetfn(&fake.ob, gensym("c")), asMethod(nullfn));
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{BUG, "getfn (a): corrupt object"},
                                                 {BUG, "egetfn (b): corrupt object"},
                                                 {BUG, "zgetfn (c): corrupt object"}}));
}

TEST_F(TypedDispatch, SmallHelpers)
{
    // The list ends with an entry whose symbol is null, which is where the search for "c" has to
    // stop.
    t_messlist list[] = {{gensym("a"), nullptr, {}}, {gensym("b"), nullptr, {}}, {nullptr, nullptr, {}}};
    struct Holder {
        t_messlist *messages;
    } holder{list};
    EXPECT_EQ(getml(&holder, gensym("b")), &list[1]);
    EXPECT_EQ(getml(&holder, gensym("c")), nullptr);

    struct Case {
        t_atom atom;
        long pound;
    };
    // A symbol counts when its "#" is followed by a digit, zero included. A lone "#", a letter
    // after it, a bare digit or a number atom does not.
    const Case cases[] = {{symbolAtom("#1"), 1}, {symbolAtom("#0"), 1}, {symbolAtom("#x"), 0},
                          {symbolAtom("#"), 0},  {symbolAtom("1"), 0},  {longAtom(1), 0}};
    for (Case k : cases)
        EXPECT_EQ(ispound(&k.atom), k.pound) << k.atom.a_type;
}

/* A message buffer's stored form built from atoms, as eval reads it. */
struct Stored {
    std::vector<unsigned char> types;
    std::vector<char> values;

    explicit Stored(const std::vector<t_atom> &atoms)
    {
        // Types and values lie in two arrays: one type byte for each atom, and a value for each
        // atom that is not a separator. A symbol, a number and a semicolon thus give three types
        // but two values, so a reader must not step through both in parallel.
        for (const t_atom &a : atoms) {
            types.push_back(static_cast<unsigned char>(a.a_type));
            if (a.a_type != ATOM_SEMICOLON && a.a_type != ATOM_COMMA) {
                const char *bytes = reinterpret_cast<const char *>(&a.a_w);
                values.insert(values.end(), bytes, bytes + sizeof a.a_w);
            }
        }
        // A zero type marks the end. The spare bytes after the values keep that array from being
        // empty when a message has nothing but separators.
        types.push_back(0);
        values.resize(values.size() + 8);
    }

    // The view points into the two vectors, so it is valid only as long as this object lives.
    t_evalstorage view() const { return {types.data(), values.data()}; }
};

class Evaluation : public TypedDispatch {
protected:
    void SetUp() override
    {
        TypedDispatch::SetUp();
        // With the catch-all in place any selector is accepted and recorded, so these tests can
        // use selectors freely. The objects are bound after the base SetUp has made them.
        addAnything();
        gensym("eval_a")->s_thing = x;
        gensym("eval_b")->s_thing = other;
    }
    void TearDown() override
    {
        // The symbols let go of the objects before the base class frees them, as otherwise they
        // would point at freed memory in the next test.
        gensym("eval_a")->s_thing = nullptr;
        gensym("eval_b")->s_thing = nullptr;
        TypedDispatch::TearDown();
    }

    void *evalBoth(const std::vector<t_atom> &atoms, std::vector<t_atom> dollars, t_object *receiver,
                   std::vector<Call> &arrayCalls)
    {
        g_calls.clear();
        Stored stored(atoms);
        t_evalstorage view = stored.view();
        // The first entry of dollars is a filler, so that $1 is dollars[1]; it is not counted. A
        // list with just the filler gives 0, and the list must never be empty.
        const long argc = static_cast<long>(dollars.size()) - 1;
        void *result = eval(&view, argc, dollars.data(), receiver);
        // The same message runs through eval in its stored form and then through aeval as an
        // array. The calls of the first run are set aside meanwhile, and afterwards g_calls holds
        // them again while arrayCalls has those of the second. The result returned is that of
        // eval.
        std::vector<Call> storedCalls = std::exchange(g_calls, {});
        std::vector<t_atom> copy = atoms;
        aeval(static_cast<long>(copy.size()), copy.data(), argc, dollars.data(), receiver);
        arrayCalls = std::exchange(g_calls, storedCalls);
        return result;
    }

    t_atom semi = typeOnly(ATOM_SEMICOLON);
    t_atom comma = typeOnly(ATOM_COMMA);
};

TEST_F(Evaluation, CommasKeepTheTargetAndSemicolonsNameANewOne)
{
    std::vector<Call> arrayCalls;
    void *result = evalBoth({symbolAtom("eval_a"), symbolAtom("bar"), longAtom(1), comma, longAtom(2), semi,
                             symbolAtom("eval_b"), longAtom(3)},
                            {longAtom(0)}, nullptr, arrayCalls);
    // After the comma the 2 goes to the same target, and with no selector a single integer is sent
    // as "int". After the semicolon the first atom names the next target.
    for (const std::vector<Call> *calls : {&g_calls, &arrayCalls}) {
        ASSERT_EQ(calls->size(), 3u);
        EXPECT_EQ((*calls)[0].to, x);
        EXPECT_EQ((*calls)[0].selector, "bar");
        EXPECT_TRUE(sameAtoms((*calls)[0].atoms, {longAtom(1)}));
        EXPECT_EQ((*calls)[1].to, x);
        EXPECT_EQ((*calls)[1].selector, "int");
        EXPECT_TRUE(sameAtoms((*calls)[1].atoms, {longAtom(2)}));
        EXPECT_EQ((*calls)[2].to, other);
        EXPECT_EQ((*calls)[2].selector, "int");
    }
    // The result is that of the last of the three calls.
    EXPECT_EQ(result, reinterpret_cast<void *>(3));
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Evaluation, ReceiverTakesTheFirstMessageAndNumbersMakeLists)
{
    std::vector<Call> arrayCalls;
    // With a receiver given, the first message names no target, and two numbers without a selector
    // become "list". The receiver counts for that message only, so the 1.5 after the last
    // semicolon is read as a target name and refused.
    evalBoth({longAtom(7), floatAtom(8.5), semi, symbolAtom("eval_b"), symbolAtom("x"), semi, floatAtom(1.5)},
             {longAtom(0)}, &x->ob, arrayCalls);
    for (const std::vector<Call> *calls : {&g_calls, &arrayCalls}) {
        ASSERT_EQ(calls->size(), 2u);
        EXPECT_EQ((*calls)[0].to, x);
        EXPECT_EQ((*calls)[0].selector, "list");
        EXPECT_TRUE(sameAtoms((*calls)[0].atoms, {longAtom(7), floatAtom(8.5)}));
        EXPECT_EQ((*calls)[1].to, other);
        EXPECT_EQ((*calls)[1].selector, "x");
        EXPECT_TRUE((*calls)[1].atoms.empty());
    }
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "1.50: not a symbol"}, {ERROR, "1.50: not a symbol"}}));
}

TEST_F(Evaluation, DollarArgumentsResolveOrStandInWithTheirText)
{
    std::vector<t_atom> dollars = {longAtom(0), symbolAtom("eval_b"), longAtom(42)};
    std::vector<Call> arrayCalls;
    // $1 names the target and $2 becomes 42. There is no $3, so its own text is passed as a symbol
    // and the message is still sent.
    evalBoth({dollarAtom(1), symbolAtom("m"), dollarAtom(2), dollarAtom(3), dollarSymbolAtom("1-x")}, dollars,
             nullptr, arrayCalls);
    for (const std::vector<Call> *calls : {&g_calls, &arrayCalls}) {
        ASSERT_EQ(calls->size(), 1u);
        EXPECT_EQ((*calls)[0].to, other);
        EXPECT_TRUE(sameAtoms((*calls)[0].atoms, {longAtom(42), symbolAtom("$3"), symbolAtom("eval_b-x")}));
    }
    // The first line comes from eval and the second from aeval, which adds the number of the
    // argument.
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "\"$\" variable out of range"},
                                                 {ERROR, "\"$\" variable out of range (3)"}}));
}

TEST_F(Evaluation, TargetErrorsSkipToTheNextSeparator)
{
    static long notAnObject = 5;
    gensym("eval_number")->s_thing = &notAnObject;
    std::vector<t_atom> dollars = {longAtom(0), longAtom(9)};
    std::vector<Call> arrayCalls;
    // Each of the first four messages has a target that cannot be used: an unbound name, a name
    // bound to no object, an argument out of range, and an argument that is a number. Each posts
    // one error, its "m" is never sent, and evaluation goes on after the semicolon.
    evalBoth({symbolAtom("eval_nobody"), symbolAtom("m"), semi, symbolAtom("eval_number"), symbolAtom("m"), semi,
              dollarAtom(4), symbolAtom("m"), semi, dollarAtom(1), symbolAtom("m"), semi, symbolAtom("eval_a"),
              symbolAtom("ok")},
             dollars, nullptr, arrayCalls);
    for (const std::vector<Call> *calls : {&g_calls, &arrayCalls}) {
        ASSERT_EQ(calls->size(), 1u);
        EXPECT_EQ((*calls)[0].selector, "ok");
    }
    const std::vector<Line> once = {{ERROR, "eval_nobody: no such object"},
                                    {ERROR, "eval_number: no such object"},
                                    {ERROR, "$4: argument out of range"},
                                    {ERROR, "9: not a symbol"}};
    // Both forms must post the same four lines in the same order, one set after the other.
    std::vector<Line> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(consoleLines(), twice);
    gensym("eval_number")->s_thing = nullptr;
}

TEST_F(Evaluation, ArrayFormTurnsTypedPlaceholdersIntoZeros)
{
    t_atom atoms[] = {symbolAtom("eval_a"), symbolAtom("m"), symbolAtom("#i1"), symbolAtom("#f2"),
                      symbolAtom("#i0")};
    // There are no dollar arguments here, so the placeholders cannot be filled: #i1 becomes
    // integer 0 and #f2 float 0.0. The form with 0 is no placeholder and stays a symbol.
    aeval(5, atoms, 0, nullptr, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(sameAtoms(g_calls[0].atoms, {longAtom(0), floatAtom(0.0), symbolAtom("#i0")}));
}

TEST_F(Evaluation, ObjectAtomsAreBadArgumentsAndBadlyFormedFirst)
{
    std::vector<Call> arrayCalls;
    evalBoth({objectAtom(other), semi, symbolAtom("eval_a"), symbolAtom("m"), objectAtom(other), semi,
              symbolAtom("eval_a"), symbolAtom("after")},
             {longAtom(0)}, &x->ob, arrayCalls);
    for (const std::vector<Call> *calls : {&g_calls, &arrayCalls}) {
        ASSERT_EQ(calls->size(), 1u);
        EXPECT_EQ((*calls)[0].selector, "after");
    }
    std::vector<Line> lines = consoleLines();
    ASSERT_EQ(lines.size(), 4u);
    // The first two lines come from eval, one for each message with an object atom in it, and the
    // last two from aeval, which words them differently.
    EXPECT_EQ(lines[0], (Line{ERROR, className + ": bad argument"}));
    EXPECT_EQ(lines[1], (Line{ERROR, className + ": bad argument"}));
    EXPECT_EQ(lines[2], (Line{ERROR, "bad argument (4)"}));
    EXPECT_EQ(lines[3], (Line{ERROR, "bad argument (4)"}));

    // Here the object arrives through $1 as the first atom. That makes the whole message badly
    // formed, and nothing is called.
    evalBoth({dollarAtom(1), longAtom(5)}, {longAtom(0), objectAtom(other)}, &x->ob, arrayCalls);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(arrayCalls.empty());
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "badly formed message"}, {ERROR, "badly formed message"}}));
}

TEST_F(Evaluation, OverflowingTheStackAlertsAndSkipsTheMessage)
{
    std::vector<t_atom> atoms = {symbolAtom("eval_a"), symbolAtom("long")};
    // The number of arguments alone fills the evaluation stack, and the selector comes on top. The
    // message must be dropped whole and not sent cut short, while the one after the semicolon
    // still runs.
    atoms.insert(atoms.end(), DISPATCH_EVAL_STACK, longAtom(1));
    atoms.insert(atoms.end(), {semi, symbolAtom("eval_a"), symbolAtom("short"), longAtom(2)});
    Stored stored(atoms);
    t_evalstorage view = stored.view();
    t_atom zero = longAtom(0);
    eval(&view, 0, &zero, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].selector, "short");
    EXPECT_EQ(zov::app::takeAlerts(), std::vector<std::string>{"Message stack overflow"});

    g_calls.clear();
    t_atom small[4];
    Stored three({symbolAtom("m"), longAtom(1), longAtom(2), longAtom(3)});
    t_evalstorage threeView = three.view();
    // The caller can supply the stack and its limit. The limit given is 3 although the array has
    // four places, and "m" with three numbers does not fit, so nothing is sent.
    eval_internal(&threeView, 0, &zero, &x->ob, small, 3);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(zov::app::takeAlerts(), std::vector<std::string>{"Message stack overflow"});
}

} // namespace

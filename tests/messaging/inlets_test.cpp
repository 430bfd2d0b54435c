/*
 * Drives inlet records and checks both what reaches the receiver and what lands on the console.
 * Messages enter through the inlet calls, stdlist or a connected outlet, and the handlers of a
 * shared receiver class append what they got to g_inletCalls, which the tests compare whole, order
 * included. The fixture empties that log and the console before each test and frees the receivers
 * it handed out afterwards, so a test that frees an object itself also allocates it itself. Other
 * tests read the record chain directly: its order, the store held by its head and each inlet's
 * list of connected outlets.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/dll.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

using zov::asMethod;

// Has no field for an object store. The store tests depend on this, because the store then hangs
// on the owner's inlet chain through o_inlet.
struct InletReceiver {
    t_object ob;
};

/* Every call a receiver got: which method, with which numbers or selector. */
struct InletCall {
    // Not explicit and with defaults, so handlers and expected lists can write {"bang"} or {"int",
    // 5} and leave the rest at 0 and empty.
    InletCall(std::string m, double v = 0, std::string t = "") : method(std::move(m)), value(v), text(std::move(t)) {}

    std::string method;
    // Integers are widened to double, which is exact only up to 2^53; the largest 64-bit integer,
    // 2^63 - 1, is recorded as 2^63.
    double value;
    // The selector as the handler saw it. The two variable-length handlers fill it in; it stays
    // empty for the others.
    std::string text;

    // Compares the doubles exactly, which works because the expected numbers, such as 0.25, 1.5
    // and whole values, have exact binary forms.
    bool operator==(const InletCall &other) const = default;
};

// Googletest finds this by argument lookup, so it has to stay in the namespace of InletCall.
void PrintTo(const InletCall &c, std::ostream *out) { *out << "{" << c.method << ", " << c.value << ", " << c.text << "}"; }

// Entries do not say which object was called: two receivers of the class leave the same entry. A
// test that must tell targets apart has to give them different methods.
std::vector<InletCall> g_inletCalls;

void onInletBang(InletReceiver *) { g_inletCalls.push_back({"bang"}); }
void onB1(InletReceiver *) { g_inletCalls.push_back({"b1"}); }
void onInletInt(InletReceiver *, t_atom_long v) { g_inletCalls.push_back({"int", static_cast<double>(v)}); }
void onInletFloat(InletReceiver *, double v) { g_inletCalls.push_back({"float", v}); }
void onInletIn1(InletReceiver *, t_atom_long v) { g_inletCalls.push_back({"in1", static_cast<double>(v)}); }
void onInletIn2(InletReceiver *, t_atom_long v) { g_inletCalls.push_back({"in2", static_cast<double>(v)}); }
void onFt1(InletReceiver *, double v) { g_inletCalls.push_back({"ft1", v}); }
// Packs both arguments into one number so that their order shows: 3 and 4 give 304, swapped they
// would give 403.
void onFixfix(InletReceiver *, t_atom_long a, t_atom_long b) { g_inletCalls.push_back({"fixfix", static_cast<double>(a * 100 + b)}); }
void onFoo(InletReceiver *, t_atom_long a, t_atom_long b) { g_inletCalls.push_back({"foo", static_cast<double>(a * 100 + b)}); }
// The value is the number of atoms; their contents are not recorded.
void onSet(InletReceiver *, t_symbol *s, long argc, t_atom *) { g_inletCalls.push_back({"set", static_cast<double>(argc), s->s_name}); }
void onLists(InletReceiver *, t_symbol *s, long argc, t_atom *) { g_inletCalls.push_back({"lists", static_cast<double>(argc), s->s_name}); }

using zovtest::Line;
using zovtest::consoleLines;

const long LINE_POST = 0, LINE_ERROR = 1, LINE_BUG = 3;

/* One class with every receiving method the tests use; each test makes its own instances. */
t_class *inletReceiverClass()
{
    // Built on first use and kept for the whole run, so changing its methods in one test would
    // change the later tests too.
    static t_class *const c = [] {
        t_class *k = class_new("inlets_test_receiver", nullptr, nullptr, sizeof(InletReceiver), nullptr, 0);
        class_addmethod(k, asMethod(onInletBang), "bang", 0);
        class_addmethod(k, asMethod(onB1), "b1", 0);
        class_addmethod(k, asMethod(onInletInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(onInletFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(onInletIn1), "in1", ATOM_LONG, 0);
        class_addmethod(k, asMethod(onInletIn2), "in2", ATOM_LONG, 0);
        class_addmethod(k, asMethod(onFt1), "ft1", ATOM_FLOAT, 0);
        // The types after the name have to agree with the handler's parameters, and 0 ends the
        // list: two ATOM_LONG entries for the two integers of onFixfix.
        class_addmethod(k, asMethod(onFixfix), "fixfix", ATOM_LONG, ATOM_LONG, 0);
        class_addmethod(k, asMethod(onFoo), "foo", ATOM_LONG, ATOM_LONG, 0);
        class_addmethod(k, asMethod(onSet), "set", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(onLists), "lists", ATOM_VARLIST, 0);
        return k;
    }();
    return c;
}

class Inlets : public ::testing::Test {
protected:
    // Runs once for each suite based on this fixture, so Inlets and InletsPassing both call it in
    // one process and a repeated start has to be harmless.
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        // Several tests compare the complete console content, so a line left by an earlier test
        // would fail them.
        zov::ConsoleSink::instance().clear();
        g_inletCalls.clear();
    }

    void TearDown() override
    {
        // Frees in the order of creation, so a sender made first goes while its receivers still
        // exist.
        for (t_object *x : made_)
            object_free(x);
    }

    t_object *receiver()
    {
        auto *x = static_cast<t_object *>(object_alloc(inletReceiverClass()));
        // From here on TearDown frees the object; a test that freed it too would free it twice.
        made_.push_back(x);
        return x;
    }

    /* An inlet record of owner aimed at the owner. */
    t_inlet *inlet(t_object *owner, const char *accepted, const char *translated)
    {
        // A null name stays a null symbol. With both names null the inlet takes any message and
        // passes it on under the message's own name.
        return c_inlet_new(owner, owner, accepted ? gensym(accepted) : nullptr, translated ? gensym(translated) : nullptr);
    }

private:
    std::vector<t_object *> made_;
};

enum class Send { Bang, Int, Float, Fixfix, List, Foo };

// One message sent through one inlet, with the single call it must cause. The value matters only
// for Int and Float; the other kinds send fixed contents.
struct PassCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits or underscores.
    const char *name;
    const char *accepted;
    const char *translated;
    Send send;
    double value;
    InletCall expected;
};

void PrintTo(const PassCase &c, std::ostream *out) { *out << c.name; }

void sendTo(t_inlet *x, Send send, double value)
{
    // The list and foo kinds both send these two atoms: a variable-length method records a count
    // of 2, while foo takes them as integers and records 102.
    t_atom atoms[2] = {longAtom(1), longAtom(2)};
    switch (send) {
    case Send::Bang: inlet_bang(x); break;
    case Send::Int: inlet_int(x, static_cast<t_atom_long>(value)); break;
    case Send::Float: inlet_float(x, value); break;
    case Send::Fixfix: inlet_fixfix(x, 3, 4); break;
    // The selector is not "list", yet the list case expects "list" at the target, so the inlet
    // supplies the selector and not the sender.
    case Send::List: inlet_list(x, gensym("whatever"), 2, atoms); break;
    case Send::Foo: inlet_anything(x, gensym("foo"), 2, atoms); break;
    }
}

class InletsPassing : public Inlets, public ::testing::WithParamInterface<PassCase> {};

TEST_P(InletsPassing, ConvertsOrForwardsToTheTargetsMethod)
{
    const PassCase &c = GetParam();
    t_inlet *x = inlet(receiver(), c.accepted, c.translated);
    sendTo(x, c.send, c.value);
    // Comparing the whole log also catches a message that is delivered twice or under a second
    // name.
    EXPECT_EQ(g_inletCalls, std::vector<InletCall>{c.expected});
    EXPECT_TRUE(consoleLines().empty());
}

// A float sent to an int inlet loses its fraction, so -2.7 gives -2 and not -3. A float beyond the
// integer range is held at its end: 1e300 arrives at the top of the range and reads as 2^63 after
// widening. The bare {"b1"} and {"bang"} entries expect value 0 and no selector.
INSTANTIATE_TEST_SUITE_P(
    Cases, InletsPassing,
    ::testing::Values(
        PassCase{"IntInletTruncatesNegativeFloatTowardZero", "int", "in1", Send::Float, -2.7, {"in1", -2}},
        PassCase{"IntInletTruncatesPositiveFloatTowardZero", "int", "in1", Send::Float, 2.7, {"in1", 2}},
        PassCase{"IntInletHoldsHugeFloatsInRange", "int", "in1", Send::Float, 1e300, {"in1", 9.2233720368547758e18}},
        PassCase{"IntInletPassesInt", "int", "in1", Send::Int, 5, {"in1", 5}},
        PassCase{"FloatInletWidensInt", "float", "ft1", Send::Int, 3, {"ft1", 3.0}},
        PassCase{"FloatInletPassesFloat", "float", "ft1", Send::Float, 0.25, {"ft1", 0.25}},
        PassCase{"BangInletCallsTranslation", "bang", "b1", Send::Bang, 0, {"b1"}},
        PassCase{"FixfixInletPassesBoth", "fixfix", "foo", Send::Fixfix, 0, {"foo", 304}},
        PassCase{"ListInletSendsListSelector", "list", "lists", Send::List, 0, {"lists", 2, "list"}},
        PassCase{"AnyInletBangsTheTarget", nullptr, nullptr, Send::Bang, 0, {"bang"}},
        PassCase{"AnyInletIntsTheTarget", nullptr, nullptr, Send::Int, 7, {"int", 7}},
        PassCase{"AnyInletFloatsTheTarget", nullptr, nullptr, Send::Float, 1.5, {"float", 1.5}},
        PassCase{"AnyInletFixfixesTheTarget", nullptr, nullptr, Send::Fixfix, 0, {"fixfix", 304}},
        PassCase{"AnyInletDispatchesFooWithConvertedAtoms", nullptr, nullptr, Send::Foo, 0, {"foo", 102}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Inlets, SetInletPassesASetMessageToTheTranslation)
{
    t_inlet *x = inlet(receiver(), "set", "set");
    t_atom a = symbolAtom("x");
    inlet_anything(x, gensym("set"), 1, &a);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"set", 1, "set"}}));
}

struct WrongCase {
    Send send;
    const char *text;
};

TEST_F(Inlets, WrongMessageKindsAreReportedForTheOwnerAndNothingPasses)
{
    const WrongCase cases[] = {
        {Send::Bang, "inlet: bang: wrong message set"},
        {Send::Int, "inlet: int: wrong message or type set"},
        {Send::Float, "inlet: float: wrong message or type set"},
        {Send::Fixfix, "inlet: fixfix: wrong message or type set"},
        {Send::List, "inlet: list: wrong message or type"},
        {Send::Foo, "inlet: wrong message or type"},
    };
    // An inlet limited to "set" refuses the kinds above even where the target class has a method
    // for them, such as bang, int and foo. The accepted type decides, not the target.
    t_inlet *x = inlet(receiver(), "set", "set");
    for (const WrongCase &c : cases) {
        sendTo(x, c.send, 1);
        // Expecting exactly one line in each round works only because consoleLines() hands over
        // the lines added since it was last called.
        EXPECT_EQ(consoleLines(), (std::vector<Line>{{LINE_ERROR, c.text}})) << c.text;
    }
    EXPECT_TRUE(g_inletCalls.empty());
}

// The console is read before anything is sent, so the report comes from making the record. The
// record is still returned, and a later message to it is dropped.
TEST_F(Inlets, MissingTranslationIsReportedWhenMadeAndPassesNothing)
{
    t_inlet *x = inlet(receiver(), "int", "nosuch");
    std::vector<Line> lines = consoleLines();
    // Has to stop the test on a wrong count, because the next line indexes the list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("doesn't understand \"nosuch\""), std::string::npos) << lines[0].text;
    inlet_int(x, 1);
    EXPECT_TRUE(g_inletCalls.empty());
}

TEST_F(Inlets, ANullTargetPassesNothing)
{
    t_inlet *x = c_inlet_new(receiver(), nullptr, nullptr, nullptr);
    sendTo(x, Send::Int, 1);
    sendTo(x, Send::Foo, 1);
    // A record made without a target works as soon as it gets one. The messages sent earlier are
    // not kept, so only the 9 arrives.
    inlet_to(x, receiver());
    sendTo(x, Send::Int, 9);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"int", 9}}));
}

TEST_F(Inlets, CheckinAcceptsMatchingAndConvertibleOutletTypes)
{
    struct Case {
        const char *accepted;
        const char *type;
        long answer;
    };
    // The answer is 0 for a match and 1 for a refusal. Int and float inlets take each other's type
    // and lists, but this does not hold in reverse: a list inlet refuses an int outlet.
    const Case cases[] = {
        {nullptr, "bang", 0}, {"int", "int", 0},    {"int", "float", 0},  {"float", "int", 0},
        {"int", "list", 0},   {"float", "list", 0}, {"int", "bang", 1},   {"set", "list", 1},
        {"list", "int", 1},   {"set", "set", 0},    {"bang", "int", 1},   {"fixfix", "list", 1},
    };
    t_object *owner = receiver();
    for (const Case &c : cases) {
        t_inlet *x = inlet(owner, c.accepted, nullptr);
        EXPECT_EQ(inlet_checkin(x, gensym(c.type)), c.answer) << (c.accepted ? c.accepted : "any") << " <- " << c.type;
    }
}

TEST_F(Inlets, RecordsMadeAtTheHeadReadLeftToRightWhenMadeRightToLeft)
{
    t_object *owner = receiver();
    // A new record goes in front of the existing ones, so the right inlet has to be made before
    // the left one. inlet_append puts its record behind them instead.
    t_inlet *second = inlet(owner, "int", "in2");
    t_inlet *first = inlet(owner, "int", "in1");
    t_inlet *third = inlet_append(owner, owner, nullptr, nullptr);
    // The owner's own leftmost inlet counts as number 0, and the three records follow it as 1 to
    // 3. An index outside 0 to 3 answers null.
    EXPECT_EQ(inlet_count(owner), 4);
    EXPECT_EQ(inlet_nth(owner, 0), owner);
    EXPECT_EQ(inlet_nth(owner, 1), reinterpret_cast<t_object *>(first));
    EXPECT_EQ(inlet_nth(owner, 2), reinterpret_cast<t_object *>(second));
    EXPECT_EQ(inlet_nth(owner, 3), reinterpret_cast<t_object *>(third));
    EXPECT_EQ(inlet_nth(owner, 4), nullptr);
    EXPECT_EQ(inlet_nth(owner, -1), nullptr);
}

TEST_F(Inlets, ClassWithoutLeftmostInletCountsOnlyItsRecords)
{
    static t_class *const noLeft = [] {
        t_class *k = class_new("inlets_test_noleft", nullptr, nullptr, sizeof(InletReceiver), nullptr, 0);
        // Takes the owner itself out of the count, so number 0 is no longer reserved for it. The
        // flag belongs to the class, hence a separate class here.
        k->c_noinlet = 1;
        return k;
    }();
    auto *owner = static_cast<t_object *>(object_alloc(noLeft));
    EXPECT_EQ(inlet_count(owner), 0);
    c_inlet_new(owner, owner, nullptr, nullptr);
    EXPECT_EQ(inlet_count(owner), 1);
    object_free(owner);
}

TEST_F(Inlets, PlaceholderCountsNoInletsUntilAnAppendTakesItsStoreOver)
{
    t_object *owner = receiver();
    // With no store field in the object, the store gets a placeholder at o_inlet. That pointer is
    // then not null although it is no inlet, and while the placeholder stands alone not even the
    // owner's own inlet is counted.
    t_hashtab *store = object_obex_enforce(owner);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(owner->o_inlet, nullptr);
    EXPECT_EQ(inlet_count(owner), 0);
    EXPECT_EQ(inlet_nth(owner, 0), nullptr);

    t_inlet *x = inlet_append(owner, owner, nullptr, nullptr);
    // The owner plus the new record. The record has replaced the placeholder as head of the chain
    // and holds the very same store.
    EXPECT_EQ(inlet_count(owner), 2);
    EXPECT_EQ(reinterpret_cast<t_inlet *>(owner->o_inlet), x);
    EXPECT_EQ(x->i_obex, store);
    EXPECT_EQ(*zov::inlets::storeSlotInFirstInlet(owner), store);
}

TEST_F(Inlets, TheStoreStaysWithTheHeadOfTheChain)
{
    t_object *owner = receiver();
    t_hashtab *store = object_obex_enforce(owner);
    ASSERT_NE(store, nullptr);
    // This record takes the store first; the next one goes in front of it and takes the store
    // over. Only the head holds it, and i_obex is null in the record behind.
    t_inlet *right = inlet(owner, nullptr, nullptr);
    t_inlet *left = inlet(owner, nullptr, nullptr);
    EXPECT_EQ(left->i_obex, store);
    EXPECT_EQ(right->i_obex, nullptr);

    // Deleting the head must pass the store to the next record, or the object would lose it
    // together with the inlet.
    inlet_delete(left);
    EXPECT_EQ(zov::inlets::firstInlet(owner), right);
    EXPECT_EQ(right->i_obex, store);

    // With the last record gone the store is still found, and the count is 0 as it is with a fresh
    // placeholder.
    inlet_delete(right);
    EXPECT_EQ(inlet_count(owner), 0);
    EXPECT_EQ(object_obex_get(owner), store);
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Inlets, FreeingARecordItsOwnerDoesNotListIsABug)
{
    t_object *owner = receiver();
    t_inlet *x = inlet(owner, nullptr, nullptr);
    // Detaches the chain, so freeing x meets an owner that does not list it. The owner no longer
    // refers to x either, so TearDown can free it normally.
    owner->o_inlet = nullptr;
    object_free(x);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{LINE_BUG, "inlet: inlets_test_receiver: didn't find it"}}));
}

TEST_F(Inlets, StdinletinfoMarksEveryInletButTheFirstCold)
{
    // A value that the call does not write: an unchanged 7 shows that inlet 0 was left alone,
    // while inlet 3 gets 1.
    char flag = 7;
    stdinletinfo(nullptr, nullptr, 0, &flag);
    EXPECT_EQ(flag, 7);
    stdinletinfo(nullptr, nullptr, 3, &flag);
    EXPECT_EQ(flag, 1);
}

TEST_F(Inlets, AssistStringStaysInsideItsDestination)
{
    // Longer than the limit and filled with 'z', so a write past the limit shows as a changed byte
    // at index ASSIST_STRING_MAX.
    char dst[ASSIST_STRING_MAX + 8];
    std::fill(std::begin(dst), std::end(dst), 'z');
    assist_string(1000, 1, 2, 1, 10, dst, "unused");
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(dst[ASSIST_STRING_MAX], 'z');
}

// A third argument that is not null records the connection to the outlet, and null removes it. In
// an entry d_x2 is the outlet and d_x1 the pointer passed in; the two ints serve only as distinct
// addresses.
TEST_F(Inlets, NotifyKeepsTheListOfConnectedOutlets)
{
    t_object *owner = receiver();
    t_inlet *x = inlet(owner, nullptr, nullptr);
    t_outlet *o1 = c_outlet_new(nullptr, nullptr);
    t_outlet *o2 = c_outlet_new(nullptr, nullptr);
    int dummy1 = 0, dummy2 = 0;

    inlet_notify(x, owner, &dummy1);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{LINE_ERROR, "inlet: can only be connected to outlets"}}));
    EXPECT_EQ(x->i_connected, nullptr);

    inlet_notify(x, o1, &dummy1);
    inlet_notify(x, o2, &dummy2);
    ASSERT_NE(x->i_connected, nullptr);
    // The newest entry is at the head of the list.
    EXPECT_EQ(reinterpret_cast<void *>(x->i_connected->d_x2), o2);
    EXPECT_EQ(x->i_connected->d_x1, &dummy2);

    // A second notice for the same outlet is reported and adds nothing: once o2 is removed below,
    // o1 stands alone in the list.
    inlet_notify(x, o1, &dummy1);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{LINE_BUG, "inlet_notify: already in table"}}));

    inlet_notify(x, o2, nullptr);
    ASSERT_NE(x->i_connected, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(x->i_connected->d_x2), o1);
    EXPECT_EQ(x->i_connected->d_next, nullptr);

    // o2 is already out, so this is reported and the entry of o1 stays.
    inlet_notify(x, o2, nullptr);
    EXPECT_EQ(consoleLines(),
              (std::vector<Line>{{LINE_BUG, "disconnect: not in inlet"}, {LINE_POST, "inlet:"}, {LINE_POST, " "}, {LINE_POST, "outlet"}}));

    inlet_notify(x, o1, nullptr);
    EXPECT_EQ(x->i_connected, nullptr);
    object_free(o1);
    object_free(o2);
}

TEST_F(Inlets, OutletConnectionsAreRecordedAndConvertedOnTheWay)
{
    t_object *sender = receiver();
    t_object *owner = receiver();
    t_inlet *x = inlet(owner, "int", "in1");
    t_outlet *out = c_outlet_new(sender, gensym("float"));
    EXPECT_EQ(outlet_add(out, reinterpret_cast<t_object *>(x)), 0);
    ASSERT_NE(x->i_connected, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(x->i_connected->d_x2), out);

    // The cord leads to the record and not to the owner, so the record's int type applies and the
    // float arrives as -2 at in1.
    outlet_float(out, -2.7);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"in1", -2}}));

    outlet_rm(out, reinterpret_cast<t_object *>(x));
    EXPECT_EQ(x->i_connected, nullptr);
}

TEST_F(Inlets, BangOutletIsRefusedByAnIntInlet)
{
    t_object *sender = receiver();
    t_object *owner = receiver();
    t_inlet *x = inlet(owner, "int", "in1");
    t_outlet *bangs = c_outlet_new(sender, gensym("bang"));
    t_outlet *lists = c_outlet_new(sender, gensym("list"));
    // outlet_canadd answers 1 for yes, the opposite sense of inlet_checkin, where 0 means a match.
    EXPECT_EQ(outlet_canadd(bangs, reinterpret_cast<t_object *>(x)), 0);
    EXPECT_EQ(outlet_canadd(lists, reinterpret_cast<t_object *>(x)), 1);
}

TEST_F(Inlets, ListsAreDistributedRightToLeftOverTheRecords)
{
    t_object *owner = receiver();
    inlet(owner, "int", "in2");
    inlet(owner, "int", "in1");
    // Atoms match inlets by position: 1 goes to the owner's int, 2.9 to in1 as 2 and 3 to in2. The
    // fourth atom has no inlet and goes nowhere. The owner gets its atom last.
    t_atom atoms[4] = {longAtom(1), floatAtom(2.9), longAtom(3), longAtom(4)};
    stdlist(owner, gensym("list"), 4, atoms);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"in1", 2}, {"in2", 3}, {"int", 1}}));
}

TEST_F(Inlets, ListThroughAnOutletReachesTheRecordsBeforeTheOwner)
{
    t_object *sender = receiver();
    t_object *owner = receiver();
    inlet(owner, "float", "ft1");
    t_outlet *out = c_outlet_new(sender, gensym("list"));
    ASSERT_EQ(outlet_add(out, owner), 0);
    // Two inlets for three atoms: 7 is widened for ft1, 0.5 goes to the owner, and the symbol is
    // dropped.
    t_atom atoms[3] = {floatAtom(0.5), longAtom(7), symbolAtom("skipped")};
    outlet_list(out, gensym("list"), 3, atoms);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"ft1", 7}, {"float", 0.5}}));
}

/* Freeing an owner whose inlet still has a cord must take the cord out of the sending
   outlet; a later send would otherwise reach freed memory (run with address sanitizer). */
TEST_F(Inlets, FreeingTheOwnerDisconnectsTheOutletsThatFedItsInlets)
{
    t_object *sender = receiver();
    // Allocated here because the test frees it itself.
    auto *owner = static_cast<t_object *>(object_alloc(inletReceiverClass()));
    t_inlet *x = inlet(owner, "int", "in1");
    t_outlet *out = c_outlet_new(sender, gensym("int"));
    ASSERT_EQ(outlet_add(out, reinterpret_cast<t_object *>(x)), 0);
    ASSERT_EQ(outlet_add(out, owner), 0);
    // Leaves the cord to x as the only one, so freeing the owner has to reach the outlet through
    // the inlet's record.
    outlet_rm(out, owner);

    object_free(owner);
    EXPECT_EQ(out->o_connections, nullptr);
    // A send with no connection left still answers 1.
    EXPECT_EQ(outlet_int(out, 3), 1);
    EXPECT_TRUE(g_inletCalls.empty());
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Inlets, FreeingTheSenderLeavesTheInletWithoutEntries)
{
    auto *sender = static_cast<t_object *>(object_alloc(inletReceiverClass()));
    t_object *owner = receiver();
    t_inlet *x = inlet(owner, nullptr, nullptr);
    t_outlet *out = c_outlet_new(sender, nullptr);
    ASSERT_EQ(outlet_add(out, reinterpret_cast<t_object *>(x)), 0);
    // The sender's outlet goes with it, so the entry in x has to go too; otherwise it would refer
    // to a freed outlet.
    object_free(sender);
    EXPECT_EQ(x->i_connected, nullptr);
}

TEST_F(Inlets, ChainPointsTheTargetOutletAtItsFeedingInlet)
{
    t_outlet *out = c_outlet_new(nullptr, nullptr);
    // The target is an outlet here, and inlet_chain notes in that outlet which inlet feeds it.
    t_inlet *x = c_inlet_new(nullptr, reinterpret_cast<t_object *>(out), nullptr, nullptr);
    inlet_chain(x);
    EXPECT_EQ(out->o_feeder, x);
    object_free(x);
    object_free(out);
}

} // namespace

/* An inlet that passes any message on finds its target's method on every message, so a change
   of the target, of the target class's methods or of one object's own methods shows at once. */
TEST_F(Inlets, AnInletPassingAnyMessageFollowsItsTargetsCurrentMethods)
{
    // A class of its own, since the test changes its methods.
    t_class *changing = class_new("inlets_test_changing", nullptr, nullptr, sizeof(InletReceiver), nullptr, 0);
    class_addmethod(changing, asMethod(onInletInt), "int", ATOM_LONG, 0);
    class_addmethod(changing, asMethod(onInletFloat), "float", ATOM_FLOAT, 0);
    auto *owner = static_cast<t_object *>(object_alloc(changing));
    auto *sameClass = static_cast<t_object *>(object_alloc(changing));
    t_object *other = receiver();
    t_inlet *x = inlet(owner, nullptr, nullptr);
    t_inlet *y = inlet(sameClass, nullptr, nullptr);

    // Both inlets send before the class changes, so a method remembered from these sends would
    // show up as a stale "int" further down.
    inlet_int(x, 1);
    inlet_int(y, 2);
    class_addmethod(changing, asMethod(onInletIn1), "int", ATOM_LONG, 0);
    inlet_int(x, 3);
    class_addmethod(changing, asMethod(onInletBang), "bang", 0);
    inlet_bang(x);
    inlet_to(x, other);
    // The owner would record "in1" by now, so an "int" entry shows that the new target was
    // reached.
    inlet_int(x, 4);
    inlet_float(x, 0.5);
    inlet_to(x, owner);
    inlet_float(x, 1.5);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"int", 1}, {"int", 2}, {"in1", 3}, {"bang"}, {"int", 4}, {"float", 0.5},
                                          {"float", 1.5}}));

    g_inletCalls.clear();
    // Replaces the method for this object alone; its class still answers an int with in1.
    EXPECT_EQ(object_addmethod(sameClass, asMethod(onInletIn2), "int", ATOM_LONG, 0), ZOV_ERR_NONE);
    inlet_int(y, 5);
    EXPECT_EQ(g_inletCalls, (std::vector<InletCall>{{"in2", 5}}));

    // Both objects have to go before the class they were made from.
    object_free(owner);
    object_free(sameClass);
    class_free(changing);
}

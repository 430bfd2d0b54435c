#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/proxy.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zov::asMethod;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

/* An owner with one method for every kind of message; each records what it got, the inlet
   number proxy_getinlet answers and the number in its own field. */
struct Owner {
    t_object ob;
    long inletField;
    void *proxies[3];
};

struct Seen {
    std::string what;
    long inlet;
    long field;
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &s, std::ostream *out) { *out << "{" << s.what << ", " << s.inlet << ", " << s.field << "}"; }

std::vector<Seen> g_seen;

/* Messages an owner sends on from inside a call, to test nesting: a value of 100 or more sends
   value - 100 into the given inlet of the given object, then records again. */
t_object *g_nestTarget;
long g_nestInlet;

std::string argsText(t_symbol *s, long argc, t_atom *argv)
{
    std::string text = s ? s->s_name : "(null)";
    for (long i = 0; i < argc; i++) {
        text += ' ';
        if (argv[i].a_type == ATOM_LONG)
            text += std::to_string(argv[i].a_w.w_long);
        else if (argv[i].a_type == ATOM_FLOAT)
            text += std::to_string(argv[i].a_w.w_float).substr(0, 3);
        else if (argv[i].a_type == ATOM_SYMBOL)
            text += argv[i].a_w.w_sym->s_name;
    }
    return text;
}

void see(Owner *x, const std::string &what)
{
    g_seen.push_back({what, proxy_getinlet(&x->ob), x->inletField});
}

void sendInto(t_object *target, long inlet, t_atom_long value)
{
    t_object *receiver = inlet ? inlet_nth(target, inlet) : target;
    t_atom a = longAtom(value);
    typedmess(receiver, gensym("int"), 1, &a);
}

void onInt(Owner *x, t_atom_long v)
{
    see(x, "int " + std::to_string(v));
    if (v >= 100) {
        sendInto(g_nestTarget, g_nestInlet, v - 100);
        see(x, "after");
    }
}
void onBang(Owner *x) { see(x, "bang"); }
void onFloat(Owner *x, double v) { see(x, "float " + std::to_string(v).substr(0, 3)); }
void onList(Owner *x, t_symbol *s, long argc, t_atom *argv) { see(x, argsText(s, argc, argv)); }
void onAnything(Owner *x, t_symbol *s, long argc, t_atom *argv) { see(x, "anything " + argsText(s, argc, argv)); }
void onMapped(Owner *x, t_symbol *s, long argc, t_atom *argv) { see(x, "mapped " + argsText(s, argc, argv)); }

/* Classic owners free their proxies when they go. */
void freeOwner(Owner *x)
{
    for (void *p : x->proxies)
        if (p)
            object_free(p);
}

t_class *ownerClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("proxy_test_owner", nullptr, asMethod(freeOwner), sizeof(Owner), nullptr, 0, 0);
        class_addmethod(k, asMethod(onInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(onBang), "bang", 0);
        class_addmethod(k, asMethod(onFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(onList), "list", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(onAnything), "anything", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(onMapped), "every", ATOM_VARLIST, 0);
        return k;
    }();
    return c;
}

/* An owner that frees itself, and with it its proxies and records, inside its "int" call. */
void freeSelf(Owner *x, t_atom_long) { object_free(x); }

t_class *selfFreeingClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("proxy_test_selffreeing", nullptr, asMethod(freeOwner), sizeof(Owner), nullptr, 0, 0);
        class_addmethod(k, asMethod(freeSelf), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

/* An owner that answers nothing and leaves its proxies behind when freed. */
t_class *muteClass()
{
    static t_class *const c = class_new("proxy_test_mute", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
    return c;
}

class Proxies : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_seen.clear();
    }

    void TearDown() override
    {
        for (t_object *x : made_)
            if (zov::live_object_contains(x))
                object_free(x);
        zov::ConsoleSink::instance().clear();
    }

    /* An owner with proxies for inlets 1 and 2, made right to left as classic code does. */
    Owner *owner(t_class *c = ownerClass())
    {
        auto *x = static_cast<Owner *>(object_alloc(c));
        x->inletField = -1;
        x->proxies[2] = nullptr;
        x->proxies[1] = proxy_new(x, 2, &x->inletField);
        x->proxies[0] = proxy_new(x, 1, &x->inletField);
        made_.push_back(&x->ob);
        return x;
    }

private:
    std::vector<t_object *> made_;
};

enum class Kind { Bang, Int, Float, List, Anything };

void send(t_object *receiver, Kind kind)
{
    t_atom two[] = {longAtom(1), longAtom(2)};
    t_atom f = floatAtom(2.5);
    t_atom i = longAtom(7);
    switch (kind) {
    case Kind::Bang:
        typedmess(receiver, gensym("bang"), 0, nullptr);
        break;
    case Kind::Int:
        typedmess(receiver, gensym("int"), 1, &i);
        break;
    case Kind::Float:
        typedmess(receiver, gensym("float"), 1, &f);
        break;
    case Kind::List:
        typedmess(receiver, gensym("list"), 2, two);
        break;
    case Kind::Anything:
        typedmess(receiver, gensym("foo"), 2, two);
        break;
    }
}

} // namespace

TEST_F(Proxies, TheClassIsRegisteredByStartUp)
{
    // No proxy has been made in this process when the test runs alone.
    t_class *c = class_findbyname(gensym("nobox"), gensym("proxy"));
    ASSERT_NE(c, nullptr);
    Owner *x = owner();
    EXPECT_EQ(object_class(x->proxies[0]), c);
}

TEST_F(Proxies, OwnerSeesTheInletNumberDuringTheCallOnly)
{
    const struct {
        long inlet;
        Kind kind;
        Seen seen;
    } cases[] = {
        {2, Kind::Int, {"int 7", 2, 2}},
        {1, Kind::Int, {"int 7", 1, 1}},
        {2, Kind::Bang, {"bang", 2, 2}},
        {1, Kind::Float, {"float 2.5", 1, 1}},
        {2, Kind::List, {"list 1 2", 2, 2}},
        {1, Kind::Anything, {"anything foo 1 2", 1, 1}},
        {0, Kind::Int, {"int 7", 0, 0}},
        {0, Kind::Anything, {"anything foo 1 2", 0, 0}},
    };
    for (const auto &c : cases) {
        Owner *x = owner();
        EXPECT_EQ(x->inletField, 0);
        g_seen.clear();
        send(c.inlet ? inlet_nth(&x->ob, c.inlet) : &x->ob, c.kind);
        EXPECT_EQ(g_seen, std::vector<Seen>{c.seen}) << c.inlet << " " << c.seen.what;
        EXPECT_EQ(proxy_getinlet(&x->ob), 0);
        EXPECT_EQ(x->inletField, 0);
    }
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(Proxies, ProxiesMadeRightToLeftReadLeftToRightAndAppendGoesLast)
{
    Owner *x = owner();
    x->proxies[2] = proxy_append(x, 3, &x->inletField);
    ASSERT_EQ(inlet_count(&x->ob), 4);
    for (long i = 1; i <= 3; i++) {
        EXPECT_EQ(reinterpret_cast<t_object *>(proxy_getinletptr(x->proxies[i - 1])), inlet_nth(&x->ob, i)) << i;
        g_seen.clear();
        send(inlet_nth(&x->ob, i), Kind::Bang);
        EXPECT_EQ(g_seen, (std::vector<Seen>{Seen{"bang", i, i}}));
    }
}

TEST_F(Proxies, AnOwnerWithoutTheMethodIsReported)
{
    Owner *x = owner(muteClass());
    for (Kind kind : {Kind::Bang, Kind::Int, Kind::Float})
        send(inlet_nth(&x->ob, 1), kind);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"proxy_test_mute doesn't understand \"bang\"",
                                                                 "proxy_test_mute doesn't understand \"int\"",
                                                                 "proxy_test_mute doesn't understand \"float\""}));
    object_free(x->proxies[0]);
    object_free(x->proxies[1]);
}

TEST_F(Proxies, AnythingmapSendsEveryOtherMessageToOneMethod)
{
    Owner *x = owner();
    object_method(x->proxies[1], gensym("anythingmap"), gensym("every"));
    t_atom one = longAtom(5);
    typedmess(inlet_nth(&x->ob, 2), gensym("foo"), 1, &one);
    typedmess(inlet_nth(&x->ob, 1), gensym("foo"), 1, &one);
    send(inlet_nth(&x->ob, 2), Kind::Int);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"mapped foo 5", 2, 2}, {"anything foo 5", 1, 1}, {"int 7", 2, 2}}));
}

TEST_F(Proxies, NestedCallsRestoreTheOuterInlet)
{
    Owner *a = owner();
    Owner *b = owner();
    // a, called in its inlet 2, sends on from inside the call. A message into a's own leftmost
    // inlet still reads 2 (the thread's proxy is a's); one into b's leftmost inlet reads 0.
    const struct {
        Owner *target;
        long inlet;
        std::vector<Seen> seen;
    } cases[] = {
        {a, 1, {{"int 101", 2, 2}, {"int 1", 1, 1}, {"after", 2, 2}}},
        {a, 0, {{"int 101", 2, 2}, {"int 1", 2, 2}, {"after", 2, 2}}},
        {b, 1, {{"int 101", 2, 2}, {"int 1", 1, 1}, {"after", 2, 2}}},
        {b, 0, {{"int 101", 2, 2}, {"int 1", 0, 0}, {"after", 2, 2}}},
    };
    for (const auto &c : cases) {
        g_nestTarget = &c.target->ob;
        g_nestInlet = c.inlet;
        g_seen.clear();
        sendInto(&a->ob, 2, 101);
        EXPECT_EQ(g_seen, c.seen) << (c.target == a ? "a " : "b ") << c.inlet;
        EXPECT_EQ(proxy_getinlet(&a->ob), 0);
        EXPECT_EQ(a->inletField, 0);
        EXPECT_EQ(b->inletField, 0);
    }
}

TEST_F(Proxies, SetInletPtrTwiceKeepsTheRecordAimedAtTheProxy)
{
    Owner *x = owner();
    t_inlet *first = proxy_getinletptr(x->proxies[0]);
    t_inlet *other = c_inlet_new(&x->ob, &x->ob, nullptr, nullptr);

    EXPECT_EQ(proxy_setinletptr(x->proxies[0], other), first);
    EXPECT_EQ(first->i_target, &x->ob);
    EXPECT_EQ(proxy_setinletptr(x->proxies[0], other), other);
    EXPECT_EQ(other->i_target, static_cast<t_object *>(x->proxies[0]));
    EXPECT_EQ(proxy_getinletptr(x->proxies[0]), other);

    send(reinterpret_cast<t_object *>(other), Kind::Bang);
    send(reinterpret_cast<t_object *>(first), Kind::Bang);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"bang", 1, 1}, {"bang", 0, 0}}));
}

TEST_F(Proxies, AProxyCanServeAnExistingRecord)
{
    Owner *x = owner();
    t_inlet *record = inlet_append(&x->ob, &x->ob, nullptr, nullptr);
    x->proxies[2] = proxy_new_forinlet(x, 9, &x->inletField, record);
    EXPECT_EQ(record->i_target, static_cast<t_object *>(x->proxies[2]));
    EXPECT_EQ(proxy_getinletptr(x->proxies[2]), record);
    send(reinterpret_cast<t_object *>(record), Kind::Int);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 7", 9, 9}}));
}

TEST_F(Proxies, ARecordAimedElsewhereAndFreedIsNoLongerTheProxys)
{
    Owner *x = owner();
    auto *record = proxy_getinletptr(x->proxies[0]);
    ASSERT_NE(record, nullptr);
    inlet_to(record, &x->ob);
    EXPECT_EQ(proxy_getinletptr(x->proxies[0]), nullptr);
    object_free(record);
    // The proxy still serves its owner without reading the freed record; no record of the
    // owner aims at it now, so the owner's question answers 0 while its field says 1.
    send(static_cast<t_object *>(x->proxies[0]), Kind::Int);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 7", 0, 1}}));
}

TEST_F(Proxies, DeleteRemovesTheInletFromALiveOwner)
{
    Owner *x = owner();
    ASSERT_EQ(inlet_count(&x->ob), 3);
    proxy_delete(x->proxies[0]);
    x->proxies[0] = nullptr;
    EXPECT_EQ(inlet_count(&x->ob), 2);
    send(inlet_nth(&x->ob, 1), Kind::Bang);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"bang", 2, 2}}));
}

TEST_F(Proxies, AFreedOwnerIsNeverCalled)
{
    // The mute owner leaves its proxies behind; an owner that frees its proxies leaves none.
    Owner *mute = owner(muteClass());
    void *stranded = mute->proxies[0];
    void *alsoStranded = mute->proxies[1];
    object_free(mute);
    ASSERT_FALSE(zov::live_object_contains(mute));
    zovtest::consoleLines();
    send(static_cast<t_object *>(stranded), Kind::Int);
    send(static_cast<t_object *>(stranded), Kind::Anything);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"proxy: \"int\" not delivered, the owner is gone",
                                                                 "proxy: \"foo\" not delivered, the owner is gone"}));
    // Its record went with the owner: the proxy no longer points at it.
    EXPECT_EQ(proxy_getinletptr(stranded), nullptr);
    object_free(stranded);
    object_free(alsoStranded);

    Owner *x = owner();
    void *p = x->proxies[0];
    object_free(x);
    EXPECT_FALSE(zov::live_object_contains(p));
}

TEST_F(Proxies, AnOwnerFreedByItsOwnCallIsNotWrittenAfterIt)
{
    // Restoring the inlet field after the call would write into the freed owner (the address
    // sanitizer run catches that); each inlet, and a nested pass, must see the owner gone.
    for (long inlet : {1L, 2L}) {
        Owner *x = owner(selfFreeingClass());
        sendInto(&x->ob, inlet, 5);
        EXPECT_FALSE(zov::live_object_contains(x));
    }
    Owner *outer = owner();
    Owner *inner = owner(selfFreeingClass());
    g_nestTarget = &inner->ob;
    g_nestInlet = 1;
    sendInto(&outer->ob, 2, 105);
    EXPECT_FALSE(zov::live_object_contains(inner));
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 105", 2, 2}, {"after", 2, 2}}));
}

TEST_F(Proxies, AFreedProxyLeavesNoRecordAimedAtIt)
{
    Owner *x = owner();
    t_inlet *record = proxy_getinletptr(x->proxies[0]);
    object_free(x->proxies[0]);
    x->proxies[0] = nullptr;
    EXPECT_EQ(record->i_target, nullptr);
    send(inlet_nth(&x->ob, 1), Kind::Int);
    EXPECT_TRUE(g_seen.empty());
}

namespace {

std::atomic<long> g_wrongNumbers{0};
std::atomic<long> g_calls{0};

void countInlet(Owner *x, t_atom_long expected)
{
    g_calls++;
    if (proxy_getinlet(&x->ob) != expected)
        g_wrongNumbers++;
    std::this_thread::yield();
    if (proxy_getinlet(&x->ob) != expected)
        g_wrongNumbers++;
}

} // namespace

TEST_F(Proxies, EachThreadSeesItsOwnInlet)
{
    static t_class *const c = [] {
        t_class *k = class_new("proxy_test_threads", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
        class_addmethod(k, asMethod(countInlet), "int", ATOM_LONG, 0);
        return k;
    }();
    auto *x = static_cast<Owner *>(object_alloc(c));
    void *two = proxy_new(x, 2, nullptr);
    void *one = proxy_new(x, 1, nullptr);
    g_wrongNumbers = 0;
    g_calls = 0;
    auto run = [x](long inlet) {
        t_atom a = longAtom(inlet);
        for (int i = 0; i < 2000; i++)
            typedmess(inlet_nth(&x->ob, inlet), gensym("int"), 1, &a);
    };
    std::thread t1(run, 1), t2(run, 2);
    t1.join();
    t2.join();
    EXPECT_EQ(g_calls.load(), 4000);
    EXPECT_EQ(g_wrongNumbers.load(), 0);
    object_free(one);
    object_free(two);
    object_free(x);
}

namespace {

/* What an owner of the changing class does to its own inlets inside its "int" call, before it
   asks which inlet the message came through. */
void (*g_change)(Owner *) = nullptr;

void changeThenSee(Owner *x, t_atom_long v)
{
    g_change(x);
    see(x, "int " + std::to_string(v));
}

t_class *changingClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("proxy_test_changing", nullptr, asMethod(freeOwner), sizeof(Owner), nullptr, 0, 0);
        class_addmethod(k, asMethod(changeThenSee), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

} // namespace

TEST_F(Proxies, TheInletNumberFollowsInletsChangedDuringTheCall)
{
    // The message comes through inlet 2. The number is taken from the record the call began
    // with only while that record still aims at the proxy; any record freed meanwhile makes
    // the owner's chain decide.
    const struct {
        const char *change;
        void (*act)(Owner *);
        Seen seen;
    } cases[] = {
        {"nothing", [](Owner *) {}, {"int 7", 2, 2}},
        {"inlet 1 deleted", [](Owner *x) { proxy_delete(x->proxies[0]); x->proxies[0] = nullptr; }, {"int 7", 2, 2}},
        {"record aimed back at the owner", [](Owner *x) { proxy_setinletptr(x->proxies[1], nullptr); }, {"int 7", 0, 2}},
        {"another record given", [](Owner *x) {
             proxy_setinletptr(x->proxies[1], c_inlet_new(&x->ob, &x->ob, nullptr, nullptr));
         }, {"int 7", 2, 2}},
        {"own inlet deleted", [](Owner *x) { proxy_delete(x->proxies[1]); x->proxies[1] = nullptr; }, {"int 7", 0, 2}},
        {"inlet 1 deleted, then aimed back", [](Owner *x) {
             proxy_delete(x->proxies[0]);
             x->proxies[0] = nullptr;
             proxy_setinletptr(x->proxies[1], nullptr);
         }, {"int 7", 0, 2}},
    };
    for (const auto &c : cases) {
        Owner *x = owner(changingClass());
        g_change = c.act;
        g_seen.clear();
        sendInto(&x->ob, 2, 7);
        EXPECT_EQ(g_seen, std::vector<Seen>{c.seen}) << c.change;
        EXPECT_EQ(proxy_getinlet(&x->ob), 0) << c.change;
    }
}

TEST_F(Proxies, AnInletCallsAMethodItsProxyWasGivenLater)
{
    // Inlets call the proxy's own functions without looking while the proxy answers with
    // them; a proxy object given a method of its own is looked up again.
    Owner *x = owner();
    send(inlet_nth(&x->ob, 1), Kind::Int);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 7", 1, 1}}));
    static std::vector<std::string> own;
    own.clear();
    object_addmethod(static_cast<t_object *>(x->proxies[0]),
                     asMethod(+[](t_object *, t_atom_long v) { own.push_back("own int " + std::to_string(v)); }),
                     "int", ATOM_LONG, 0);
    g_seen.clear();
    send(inlet_nth(&x->ob, 1), Kind::Int);
    send(inlet_nth(&x->ob, 2), Kind::Int);
    EXPECT_EQ(own, std::vector<std::string>{"own int 7"});
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 7", 2, 2}}));
}

namespace {

/* A direct "int" as an owner gives its proxies: values under 50 it records itself (with the
   inlet and field the owner would see), the others it hands to the marked call. */
void directInt(t_proxy *p, t_atom_long v)
{
    if (v >= 50) {
        zov::proxies::intMarked(p, v);
        return;
    }
    see(reinterpret_cast<Owner *>(p->p_owner), "direct " + std::to_string(v) + " at " + std::to_string(p->p_inletnum));
}

void onOtherInt(Owner *x, t_atom_long v) { see(x, "other " + std::to_string(v)); }

void sendInt(t_object *receiver, t_atom_long v)
{
    t_atom a = longAtom(v);
    typedmess(receiver, gensym("int"), 1, &a);
}

} // namespace

TEST_F(Proxies, ADirectIntServesOnlyWhileTheProxyStillCallsTheMethodItStandsFor)
{
    // A direct "int" is called unmarked in place of the owner's "int", through the inlet and
    // sent to the proxy itself; what it hands back is marked; a proxy whose method was
    // changed, or whose direct "int" was taken away, calls the owner's method marked.
    enum class Change { None, OtherMethod, DirectRemoved };
    const struct {
        Change change;
        bool toProxy;
        long inlet;
        t_atom_long value;
        Seen seen;
    } cases[] = {
        {Change::None, false, 1, 7, {"direct 7 at 1", 0, 0}},
        {Change::None, false, 2, 7, {"direct 7 at 2", 0, 0}},
        {Change::None, true, 2, 7, {"direct 7 at 2", 0, 0}},
        {Change::None, false, 2, 60, {"int 60", 2, 2}},
        {Change::None, true, 1, 60, {"int 60", 1, 1}},
        {Change::OtherMethod, false, 1, 7, {"other 7", 1, 1}},
        {Change::OtherMethod, true, 1, 7, {"other 7", 1, 1}},
        {Change::DirectRemoved, false, 1, 7, {"int 7", 1, 1}},
        {Change::DirectRemoved, true, 1, 7, {"int 7", 1, 1}},
    };
    for (const auto &c : cases) {
        Owner *x = owner();
        for (void *p : {x->proxies[0], x->proxies[1]})
            zov::proxies::setDirectInt(p, asMethod(onInt), &directInt);
        auto *proxy = static_cast<t_proxy *>(x->proxies[c.inlet - 1]);
        if (c.change == Change::OtherMethod)
            proxy->p_int = asMethod(onOtherInt);
        if (c.change == Change::DirectRemoved)
            zov::proxies::setDirectInt(proxy, asMethod(onInt), nullptr);
        g_seen.clear();
        sendInt(c.toProxy ? &proxy->p_ob : inlet_nth(&x->ob, c.inlet), c.value);
        EXPECT_EQ(g_seen, std::vector<Seen>{c.seen}) << c.inlet << " " << c.value << " " << static_cast<int>(c.change);
        EXPECT_EQ(proxy_getinlet(&x->ob), 0);
        EXPECT_EQ(x->inletField, 0);
    }
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(Proxies, ADirectIntIsNotTakenForAnOwnerItsRecordNoLongerVouchesFor)
{
    // The proxy given a lone record (its old one aimed back at the owner): the owner is no
    // longer known alive by the proxy's record, so the message goes the asking way, marked
    // (the owner's chain no longer leads to the proxy, so only the field tells the inlet).
    Owner *x = owner();
    auto *proxy = static_cast<t_proxy *>(x->proxies[0]);
    zov::proxies::setDirectInt(proxy, asMethod(onInt), &directInt);
    t_inlet *lone = c_inlet_new(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(lone, nullptr);
    proxy_setinletptr(proxy, lone);
    sendInt(&proxy->p_ob, 7);
    sendInt(reinterpret_cast<t_object *>(lone), 8);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{"int 7", 0, 1}, {"int 8", 0, 1}}));
    proxy_setinletptr(proxy, nullptr);
    object_free(lone);
}

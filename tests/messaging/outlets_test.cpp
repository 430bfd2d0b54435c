#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/dll.h"
#include "messaging/inlets.h"
#include "messaging/methodcache.h"
#include "kernel/memory.h"
#include "messaging/outlets.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "testatoms.h"
#include "testconsole.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

using zov::asMethod;

/* A test object: one store field, and whatever its outlets are. */
struct Node {
    t_object ob;
    t_hashtab *obex;
    int id;
};

/* What a node received: which node, by which method, with which value or selector. */
struct Call {
    int node;
    std::string method;
    double value = 0;

    bool operator==(const Call &) const = default;
};

void PrintTo(const Call &c, std::ostream *out) { *out << "{" << c.node << ", " << c.method << ", " << c.value << "}"; }

std::vector<Call> g_calls;
/* What a node does after recording a message; null does nothing else. */
void (*g_reaction)(Node *x, t_atom_long value) = nullptr;

void record(Node *x, const char *m, double v)
{
    g_calls.push_back({x->id, m, v});
}

void onBang(Node *x)
{
    record(x, "bang", 0);
    if (g_reaction)
        g_reaction(x, 0);
}
void onInt(Node *x, t_atom_long v)
{
    record(x, "int", static_cast<double>(v));
    if (g_reaction)
        g_reaction(x, v);
}
void onFloat(Node *x, double v)
{
    record(x, "float", v);
    if (g_reaction)
        g_reaction(x, 0);
}
void onIn1(Node *x, t_atom_long v) { record(x, "in1", static_cast<double>(v)); }
void onIn2(Node *x, t_atom_long v) { record(x, "in2", static_cast<double>(v)); }
void onAnything(Node *x, t_symbol *s, long argc, t_atom *)
{
    record(x, s->s_name, static_cast<double>(argc));
    if (g_reaction)
        g_reaction(x, 0);
}
void onList(Node *x, t_symbol *, long argc, t_atom *)
{
    record(x, "list", static_cast<double>(argc));
    if (g_reaction)
        g_reaction(x, 0);
}
void onExact(Node *x, t_atom_long v)
{
    record(x, "exact", static_cast<double>(v));
    if (g_reaction)
        g_reaction(x, v);
}
void onMonitor(Node *x, t_symbol *s, long argc, t_atom *argv)
{
    double v = argc > 0 && argv[0].a_type == ATOM_LONG ? static_cast<double>(argv[0].a_w.w_long) : 0;
    record(x, std::string("monitor ") .append(s->s_name).c_str(), v + 1000 * argc);
}
void onMsg(Node *x, void *a1, void *a2)
{
    record(x, "msg", static_cast<double>(reinterpret_cast<t_ptr_int>(a1) * 10 + reinterpret_cast<t_ptr_int>(a2)));
}

t_class *makeOutletClass(const char *name, bool full)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Node), nullptr, 0);
    class_obexoffset_set(c, offsetof(Node, obex));
    if (full) {
        class_addmethod(c, asMethod(onBang), "bang", 0);
        class_addmethod(c, asMethod(onInt), "int", ATOM_LONG, 0);
        class_addmethod(c, asMethod(onFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(c, asMethod(onIn1), "in1", ATOM_LONG, 0);
        class_addmethod(c, asMethod(onIn2), "in2", ATOM_LONG, 0);
        class_addmethod(c, asMethod(onExact), "exact", ATOM_LONG, 0);
        class_addmethod(c, asMethod(onMonitor), "monitor", ATOM_VARLIST, 0);
        class_addmethod(c, asMethod(onMsg), "msg", ATOM_NOTCALLABLE, 0);
    }
    return c;
}

/* Nodes with bang, int and float methods and no list method. */
t_class *nodeClass()
{
    static t_class *const c = makeOutletClass("outlets_test_node", true);
    return c;
}

/* Nodes that understand only "anything". */
t_class *anythingClass()
{
    static t_class *const c = [] {
        t_class *k = makeOutletClass("outlets_test_anything", false);
        class_addmethod(k, asMethod(onAnything), "anything", ATOM_VARLIST, 0);
        return k;
    }();
    return c;
}

/* Nodes with a list method. */
t_class *listClass()
{
    static t_class *const c = [] {
        t_class *k = makeOutletClass("outlets_test_list", false);
        class_addmethod(k, asMethod(onList), "list", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(onInt), "int", ATOM_LONG, 0);
        return k;
    }();
    return c;
}

/* Nodes with no method at all. */
t_class *emptyClass()
{
    static t_class *const c = makeOutletClass("outlets_test_empty", false);
    return c;
}

using zovtest::Line;
using zovtest::consoleLines;

const long POST = 0, ERROR = 1, WARNING = 2, BUG = 3;

/* The stack-overflow reports the patcher was asked to show: (patcher, object, text, owner). */
struct Report {
    t_object *patcher;
    t_object *object;
    std::string text;
    t_object *owner;
};
std::vector<Report> g_reports;
std::atomic<int> g_reportsMade{0};

void captureReport(t_object *patcher, t_object *x, const char *text, t_object *owner, long, const char *,
                   const char *, t_symbol *)
{
    g_reports.push_back({patcher, x, text, owner});
    ++g_reportsMade;
}

/* Once the scheduling layer runs (another suite started it), the report waits in the
   low-priority queue for the main thread: serve it as the main-thread handler would. */
void serveDeferred()
{
    for (int i = 0; i < 8; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
    }
}

class Outlets : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_calls.clear();
        g_reaction = nullptr;
        g_reports.clear();
        saved_ = zov::app::patcherServices();
        zov::app::PatcherServices s = saved_;
        s.reportInPatcher = captureReport;
        zov::app::setPatcherServices(s);
    }

    void TearDown() override
    {
        g_reaction = nullptr;
        // Cords go before the objects they join, as a patcher removes them.
        for (t_object *x : made_) {
            while (x->o_outlet)
                freeobject(reinterpret_cast<t_object *>(x->o_outlet));
        }
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
        zov::app::setPatcherServices(saved_);
        EXPECT_EQ(zov::outletOverflowCount(), 0);
        expectOutsideEverySend();
    }

    /* The thread outside every send: no depth, nested sends' limit closed, and the senders'
       watch word counting exactly the overflows and the trace. */
    static void expectOutsideEverySend()
    {
        const zov::outlets::SendRecord *r = zov::outlets::sendRecord();
        EXPECT_EQ(r->depth, 0);
        EXPECT_EQ(r->limit, UINTPTR_MAX);
        EXPECT_EQ(zov::trace::sendWatch.load(), zov::outletOverflowCount() + (zov::trace::isOn() ? 1 : 0));
    }

    /* The untyped walks' table below, sent nested in another send or as the outermost. */
    void checkUntypedWalks(bool nested);

    Node *node(int id, t_class *c = nodeClass(), t_object *patcher = nullptr)
    {
        auto *x = static_cast<Node *>(object_alloc(c));
        x->id = id;
        if (patcher)
            object_obex_store(x, gensym("#P"), patcher);
        made_.push_back(&x->ob);
        return x;
    }

    /* A stand-in patcher: its own top-level patcher. */
    t_object *patcher() { return &node(-1, emptyClass())->ob; }

    /* Dismisses the stack-overflow report as the patcher window would. */
    static void dismiss(const Report &report) { object_method(report.owner, gensym("errordismissed")); }

    zov::app::PatcherServices saved_;
    std::vector<t_object *> made_;
};

t_object *ob(Node *x) { return &x->ob; }

/* An untyped outlet of holder and an inlet record of holder passing everything on to it, as a
   subpatcher's inlet box makes them. */
std::pair<t_outlet *, t_inlet *> passingRecord(Node *holder)
{
    t_outlet *passed = c_outlet_new(ob(holder), nullptr);
    return {passed, inlet_append(ob(holder), reinterpret_cast<t_object *>(passed), nullptr, nullptr)};
}

TEST_F(Outlets, ConnectionsMadeByCodeFireNewestFirstAndDepthFirst)
{
    Node *a = node(1);
    Node *b = node(2);
    Node *c = node(3);
    Node *d = node(4);
    t_outlet *out = c_outlet_new(ob(a), gensym("int"));
    t_outlet *fromB = c_outlet_new(ob(b), gensym("int"));
    ASSERT_EQ(outlet_add(out, ob(c)), 0);
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    ASSERT_EQ(outlet_add(fromB, ob(d)), 0);
    g_reaction = [](Node *x, t_atom_long v) {
        if (x->id == 2)
            outlet_int(x->ob.o_outlet, v + 1);
    };
    EXPECT_EQ(outlet_int(out, 5), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 5}, {4, "int", 6}, {3, "int", 5}}));
}

TEST_F(Outlets, TypedOutletsCallTheCachedMethodAndOtherMessagesByName)
{
    Node *a = node(1);
    Node *b = node(2);
    t_outlet *out = c_outlet_new(ob(a), gensym("int"));
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    EXPECT_EQ(outlet_float(out, 2.5), 1);
    EXPECT_EQ(outlet_int(out, 7), 1);
    EXPECT_EQ(outlet_bang(out), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "float", 2.5}, {2, "int", 7}, {2, "bang", 0}}));
}

/* An untyped outlet looks the receiver's method up on every delivery: a method the class
   gains, replaces or an object takes for itself after the connection is the one called, and
   the lookup follows the receiver's class. Sent as the thread's outermost send and nested in
   another (a relay, node 9, passing each number on), which walks in a frame of its own. */
t_outlet *g_untypedOut = nullptr;

TEST_F(Outlets, UntypedOutletsCallTheReceiversCurrentMethod)
{
    for (bool nested : {false, true}) {
        const std::string way = nested ? "nested" : "outermost";
        g_calls.clear();
        t_class *changing = makeOutletClass(("outlets_test_changing_" + way).c_str(), false);
        Node *a = node(1);
        Node *b = node(2, changing);
        Node *c = node(3);
        t_outlet *out = c_outlet_new(ob(a), nullptr);
        t_outlet *outer = c_outlet_new(ob(node(8)), gensym("int"));
        ASSERT_EQ(outlet_add(outer, ob(node(9))), 0);
        g_untypedOut = out;
        g_reaction = [](Node *x, t_atom_long v) {
            if (x->id == 9) {
                EXPECT_EQ(outlet_int(g_untypedOut, v), 1);
            }
        };
        auto send = [&](t_atom_long v) { return nested ? outlet_int(outer, v) : outlet_int(out, v); };
        ASSERT_EQ(outlet_add(out, ob(b)), 0);
        EXPECT_EQ(send(1), 1) << way;
        class_addmethod(changing, asMethod(onInt), "int", ATOM_LONG, 0);
        send(2);
        class_addmethod(changing, asMethod(onIn1), "int", ATOM_LONG, 0);
        send(3);
        ASSERT_EQ(outlet_add(out, ob(c)), 0);
        send(4);
        EXPECT_EQ(object_addmethod(ob(b), asMethod(onIn2), "int", ATOM_LONG, 0), ZOV_ERR_NONE);
        send(5);
        g_reaction = nullptr;
        std::erase_if(g_calls, [](const Call &call) { return call.node == 9; });
        EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 2}, {2, "in1", 3}, {3, "int", 4}, {2, "in1", 4},
                                              {3, "int", 5}, {2, "in2", 5}}))
            << way;
        EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"int\""}})) << way;
    }
}

/* A nested untyped walk keeps the method it found by name for the next receiver of the same
   class, and sends through a receiving outlet (a receive's, under its hub) itself; the
   thread's outermost send walks in its own frame. Whatever the first receiver changes during
   its delivery, the later ones must see, whichever send walks: nodes 1 and 2 of one class on
   the walked outlet, then an outlet passing the number on to node 3 of that class. */
struct Walked {
    t_outlet *walked, *passing;
    Node *second, *third, *watcher;
    t_class *shared;
    void (*change)();
} g_w{};

void Outlets::checkUntypedWalks(bool nested)
{
    struct Case {
        const char *name;
        const char *passingType; /* the passing outlet's type */
        void (*change)();
        std::vector<Call> expected;
        std::vector<Line> console = {};
    } cases[] = {
        {"nothing", nullptr, [] {}, {{1, "int", 4}, {2, "int", 4}, {3, "int", 4}}},
        {"nothing, the passing outlet typed", "int", [] {}, {{1, "int", 4}, {2, "int", 4}, {3, "int", 4}}},
        {"the class's method replaced", nullptr,
         [] { class_addmethod(g_w.shared, asMethod(onIn1), "int", ATOM_LONG, 0); },
         {{1, "int", 4}, {2, "in1", 4}, {3, "in1", 4}}},
        /* Once one object has methods of its own, its class's objects are asked one by one,
           and node 3, with none of its own, no longer answers by name. */
        {"the second node's own method", nullptr,
         [] { object_addmethod(ob(g_w.second), asMethod(onIn2), "int", ATOM_LONG, 0); },
         {{1, "int", 4}, {2, "in2", 4}},
         {{ERROR, "doesn't understand \"int\""}}},
        {"a monitor on the passing outlet's cord", nullptr,
         [] { outlet_addmonitor(g_w.passing, ob(g_w.watcher), ob(g_w.third), gensym("monitor"), DLL_FLAG_MONITORED); },
         {{1, "int", 4}, {2, "int", 4}, {9, "monitor int", 1004}, {3, "int", 4}}},
        {"the passing outlet's cord removed", nullptr, [] { outlet_rm(g_w.passing, ob(g_w.third)); },
         {{1, "int", 4}, {2, "int", 4}}},
        {"a second cord on the passing outlet", nullptr, [] { outlet_add(g_w.passing, ob(g_w.watcher)); },
         {{1, "int", 4}, {2, "int", 4}, {9, "int", 4}, {3, "int", 4}}},
        {"the passing outlet disconnected", nullptr, [] { outlet_rm(g_w.walked, reinterpret_cast<t_object *>(g_w.passing)); },
         {{1, "int", 4}, {2, "int", 4}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        g_calls.clear();
        g_w.shared = makeOutletClass(("outlets_test_walked_" + std::to_string(n++)).c_str(), true);
        Node *first = node(1, g_w.shared);
        g_w.second = node(2, g_w.shared);
        g_w.third = node(3, g_w.shared);
        g_w.watcher = node(9);
        g_w.walked = c_outlet_new(ob(node(7)), nullptr);
        g_w.passing = c_outlet_new(ob(node(6)), c.passingType ? gensym(c.passingType) : nullptr);
        ASSERT_EQ(outlet_add(g_w.passing, ob(g_w.third)), 0);
        /* Connections made by code fire newest first: 1, 2, then the passing outlet. */
        ASSERT_EQ(outlet_add(g_w.walked, reinterpret_cast<t_object *>(g_w.passing)), 0);
        ASSERT_EQ(outlet_add(g_w.walked, ob(g_w.second)), 0);
        ASSERT_EQ(outlet_add(g_w.walked, ob(first)), 0);
        t_outlet *outer = c_outlet_new(ob(node(8)), gensym("int"));
        ASSERT_EQ(outlet_add(outer, ob(node(5))), 0);
        g_w.change = c.change;
        g_reaction = [](Node *x, t_atom_long v) {
            if (x->id == 5)
                EXPECT_EQ(outlet_int(g_w.walked, v), 1);
            else if (x->id == 1)
                g_w.change();
        };
        EXPECT_EQ(nested ? outlet_int(outer, 4) : outlet_int(g_w.walked, 4), 1) << c.name;
        g_reaction = nullptr;
        std::erase_if(g_calls, [](const Call &call) { return call.node == 5; });
        EXPECT_EQ(g_calls, c.expected) << c.name;
        EXPECT_EQ(consoleLines(), c.console) << c.name;
        zov::ConsoleSink::instance().clear();
    }
}

TEST_F(Outlets, NestedUntypedWalksSeeWhatAnEarlierReceiverChanged) { checkUntypedWalks(true); }

TEST_F(Outlets, OutermostUntypedWalksSeeWhatAnEarlierReceiverChanged) { checkUntypedWalks(false); }

/* An untyped walk whose first receiver's method the thread kept from its last walk serves
   that cord straight from the kept answer, then walks on. Each case sends twice to nodes 1 and
   2 of one class through an untyped outlet, nested in another send and as the thread's
   outermost: the first send leaves the answer kept, the second meets what before() changed
   between the sends and what during() changes in node 1's delivery, and node 2 must see both. */
struct KeptWalk {
    t_outlet *walked;
    Node *first, *second, *watcher;
    t_class *shared;
    void (*during)();
} g_kept{};

TEST_F(Outlets, UntypedWalksStartingFromAKeptAnswerSeeEveryChange)
{
    struct Case {
        const char *name;
        void (*before)();
        void (*during)();
        std::vector<Call> second; /* what the second send delivered */
        std::vector<Line> console = {};
    } cases[] = {
        {"nothing", [] {}, [] {}, {{1, "int", 2}, {2, "int", 2}}},
        {"the class's method replaced before", [] { class_addmethod(g_kept.shared, asMethod(onIn1), "int", ATOM_LONG, 0); },
         [] {}, {{1, "in1", 2}, {2, "in1", 2}}},
        {"the class's method replaced during", [] {},
         [] { class_addmethod(g_kept.shared, asMethod(onIn1), "int", ATOM_LONG, 0); }, {{1, "int", 2}, {2, "in1", 2}}},
        {"the first node's own method before",
         [] { object_addmethod(ob(g_kept.first), asMethod(onIn2), "int", ATOM_LONG, 0); }, [] {},
         {{1, "in2", 2}}, {{ERROR, "doesn't understand \"int\""}}},
        {"the second cord removed during", [] {}, [] { outlet_rm(g_kept.walked, ob(g_kept.second)); }, {{1, "int", 2}}},
        {"a monitor on the first cord before",
         [] { outlet_addmonitor(g_kept.walked, ob(g_kept.watcher), ob(g_kept.first), gensym("monitor"), DLL_FLAG_MONITORED); },
         [] {}, {{9, "monitor int", 1002}, {1, "int", 2}, {2, "int", 2}}},
    };
    int n = 0;
    for (bool nested : {true, false}) {
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (nested ? ", nested" : ", outermost");
            g_kept.shared = makeOutletClass(("outlets_test_kept_" + std::to_string(n++)).c_str(), true);
            g_kept.first = node(1, g_kept.shared);
            g_kept.second = node(2, g_kept.shared);
            g_kept.watcher = node(9);
            g_kept.walked = c_outlet_new(ob(node(7)), nullptr);
            /* Connections made by code fire newest first: 1, then 2. */
            ASSERT_EQ(outlet_add(g_kept.walked, ob(g_kept.second)), 0);
            ASSERT_EQ(outlet_add(g_kept.walked, ob(g_kept.first)), 0);
            t_outlet *outer = c_outlet_new(ob(node(8)), gensym("int"));
            ASSERT_EQ(outlet_add(outer, ob(node(5))), 0);
            g_kept.during = [] {};
            g_reaction = [](Node *x, t_atom_long v) {
                if (x->id == 5)
                    EXPECT_EQ(outlet_int(g_kept.walked, v), 1);
                else if (x->id == 1)
                    g_kept.during();
            };
            EXPECT_EQ(nested ? outlet_int(outer, 1) : outlet_int(g_kept.walked, 1), 1) << name;
            c.before();
            g_kept.during = c.during;
            g_calls.clear();
            EXPECT_EQ(nested ? outlet_int(outer, 2) : outlet_int(g_kept.walked, 2), 1) << name;
            g_reaction = nullptr;
            std::erase_if(g_calls, [](const Call &call) { return call.node == 5; });
            EXPECT_EQ(g_calls, c.second) << name;
            EXPECT_EQ(consoleLines(), c.console) << name;
            zov::ConsoleSink::instance().clear();
        }
    }
}

TEST_F(Outlets, UntypedOutletsServeClassesThatShareACacheSet)
{
    // Three classes whose "int" falls in one set of the thread's method cache: two fit, the
    // third evicts one, and a method changed on any of them is the one called next.
    t_symbol *intName = gensym("int");
    std::vector<t_class *> sharing;
    for (int i = 0; sharing.size() < 3 && i < 2000; ++i) {
        t_class *k = makeOutletClass(("outlets_test_set" + std::to_string(i)).c_str(), true);
        if (sharing.empty() || zov::methodcache::setFor(k, intName) == zov::methodcache::setFor(sharing[0], intName))
            sharing.push_back(k);
    }
    ASSERT_EQ(sharing.size(), 3u);
    Node *a = node(1);
    t_outlet *out = c_outlet_new(ob(a), nullptr);
    for (long i = 0; i < 3; ++i)
        ASSERT_EQ(outlet_add(out, ob(node(10 + i, sharing[static_cast<std::size_t>(i)]))), 0);
    outlet_int(out, 1);
    outlet_int(out, 2);
    class_addmethod(sharing[1], asMethod(onIn1), "int", ATOM_LONG, 0);
    outlet_int(out, 3);
    class_addmethod(sharing[0], asMethod(onIn2), "int", ATOM_LONG, 0);
    class_addmethod(sharing[1], asMethod(onInt), "int", ATOM_LONG, 0);
    outlet_int(out, 4);
    // Connections made by code fire newest first.
    EXPECT_EQ(g_calls, (std::vector<Call>{{12, "int", 1}, {11, "int", 1}, {10, "int", 1},
                                          {12, "int", 2}, {11, "int", 2}, {10, "int", 2},
                                          {12, "int", 3}, {11, "in1", 3}, {10, "int", 3},
                                          {12, "int", 4}, {11, "int", 4}, {10, "in2", 4}}));
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Outlets, TypedBangOutletToAnAnythingReceiverConnectsAndDoesNothing)
{
    Node *a = node(1);
    Node *any = node(2, anythingClass());
    t_outlet *out = c_outlet_new(ob(a), gensym("bang"));
    EXPECT_EQ(outlet_canadd(out, ob(any)), 1);
    EXPECT_EQ(outlet_add(out, ob(any)), 0);
    EXPECT_EQ(outlet_bang(out), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Outlets, UntypedOutletReportsAReceiverWithoutTheMethod)
{
    Node *a = node(1);
    Node *any = node(2, anythingClass());
    t_outlet *out = c_outlet_new(ob(a), nullptr);
    ASSERT_EQ(outlet_add(out, ob(any)), 0);
    EXPECT_EQ(outlet_int(out, 3), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "doesn't understand \"int\""}}));
}

TEST_F(Outlets, NomessTellsBadReceiversAndMessages)
{
    Node *a = node(1);
    t_object fake{};
    nomess(ob(a), gensym("zap"));
    nomess(ob(a), nullptr);
    nomess(&fake, gensym("zap"));
    EXPECT_EQ(consoleLines(), (std::vector<Line>{
                                  {ERROR, "doesn't understand \"zap\""}, {ERROR, "bad message"}, {ERROR, "bad receiver"}}));
}

TEST_F(Outlets, AddRefusesDuplicatesAndReceiversWithoutUsableMethods)
{
    Node *a = node(1);
    Node *b = node(2);
    Node *empty = node(3, emptyClass());
    t_outlet *out = c_outlet_new(ob(a), gensym("int"));
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    EXPECT_EQ(outlet_canadd(out, ob(b)), 0);
    EXPECT_TRUE(consoleLines().empty());
    EXPECT_EQ(outlet_add(out, ob(b)), 1);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{WARNING, "outlet_add: already in table"}}));
    EXPECT_EQ(outlet_canadd(out, ob(empty)), 0);
    EXPECT_EQ(outlet_add(out, ob(empty)), 1);
    EXPECT_EQ(outlet_add(out, nullptr), 1);
    EXPECT_TRUE(consoleLines().empty());
    outlet_rm(out, ob(empty));
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{BUG, "outlet_rm: wasn't in table"}}));
}

TEST_F(Outlets, AnInletThatRefusesTheTypeIsReportedWithBothClassNames)
{
    Node *a = node(1);
    Node *b = node(2);
    t_inlet *in = c_inlet_new(ob(b), ob(b), gensym("int"), gensym("in1"));
    t_outlet *bangs = c_outlet_new(ob(a), gensym("bang"));
    t_outlet *lists = c_outlet_new(ob(a), gensym("list"));
    EXPECT_EQ(outlet_canadd(bangs, reinterpret_cast<t_object *>(in)), 0);
    EXPECT_EQ(outlet_add(bangs, reinterpret_cast<t_object *>(in)), 1);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "can't connect (outlets_test_node) to (outlets_test_node)"},
                                                 {POST, "(doesn't match \"bang\")"}}));
    EXPECT_EQ(outlet_add(lists, reinterpret_cast<t_object *>(in)), 0);
    EXPECT_EQ(outlet_connected(lists, ob(b)), 1);
    EXPECT_EQ(outlet_connected(lists, ob(a)), 0);
    EXPECT_EQ(in->i_connected ? in->i_connected->d_x2 : nullptr, reinterpret_cast<method>(lists));
    outlet_rm(lists, reinterpret_cast<t_object *>(in));
    EXPECT_EQ(in->i_connected, nullptr);
}

TEST_F(Outlets, ListsAreDistributedRightToLeftOverTheInlets)
{
    Node *a = node(1);
    Node *b = node(2);
    c_inlet_new(ob(b), ob(b), gensym("int"), gensym("in2"));
    c_inlet_new(ob(b), ob(b), gensym("int"), gensym("in1"));
    t_outlet *out = c_outlet_new(ob(a), nullptr);
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    t_atom three[] = {longAtom(1), longAtom(2), longAtom(3)};
    EXPECT_EQ(outlet_list(out, gensym("list"), 3, three), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "in1", 2}, {2, "in2", 3}, {2, "int", 1}}));

    g_calls.clear();
    t_atom mixed[] = {floatAtom(1.5), symbolAtom("skip"), floatAtom(-2.7), longAtom(9)};
    outlet_list(out, gensym("list"), 4, mixed);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "in2", -2}, {2, "float", 1.5}}));

    g_calls.clear();
    EXPECT_EQ(outlet_list(out, gensym("list"), 0, nullptr), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Outlets, ListsGoToAListMethodWhenThereIsOne)
{
    Node *a = node(1);
    Node *l = node(2, listClass());
    t_outlet *out = c_outlet_new(ob(a), gensym("list"));
    ASSERT_EQ(outlet_add(out, ob(l)), 0);
    t_atom two[] = {longAtom(1), longAtom(2)};
    outlet_list(out, gensym("whatever"), 2, two);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "list", 2}}));
}

void onObjectList(Node *x, t_symbol *, long argc, t_atom *) { record(x, "object list", static_cast<double>(argc)); }

/* Lists ask the receiver for its list method on every send: one added to the class or to
   the object later is used from then on. */
TEST_F(Outlets, ListsFindAListMethodAddedLater)
{
    t_class *changing = makeOutletClass("outlets_test_changing_list", false);
    class_addmethod(changing, asMethod(onInt), "int", ATOM_LONG, 0);
    Node *a = node(1);
    Node *b = node(2, changing);
    t_outlet *out = c_outlet_new(ob(a), gensym("list"));
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    t_atom two[] = {longAtom(7), longAtom(8)};
    outlet_list(out, gensym("list"), 2, two);
    class_addmethod(changing, asMethod(onList), "list", ATOM_VARLIST, 0);
    outlet_list(out, gensym("list"), 2, two);
    EXPECT_EQ(object_addmethod(ob(b), asMethod(onObjectList), "list", ATOM_VARLIST, 0), ZOV_ERR_NONE);
    outlet_list(out, gensym("list"), 2, two);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 7}, {2, "list", 2}, {2, "object list", 2}}));
}

/* A list sent inside another send, the common case of a chain (pack into unpack), finds the
   receiver's list method in the thread's method cache without a frame of its own. Whatever the
   first of two receivers of one class changes while it handles the list, the second must see. */
struct NestedLists {
    t_outlet *walked;
    Node *second;
    t_class *shared;
    void (*change)();
} g_nl{};

TEST_F(Outlets, NestedListSendsSeeWhatAnEarlierReceiverChanged)
{
    struct Case {
        const char *name;
        void (*change)();
        std::vector<Call> expected;
    } cases[] = {
        {"nothing", [] {}, {{1, "list", 2}, {2, "list", 2}}},
        {"the class's list method replaced",
         [] { class_addmethod(g_nl.shared, asMethod(onObjectList), "list", ATOM_VARLIST, 0); },
         {{1, "list", 2}, {2, "object list", 2}}},
        {"the second node's own list method",
         [] { object_addmethod(ob(g_nl.second), asMethod(onObjectList), "list", ATOM_VARLIST, 0); },
         {{1, "list", 2}, {2, "object list", 2}}},
        {"a monitor on the second node's cord",
         [] { outlet_addmonitor(g_nl.walked, ob(g_nl.second), ob(g_nl.second), gensym("monitor"), DLL_FLAG_MONITORED); },
         {{1, "list", 2}, {2, "monitor list", 2007}, {2, "list", 2}}},
        {"the second node's cord removed", [] { outlet_rm(g_nl.walked, ob(g_nl.second)); }, {{1, "list", 2}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        g_calls.clear();
        g_nl.shared = makeOutletClass(("outlets_test_nested_list_" + std::to_string(n++)).c_str(), true);
        class_addmethod(g_nl.shared, asMethod(onList), "list", ATOM_VARLIST, 0);
        Node *first = node(1, g_nl.shared);
        g_nl.second = node(2, g_nl.shared);
        g_nl.walked = c_outlet_new(ob(node(7)), nullptr);
        /* Connections made by code fire newest first: 1, then 2. */
        ASSERT_EQ(outlet_add(g_nl.walked, ob(g_nl.second)), 0);
        ASSERT_EQ(outlet_add(g_nl.walked, ob(first)), 0);
        t_outlet *outer = c_outlet_new(ob(node(8)), gensym("int"));
        ASSERT_EQ(outlet_add(outer, ob(node(5))), 0);
        /* Sent twice, so that the second send finds the answers the first left in the cache. */
        for (int round = 0; round < 2; ++round) {
            g_calls.clear();
            g_nl.change = round == 0 ? +[] {} : c.change;
            g_reaction = [](Node *x, t_atom_long) {
                static t_atom two[] = {longAtom(7), longAtom(8)};
                if (x->id == 5)
                    EXPECT_EQ(outlet_list(g_nl.walked, gensym("list"), 2, two), 1);
                else if (x->id == 1)
                    g_nl.change();
            };
            EXPECT_EQ(outlet_int(outer, 4), 1) << c.name;
            g_reaction = nullptr;
        }
        std::erase_if(g_calls, [](const Call &call) { return call.node == 5; });
        EXPECT_EQ(g_calls, c.expected) << c.name;
        EXPECT_TRUE(consoleLines().empty()) << c.name;
    }
}

void onOtherList(Node *x, t_symbol *, long argc, t_atom *) { record(x, "other list", static_cast<double>(argc)); }

t_outlet *g_nestedListOut = nullptr;

TEST_F(Outlets, NestedListSendsCallTheListMethodOfEachReceiversClass)
{
    // Receivers of three classes, more than a chain usually meets, in turn on one outlet, its
    // lists sent inside another send: each gets its own class's list method, before and after
    // one class's method is replaced.
    t_class *kinds[3];
    void (*lists[3])(Node *, t_symbol *, long, t_atom *) = {onList, onObjectList, onOtherList};
    for (int i = 0; i < 3; ++i) {
        kinds[i] = makeOutletClass(("outlets_test_list_kind" + std::to_string(i)).c_str(), false);
        class_addmethod(kinds[i], asMethod(lists[i]), "list", ATOM_VARLIST, 0);
    }
    g_nestedListOut = c_outlet_new(ob(node(7)), nullptr);
    /* Connections made by code fire newest first: 10, 11, 12, 13. */
    const int classOf[] = {0, 1, 2, 0};
    for (int i = 3; i >= 0; --i)
        ASSERT_EQ(outlet_add(g_nestedListOut, ob(node(10 + i, kinds[classOf[i]]))), 0);
    t_outlet *outer = c_outlet_new(ob(node(8)), gensym("int"));
    ASSERT_EQ(outlet_add(outer, ob(node(5))), 0);
    g_reaction = [](Node *x, t_atom_long) {
        static t_atom two[] = {longAtom(7), longAtom(8)};
        if (x->id == 5) {
            EXPECT_EQ(outlet_list(g_nestedListOut, gensym("list"), 2, two), 1);
        }
    };
    const std::vector<Call> before{{5, "int", 1}, {10, "list", 2}, {11, "object list", 2}, {12, "other list", 2}, {13, "list", 2}};
    for (int round = 0; round < 2; ++round) {
        g_calls.clear();
        EXPECT_EQ(outlet_int(outer, 1), 1);
        EXPECT_EQ(g_calls, before) << "round " << round;
    }
    class_addmethod(kinds[1], asMethod(onOtherList), "list", ATOM_VARLIST, 0);
    g_calls.clear();
    EXPECT_EQ(outlet_int(outer, 1), 1);
    g_reaction = nullptr;
    EXPECT_EQ(g_calls, (std::vector<Call>{{5, "int", 1}, {10, "list", 2}, {11, "other list", 2}, {12, "other list", 2}, {13, "list", 2}}));
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Outlets, StdfloatTruncatesTowardZeroAndSaturates)
{
    Node *a = node(1);
    stdfloat(ob(a), -2.7);
    stdfloat(ob(a), 1e300);
    stdfloat(ob(a), -1e300);
    stdfloat(ob(a), std::nan(""));
    EXPECT_EQ(g_calls, (std::vector<Call>{{1, "int", -2}, {1, "int", static_cast<double>(INT64_MAX)}, {1, "int", static_cast<double>(INT64_MIN)}, {1, "int", 0}}));
}

/* A receiver removing its own connection and the next one during every kind of send: the
   send goes on to the connection after them and never reads a freed record. */
struct SendKind {
    const char *name;
    const char *type;   /* the outlet's type */
    t_class *(*receiverClass)();
    long (*send)(t_outlet *x);
};

t_outlet *g_removing = nullptr;
t_object *g_secondReceiver = nullptr;

t_atom g_one[] = {longAtom(4)};

long sendBang(t_outlet *x) { return outlet_bang(x); }
long sendInt(t_outlet *x) { return outlet_int(x, 4); }
long sendFloat(t_outlet *x) { return outlet_float(x, 4); }
long sendList(t_outlet *x) { return outlet_list(x, gensym("list"), 1, g_one); }
long sendAnything(t_outlet *x) { return outlet_anything(x, gensym("exact"), 1, g_one); }
long sendExact(t_outlet *x) { return outlet_anything_exact(x, gensym("exact"), 1, g_one); }

long (*g_relayedSend)(t_outlet *) = nullptr;

/* Each kind of send served by receivers that remove connections, made from outside any send
   and nested in the delivery of another send (node 9 relays), so that the removed records
   outlive the walk whichever send is the thread's outermost. */
TEST_F(Outlets, AReceiverRemovingConnectionsDuringASendNeverStopsOrBreaksIt)
{
    const SendKind kinds[] = {
        {"bang typed", "bang", nodeClass, sendBang},   {"bang untyped", nullptr, nodeClass, sendBang},
        {"int typed", "int", nodeClass, sendInt},      {"int untyped", nullptr, nodeClass, sendInt},
        {"float typed", "float", nodeClass, sendFloat}, {"float untyped", nullptr, nodeClass, sendFloat},
        {"list", "list", listClass, sendList},          {"anything", nullptr, nodeClass, sendAnything},
        {"anything exact", nullptr, nodeClass, sendExact},
    };
    for (bool nested : {false, true}) {
        for (const SendKind &k : kinds) {
            const std::string name = std::string(k.name) + (nested ? " nested" : "");
            g_calls.clear();
            Node *sender = node(0);
            Node *first = node(1, k.receiverClass());
            Node *second = node(2, k.receiverClass());
            Node *third = node(3, k.receiverClass());
            t_outlet *out = c_outlet_new(ob(sender), k.type ? gensym(k.type) : nullptr);
            ASSERT_EQ(outlet_add(out, ob(third)), 0) << name;
            ASSERT_EQ(outlet_add(out, ob(second)), 0) << name;
            ASSERT_EQ(outlet_add(out, ob(first)), 0) << name;
            g_removing = out;
            g_secondReceiver = ob(second);
            g_relayedSend = k.send;
            g_reaction = [](Node *x, t_atom_long) {
                if (x->id == 9) {
                    EXPECT_EQ(g_relayedSend(g_removing), 1);
                } else if (x->id == 1) {
                    outlet_rm(g_removing, &x->ob);
                    outlet_rm(g_removing, g_secondReceiver);
                }
            };
            if (nested) {
                Node *relay = node(9);
                t_outlet *outer = c_outlet_new(ob(node(8)), gensym("bang"));
                ASSERT_EQ(outlet_add(outer, ob(relay)), 0) << name;
                EXPECT_EQ(outlet_bang(outer), 1) << name;
                ASSERT_FALSE(g_calls.empty()) << name;
                EXPECT_EQ(g_calls.front().node, 9) << name;
                g_calls.erase(g_calls.begin());
            } else {
                EXPECT_EQ(k.send(out), 1) << name;
            }
            g_reaction = nullptr;
            ASSERT_EQ(g_calls.size(), 2u) << name;
            EXPECT_EQ(g_calls[0].node, 1) << name;
            EXPECT_EQ(g_calls[1].node, 3) << name;
            EXPECT_EQ(outlet_get(out), ob(third)) << name;
            EXPECT_EQ(outlet_connected(out, ob(first)) + outlet_connected(out, ob(second)), 0) << name;
        }
    }
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Outlets, AReceiverFreeingTheSendingOutletEndsTheSendSafely)
{
    Node *sender = node(0);
    Node *first = node(1);
    Node *second = node(2);
    t_outlet *out = c_outlet_new(ob(sender), gensym("int"));
    outlet_add(out, ob(second));
    outlet_add(out, ob(first));
    g_removing = out;
    g_reaction = [](Node *x, t_atom_long) {
        if (x->id == 1)
            freeobject(reinterpret_cast<t_object *>(g_removing));
    };
    EXPECT_EQ(outlet_int(out, 1), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{1, "int", 1}}));
    EXPECT_EQ(ob(sender)->o_outlet, nullptr);
}

TEST_F(Outlets, MonitorsSeeEveryDeliveryUntilRemoved)
{
    Node *a = node(1);
    Node *b = node(2);
    Node *watch = node(9);
    t_outlet *out = c_outlet_new(ob(a), gensym("int"));
    outlet_add(out, ob(b));
    outlet_addmonitor(out, ob(watch), ob(b), gensym("monitor"), DLL_FLAG_MONITORED);
    outlet_int(out, 5);
    outlet_bang(out);
    t_atom atoms[] = {longAtom(1), longAtom(2)};
    outlet_list(out, gensym("list"), 2, atoms);
    EXPECT_EQ(g_calls, (std::vector<Call>{{9, "monitor int", 1005},
                                          {2, "int", 5},
                                          {9, "monitor bang", 1000},
                                          {2, "bang", 0},
                                          {9, "monitor list", 2001},
                                          {2, "int", 1}}));
    g_calls.clear();
    outlet_removemonitor(out, ob(b), gensym("monitor"), DLL_FLAG_MONITORED);
    EXPECT_EQ(out->o_connections->d_flags, 0);
    outlet_int(out, 6);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 6}}));

    /* A breakpoint alone, with the trace off, neither stops nor tells a monitor. */
    g_calls.clear();
    out->o_connections->d_flags = DLL_FLAG_BREAKPOINT;
    outlet_int(out, 7);
    out->o_connections->d_flags = 0;
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 7}}));

    /* Outlets typed bang and float show their own message too. */
    t_outlet *bangs = c_outlet_new(ob(a), gensym("bang"));
    t_outlet *floats = c_outlet_new(ob(a), gensym("float"));
    for (t_outlet *o : {bangs, floats}) {
        outlet_add(o, ob(b));
        outlet_addmonitor(o, ob(watch), ob(b), gensym("monitor"), DLL_FLAG_MONITORED);
    }
    g_calls.clear();
    outlet_bang(bangs);
    outlet_float(floats, 2.5);
    EXPECT_EQ(g_calls, (std::vector<Call>{{9, "monitor bang", 1000}, {2, "bang", 0}, {9, "monitor float", 1000},
                                          {2, "float", 2.5}}));
}

/* Sends nested in another send take the short way when nothing watches, and code that does
   not inline the sends (C callers, loaded externals) reaches the same sends by address: every
   way must deliver, tell monitors and skip removed connections as the outermost send does,
   out of outlets typed with their message and out of untyped ones (which a send by address
   walks without the nested frame). */
struct SendWay {
    const char *name;
    bool nested;
    long (*bang)(t_outlet *);
    long (*integer)(t_outlet *, t_atom_long);
    long (*real)(t_outlet *, double);
};

long (*volatile g_bangByAddress)(t_outlet *) = &outlet_bang;
long (*volatile g_intByAddress)(t_outlet *, t_atom_long) = &outlet_int;
long (*volatile g_floatByAddress)(t_outlet *, double) = &outlet_float;

long inlineBang(t_outlet *x) { return outlet_bang(x); }
long inlineInt(t_outlet *x, t_atom_long n) { return outlet_int(x, n); }
long inlineFloat(t_outlet *x, double v) { return outlet_float(x, v); }

const SendWay *g_way = nullptr;
t_outlet *g_typed[3] = {};
t_object *g_gone = nullptr;

TEST_F(Outlets, NestedAndExportedSendsDeliverAsTheOutermostDoes)
{
    const SendWay ways[] = {
        {"inline outermost", false, inlineBang, inlineInt, inlineFloat},
        {"inline nested", true, inlineBang, inlineInt, inlineFloat},
        {"by address outermost", false, g_bangByAddress, g_intByAddress, g_floatByAddress},
        {"by address nested", true, g_bangByAddress, g_intByAddress, g_floatByAddress},
    };
    Node *a = node(1);
    Node *b = node(2);
    Node *gone = node(3);
    Node *watch = node(9);
    Node *relay = node(8);
    const char *types[] = {"bang", "int", "float"};
    t_outlet *typed[3];
    t_outlet *untyped[3];
    for (int i = 0; i < 3; ++i) {
        typed[i] = c_outlet_new(ob(a), gensym(types[i]));
        untyped[i] = c_outlet_new(ob(a), nullptr);
    }
    t_outlet *outer = c_outlet_new(ob(node(7)), gensym("bang"));
    outlet_add(outer, ob(relay));
    g_gone = ob(gone);
    /* The relay sends on every typed outlet; b removes gone's connection from the outlet that
       serves it, before the walk reaches gone. */
    g_reaction = [](Node *x, t_atom_long) {
        if (x->id == 8) {
            EXPECT_EQ(g_way->bang(g_typed[0]), 1);
            EXPECT_EQ(g_way->integer(g_typed[1], 5), 1);
            EXPECT_EQ(g_way->real(g_typed[2], 2.5), 1);
        } else if (x->id == 2) {
            const std::string &kind = g_calls.back().method;
            outlet_rm(g_typed[kind == "bang" ? 0 : kind == "int" ? 1 : 2], g_gone);
        }
    };
    const std::vector<Call> expected{{9, "monitor bang", 1000}, {2, "bang", 0}, {9, "monitor int", 1005},
                                     {2, "int", 5},              {9, "monitor float", 1000}, {2, "float", 2.5}};
    for (int t = 0; t < 2; ++t) {
        for (const SendWay &way : ways) {
            const std::string name = std::string(way.name) + (t == 0 ? " typed" : " untyped");
            std::copy(t == 0 ? typed : untyped, (t == 0 ? typed : untyped) + 3, g_typed);
            /* Connections made by code fire newest first: b, then gone. */
            for (t_outlet *o : g_typed) {
                if (outlet_connected(o, ob(b)))
                    outlet_rm(o, ob(b));
                outlet_add(o, ob(gone));
                outlet_add(o, ob(b));
                outlet_addmonitor(o, ob(watch), ob(b), gensym("monitor"), DLL_FLAG_MONITORED);
            }
            g_way = &way;
            g_calls.clear();
            if (way.nested) {
                EXPECT_EQ(outlet_bang(outer), 1) << name;
                ASSERT_FALSE(g_calls.empty()) << name;
                EXPECT_EQ(g_calls.front().node, 8) << name;
                g_calls.erase(g_calls.begin());
            } else {
                g_reaction(relay, 0);
            }
            EXPECT_EQ(g_calls, expected) << name;
        }
    }
    g_reaction = nullptr;
    EXPECT_EQ(consoleLines(), std::vector<Line>{});
}

/* grab swaps an outlet's chain and type in two stores, so a send on another thread can read
   the old type with the new chain: a typed outlet holding an untyped outlet's connections,
   which cache no method. Such a send still delivers, by name, outermost and nested. */
TEST_F(Outlets, ATypedOutletHoldingAnUntypedChainStillDelivers)
{
    static t_outlet *s_typed[3];
    Node *sender = node(1);
    Node *receiver = node(2);
    const char *types[] = {"bang", "int", "float"};
    for (int i = 0; i < 3; ++i)
        s_typed[i] = c_outlet_new(ob(sender), gensym(types[i]));
    t_outlet *untyped = c_outlet_new(ob(node(3)), nullptr);
    outlet_add(untyped, ob(receiver));
    t_outlet *outer = c_outlet_new(ob(node(4)), gensym("bang"));
    outlet_add(outer, ob(node(8)));
    auto sendAll = [] {
        EXPECT_EQ(outlet_bang(s_typed[0]), 1);
        EXPECT_EQ(outlet_int(s_typed[1], 6), 1);
        EXPECT_EQ(outlet_float(s_typed[2], 1.5), 1);
    };
    for (t_outlet *o : s_typed)
        o->o_connections = untyped->o_connections;
    const std::vector<Call> delivered{{2, "bang", 0}, {2, "int", 6}, {2, "float", 1.5}};

    g_calls.clear();
    sendAll();
    EXPECT_EQ(g_calls, delivered) << "outermost";

    g_reaction = [](Node *x, t_atom_long) {
        if (x->id == 8) {
            EXPECT_EQ(outlet_bang(s_typed[0]), 1);
            EXPECT_EQ(outlet_int(s_typed[1], 6), 1);
            EXPECT_EQ(outlet_float(s_typed[2], 1.5), 1);
        }
    };
    g_calls.clear();
    EXPECT_EQ(outlet_bang(outer), 1);
    g_reaction = nullptr;
    ASSERT_FALSE(g_calls.empty());
    g_calls.erase(g_calls.begin());
    EXPECT_EQ(g_calls, delivered) << "nested";

    for (t_outlet *o : s_typed)
        o->o_connections = nullptr;
}

TEST_F(Outlets, DllAddentryReplacesTheFlags)
{
    t_dll *e = dll_new(nullptr);
    Node *watch = node(9);
    e->d_flags = 3;
    dll_addentry(e, 1, gensym("monitor"), ob(watch));
    EXPECT_EQ(e->d_flags, 1);
    t_atom atom = longAtom(7);
    dll_notify(e, gensym("monitor"), gensym("int"), 1, &atom);
    dll_removeentry(e, 1, gensym("monitor"));
    dll_notify(e, gensym("monitor"), gensym("int"), 1, &atom);
    EXPECT_EQ(g_calls, (std::vector<Call>{{9, "monitor int", 1007}}));
    freeobject(reinterpret_cast<t_object *>(e));
}

TEST_F(Outlets, OutletMsgReachesOnlyInletOwnersOfTheNamedClass)
{
    Node *a = node(1);
    Node *b = node(2);
    Node *other = node(3, anythingClass());
    t_inlet *in = c_inlet_new(ob(b), ob(b), nullptr, nullptr);
    t_inlet *otherIn = c_inlet_new(ob(other), ob(other), nullptr, nullptr);
    t_outlet *out = c_outlet_new(ob(a), nullptr);
    outlet_add(out, ob(b));
    outlet_add(out, reinterpret_cast<t_object *>(in));
    outlet_add(out, reinterpret_cast<t_object *>(otherIn));
    outlet_msg(out, gensym("outlets_test_node"), gensym("msg"), reinterpret_cast<void *>(4), reinterpret_cast<void *>(2));
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "msg", 42}}));
}

/* The depth a receiver found itself in, and the outlet a relaying receiver sends on through. */
t_atom_long g_depthSeen = -1;
t_outlet *g_relayOut = nullptr;
t_outlet *g_cutOut = nullptr;
void cutOwnCord(Node *x, t_atom_long) { outlet_rm(g_cutOut, &x->ob); }
void noteDepth(Node *, t_atom_long) { g_depthSeen = zov::outlets::sendRecord()->depth; }
void relayThenNoteDepth(Node *x, t_atom_long v)
{
    if (x->id == 5)
        outlet_int(g_relayOut, v);
    else
        noteDepth(x, v);
}

/* Whichever way a send went (the hop, an untyped walk, a list, a message by name, outlet_msg,
   a receiver removing its own cord), the next send from outside every send is counted as the
   thread's outermost again: a receiver under it finds a send active, so that what it removes
   waits for the send to end. */
TEST_F(Outlets, EverySendLeavesTheNextOneTheOutermost)
{
    Node *from = node(1);
    Node *to = node(2);
    Node *relay = node(5);
    Node *listed = node(6, listClass());
    Node *named = node(7, anythingClass());
    t_inlet *in = c_inlet_new(ob(to), ob(to), nullptr, nullptr);
    t_outlet *typed = c_outlet_new(ob(from), gensym("int"));
    t_outlet *untyped = c_outlet_new(ob(from), nullptr);
    t_outlet *toRelay = c_outlet_new(ob(from), gensym("int"));
    t_outlet *lists = c_outlet_new(ob(from), nullptr);
    t_outlet *messages = c_outlet_new(ob(from), nullptr);
    t_outlet *byClass = c_outlet_new(ob(from), nullptr);
    t_outlet *removing = c_outlet_new(ob(from), gensym("bang"));
    g_relayOut = c_outlet_new(ob(relay), gensym("int"));
    outlet_add(typed, ob(to));
    outlet_add(untyped, ob(to));
    outlet_add(toRelay, ob(relay));
    outlet_add(g_relayOut, ob(to));
    outlet_add(lists, ob(listed));
    outlet_add(messages, ob(named));
    outlet_add(byClass, reinterpret_cast<t_object *>(in));
    outlet_add(removing, ob(to));
    t_atom two[2] = {zovtest::longAtom(1), zovtest::longAtom(2)};
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"typed", [&] { outlet_int(typed, 1); }},
        {"untyped", [&] { outlet_int(untyped, 2); }},
        {"hop", [&] { g_reaction = relayThenNoteDepth; outlet_int(toRelay, 3); }},
        {"list", [&] { outlet_list(lists, nullptr, 2, two); }},
        {"anything", [&] { outlet_anything(messages, gensym("word"), 0, nullptr); }},
        {"msg", [&] { outlet_msg(byClass, gensym("outlets_test_node"), gensym("msg"), nullptr, nullptr); }},
        {"removing", [&] {
             g_cutOut = removing;
             g_reaction = cutOwnCord;
             outlet_bang(removing);
         }},
    };
    for (const auto &[name, send] : ways) {
        SCOPED_TRACE(name);
        send();
        g_reaction = nullptr;
        expectOutsideEverySend();
        g_depthSeen = -1;
        g_reaction = noteDepth;
        outlet_int(typed, 9);
        g_reaction = nullptr;
        EXPECT_EQ(g_depthSeen, 1);
    }
    g_relayOut = g_cutOut = nullptr;
}

TEST_F(Outlets, OutletChainsAndQueries)
{
    Node *a = node(1);
    t_outlet *right = c_outlet_new(ob(a), nullptr);
    t_outlet *left = c_outlet_new(ob(a), nullptr);
    t_outlet *last = outlet_append(ob(a), nullptr, nullptr);
    t_outlet *middle = outlet_insert_after(ob(a), nullptr, nullptr, left);
    EXPECT_EQ(outlet_count(ob(a)), 4);
    EXPECT_EQ(outlet_nth(ob(a), 0), left);
    EXPECT_EQ(outlet_nth(ob(a), 1), middle);
    EXPECT_EQ(outlet_nth(ob(a), 2), right);
    EXPECT_EQ(outlet_nth(ob(a), 3), last);
    EXPECT_EQ(outlet_nth(ob(a), 4), nullptr);
    EXPECT_EQ(outlet_ordinal(right), 2);
    t_outlet *alone = c_outlet_new(nullptr, nullptr);
    EXPECT_EQ(outlet_ordinal(alone) + outlet_ordinal(nullptr), 0);
    freeobject(reinterpret_cast<t_object *>(alone));
    outlet_free(middle);
    EXPECT_EQ(outlet_nth(ob(a), 1), right);
    EXPECT_TRUE(consoleLines().empty());
    outlet_free(middle);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{BUG, "outlet: outlets_test_node: didn't find it"}}));
    middle->o_owner = nullptr;
    freeobject(reinterpret_cast<t_object *>(middle));
}

/* Grabbing: the target's sends go out of the grabber's substitute outlets for one message. */
TEST_F(Outlets, SubstmessRoutesTheTargetsOutputThroughTheSubstitutes)
{
    Node *grabber = node(1);
    Node *target = node(2);
    Node *usual = node(3);
    Node *caught = node(4);
    t_outlet *targetOut = c_outlet_new(ob(target), gensym("int"));
    outlet_add(targetOut, ob(usual));
    t_outlet *grab = c_outlet_new(ob(grabber), nullptr);
    t_outlet *substitute = c_outlet_new(ob(grabber), gensym("int"));
    outlet_add(grab, ob(target));
    outlet_add(substitute, ob(caught));
    g_reaction = [](Node *x, t_atom_long v) {
        if (x->id == 2)
            outlet_int(x->ob.o_outlet, v * 10);
    };
    t_atom one = longAtom(5);
    EXPECT_EQ(outlet_substmess(grab, substitute, gensym("int"), 1, &one), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{2, "int", 5}, {4, "int", 50}}));
    g_calls.clear();
    outlet_int(targetOut, 6);
    EXPECT_EQ(g_calls, (std::vector<Call>{{3, "int", 6}}));
    EXPECT_EQ(targetOut->o_type, gensym("int"));
}

TEST_F(Outlets, SubstmessBoundsItsWalkAtTheSavingRoom)
{
    Node *grabber = node(1);
    Node *target = node(2);
    const int count = OUTLET_SUBST_ROOM + 5;
    std::vector<t_outlet *> own, subs;
    for (int i = 0; i < count; ++i) {
        own.push_back(outlet_append(ob(target), nullptr, gensym("int")));
        subs.push_back(outlet_append(ob(grabber), nullptr, gensym("float")));
    }
    substmess(ob(target), nullptr, subs[0], gensym("bang"), 0, nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "grab: only the first 60 outlets are substituted"}}));
    for (t_outlet *o : own)
        EXPECT_EQ(o->o_type, gensym("int"));
}

TEST_F(Outlets, GrabbingThroughAnInletOfNoValidOwnerIsRefused)
{
    Node *grabber = node(1);
    Node *b = node(2);
    t_inlet *in = c_inlet_new(ob(b), ob(b), nullptr, nullptr);
    t_outlet *grab = c_outlet_new(ob(grabber), nullptr);
    outlet_add(grab, reinterpret_cast<t_object *>(in));
    in->i_owner = nullptr;
    outlet_substmess(grab, nullptr, gensym("bang"), 0, nullptr);
    in->i_owner = ob(b);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{ERROR, "grab: can only connect to leftmost inlet"}}));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Outlets, UserconnectClimbsOutThroughFeedingInlets)
{
    static std::vector<t_outlet *> told;
    told.clear();
    t_class *c = makeOutletClass("outlets_test_userconnect", true);
    class_addmethod(c, asMethod(+[](Node *, t_outlet *o) { told.push_back(o); }), "userconnect", ATOM_NOTCALLABLE, 0);
    Node *outside = node(1, c);
    Node *inletBox = node(2, c);
    Node *inner = node(3, c);
    t_outlet *outer = c_outlet_new(ob(outside), nullptr);
    t_outlet *passOn = c_outlet_new(ob(inletBox), nullptr);
    t_inlet *in = c_inlet_new(ob(inletBox), reinterpret_cast<t_object *>(passOn), nullptr, nullptr);
    inlet_chain(in);
    outlet_add(outer, reinterpret_cast<t_object *>(in));
    t_outlet *plain = c_outlet_new(ob(inner), nullptr);
    outlet_notify(plain);
    outlet_notify(passOn);
    EXPECT_EQ(told, (std::vector<t_outlet *>{plain, outer}));
}

/* Nodes that only count what reaches them, from any thread. */
std::atomic<long> g_sharedHits{0};
void countHit(Node *, t_symbol *, long, t_atom *) { ++g_sharedHits; }
void countBang(Node *) { ++g_sharedHits; }

t_class *counterClass()
{
    static t_class *const c = [] {
        t_class *k = makeOutletClass("outlets_test_counter", false);
        class_addmethod(k, asMethod(countHit), "anything", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(countBang), "bang", 0);
        return k;
    }();
    return c;
}

/* The stack guard. */

/* Sends its input plus one out of its own outlet, which is connected to itself. */
void recurse(Node *x, t_atom_long v)
{
    if (x->id >= 100)
        outlet_int(x->ob.o_outlet, v + 1);
}

std::atomic<long> g_deepest{0};
void recurseCounting(Node *x, t_atom_long v)
{
    if (v > g_deepest.load())
        g_deepest.store(v);
    recurse(x, v);
}

/* ThreadSanitizer keeps a shadow call stack far shorter than the frames an 8 MiB stack
   holds, so it cannot follow the main thread down to the limit. */
#if defined(__SANITIZE_THREAD__)
constexpr bool deepMainThreadRecursion = false;
#else
constexpr bool deepMainThreadRecursion = true;
#endif

TEST_F(Outlets, RunawayRecursionStopsAtTheLimitAndDisablesItsPatcherUntilDismissed)
{
    if (!deepMainThreadRecursion)
        GTEST_SKIP() << "the sanitizer's shadow call stack is shorter than the main thread's stack";
    t_object *p = patcher();
    t_object *q = patcher();
    Node *loop = node(100, nodeClass(), p);
    Node *sibling = node(1, nodeClass(), p);
    Node *elsewhere = node(2, nodeClass(), q);
    Node *receiver = node(3, nodeClass(), q);
    t_outlet *out = c_outlet_new(ob(loop), gensym("int"));
    t_outlet *siblingOut = c_outlet_new(ob(sibling), gensym("int"));
    t_outlet *elsewhereOut = c_outlet_new(ob(elsewhere), gensym("int"));
    outlet_add(out, ob(loop));
    outlet_add(siblingOut, ob(receiver));
    outlet_add(elsewhereOut, ob(receiver));
    g_reaction = recurse;

    EXPECT_EQ(outlet_int(out, 0), 1);
    EXPECT_GT(g_calls.size(), 100u);
    serveDeferred();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].patcher, p);
    EXPECT_EQ(g_reports[0].object, ob(loop));
    EXPECT_EQ(g_reports[0].text, "stack overflow -- outlets are disabled until this message is cleared");
    EXPECT_EQ(zov::outletOverflowCount(), 1);

    g_calls.clear();
    EXPECT_EQ(outlet_int(siblingOut, 1), 0);
    EXPECT_EQ(outlet_int(elsewhereOut, 2), 1);
    std::thread other([&] { EXPECT_EQ(outlet_int(elsewhereOut, 3), 1); });
    other.join();
    EXPECT_EQ(g_calls, (std::vector<Call>{{3, "int", 2}, {3, "int", 3}}));

    dismiss(g_reports[0]);
    EXPECT_EQ(zov::outletOverflowCount(), 0);
    g_calls.clear();
    EXPECT_EQ(outlet_int(siblingOut, 4), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{3, "int", 4}}));
}

/* A hop into an inlet record that passes everything on to an outlet goes straight on to that
   outlet's receivers (the way a message crosses a subpatcher's inlet and outlet boxes); a loop
   through such a record still stops at the stack limit with the usual report. */
TEST_F(Outlets, HopsThroughARecordPassingToAnOutletReachItsReceiversAndStopAtTheLimit)
{
    if (!deepMainThreadRecursion)
        GTEST_SKIP() << "the sanitizer's shadow call stack is shorter than the main thread's stack";
    t_object *p = patcher();
    Node *start = node(1, nodeClass(), p);
    Node *looping = node(100, nodeClass(), p);
    Node *holder = node(2, nodeClass(), p);
    Node *end = node(3, nodeClass(), p);
    t_outlet *startOut = c_outlet_new(ob(start), gensym("int"));
    t_outlet *loopOut = c_outlet_new(ob(looping), gensym("int"));
    auto [passed, record] = passingRecord(holder);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(outlet_add(loopOut, reinterpret_cast<t_object *>(record)), 0);
    ASSERT_EQ(outlet_add(passed, ob(end)), 0);
    ASSERT_EQ(outlet_add(startOut, ob(looping)), 0);
    // Nested: the looping node's send is a hop, once.
    g_reaction = [](Node *x, t_atom_long v) {
        if (x->id == 100 && v == 7)
            outlet_int(x->ob.o_outlet, v + 1);
    };
    EXPECT_EQ(outlet_int(startOut, 7), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{100, "int", 7}, {3, "int", 8}}));

    // The record's outlet feeds the looping node again: every turn is a hop through the record.
    ASSERT_EQ(outlet_add(passed, ob(looping)), 0);
    g_reaction = recurse;
    g_calls.clear();
    EXPECT_EQ(outlet_int(startOut, 0), 1);
    EXPECT_GT(g_calls.size(), 100u);
    serveDeferred();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].text, "stack overflow -- outlets are disabled until this message is cleared");
    dismiss(g_reports[0]);
    EXPECT_EQ(zov::outletOverflowCount(), 0);
}

/* A loop of records alone (a subpatcher's inlet corded straight to its outlet, the box's outlet
   corded back to its inlet) has no object between its turns: it still stops at the stack limit
   with the usual report, after the receiver beside the loop got every turn. */
TEST_F(Outlets, ALoopOfRecordsAloneStopsAtTheLimit)
{
    if (!deepMainThreadRecursion)
        GTEST_SKIP() << "the sanitizer's shadow call stack is shorter than the main thread's stack";
    t_object *p = patcher();
    Node *start = node(1, nodeClass(), p);
    Node *holder = node(2, nodeClass(), p);
    Node *beside = node(3, nodeClass(), p);
    Node *entry = node(4, nodeClass(), p);
    t_outlet *entryOut = c_outlet_new(ob(entry), gensym("int"));
    t_outlet *intoLoop = c_outlet_new(ob(start), gensym("int"));
    auto [passed, record] = passingRecord(holder);
    ASSERT_NE(record, nullptr);
    // Cords made by code fire newest first: the record is the last one each turn.
    ASSERT_EQ(outlet_add(passed, reinterpret_cast<t_object *>(record)), 0);
    ASSERT_EQ(outlet_add(passed, ob(beside)), 0);
    // The start node's send into the loop is nested in the outermost one, so every turn is a hop.
    ASSERT_EQ(outlet_add(entryOut, ob(start)), 0);
    ASSERT_EQ(outlet_add(intoLoop, reinterpret_cast<t_object *>(record)), 0);
    g_reaction = [](Node *x, t_atom_long v) {
        if (x->id == 1)
            outlet_int(x->ob.o_outlet, v);
    };
    EXPECT_EQ(outlet_int(entryOut, 5), 1);
    ASSERT_GT(g_calls.size(), 100u);
    EXPECT_EQ(g_calls[0], (Call{1, "int", 5}));
    for (size_t i = 1; i < g_calls.size(); ++i)
        ASSERT_EQ(g_calls[i], (Call{3, "int", 5})) << i;
    serveDeferred();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].text, "stack overflow -- outlets are disabled until this message is cleared");
    dismiss(g_reports[0]);
    EXPECT_EQ(zov::outletOverflowCount(), 0);
}

/* A thread with a small stack of its own overflows cleanly, well inside its stack. */
void *runLoopOnThread(void *arg)
{
    auto *out = static_cast<t_outlet *>(arg);
    outlet_int(out, 0);
    outlet_thread_destroy();
    return nullptr;
}

/* Runs fn(arg) on a thread of its own with a 256 KiB stack. */
void runOnSmallStack(void *(*fn)(void *), void *arg)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, fn, arg), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(Outlets, SmallThreadStacksOverflowCleanly)
{
    t_object *p = patcher();
    Node *loop = node(100, nodeClass(), p);
    t_outlet *out = c_outlet_new(ob(loop), gensym("int"));
    outlet_add(out, ob(loop));
    g_reaction = recurseCounting;
    g_deepest = 0;
    g_calls.reserve(100000);

    runOnSmallStack(runLoopOnThread, out);

    EXPECT_GT(g_deepest.load(), 10);
    serveDeferred();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].patcher, p);
    dismiss(g_reports[0]);
}

TEST_F(Outlets, OverflowOnOneThreadLeavesOtherThreadsSending)
{
    t_object *p = patcher();
    t_object *q = patcher();
    Node *loop = node(100, nodeClass(), p);
    Node *steady = node(5, emptyClass(), q);
    Node *sink = node(6, counterClass(), q);
    t_outlet *out = c_outlet_new(ob(loop), gensym("int"));
    outlet_add(out, ob(loop));
    t_outlet *steadyOut = c_outlet_new(ob(steady), nullptr);
    outlet_add(steadyOut, ob(sink));
    g_reaction = recurse;

    std::atomic<bool> stop{false};
    std::atomic<long> refused{0};
    std::thread sender([&] {
        while (!stop.load()) {
            if (outlet_fanmess(steadyOut, nullptr, gensym("none"), 0, nullptr) != 1)
                ++refused;
        }
        outlet_thread_destroy();
    });
    runOnSmallStack(runLoopOnThread, out);
    stop = true;
    sender.join();
    EXPECT_EQ(refused.load(), 0);
    serveDeferred();
    ASSERT_EQ(g_reports.size(), 1u);
    dismiss(g_reports[0]);
}

/* The main thread's limit when the stack limit is unlimited: the same recursion, in a child
   started under "ulimit -s unlimited", stops cleanly. */
TEST_F(Outlets, MainThreadGuardHoldsWithAnUnlimitedStackLimit)
{
    if (!deepMainThreadRecursion)
        GTEST_SKIP() << "the sanitizer's shadow call stack is shorter than the main thread's stack";
    if (std::getenv("ZOV_OUTLETS_CHILD"))
        GTEST_SKIP() << "running as the child";
    std::string command = "ulimit -s unlimited 2>/dev/null || exit 77; ZOV_OUTLETS_CHILD=1 exec /proc/" +
                          std::to_string(getpid()) +
                          "/exe --gtest_filter=Outlets.RunawayRecursionStopsAtTheLimitAndDisablesItsPatcherUntilDismissed"
                          " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the stack limit cannot be raised here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

/* Sends from several threads at once through one shared graph. */

TEST_F(Outlets, SeveralThreadsSendThroughTheSameOutlets)
{
    t_class *c = counterClass();
    Node *a = node(1, emptyClass());
    t_outlet *out = c_outlet_new(ob(a), gensym("bang"));
    t_outlet *any = c_outlet_new(ob(a), nullptr);
    for (int i = 0; i < 4; ++i) {
        Node *r = node(10 + i, c);
        outlet_add(out, ob(r));
        outlet_add(any, ob(r));
    }
    g_sharedHits = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            t_atom atom = longAtom(1);
            for (int i = 0; i < 1000; ++i) {
                outlet_bang(out);
                outlet_anything(any, gensym("foo"), 1, &atom);
            }
            outlet_thread_destroy();
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(g_sharedHits.load(), 4 * 1000 * 2 * 4);
}

} // namespace

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/traceswitch.h"
#include "messaging/messagetrace.h"
#include "messaging/outlets.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/liveobjects.h"
#include "testatoms.h"
#include "time/timetest.h"

namespace {

using zov::asMethod;

// The header has to come first: tests pass &x->ob as the object, and the handlers take the same
// address as a TraceNode. The obex field is found through the offset given to the class.
struct TraceNode {
    t_object ob;
    t_hashtab *obex;
    // Set after allocation by whoever makes the node; it is the number before the colon in the
    // log.
    int id;
};

/* What receivers got, and what they do then. */
std::vector<std::string> g_traceEvents;
// Hooks capture a test's locals by reference, so they must not outlive it. TearDown clears the
// hook before it frees any node.
std::function<void(TraceNode *, t_atom_long)> g_onInt;

void nodeInt(TraceNode *x, t_atom_long v)
{
    // Logged before the hook runs, so the entry of a nested send follows the entry of the delivery
    // that caused it.
    g_traceEvents.push_back(std::to_string(x->id) + ":" + std::to_string(v));
    if (g_onInt)
        g_onInt(x, v);
}

t_class *traceNodeClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("trace_test_node", nullptr, nullptr, sizeof(TraceNode), nullptr, 0);
        class_obexoffset_set(k, offsetof(TraceNode, obex));
        class_addmethod(k, asMethod(nodeInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* The application stand-in: its "run" is the nested loop, which plays the next scripted step
   (and ends, as the loop ends when "quit" arrives). */
struct App {
    t_object ob;
    t_hashtab *obex;
};
// Steps are taken from the front, one for each stop. A stop that finds the script empty returns at
// once.
std::deque<std::function<void()>> g_script;
long g_runs = 0, g_quits = 0, g_shows = 0;
bool g_quitting = false;

void *appRun(App *)
{
    ++g_runs;
    g_traceEvents.push_back("stop");
    if (!g_script.empty()) {
        // Copied and removed before it is called, so the step may change the script and a nested
        // run would take the following step, not this one again.
        auto step = g_script.front();
        g_script.pop_front();
        step();
    }
    return nullptr;
}
void *appQuit(App *)
{
    ++g_quits;
    return nullptr;
}
// The answer is a pointer read as a truth value: null means no.
void *appQuitting(App *) { return reinterpret_cast<void *>(g_quitting ? 1 : 0); }
void appShow(App *, t_symbol *, long argc, t_atom *argv)
{
    // Counts only the call with the arguments 0 and 1; other calls pass unnoticed.
    if (argc == 2 && atom_getlong(argv) == 0 && atom_getlong(argv + 1) == 1)
        ++g_shows;
}

t_class *appClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("trace_test_app", nullptr, nullptr, sizeof(App), nullptr, 0);
        class_obexoffset_set(k, offsetof(App, obex));
        class_addmethod(k, asMethod(appRun), "run", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(appQuit), "quit", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(appQuitting), "quitting", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(appShow), "showdebugger", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Trace : public zovtest::TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        msg_stack_init();
        g_traceEvents.clear();
        g_onInt = nullptr;
        g_script.clear();
        g_runs = g_quits = g_shows = 0;
        g_quitting = false;
        app_ = static_cast<t_object *>(object_alloc(appClass()));
        gensym("zov")->s_thing = app_;
        gensym("zovapplication")->s_thing = app_;
        // Drops the calls recorded so far, so that a test sees only its own.
        zov::app::takeStandInCalls();
    }

    void TearDown() override
    {
        // Has to come before the checks, which describe the state with the trace off.
        trace_enable(0);
        /* Off again, the trace no longer counts in the senders' watch, and the thread is outside
           every send with its nested sends' limit closed. */
        EXPECT_EQ(zov::trace::sendWatch.load(), zov::outletOverflowCount());
        EXPECT_EQ(zov::outlets::sendRecord()->depth, 0);
        EXPECT_EQ(zov::outlets::sendRecord()->limit, UINTPTR_MAX);
        g_onInt = nullptr;
        gensym("zov")->s_thing = nullptr;
        gensym("zovapplication")->s_thing = nullptr;
        for (t_object *x : made_) {
            // Ends only because freeing an outlet takes it off the node's list. The outlets of all
            // nodes go before the first node does, so no node is freed while one of these outlets
            // still has a cord to it.
            while (x->o_outlet)
                freeobject(reinterpret_cast<t_object *>(x->o_outlet));
        }
        for (t_object *x : made_)
            freeobject(x);
        freeobject(app_);
        EXPECT_EQ(msg_stack_objectcount(), 0);
        EXPECT_FALSE(zov::trace::abortRequested());
        zov::app::takeStandInCalls();
        TimeTest::TearDown();
    }

    TraceNode *node(int id)
    {
        auto *x = static_cast<TraceNode *>(object_alloc(traceNodeClass()));
        x->id = id;
        // TearDown frees the node; a test that frees it earlier has to take it out of made_ first.
        made_.push_back(&x->ob);
        return x;
    }

    /* An outlet of `from` connected to each receiver, first receiver served first. */
    t_outlet *wire(TraceNode *from, std::vector<TraceNode *> to)
    {
        t_outlet *o = outlet_append(&from->ob, nullptr, gensym("int"));
        // A new connection goes to the front of the outlet's list, so connecting from last to
        // first makes the first receiver the first one served.
        for (auto it = to.rbegin(); it != to.rend(); ++it)
            outlet_add(o, &(*it)->ob);
        return o;
    }

    static t_dll *connectionTo(t_outlet *o, TraceNode *x)
    {
        // Answers null for a node that is not connected. The callers use the result without
        // checking, so the cord must exist.
        for (t_dll *c = o->o_connections; c; c = c->d_next)
            if (c->d_x1 == x)
                return c;
        return nullptr;
    }

    t_object *app_ = nullptr;
    std::vector<t_object *> made_;
};

TEST_F(Trace, ASendIsOnTheStackWhileItDeliversOnlyWhileTheTraceIsOn)
{
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    t_outlet *o = wire(a, {b});
    // No depth is ever -1, so this value surviving would show that the receiver did not run.
    long depthInside = -1;
    bool containsSender = false, containsReceiver = false;
    g_onInt = [&](TraceNode *, t_atom_long) {
        depthInside = msg_stack_objectcount();
        containsSender = msg_stack_contains_object(&a->ob);
        containsReceiver = msg_stack_contains_object(&b->ob);
    };
    outlet_int(o, 1);
    EXPECT_EQ(depthInside, 0) << "trace off: the stacks are not touched";

    trace_enable(1);
    outlet_int(o, 2);
    // One stack node covers both ends of a send, so sender and receiver are both found at a depth
    // of 1.
    EXPECT_EQ(depthInside, 1);
    EXPECT_TRUE(containsSender);
    EXPECT_TRUE(containsReceiver);
    EXPECT_EQ(msg_stack_objectcount(), 0);
    EXPECT_EQ(g_runs, 0) << "no breakpoint, no stepping: nothing stops";
}

/* The trace switched on by a receiver of a nested untyped walk: an outlet the walk reaches
   afterwards (as a hub reaches a receive's outlet) sends traced, as it would on its own, while
   the sends already under way stay untraced. */
TEST_F(Trace, AnOutletANestedWalkReachesAfterTheTraceWentOnSendsTraced)
{
    TraceNode *driver = node(9);
    TraceNode *relay = node(5);
    TraceNode *first = node(1);
    TraceNode *owner = node(6);
    TraceNode *last = node(2);
    // The message goes from driver to relay, whose hook sends it into walked. That outlet reaches
    // first, which switches the trace on, and then passing, which leads to last.
    t_outlet *outer = wire(driver, {relay});
    t_outlet *walked = outlet_append(&relay->ob, nullptr, nullptr);
    t_outlet *passing = outlet_append(&owner->ob, nullptr, nullptr);
    outlet_add(passing, &last->ob);
    /* Connections made by code fire newest first: first, then the passing outlet. */
    outlet_add(walked, reinterpret_cast<t_object *>(passing));
    outlet_add(walked, &first->ob);
    long depth = -1;
    // relayOn starts as true, so the false expected below has to come from the query in the hook.
    bool ownerOn = false, lastOn = false, relayOn = true;
    g_onInt = [&](TraceNode *x, t_atom_long v) {
        if (x == relay) {
            outlet_int(walked, v);
        } else if (x == first) {
            trace_enable(1);
        } else if (x == last) {
            depth = msg_stack_objectcount();
            ownerOn = msg_stack_contains_object(&owner->ob);
            lastOn = msg_stack_contains_object(&last->ob);
            relayOn = msg_stack_contains_object(&relay->ob);
        }
    };
    outlet_int(outer, 3);
    // Only the send of the passing outlet counts. The depth would be 0 if it had gone untraced,
    // and 3 if the two sends already under way had been added.
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(ownerOn);
    EXPECT_TRUE(lastOn);
    EXPECT_FALSE(relayOn) << "the walk under way when the trace went on is not on the stack";
    EXPECT_EQ(msg_stack_objectcount(), 0);
}

/* The switch counts once in the senders' watch however often it is set: a second "on" adds
   nothing, and one "off" gives nested sends their common path back. */
TEST_F(Trace, TheSwitchCountsOnceInTheSendersWatch)
{
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    TraceNode *c = node(3);
    t_outlet *o = wire(a, {b});
    t_outlet *fromB = wire(b, {c});
    long depthAtC = -1;
    g_onInt = [&](TraceNode *x, t_atom_long v) {
        if (x == b)
            outlet_int(fromB, v);
        else
            depthAtC = msg_stack_objectcount();
    };
    // The watch is the sum of the overflow count and the switch, so it is compared with this
    // number and not with 0.
    const int32_t overflows = zov::outletOverflowCount();
    trace_enable(1);
    trace_enable(1);
    EXPECT_EQ(zov::trace::sendWatch.load(), overflows + 1);
    outlet_int(o, 1);
    // The send from a is still under way while b sends on, which makes two nodes on the stack.
    EXPECT_EQ(depthAtC, 2) << "both sends traced";
    trace_enable(0);
    EXPECT_EQ(zov::trace::sendWatch.load(), overflows);
    outlet_int(o, 2);
    EXPECT_EQ(depthAtC, 0) << "neither send traced";
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"2:1", "3:1", "2:2", "3:2"}));
}

TEST_F(Trace, NodesKeepTheFirst256AtomsAndAnswerNoneWithoutADestination)
{
    std::vector<t_atom> many(300);
    for (long i = 0; i < 300; ++i)
        atom_setlong(&many[i], i);
    t_msg_stack *stack = msg_stack_current();
    t_msg_stack_node *n = msg_stack_push(stack, nullptr, gensym("list"), 300, many.data());
    ASSERT_NE(n, nullptr);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(n, gensym("arguments"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 256);
    EXPECT_EQ(atom_getlong(av + 255), 255);
    // The getter hands back memory that the caller has to free.
    sysmem_freeptr(av);

    struct Case {
        const char *attribute;
        const char *value;
        const char *label;
    };
    for (const Case &c : {Case{"classsym", "<none>", "Target Class"}, Case{"patchersym", "<none>", "Patcher Name"},
                          Case{"messagesym", "list", "Message Name"}, Case{"breakpoint", "", "Watchpoint Number"}}) {
        // Reset before every query, so the getter supplies fresh memory and does not write to the
        // block just freed.
        ac = 0;
        av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(n, gensym(c.attribute), &ac, &av), ZOV_ERR_NONE) << c.attribute;
        ASSERT_EQ(ac, 1) << c.attribute;
        EXPECT_STREQ(atom_getsym(av)->s_name, c.value) << c.attribute;
        sysmem_freeptr(av);
        ac = 0;
        av = nullptr;
        ASSERT_EQ(object_attr_attr_getvalueof(&n->n_ob, gensym(c.attribute), gensym("label"), &ac, &av), ZOV_ERR_NONE);
        EXPECT_STREQ(atom_getsym(av)->s_name, c.label) << c.attribute;
        sysmem_freeptr(av);
    }

    t_msg_stack_node *second = msg_stack_push(stack, nullptr, gensym("bang"), 0, nullptr);
    // Asked of a node, getsize and getindex answer for the whole stack, counted from its base: n
    // is 0, second is 1, and an index outside that range gives null.
    EXPECT_EQ(object_method(n, gensym("getsize")), reinterpret_cast<void *>(2));
    EXPECT_EQ(object_method(n, gensym("getindex"), reinterpret_cast<void *>(1)), second);
    EXPECT_EQ(object_method(n, gensym("getindex"), reinterpret_cast<void *>(0)), n);
    EXPECT_EQ(object_method(n, gensym("getindex"), reinterpret_cast<void *>(2)), nullptr);
    EXPECT_EQ(object_method(n, gensym("getindex"), reinterpret_cast<void *>(-1)), nullptr);
    EXPECT_EQ(object_method(stack, gensym("getstacktop")), second);
    EXPECT_EQ(object_method(stack, gensym("getstackbase")), n);
    msg_stack_pop(stack);
    msg_stack_pop(stack);
    msg_stack_pop(stack); /* empty: nothing */
    EXPECT_EQ(msg_stack_objectcount(), 0);
    // The symbol carries the address of the function itself, not a stack, so whoever calls it gets
    // the stack of the calling thread.
    EXPECT_EQ(gensym("__MSG_STACK_CURRENT__")->s_thing, reinterpret_cast<void *>(&msg_stack_current));
}

TEST_F(Trace, ABreakpointStopsBeforeItsCordOnlyAndStepStopsAtTheNextDelivery)
{
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    TraceNode *c = node(3);
    t_outlet *o = wire(a, {b, c});
    // Bit 2 in a connection's flags makes that cord a breakpoint. The other cords of the outlet
    // are not affected.
    connectionTo(o, c)->d_flags |= 2;
    trace_enable(1);

    // The stop comes before c. Stepping would stop at the following delivery, but c is the last
    // one, so the stack empties and stepping ends with it.
    g_script.push_back([] { msg_debug_step(); });
    outlet_int(o, 5);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"2:5", "stop", "3:5"}));
    EXPECT_EQ(g_shows, 1);
    EXPECT_EQ(g_quits, 1);
    EXPECT_FALSE(zov::trace::stepping()) << "cleared when the stack emptied";

    /* stepping on: a nested send stops at its delivery too */
    TraceNode *d = node(4);
    t_outlet *fromB = wire(b, {d});
    g_onInt = [&](TraceNode *x, t_atom_long v) {
        if (x == b)
            outlet_int(fromB, v + 1);
    };
    g_traceEvents.clear();
    // Now the breakpoint is on the cord to b. The first step leads to the nested delivery to d,
    // which gets 1 + 1 = 2, and the second to the delivery to c. That makes three stops for two
    // scripted steps.
    g_script.push_back([] { msg_debug_step(); });
    g_script.push_back([] { msg_debug_step(); });
    connectionTo(o, b)->d_flags |= 2;
    connectionTo(o, c)->d_flags &= ~2;
    outlet_int(o, 1);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"stop", "2:1", "stop", "4:2", "stop", "3:1"}))
        << "the third stop runs with an empty script: nothing quits it but it returns";
}

TEST_F(Trace, ContinueIgnoresBreakpointsUntilTheOutermostSendEndsThenTheTraceIsOff)
{
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    t_outlet *o = wire(a, {b});
    connectionTo(o, b)->d_flags |= 2;
    trace_enable(1);
    // Switching the trace on takes the overdrive lock, and the end of the trace has to give it
    // back.
    EXPECT_EQ(zov::app::overdriveLockDepth(), 1);
    trace_enable(1);
    EXPECT_EQ(zov::app::overdriveLockDepth(), 1) << "one lock per on-period";
    zov::app::takeStandInCalls();

    int again = 0;
    g_onInt = [&](TraceNode *, t_atom_long v) {
        // Sends over the same breakpoint cord again, nested up to the value 3. With breakpoints
        // ignored only the first of the three deliveries stops.
        if (v < 3)
            outlet_int(o, v + 1), ++again;
    };
    g_script.push_back([] { msg_debug_autocontinue(); });
    outlet_int(o, 1);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"stop", "2:1", "2:2", "2:3"}));
    // Nothing in the test switched the trace off; the end of the outermost send did.
    EXPECT_FALSE(zov::trace::isOn());
    EXPECT_FALSE(zov::trace::ignoringBreakpoints());
    EXPECT_EQ(zov::app::overdriveLockDepth(), 0);
    std::vector<zov::app::StandInCall> calls = zov::app::takeStandInCalls();
    // The menu item is unchecked first and the lock released after it. The calls made when the
    // trace went on were taken out above and do not count here.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (zov::app::StandInCall{"jmenu_command_setstate", nullptr, gensym("traceenable"), 0}));
    EXPECT_EQ(calls[1].name, "zov_unlockoverdrive");
}

TEST_F(Trace, QuittingWhileStoppedReturnsEverySuspendedSendAndClearsTheAbortAtTheEnd)
{
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    TraceNode *c = node(3);
    TraceNode *d = node(4);
    t_outlet *o = wire(a, {b, d});
    t_outlet *fromB = wire(b, {c});
    connectionTo(fromB, c)->d_flags |= 2;
    long refusedAnswer = -1;
    g_onInt = [&](TraceNode *x, t_atom_long v) {
        if (x == b)
            outlet_int(fromB, v);
    };
    trace_enable(1);
    g_script.push_back([&] {
        // A refused send answers 0 at once and leaves nothing in the log.
        refusedAnswer = outlet_int(o, 99); /* sends are refused while stopped */
        // Raised inside the step, so the application already answers that it is quitting when its
        // run returns.
        g_quitting = true;
        msg_debug_step();
    });
    // The outer send still answers 1 although it was aborted, so the answer does not tell whether
    // every receiver was served.
    EXPECT_EQ(outlet_int(o, 7), 1);
    EXPECT_EQ(refusedAnswer, 0);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"2:7", "stop"})) << "neither c nor d get it";
    EXPECT_FALSE(zov::trace::abortRequested());
    g_quitting = false;
    g_traceEvents.clear();
    // Without the hook b does not send on, so the breakpoint behind it is not reached and the
    // message runs through to d.
    g_onInt = nullptr;
    outlet_int(o, 8);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"2:8", "4:8"}));
}

TEST_F(Trace, AnObjectFreedWhileStoppedLeavesTheNodesAndAbortsTheSend)
{
    TraceNode *a = node(1);
    // Not made with node(), because the step below frees it and TearDown must not free it again.
    auto *doomed = static_cast<TraceNode *>(object_alloc(traceNodeClass()));
    doomed->id = 9;
    TraceNode *after = node(3);
    t_outlet *o = wire(a, {doomed, after});
    connectionTo(o, doomed)->d_flags |= 2;
    trace_enable(1);
    std::string classWhileStopped;
    g_script.push_back([&] {
        // The topmost node belongs to the delivery that is stopped, whose receiver is about to be
        // freed.
        t_msg_stack_node *top = msg_stack_current()->s_top;
        // The cord goes first, then the object.
        outlet_rm(o, &doomed->ob);
        freeobject(&doomed->ob);
        // The node outlives its receiver and has to forget it; a pointer left in it would lead
        // this query to freed memory.
        classWhileStopped = object_attr_getsym(top, gensym("classsym"))->s_name;
        msg_debug_step();
    });
    outlet_int(o, 1);
    EXPECT_EQ(classWhileStopped, "<none>");
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"stop"})) << "the aborted send delivers nothing more";
}

TEST_F(Trace, WithNothingBoundNothingStops)
{
    // With no application there is nothing to run a loop in, so the breakpoint is passed over and
    // the message is delivered as usual.
    gensym("zov")->s_thing = nullptr;
    gensym("zovapplication")->s_thing = nullptr;
    TraceNode *a = node(1);
    TraceNode *b = node(2);
    t_outlet *o = wire(a, {b});
    connectionTo(o, b)->d_flags |= 2;
    trace_enable(1);
    outlet_int(o, 1);
    EXPECT_EQ(g_traceEvents, (std::vector<std::string>{"2:1"}));
}

/* A thread's message stack, with any node still on it, goes when the thread ends; the stacks
   of threads still running stay. */
TEST_F(Trace, AThreadsMessageStackGoesWithTheThread)
{
    t_msg_stack *mainStack = msg_stack_current();
    t_msg_stack *ended = nullptr;
    t_msg_stack_node *left = nullptr;
    std::thread worker([&] {
        ended = msg_stack_current();
        EXPECT_EQ(msg_stack_current(), ended);
        // Left on the stack on purpose of the check below: the end of the thread has to remove the
        // node as well as the stack.
        left = msg_stack_push(ended, nullptr, gensym("left"), 0, nullptr);
    });
    worker.join();
    ASSERT_NE(ended, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(ended, mainStack);
    // Both pointers are stale after the join and serve only as addresses to look up; they must not
    // be followed.
    EXPECT_FALSE(zov::live_object_contains(ended));
    EXPECT_FALSE(zov::live_object_contains(left));
    EXPECT_EQ(msg_stack_current(), mainStack);
    EXPECT_TRUE(zov::live_object_contains(mainStack));

    /* An object freed while a node is alive walks the stacks: only the live ones. */
    ASSERT_NE(msg_stack_push(mainStack, nullptr, gensym("held"), 0, nullptr), nullptr);
    TraceNode *a = node(1);
    // node() has just added it at the end, and it is freed by hand on the next line.
    made_.pop_back();
    freeobject(&a->ob);
    msg_stack_pop(mainStack);
}

TEST_F(Trace, OutletOrdinalCountsFromTheLeft)
{
    TraceNode *a = node(1);
    t_outlet *first = outlet_append(&a->ob, nullptr, nullptr);
    outlet_append(&a->ob, nullptr, nullptr);
    t_outlet *third = outlet_append(&a->ob, nullptr, nullptr);
    EXPECT_EQ(outlet_ordinal(first), 0);
    EXPECT_EQ(outlet_ordinal(third), 2);
    // Null also answers 0, the same as the leftmost outlet, so a caller cannot tell the two apart
    // by the result.
    EXPECT_EQ(outlet_ordinal(nullptr), 0);
}

} // namespace

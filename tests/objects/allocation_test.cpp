/* The hot objects must not touch the heap per message. Allocations are counted on this thread
   only: through the sanitizer's hooks in sanitizer builds, else by standing in for malloc. */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/exprlang.h"
#include "objects/objectstest.h"
#include "objects/operators.h"
#include "objects/presettest.h"
#include "testatoms.h"
#include "time/scheduler.h"

#include "allocationcount.h"

namespace {

// Counts the messages that reach it and ignores their contents; a list of three numbers counts
// once.
struct Sink {
    t_object ob;
    long messages;
};

void sinkBang(Sink *x) { ++x->messages; }
void sinkInt(Sink *x, t_atom_long) { ++x->messages; }
void sinkFloat(Sink *x, double) { ++x->messages; }
void sinkAnything(Sink *x, t_symbol *, long, t_atom *) { ++x->messages; }

// Built on first use and kept for the whole run, so the tests share one registration. It answers
// bang, int, float, list and anything, so output of each of these kinds is counted.
t_class *sinkClass()
{
    static t_class *const c = [] {
        using zov::asMethod;
        t_class *k = class_new("objects_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(k, asMethod(&sinkBang), "bang", 0);
        class_addmethod(k, asMethod(&sinkInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&sinkFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(&sinkAnything), "list", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&sinkAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Allocation : public zovtest::ObjectsTest {
protected:
    void TearDown() override
    {
        // The sinks are still connected to the outlets of the test's boxes, so the base teardown
        // runs first, then the sinks go, and the schedulers last.
        ObjectsTest::TearDown();
        for (Sink *s : sinks_)
            object_free(s);
        for (t_scheduler *s : schedulers_)
            object_free(s);
    }

    /* A receive of name made in a scheduler of its own, so that the name's hub gets a peer. */
    void receiveInOwnScheduler(const char *name)
    {
        schedulers_.push_back(scheduler_new());
        // Objects made from here on belong to the new scheduler. The previous one is put back
        // below, or later boxes of the test would land in the wrong scheduler.
        t_scheduler *previous = scheduler_set(schedulers_.back());
        sinkAll(make((std::string("r ") + name).c_str()));
        scheduler_set(previous);
    }

    /* Every outlet of x into its own sink. */
    void sinkAll(t_object *x)
    {
        for (long k = 0, n = outlet_count(x); k < n; ++k) {
            sinks_.push_back(static_cast<Sink *>(object_alloc(sinkClass())));
            connect(x, k, &sinks_.back()->ob, 0);
        }
    }

    // Sums over the sinks of the whole test, including those of earlier cases in a loop, so
    // callers compare against a total taken beforehand.
    long delivered() const
    {
        long total = 0;
        for (const Sink *s : sinks_)
            total += s->messages;
        return total;
    }

    std::vector<Sink *> sinks_;
    std::vector<t_scheduler *> schedulers_;
};

TEST_F(Allocation, HotObjectsSendTenThousandMessagesWithoutTouchingTheHeap)
{
#ifdef ZOV_COUNT_WITH_SANITIZER_HOOKS
    // Without the hooks a count of zero would prove nothing.
    ASSERT_EQ(g_hooked, 1);
#endif
    struct Case {
        const char *box;
        long inlet;
        const char *message;
        // Whether the message is expected to produce output. It is false where the inlet only
        // stores, as with 5 into the second inlet of pack, or where a condition fails, as with 1 >
        // 2.
        bool sends;
    } cases[] = {
        {"t i i i", 0, "5", true},          {"t b l s f", 0, "1 2 3", true},     {"pack 0 0 0", 0, "5", true},
        {"pack 0 0 0", 1, "5", false},      {"unpack 0 0 0", 0, "1 2 3", true}, {"route 1 2 3 foo", 0, "foo 1 2", true},
        {"route 1 2 3", 0, "3 7", true},    {"messfilt a b", 0, "b 1", true},    {"sel 1 2", 0, "3", true},
        {"switch 2 1", 1, "4", true},       {"gate 2 2", 1, "4 5", true},        {"int 3", 0, "bang", true},
        {"v alloc_v 1 2 3", 0, "bang", true}, {"v alloc_v", 0, "4 5 6", false},
        {"expr $i1 * 2 + sin($f2)", 0, "5", true}, {"expr $i1 + $i2", 1, "5", false},
        {"if $i1 > 2 then $i1", 0, "1", false}, {"if $i1 then out2 $i1 $f2", 0, "set 1 2.5", false},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        sinkAll(x);
        std::vector<t_atom> atoms = zovtest::atomsFromText(c.message);
        // Chooses the selector. "foo 1 2" is sent as foo with two atoms, "1 2 3" as list with
        // three, and a lone "5" as int.
        t_symbol *s = atoms[0].a_type == ATOM_SYMBOL ? atoms[0].a_w.w_sym
                      : atoms.size() > 1             ? gensym("list")
                      : atoms[0].a_type == ATOM_LONG ? gensym("int")
                                                     : gensym("float");
        // A leading symbol is already the selector, so it is left out of the arguments; "bang" is
        // then sent with none.
        long skip = atoms[0].a_type == ATOM_SYMBOL ? 1 : 0;
        // One uncounted send comes first, so that what an object sets up on its first message
        // stays out of the measurement.
        sendAtoms(x, c.inlet, s, static_cast<long>(atoms.size()) - skip, atoms.data() + skip);
        long before = delivered();
        t_allocations = 0;
        // Counting is on only around the loop, since the checks and their texts may allocate.
        t_counting = true;
        for (int i = 0; i < 10000; ++i)
            sendAtoms(x, c.inlet, s, static_cast<long>(atoms.size()) - skip, atoms.data() + skip);
        t_counting = false;
        EXPECT_EQ(t_allocations, 0) << c.box << " <- " << c.message;
        EXPECT_EQ(delivered() > before, c.sends) << c.box << " <- " << c.message;
    }
}

TEST_F(Allocation, OperatorChainsWithoutTouchingTheHeap)
{
    obj2_init();
    // Each chain starts at t i i, whose outlets feed both inlets of the first operator.
    const std::vector<std::vector<const char *>> chains = {
        {"+", "* 3", "/ 7", "% 100", "> 50", "sel 1"},
        {"+ 1.", "* 0.5", "+ 1.5", "/ 4.", "- 2.", "% 3.", "<= 1."},
        {"-", "<< 3", ">> 65", "& 255", "| 1", "&& 1", "|| 0", "== 1", "!= 0", ">= 1", "< 2"},
    };
    for (const auto &chain : chains) {
        SCOPED_TRACE(chain.front());
        t_object *t = make("t i i");
        // Null marks the first operator of the chain, which takes both outlets of t; each later
        // one is fed from the outlet of its predecessor.
        t_object *previous = nullptr;
        for (const char *box : chain) {
            t_object *x = make(box);
            ASSERT_NE(x, nullptr) << box;
            if (previous) {
                connect(previous, 0, x, 0);
            } else {
                connect(t, 1, x, 1);
                connect(t, 0, x, 0);
            }
            previous = x;
        }
        sinkAll(previous);
        send(t, 0, "60");
        long before = delivered();
        t_allocations = 0;
        t_counting = true;
        for (int i = 0; i < 10000; ++i) {
            // The number runs from 0 to 9999, so the comparisons see both outcomes. With 70 on
            // both inlets the first chain goes 140, 420, 60, 60, 1; with 0 it ends in 0.
            t_atom v = zovtest::longAtom(i);
            sendAtoms(t, 0, gensym("int"), 1, &v);
        }
        t_counting = false;
        EXPECT_EQ(t_allocations, 0);
        EXPECT_GT(delivered(), before);
    }
}

TEST_F(Allocation, NamedSendToTenReceiversWithoutTouchingTheHeap)
{
    t_object *s = make("s alloc_hub");
    for (int i = 0; i < 10; ++i)
        sinkAll(make("r alloc_hub"));
    send(s, 0, "1 2");
    long before = delivered();
    t_atom two[2] = {zovtest::longAtom(1), zovtest::longAtom(2)};
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 10000; ++i)
        sendAtoms(s, 0, gensym("list"), 2, two);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    // 10000 sends to ten receivers, each with one sink.
    EXPECT_EQ(delivered() - before, 100000);
}

TEST_F(Allocation, NamedSendThroughPeersWithoutTouchingTheHeap)
{
    // Two receives of other schedulers give the hub two peers; a send from the main thread
    // reaches them at once, and the hub's list of peers for the send stays off the heap.
    t_object *s = make("s alloc_peers");
    // Together with the two below, three receivers share the name, one of them in the current
    // scheduler.
    sinkAll(make("r alloc_peers"));
    receiveInOwnScheduler("alloc_peers");
    receiveInOwnScheduler("alloc_peers");
    send(s, 0, "1 2");
    long before = delivered();
    t_atom two[2] = {zovtest::longAtom(1), zovtest::longAtom(2)};
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 10000; ++i)
        sendAtoms(s, 0, gensym("list"), 2, two);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    // 3 * 10000, read straight after the loop without running a queue, so a delivery that was
    // merely put off would be missing.
    EXPECT_EQ(delivered() - before, 30000);
}

TEST_F(Allocation, ExprEvalWithoutTouchingTheHeap)
{
    std::vector<t_atom> text = zovtest::atomsFromText("( $i1 * 3 + $i2 ) % 7 > 2 && $i3 != 0");
    // The text is parsed once, outside the counted part; only evaluation has to stay off the heap.
    void *e = expr_new(static_cast<long>(text.size()), text.data(), nullptr);
    ASSERT_NE(e, nullptr);
    // These give (4 * 3 + 1) % 7 = 6, then 6 > 2 is 1, and 1 && (1 != 0) is 1.
    t_atom in[3] = {zov::longAtom(4), zov::longAtom(1), zov::longAtom(1)};
    t_atom out{};
    long ok = 0;
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 10000; ++i)
        ok += expr_eval(e, 3, in, &out);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(ok, 10000);
    EXPECT_EQ(out.a_w.w_long, 1);
    object_free(e);
}

class PresetAllocation : public zovtest::PresetTest {};

TEST_F(PresetAllocation, RecallOfAStoredSlotTouchesNoHeap)
{
#ifdef ZOV_COUNT_WITH_SANITIZER_HOOKS
    ASSERT_EQ(g_hooked, 1);
#endif
    std::string boxes = zovtest::presetBox();
    std::string data;
    // Twenty dials d0 to d19, each stored with its own index as value, so d7 must come back as 7.
    for (int i = 0; i < 20; ++i) {
        const std::string id = "d" + std::to_string(i);
        boxes += "," + zovtest::dialBox(id.c_str(), 0);
        data += std::string(data.empty() ? "" : ", ") + "5, \"" + id + "\", \"presettest_dial\", \"tick\", " + std::to_string(i);
    }
    t_jpatcher *p = patcherOf(boxes);
    t_jpreset *x = presetOf(p);
    // The dictionary serves only to turn the JSON text into atoms. The pointer in av is used
    // before d is freed and not after.
    t_dictionary *d = dictionary_fromjson(("{\"preset_data\": [{\"number\": 1, \"data\": [" + data + "]}]}").c_str());
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("preset_data"), &ac, &av);
    object_attr_setvalueof(x, gensym("preset_data"), ac, av);
    object_free(d);
    t_atom one = zovtest::longAtom(1);
    object_method_typed(x, gensym("int"), 1, &one, nullptr); /* resolves the ids */
    // Moves one dial away from its stored value, so the 7 read at the end can come only from the
    // counted recalls.
    object_attr_setlong(objectOf(p, "d7"), gensym("value"), -1);
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 1000; ++i)
        object_method_typed(x, gensym("int"), 1, &one, nullptr);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(zovtest::dialValue(objectOf(p, "d7")), 7);
}

} // namespace

/* Classic objects used from several scheduler threads at once: the shared value, named sends,
   and grab's borrowing of outlets while the owner sends on another thread. Run under
   ThreadSanitizer as well as in the plain build. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "time/scheduler.h"

namespace {

/* Counts what arrives and whether a list arrived with unequal atoms (a torn value). */
struct Counter {
    // Stays first, so that a Counter pointer and its object pointer are the same address.
    t_object ob;
    // Atomic because several scheduler threads may deliver to one counter at the same time.
    std::atomic<long> messages;
    std::atomic<long> torn;
};

void counterBang(Counter *x) { x->messages.fetch_add(1); }
void counterInt(Counter *x, t_atom_long) { x->messages.fetch_add(1); }
// A list counts as one message whatever its length. Each atom is compared with the first and the
// loop stops at the first difference, so 1005 1005 2005 adds one to torn, not one per atom. The
// atoms are read as longs without a type check, so senders must pass longs only.
void counterList(Counter *x, t_symbol *, long argc, t_atom *argv)
{
    x->messages.fetch_add(1);
    for (long i = 1; i < argc; ++i) {
        if (argv[i].a_w.w_long != argv[0].a_w.w_long) {
            x->torn.fetch_add(1);
            return;
        }
    }
}

t_class *counterClass()
{
    // A function static is initialised once even when threads race to it, so the class is
    // registered a single time.
    static t_class *const c = [] {
        using zov::asMethod;
        t_class *k = class_new("objects_thread_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        class_addmethod(k, asMethod(&counterBang), "bang", 0);
        class_addmethod(k, asMethod(&counterInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(&counterList), "list", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Threads : public zovtest::ObjectsTest {
protected:
    void TearDown() override
    {
        // The base teardown runs while the counters that outlets were connected to still exist;
        // they are freed only after it.
        ObjectsTest::TearDown();
        for (Counter *c : counters_)
            object_free(c);
    }

    Counter *counterOn(t_object *x, long outlet)
    {
        auto *c = static_cast<Counter *>(object_alloc(counterClass()));
        // The fixture owns the counter from here on, so tests must not free it.
        counters_.push_back(c);
        connect(x, outlet, &c->ob, 0);
        return c;
    }

    /* Runs body(i) on three threads, each in a scheduler of its own. */
    template <typename Body>
    static void onThreeSchedulers(Body body)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            // The body is captured by reference, which holds because every thread is joined before
            // this function returns.
            threads.emplace_back([i, &body] {
                t_scheduler *own = scheduler_new();
                t_scheduler *previous = scheduler_set(own);
                body(i);
                // The previous scheduler is put back before the thread's own one is freed, so the
                // thread is never left with a freed scheduler as its current one.
                scheduler_set(previous);
                object_free(own);
            });
        }
        for (std::thread &t : threads)
            t.join();
    }

    std::vector<Counter *> counters_;
};

constexpr int kRounds = 3000;

TEST_F(Threads, ValueStoresAndReadsOnThreeSchedulersNeverTear)
{
    std::vector<t_object *> values;
    std::vector<Counter *> seen;
    for (int i = 0; i < 3; ++i) {
        values.push_back(make("v threads_value 0"));
        seen.push_back(counterOn(values.back(), 0));
    }
    onThreeSchedulers([&](int i) {
        t_atom same[8];
        for (int round = 0; round < kRounds; ++round) {
            // Runs from 2 to 7 atoms, so it fits the array of 8; changing lengths also mix short
            // and long lists. With i = 1 and round = 5 the list is seven atoms of 1005.
            long count = 2 + round % 6;
            for (long k = 0; k < count; ++k)
                same[k] = zovtest::longAtom(i * 1000 + round);
            typedmess(values[i], gensym("list"), static_cast<short>(count), same);
            // The answer may be a list another thread stored in between, so the test checks only
            // that its atoms agree, not which value came. Each bang gives one message on this
            // thread's own counter.
            typedmess(values[i], gensym("bang"), 0, nullptr);
        }
    });
    for (Counter *c : seen) {
        EXPECT_EQ(c->messages.load(), kRounds);
        EXPECT_EQ(c->torn.load(), 0);
    }
}

TEST_F(Threads, NamedSendsFromThreeSchedulersReachEveryReceiverOnce)
{
    std::vector<Counter *> receivers;
    for (int i = 0; i < 3; ++i)
        receivers.push_back(counterOn(make("r threads_hub"), 0));
    std::vector<t_object *> senders;
    for (int i = 0; i < 3; ++i)
        senders.push_back(make("s threads_hub"));
    onThreeSchedulers([&](int i) {
        t_atom v = zovtest::longAtom(i);
        for (int round = 0; round < kRounds; ++round)
            typedmess(senders[i], gensym("int"), 1, &v);
    });
    // Runs whatever is still queued before the totals are read. Each receiver then has 3 x 3000 =
    // 9000 messages, so a lost or doubled delivery changes the count.
    pumpToIdle();
    for (Counter *c : receivers)
        EXPECT_EQ(c->messages.load(), 3 * kRounds);
}

TEST_F(Threads, GrabBorrowsOutletsWhileTheirOwnerSendsOnAnotherThread)
{
    t_object *target = make("t b");
    t_object *grab = make("grab");
    // Outlet 1 of grab picks the object whose outlets are borrowed; what that object sends while
    // borrowed comes out of grab's outlet 0 and reaches the grabbed counter.
    connect(grab, 1, target, 0);
    Counter *own = counterOn(target, 0);
    Counter *grabbed = counterOn(grab, 0);

    std::atomic<bool> go{false};
    std::thread sender([&] {
        t_scheduler *scheduler = scheduler_new();
        t_scheduler *previous = scheduler_set(scheduler);
        // Waits until the main thread is ready, so that thread start-up does not keep the two
        // loops from overlapping.
        while (!go.load()) {
        }
        for (int round = 0; round < kRounds; ++round)
            typedmess(target, gensym("bang"), 0, nullptr);
        scheduler_set(previous);
        object_free(scheduler);
    });
    go.store(true);
    for (int round = 0; round < kRounds; ++round)
        typedmess(grab, gensym("bang"), 0, nullptr);
    // Both loops must be over before the counters are compared.
    sender.join();
    /* Each bang went to the whole old set or the whole new one: exactly one counter. */
    EXPECT_EQ(own->messages.load() + grabbed->messages.load(), 2 * kRounds);
    // Grab's own 3000 bangs all land here; the sender's 3000 split between the two counters
    // according to timing, so only a lower bound can be checked.
    EXPECT_GE(grabbed->messages.load(), kRounds);
}

} // namespace

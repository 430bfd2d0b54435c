/*
 * Checks the main queue, the low-priority queue and the deferred and scheduled calls built on
 * them. The tests act as the main thread: they put elements on a queue, then call sched_dequeue()
 * or sysqelem_dequeue() themselves to serve it. The counters in pump show how often the code asked
 * for such a service. The functions that get called write to file-level vectors, which the
 * fixtures clear before each test.
 */
#include <string>
#include <thread>
#include <vector>

#include "object/atomaccessors.h"
#include "timetest.h"

namespace {

using zovtest::TimeTest;

std::vector<std::string> g_calls;

// Receives the pointer given to qelem_new() as its argument, here the element's name.
void note(const char *name) { g_calls.push_back(name); }

class Queues : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        g_calls.clear();
    }
    void TearDown() override
    {
        for (t_qelem *q : elements)
            qelem_free(q);
        TimeTest::TearDown();
    }
    // The element keeps only the pointer, so the text behind name must live until the element has
    // run. TearDown frees the element.
    t_qelem *element(const char *name)
    {
        elements.push_back(qelem_new(const_cast<char *>(name), zov::asMethod(&note)));
        return elements.back();
    }
    std::vector<t_qelem *> elements;
};

TEST_F(Queues, SettingTwiceQueuesOnceAndAsksForOneService)
{
    t_qelem *a = element("a");
    qelem_set(a);
    qelem_set(a);
    qelem_idleset(a);
    // Three requests were made while the element was waiting, but only the first one asks for a
    // service.
    EXPECT_EQ(pump.dequeues.load(), 1);
    sched_dequeue();
    EXPECT_EQ(g_calls, std::vector<std::string>{"a"});
    // The element left the queue when it ran, so a second service finds nothing.
    sched_dequeue();
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Queues, FrontMovesAnElementToTheHeadWithoutDuplicatingIt)
{
    t_qelem *a = element("a"), *b = element("b"), *c = element("c");
    qelem_set(a);
    qelem_set(b);
    qelem_set(c);
    qelem_front(c);
    // The order goes from a b c to c a b, then to new c a b; unsetting a leaves new c b.
    qelem_front(element("new"));
    qelem_unset(a);
    sched_dequeue();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"new", "c", "b"}));
    qelem_set(a); /* the tail is right after moving the last element */
    sched_dequeue();
    EXPECT_EQ(g_calls.back(), "a");
}

TEST_F(Queues, AServiceRunsAtMostTheThrottleAndAsksForAnother)
{
    // Filled completely before c_str() is taken from its strings, because growth of the vector
    // could move them and leave the elements with dangling pointers.
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i)
        names.push_back("e" + std::to_string(i));
    for (const std::string &n : names)
        qelem_set(element(n.c_str()));
    long before = pump.dequeues.load();
    sched_dequeue();
    EXPECT_EQ(g_calls.size(), 10u);
    EXPECT_EQ(g_calls.front(), "e0");
    // Services run 10, 10 and 5 elements. The first two leave some behind and ask again, the third
    // does not, hence before + 2 at the end.
    EXPECT_EQ(pump.dequeues.load(), before + 1);
    sched_dequeue();
    sched_dequeue();
    EXPECT_EQ(g_calls.size(), 25u);
    EXPECT_EQ(g_calls.back(), "e24");
    EXPECT_EQ(pump.dequeues.load(), before + 2);

    long old = 0;
    sched_setqueuethrottle(-1, &old);
    EXPECT_EQ(old, 10);
}

t_qelem *g_self = nullptr;
int g_selfRuns = 0;
// Sets its own element again on the first two runs and stops at the third, so the chain has an end
// however often the queue is served.
void setSelfAgain(void *)
{
    if (++g_selfRuns < 3)
        qelem_set(g_self);
}

TEST_F(Queues, AnElementSetByItsOwnFunctionRunsInTheNextService)
{
    g_selfRuns = 0;
    g_self = qelem_new(nullptr, zov::asMethod(&setSelfAgain));
    // Hands the element to TearDown, which frees it while it is queued again, since the test ends
    // after the second run.
    elements.push_back(g_self);
    qelem_set(g_self);
    sched_dequeue();
    EXPECT_EQ(g_selfRuns, 1);
    sched_dequeue();
    EXPECT_EQ(g_selfRuns, 2);
}

TEST_F(Queues, ADisabledQueueRunsNothingButStillAsks)
{
    qelem_set(element("waiting"));
    // The answer is the previous state: 0 here, and 1 when the queue is enabled again below.
    EXPECT_EQ(sched_disablequeue(1), 0);
    long before = pump.dequeues.load();
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
    // The waiting element is not forgotten: the service asks for another one although it ran
    // nothing.
    EXPECT_EQ(pump.dequeues.load(), before + 1);
    EXPECT_EQ(sched_disablequeue(0), 1);
    sched_dequeue();
    EXPECT_EQ(g_calls, std::vector<std::string>{"waiting"});
}

TEST_F(Queues, PrintQueueListsTheQueuedElements)
{
    t_qelem *a = element("a");
    qelem_set(a);
    qelem_set(element("b"));
    zov::ConsoleSink::instance().clear();
    sched_printqueue();
    std::vector<std::string> lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    char first[64];
    // A printed line holds the position in the queue and the element's address in hexadecimal, so
    // the expected text has to be built at run time.
    std::snprintf(first, sizeof first, "0: %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)));
    EXPECT_EQ(lines[0], first);
}

/* Deferred calls: what each call received. */
struct Call {
    void *obj;
    std::string sym;
    std::vector<t_atom_long> values;
    bool mainThread;
};
std::vector<Call> g_deferred;

// Copies the symbol's text and the atoms during the call, because the tests look at them after it
// has returned. A null symbol is recorded as an empty string.
void deferredTarget(void *obj, t_symbol *s, long argc, t_atom *argv)
{
    Call c{obj, s ? s->s_name : "", {}, systhread_ismainthread() != 0};
    for (long i = 0; i < argc; ++i)
        c.values.push_back(atom_getlong(argv + i));
    g_deferred.push_back(c);
}

class Deferred : public Queues {
protected:
    void SetUp() override
    {
        Queues::SetUp();
        g_deferred.clear();
    }
};

TEST_F(Deferred, DeferOnTheMainThreadCallsAtOnceElsewhereLaterWithAPrivateCopy)
{
    t_atom atoms[2];
    atom_setlong(atoms, 1);
    atom_setlong(atoms + 1, 2);
    // A null result means that the call has already been made; a call that was queued returns a
    // pointer, as the check in the thread below expects.
    EXPECT_EQ(defer(nullptr, zov::asMethod(&deferredTarget), gensym("now"), 2, atoms), nullptr);
    ASSERT_EQ(g_deferred.size(), 1u);

    std::thread other([] {
        t_atom mine[2];
        atom_setlong(mine, 7);
        atom_setlong(mine + 1, 8);
        EXPECT_NE(defer_medium(nullptr, zov::asMethod(&deferredTarget), gensym("later"), 2, mine), nullptr);
        atom_setlong(mine, 99); /* reused at once */
    });
    other.join();
    // The other thread has ended and the count is still 1, so its call was queued and not run
    // there.
    EXPECT_EQ(g_deferred.size(), 1u);
    sched_dequeue();
    ASSERT_EQ(g_deferred.size(), 2u);
    EXPECT_EQ(g_deferred[1].sym, "later");
    // 7 and not 99: the atoms were copied when the call was queued, before the thread wrote over
    // them.
    EXPECT_EQ(g_deferred[1].values, (std::vector<t_atom_long>{7, 8}));
    EXPECT_TRUE(g_deferred[1].mainThread);
}

TEST_F(Deferred, FrontGoesAheadOfLow)
{
    defer_low(nullptr, zov::asMethod(&deferredTarget), gensym("low"), 0, nullptr);
    // Queued second, yet it runs first.
    defer_front(nullptr, zov::asMethod(&deferredTarget), gensym("front"), 0, nullptr);
    sched_dequeue();
    ASSERT_EQ(g_deferred.size(), 2u);
    EXPECT_EQ(g_deferred[0].sym, "front");
    EXPECT_EQ(g_deferred[1].sym, "low");
}

TEST_F(Deferred, CallsOfAFreedObjectNeverRun)
{
    struct Case {
        const char *name;
        void *(*queue)(void *, method, t_symbol *, short, t_atom *);
        const char *selector;
        bool staysQueued; /* purged with its owner, or left to be skipped when it runs */
    };
    // The first and third cases use the same function and differ only in the selector; with
    // idlepriority the call stays on the queue after its owner is gone.
    const Case cases[] = {
        {"defer_low", &defer_low, "call", false},
        {"defer_front", &defer_front, "call", false},
        {"idlepriority", &defer_low, "idlepriority", true},
        {"defer_sys_low", &defer_sys_low, "call", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_deferred.clear();
        t_object *owner = zovtest::newOwner();
        k.queue(owner, zov::asMethod(&deferredTarget), gensym(k.selector), 0, nullptr);
        object_free(owner);
        zov::ConsoleSink::instance().clear();
        sched_printqueue();
        // Each queued element prints one line, so the number of lines is the number of calls still
        // on the main queue.
        EXPECT_EQ(zovtest::consoleTexts().size(), k.staysQueued ? 1u : 0u);
        // Both queues are served because the table has calls for either one.
        sched_dequeue();
        sysqelem_dequeue();
        EXPECT_TRUE(g_deferred.empty());
    }
}

TEST_F(Deferred, TheLowPriorityQueueRunsInSettingOrderUpToItsThrottle)
{
    long old = 0;
    sysqelem_setthrottle(3, &old);
    EXPECT_EQ(old, 1000);
    for (t_atom_long i = 0; i < 5; ++i) {
        t_atom a;
        atom_setlong(&a, i);
        // a ends with each pass of the loop, so every queued call needs its own copy of the atom.
        defer_sys_low(nullptr, zov::asMethod(&deferredTarget), gensym("low"), 1, &a);
    }
    long before = pump.sysqelems.load();
    sysqelem_dequeue();
    // With a throttle of 3 the first service runs 0, 1 and 2 and asks for another, which runs 3
    // and 4.
    EXPECT_EQ(g_deferred.size(), 3u);
    EXPECT_EQ(pump.sysqelems.load(), before + 1);
    sysqelem_dequeue();
    sysqelem_setthrottle(1000, &old);
    std::vector<t_atom_long> order;
    for (const Call &c : g_deferred)
        order.push_back(c.values.at(0));
    EXPECT_EQ(order, (std::vector<t_atom_long>{0, 1, 2, 3, 4}));
}

TEST_F(Deferred, ANegativeFlushPeriodKeepsLowPriorityServicesApart)
{
    double saved = g_zov_flushrate;
    // The service at 100 starts a wait of 50 ms. At 120 only 20 ms have passed, so the element
    // stays queued; at 150 the wait is over and it runs.
    g_zov_flushrate = -50.0;
    advanceTo(100.0);
    sysqelem_dequeue(); /* a service ends at 100 */
    defer_sys_low(nullptr, zov::asMethod(&deferredTarget), gensym("low"), 0, nullptr);
    advanceTo(120.0);
    long before = pump.sysqelems.load();
    sysqelem_dequeue();
    EXPECT_TRUE(g_deferred.empty());
    EXPECT_EQ(pump.sysqelems.load(), before + 1) << "asks again for the waiting element";
    advanceTo(150.0);
    sysqelem_dequeue();
    g_zov_flushrate = saved;
    EXPECT_EQ(g_deferred.size(), 1u);
}

TEST_F(Deferred, LowPriorityElementsQueueOnceAndCanBeUnset)
{
    // Creates the element by its class name. The function and the argument it will receive follow
    // as plain pointers, and null ends the list.
    t_object *element = static_cast<t_object *>(
        object_new_imp(gensym("nobox"), gensym("sysqelem"), const_cast<char *>("x"), reinterpret_cast<void *>(&note), nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(element, nullptr);
    object_method(element, gensym("set"));
    object_method(element, gensym("set"));
    sysqelem_dequeue();
    EXPECT_EQ(g_calls, std::vector<std::string>{"x"});
    object_method(element, gensym("set"));
    object_method(element, gensym("unset"));
    sysqelem_dequeue();
    EXPECT_EQ(g_calls.size(), 1u);
    object_method(element, gensym("set"));
    object_free(element); /* its free function takes it off the queue */
    sysqelem_dequeue();
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Deferred, ScheduledCallsRunAtTheirTimeUnlessTheirObjectIsFreed)
{
    t_object *kept = zovtest::newOwner();
    t_object *freed = zovtest::newOwner();
    t_atom a;
    atom_setlong(&a, 5);
    // Set first but due last: the calls run in order of time, 30, 40 and then 50, not in the order
    // they were made.
    schedule_delay(kept, zov::asMethod(&deferredTarget), 50, gensym("delay"), 1, &a);
    schedule_fdelay(freed, zov::asMethod(&deferredTarget), 50.0, gensym("freed"), 0, nullptr);
    schedule(kept, zov::asMethod(&deferredTarget), 30, gensym("absolute"), 0, nullptr);
    schedule_defer(kept, zov::asMethod(&deferredTarget), 40, gensym("deferred"), 0, nullptr);
    object_free(freed);
    pollAt(49.0);
    std::vector<std::string> order;
    for (const Call &c : g_deferred)
        order.push_back(c.sym);
    EXPECT_EQ(order, (std::vector<std::string>{"absolute", "deferred"}));
    pollAt(50.0);
    ASSERT_EQ(g_deferred.size(), 3u);
    EXPECT_EQ(g_deferred[2].sym, "delay");
    EXPECT_EQ(g_deferred[2].values, std::vector<t_atom_long>{5});
    // The clock of the freed object is gone too, not merely skipped.
    EXPECT_TRUE(pendingClocks().empty());
    object_free(kept);
}

/* A scheduled call queue's function: records each value and, while asked, pushes another. */
std::vector<long> g_values;
t_schedule_queue *g_queue = nullptr;
int g_pushesDuringRun = 0;
// The value travels in the pointer itself, which is never dereferenced.
void takeValue(void *, void *value)
{
    g_values.push_back(static_cast<long>(reinterpret_cast<intptr_t>(value)));
    if (g_pushesDuringRun > 0) {
        --g_pushesDuringRun;
        // Pushes into the queue that is being emptied at this moment, to show that this is
        // accepted.
        schedule_queue(g_queue, reinterpret_cast<void *>(intptr_t{1000}));
    }
}

TEST_F(Deferred, ScheduledCallQueuePassesEveryValueAndRefusesWhenFull)
{
    g_values.clear();
    g_queue = schedule_queue_new(nullptr, zov::asMethod(&takeValue));
    ASSERT_NE(g_queue, nullptr);
    for (intptr_t i = 0; i < 32; ++i)
        EXPECT_EQ(schedule_queue(g_queue, reinterpret_cast<void *>(i)), 0);
    // The queue holds 32 values; the next one is refused with -1 and does not turn up later.
    EXPECT_EQ(schedule_queue(g_queue, reinterpret_cast<void *>(intptr_t{32})), -1);
    g_pushesDuringRun = 40; /* every run leaves values behind */
    pollAt(1.0);
    // The first poll has to pass on at least the values that were waiting. How many of the newly
    // pushed ones it also takes is left open, and the polls below fetch the rest.
    EXPECT_GE(g_values.size(), 32u);
    for (int t = 2; t < 10; ++t)
        pollAt(t);
    // 32 values pushed at the start and 40 pushed during the runs.
    EXPECT_EQ(g_values.size(), 72u);
    EXPECT_EQ(g_values[31], 31);
    schedule_queue(g_queue, reinterpret_cast<void *>(intptr_t{7}));
    schedule_queue_free(g_queue); /* passes what is left */
    EXPECT_EQ(g_values.back(), 7);
}

TEST_F(Deferred, ConsoleLinesFromOtherThreadsWaitForTheMainThreadAndPostLiterally)
{
    t_object *owner = zovtest::newOwner();
    // The percent sign shows that the text is posted as it stands and not used as a format.
    post_sym(nullptr, gensym("at once 100%s"));
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{0, "at once 100%s"}}));
    std::thread other([owner] {
        error_sym(nullptr, gensym("later %d"));
        post_sym(owner, gensym("dropped with its object"));
    });
    other.join();
    // The owner has to go before the service below, as that is what makes its waiting line
    // disappear.
    object_free(owner);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    sched_dequeue();
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{1, "later %d"}}));
}

} // namespace

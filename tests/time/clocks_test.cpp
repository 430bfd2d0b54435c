/*
 * Polls clocks at chosen logical times and compares which ones ran, in what order and with what
 * time shown. Most clocks call record(), which appends to the global g_runs; SetUp empties that
 * list, and tests clear it again between phases. make() ties a clock to a Named that outlives it,
 * and TearDown frees those clocks. Clocks marked for the main thread need a sched_dequeue() after
 * the poll before they run. The last tests let other threads poll or set clocks at the same time.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "timetest.h"
#include "waiting.h"

namespace {

using zovtest::TimeTest;

/* What each clock saw when it ran: its name and the logical time it was shown. */
struct Ran {
    std::string name;
    double time;
    bool operator==(const Ran &) const = default;
};
std::vector<Ran> g_runs;

struct Named {
    const char *name;
    t_clock *clock = nullptr;
    double period = 0.0; /* > 0: sets itself again with clock_fdelay */
};

void record(Named *n)
{
    g_runs.push_back({n->name, clock_gettime()});
    // Setting again from inside the run counts from the logical time the run was shown, not from
    // the poll: shown 10 at a poll at 15, a period of 10 makes it due at 20.
    if (n->period > 0.0)
        clock_fdelay(n->clock, n->period);
}

class Clocks : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        g_runs.clear();
    }
    void TearDown() override
    {
        // The clocks hold pointers to the Named objects, so they go first; owned releases the
        // objects later, with the fixture.
        for (Named *n : made)
            clock_free(n->clock);
        made.clear();
        TimeTest::TearDown();
    }
    Named &make(const char *name)
    {
        // On the heap, so the address given to the clock and the returned reference stay valid
        // while the vectors grow.
        auto *n = new Named{name};
        n->clock = clock_new(n, zov::asMethod(&record));
        made.push_back(n);
        owned.emplace_back(n);
        return *n;
    }
    std::vector<Named *> made;
    std::vector<std::unique_ptr<Named>> owned;
};

TEST_F(Clocks, EqualTimesRunInSettingOrderAndSettingAgainGoesBehind)
{
    Named &a = make("a"), &b = make("b"), &c = make("c");
    clock_fset(a.clock, 100.0);
    clock_fset(b.clock, 100.0);
    clock_fset(c.clock, 100.0);
    // Setting a again for the same time puts it behind b and c.
    clock_fset(a.clock, 100.0);
    pollAt(100.0);
    EXPECT_EQ(g_runs, (std::vector<Ran>{{"b", 100.0}, {"c", 100.0}, {"a", 100.0}}));
}

TEST_F(Clocks, DueTimesOrderTheRunsWhateverTheSettingOrder)
{
    Named &late = make("late"), &early = make("early"), &middle = make("middle");
    clock_set(late.clock, 30);
    clock_set(early.clock, 10);
    clock_set(middle.clock, 20);
    // Takes 10 and 20 in due order and leaves the clock due at 30 for the next poll.
    pollAt(25.0);
    EXPECT_EQ(g_runs, (std::vector<Ran>{{"early", 10.0}, {"middle", 20.0}}));
    pollAt(30.0);
    EXPECT_EQ(g_runs.back(), (Ran{"late", 30.0}));
}

TEST_F(Clocks, NegativeDelays)
{
    struct Case {
        const char *name;
        void (*set)(t_clock *);
        double shownBefore; /* how long before the setting time the clock says it ran */
    };
    const Case cases[] = {
        {"delay -5 counts as 0", [](t_clock *c) { clock_delay(c, -5); }, 0.0},
        {"fdelay -5.0 is due 5 ms ago", [](t_clock *c) { clock_fdelay(c, -5.0); }, 5.0},
        {"xdelay forwards to delay", [](t_clock *c) { clock_xdelay(c, -5); }, 0.0},
    };
    double now = 50.0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_runs.clear();
        // Moves on 100 ms for each case, to 150, 250 and 350. The clock set with fdelay -5.0 at
        // 250 must therefore show 245, being only 5 ms late, while the other two show the setting
        // time itself.
        now += 100.0;
        pollAt(now);
        Named &n = make(k.name);
        k.set(n.clock);
        pollAt(now);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_EQ(g_runs[0].time, now - k.shownBefore);
    }
}

TEST_F(Clocks, OffsetMovesOnlyTheDueTime)
{
    Named &n = make("offset");
    // Due at 100 - 20 = 80, yet the run is shown 100: a poll at 79 finds nothing and the one at 80
    // runs it.
    clock_fset2(n.clock, 100.0, -20.0);
    pollAt(79.0);
    EXPECT_TRUE(g_runs.empty());
    pollAt(80.0);
    EXPECT_EQ(g_runs, (std::vector<Ran>{{"offset", 100.0}}));
}

TEST_F(Clocks, PeriodicClockKeepsItsPeriodUntilAPollIsLaterThanTheSlop)
{
    Named &n = make("tick");
    n.period = 10.0;
    clock_fdelay(n.clock, 10.0);
    // Polls at 1, 8, 15, 22, 29 and 36. The clock due at 10 runs at 15, the one at 20 at 22 and
    // the one at 30 at 36, and still the shown times do not drift.
    for (double t = 1.0; t <= 36.0; t += 7.0) /* polls late by up to 6 ms */
        pollAt(t);
    std::vector<double> times;
    for (const Ran &r : g_runs)
        times.push_back(r.time);
    EXPECT_EQ(times, (std::vector<double>{10.0, 20.0, 30.0}));
    g_runs.clear();
    // Being too late, the run is shown 70 and the period starts afresh from there, so 79 is too
    // early and 80 is the next run.
    pollAt(70.0); /* due at 40, 30 ms late: beyond the slop of 25 */
    pollAt(79.0);
    pollAt(80.0);
    times.clear();
    for (const Ran &r : g_runs)
        times.push_back(r.time);
    EXPECT_EQ(times, (std::vector<double>{70.0, 80.0}));
}

TEST_F(Clocks, SlopDecidesTheLogicalTimeOfALateClock)
{
    struct Case {
        double poll;
        double shown;
    };
    // The limit itself counts as too late: 24.9 ms late still shows the due time 100, while 25.0
    // ms late shows the time of the poll.
    for (const Case &k : {Case{110.0, 100.0}, Case{124.9, 100.0}, Case{125.0, 125.0}, Case{130.0, 130.0}}) {
        SCOPED_TRACE(k.poll);
        // Empties g_runs again, so the size check below counts this case alone.
        SetUp();
        Named &n = make("late");
        clock_fset(n.clock, 100.0);
        pollAt(k.poll);
        ASSERT_EQ(g_runs.size(), 1u);
        EXPECT_DOUBLE_EQ(g_runs[0].time, k.shown);
    }
}

TEST_F(Clocks, UnsetClocksDoNotRunAndUnsettingTwiceIsHarmless)
{
    Named &n = make("gone");
    // Unsets a clock that was never set, which must be as harmless as the repeated unsets below.
    clock_unset(n.clock);
    clock_fset(n.clock, 10.0);
    clock_unset(n.clock);
    clock_unset(n.clock);
    clock_xunset(n.clock);
    pollAt(20.0);
    EXPECT_TRUE(g_runs.empty());
    EXPECT_TRUE(pendingClocks().empty());
}

TEST_F(Clocks, BadTimesNeverStallThePoll)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Named &notANumber = make("nan"), &infinite = make("inf"), &huge = make("huge"), &past = make("-inf"),
          &nanOffset = make("nan offset"), &ordinary = make("ordinary");
    clock_fdelay(notANumber.clock, nan);
    clock_fdelay(infinite.clock, inf);
    clock_fdelay(huge.clock, 1e300);
    clock_fdelay(past.clock, -inf);
    clock_fdelay2(nanOffset.clock, 5.0, nan);
    clock_fset(ordinary.clock, 5.0);
    pollAt(5.0);
    std::vector<std::string> names;
    for (const Ran &r : g_runs)
        names.push_back(r.name);
    // The -inf clock runs first although it was set fourth, and the NaN values do not keep their
    // clocks from running.
    EXPECT_EQ(names, (std::vector<std::string>{"-inf", "nan", "nan offset", "ordinary"}));
    // Infinity and 1e300 are still not due here: of six clocks four have run and two stay pending.
    pollAt(1e9);
    EXPECT_EQ(g_runs.size(), 4u);
    EXPECT_EQ(pendingClocks().size(), 2u);
}

TEST_F(Clocks, ClockWithAMainThreadElementRunsInTheMainQueueUnlessUnsetMeanwhile)
{
    Named &kept = make("kept"), &cancelled = make("cancelled");
    clock_set_mainthread(kept.clock, 1);
    clock_set_mainthread(cancelled.clock, 1);
    clock_fset(kept.clock, 10.0);
    clock_fset(cancelled.clock, 10.0);
    pollAt(10.0);
    // The poll only hands both clocks over to the main queue. An unset between the poll and the
    // dequeue still cancels the run, and the one that is kept shows its due time 10.
    EXPECT_TRUE(g_runs.empty());
    clock_unset(cancelled.clock);
    sched_dequeue();
    EXPECT_EQ(g_runs, (std::vector<Ran>{{"kept", 10.0}}));
    // With the mark taken off, the clock runs inside the poll again, without a dequeue.
    clock_set_mainthread(kept.clock, 0);
    clock_fset(kept.clock, 20.0);
    pollAt(20.0);
    EXPECT_EQ(g_runs.size(), 2u);
}

int g_ownerRuns = 0;
void countOwnerRun(t_object *) { ++g_ownerRuns; }

TEST_F(Clocks, FreeingTheOwnerPurgesItsClocks)
{
    g_ownerRuns = 0;
    t_object *owner = zovtest::newOwner();
    t_clock *c = clock_new(owner, zov::asMethod(&countOwnerRun));
    clock_fset(c, 10.0);
    // The clock was due at 10 and the poll comes at 20, so only freeing the owner can keep the
    // count at 0.
    object_free(owner);
    pollAt(20.0);
    EXPECT_EQ(g_ownerRuns, 0);
    EXPECT_TRUE(pendingClocks().empty());
    clock_unset(c); /* a purged clock may still be unset and freed */
    clock_free(c);
}

TEST_F(Clocks, FreeingADueClockTakesItOffTheList)
{
    // Not made through make(), because TearDown would then free the clock a second time.
    auto *n = new Named{"freed"};
    owned.emplace_back(n);
    n->clock = clock_new(n, zov::asMethod(&record));
    clock_fset(n->clock, 1.0);
    clock_set_mainthread(n->clock, 1);
    clock_free(n->clock);
    pollAt(2.0);
    // Also empties the main queue, to show that the freed clock left no run waiting there.
    sched_dequeue();
    EXPECT_TRUE(g_runs.empty());
    EXPECT_TRUE(pendingClocks().empty());
}

struct SelfFree {
    t_clock *clock;
    int runs = 0;
};
void freeOwnClock(SelfFree *s)
{
    ++s->runs;
    clock_unset(s->clock);
    clock_free(s->clock);
}

TEST_F(Clocks, AClockMayFreeItselfWhileItRuns)
{
    // Lives on the stack and must outlast the poll: the callback frees the clock but goes on using
    // this object until it returns.
    SelfFree s;
    s.clock = clock_new(&s, zov::asMethod(&freeOwnClock));
    clock_fset(s.clock, 1.0);
    pollAt(1.0);
    EXPECT_EQ(s.runs, 1);
}

TEST_F(Clocks, ClassicTimeConveniences)
{
    // A time with a fraction tells the whole-number calls from the double ones: 1234.75 is cut to
    // 1234.
    pollAt(1234.75);
    EXPECT_EQ(getexttime(), 0);
    EXPECT_EQ(clock_getextfmt(), 0);
    double t = 0.0;
    clock_getftime(&t);
    EXPECT_EQ(getschedtime(), static_cast<t_atom_long>(t));
    EXPECT_EQ(gettime(), getschedtime());
    EXPECT_DOUBLE_EQ(gettime_forobject(nullptr), t);
}

/* A clock freed on the main thread while another thread's poll runs it: the free waits until
   the run has ended, so the run never reads a freed clock. */
struct SlowRun {
    std::atomic<bool> entered{false}, done{false};
};

void runSlowly(SlowRun *x)
{
    x->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); /* widens the window; not judged */
    x->done = true;
}

TEST_F(Clocks, AClockFreedWhileAnotherThreadRunsItWaitsForTheRunToEnd)
{
    SlowRun slow;
    t_clock *c = clock_new(&slow, zov::asMethod(&runSlowly));
    ASSERT_NE(c, nullptr);
    clock_fdelay(c, 1.0);
    advanceTo(5);
    zov::setTimerCurrentTime(5);
    std::thread poller([] { sched_poll(0); });
    // Waits until the run has begun; freeing earlier would just take the clock off the list and
    // never meet a run.
    ASSERT_TRUE(zovtest::eventually([&] { return slow.entered.load(); })) << "the poll never ran the clock";
    clock_free(c);
    // Checked before the join, because joining waits for the run as well and would make this true
    // in any case.
    EXPECT_TRUE(slow.done) << "the clock was freed while its run went on";
    poller.join();
}

TEST_F(Clocks, SetUnsetAndDelayFromManyThreadsWhilePolling)
{
    constexpr int threads = 8;
    std::vector<Named *> clocks;
    for (int i = 0; i < threads; ++i)
        clocks.push_back(&make("shared"));
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            // Holds each worker until go is set, so that they start together and overlap with the
            // polls.
            while (!go.load()) {
            }
            for (int k = 0; k < 2000; ++k) {
                // Workers meet on the same clocks with different calls: clock 3 gets a delay from
                // worker 3 at k = 0 and another kind of call from worker 0 at k = 3.
                t_clock *c = clocks[(i + k) % threads]->clock;
                switch (k % 4) {
                case 0: clock_fdelay(c, 5.0 + k % 7); break;
                case 1: clock_unset(c); break;
                // Due at 1001 or later, which the polls up to 199 never reach, so such a clock
                // stays pending until it is set again or unset.
                case 2: clock_fset2(c, 1000.0 + k, -1.0); break;
                default: clock_delay(c, k % 3); break;
                }
            }
        });
    }
    go = true;
    for (int t = 1; t < 200; ++t)
        pollAt(t);
    for (std::thread &w : workers)
        w.join();
    // Once the workers have ended, unsetting each clock must leave an empty list; an entry that
    // remained would be a stray from the concurrent calls.
    for (Named *n : clocks)
        clock_unset(n->clock);
    EXPECT_TRUE(pendingClocks().empty());
}

} // namespace

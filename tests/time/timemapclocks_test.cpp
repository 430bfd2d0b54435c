/*
 * Checks how clocks placed on a time map at tick positions run, move, change lists and outlive
 * their map. A test makes clocks with clockFor, places them with itmclock_delay or itmclock_set,
 * then moves manual time with playTo or pollAt. A clock that falls due calls ranProbe, which logs
 * a name and the map's position in g_mapClockRuns for the test to compare. At the starting tempo
 * 480 ticks take 500 ms, so milliseconds times 0.96 give ticks. The last test uses real threads
 * and plain counters instead of the log.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "timemaptest.h"

namespace {

using zovtest::TimeMapTest;

/* What ran, in order: the clock's name and the position it saw as the present. */
struct MapClockRun {
    std::string name;
    double ticks;
    // Ticks are compared exactly, so a callback must see the very position its clock was set to,
    // not the nearby one the poll reached.
    bool operator==(const MapClockRun &) const = default;
};

struct Probe;
// Global because a callback receives only its Probe. SetUp empties it, so no test sees the runs of
// the one before.
std::vector<MapClockRun> g_mapClockRuns;
// Owns the probes until TearDown. Its last element is the probe of the latest clockFor call, which
// is how a test reaches it.
std::vector<Probe *> g_probes;

// The object header comes first, so the owner pointer given to the clock is also the address that
// ranProbe receives as a Probe.
struct Probe {
    t_object ob;
    const char *name;
    // The map whose position gets logged. A clock placed on a map other than the fixture's needs
    // this changed too.
    t_itm *map;
    void (*then)(Probe *);
};

t_class *probeClass()
{
    static t_class *c = [] {
        // There is no constructor, so clockFor must fill in every field after object_alloc. The
        // dump test expects this class name as the owner's label.
        t_class *made = class_new("timemapclocks_probe", nullptr, nullptr, sizeof(Probe), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

// Logs before calling the follow-up, because that may seek or release the map, and the position
// read afterwards would be a different one.
void ranProbe(Probe *p)
{
    g_mapClockRuns.push_back({p->name, itm_getticks(p->map)});
    if (p->then)
        p->then(p);
}

class TimeMapClocks : public TimeMapTest {
protected:
    void SetUp() override
    {
        TimeMapTest::SetUp();
        g_mapClockRuns.clear();
    }

    void TearDown() override
    {
        // The clocks go first because they point to the probes as owners; the base class frees the
        // map last.
        for (t_itmclock *c : clocks)
            object_free(c);
        for (Probe *p : g_probes)
            object_free(p);
        g_probes.clear();
        TimeMapTest::TearDown();
    }

    // Makes a clock that is not yet on any map. The name is kept as a bare pointer, so pass a
    // string literal; the follow-up must be a lambda without captures.
    t_itmclock *clockFor(const char *name, bool permanent = false, void (*then)(Probe *) = nullptr)
    {
        auto *p = static_cast<Probe *>(object_alloc(probeClass()));
        p->name = name;
        p->map = map;
        p->then = then;
        g_probes.push_back(p);
        t_itmclock *c = itmclock_new(&p->ob, nullptr, zov::asMethod(&ranProbe), nullptr, permanent ? 1 : 0);
        clocks.push_back(c);
        return c;
    }

    /* Runs the transport to a time, polling each millisecond as the timer thread would. */
    void playTo(double ms)
    {
        // Starts at the first whole millisecond after the present: from 500, playTo(510) polls 501
        // to 510. A time already reached polls nothing.
        for (double t = std::floor(systimer_gettime()) + 1; t <= ms; t += 1)
            pollAt(t);
    }

    std::vector<t_itmclock *> clocks;
};

TEST_F(TimeMapClocks, RunInOrderOfTickThenOfInstalling)
{
    itm_resume(map);
    // Installed first but due last, so installing order alone cannot give the expected result; it
    // only decides between the two clocks at 480.
    itmclock_delay(clockFor("late"), map, nullptr, 0, 960);
    itmclock_delay(clockFor("first"), map, nullptr, 0, 480);
    itmclock_delay(clockFor("second"), map, nullptr, 0, 480);
    playTo(1100);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"first", 480}, {"second", 480}, {"late", 960}}));
}

TEST_F(TimeMapClocks, RunClocksWithinThreeTicksInTheSamePass)
{
    itm_resume(map);
    itmclock_delay(clockFor("main"), map, nullptr, 0, 480);
    itmclock_delay(clockFor("near"), map, nullptr, 0, 482);
    itmclock_delay(clockFor("far"), map, nullptr, 0, 484);
    // At 500 ms the map is at tick 480. The clock at 482 is two ticks ahead and joins the pass,
    // seeing 482 as the present; 484 is four ahead and waits.
    pollAt(500);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"main", 480}, {"near", 482}}));
    playTo(510);
    EXPECT_EQ(g_mapClockRuns.back(), (MapClockRun{"far", 484}));
}

TEST_F(TimeMapClocks, NothingRunsWhileStoppedAndUnsetClocksNever)
{
    t_itmclock *kept = clockFor("kept");
    t_itmclock *dropped = clockFor("dropped");
    itmclock_set(kept, map, nullptr, 10);
    itmclock_set(dropped, map, nullptr, 10);
    playTo(100);
    EXPECT_TRUE(g_mapClockRuns.empty());
    itmclock_unset(dropped);
    // Having no map is how a clock shows that it is not installed.
    EXPECT_EQ(itmclock_getmap(dropped), nullptr);
    itm_resume(map);
    // The map starts from tick 0 at 100 ms, so tick 10 falls due near 110 ms.
    playTo(200);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"kept", 10}}));
}

TEST_F(TimeMapClocks, ACallbackThatSeeksEndsThePass)
{
    itm_resume(map);
    itmclock_delay(clockFor("seeker", false, [](Probe *p) { itm_seek(p->map, 480, 0); }), map, nullptr, 0, 480);
    itmclock_delay(clockFor("after"), map, nullptr, 0, 481);
    // The clock at 481 lies within three ticks and would join this pass if the first callback had
    // not moved the map from 480 to 0.
    pollAt(500);
    ASSERT_EQ(g_mapClockRuns.size(), 1u);
    /* The seek moved the clock left to keep its distance: one tick after the new position. */
    playTo(510);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"seeker", 480}, {"after", 1}}));
}

TEST_F(TimeMapClocks, PermanentClocksRunEachTimeTheirPositionIsPassed)
{
    t_itmclock *c = clockFor("bar2", true);
    itmclock_set(c, map, nullptr, 960);
    itm_resume(map);
    playTo(1050); /* tick 1008 */
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"bar2", 960}}));
    EXPECT_EQ(itmclock_getmap(c), map);
    // The seek takes the old position, then the new one. Going from 1008 back to 0 puts 960 ahead
    // again, and another 1050 ms passes it a second time.
    itm_seek(map, itm_getticks(map), 0);
    playTo(2100);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"bar2", 960}, {"bar2", 960}}));
}

TEST_F(TimeMapClocks, AFarPastPermanentClockIsSkippedNotRunLate)
{
    itm_resume(map);
    playTo(100); /* tick 96 */
    itmclock_set(clockFor("past", true), map, nullptr, 50);
    itmclock_set(clockFor("ahead", true), map, nullptr, 200);
    // Tick 50 was already 46 ticks behind when its clock was set, so it is passed over. Tick 200
    // comes near 208 ms.
    playTo(300);
    EXPECT_EQ(g_mapClockRuns, (std::vector<MapClockRun>{{"ahead", 200}}));
}

TEST_F(TimeMapClocks, ASeekMovesRegularClocks)
{
    itm_resume(map);
    t_itmclock *quantized = clockFor("quantized");
    t_itmclock *plain = clockFor("plain");
    t_itmclock *waiting = clockFor("waiting");
    itmclock_delay(quantized, map, nullptr, 480, 500);
    itmclock_delay(plain, map, nullptr, 0, 500);
    // The plain clock keeps its distance from the old position: 500 - 400 + 1000 = 1100. The
    // quantized one lands on 1440, the first multiple of 480 after 1000.
    itm_seek(map, 400, 1000);
    EXPECT_DOUBLE_EQ(itmclock_getticks(quantized), 1440);
    EXPECT_DOUBLE_EQ(itmclock_getticks(plain), 1100);

    /* Installed while stopped and already behind: it waits at the new position. */
    itm_pause(map);
    itm_seek(map, 1000, 1000);
    itmclock_set(waiting, map, nullptr, 100);
    itm_seek(map, 1000, 1200);
    EXPECT_DOUBLE_EQ(itmclock_getticks(waiting), 1200);

    /* The list is sorted again: the plain clock now comes first. */
    itm_resume(map);
    // Only the names and their order are checked, and the size check guards the two reads by
    // index; the quantized clock may have run as well.
    playTo(2000);
    ASSERT_GE(g_mapClockRuns.size(), 2u);
    EXPECT_EQ(g_mapClockRuns[0].name, "waiting");
    EXPECT_EQ(g_mapClockRuns[1].name, "plain");
}

TEST_F(TimeMapClocks, ThePassLimitLeavesNoClockStranded)
{
    itm_resume(map);
    for (int i = 0; i < 305; ++i)
        itmclock_delay(clockFor("many"), map, nullptr, 0, 480);
    // Moves the time without running clocks, so the single itm_tick below finds all 305 due.
    advanceTo(500);
    itm_tick(map); /* one pass runs at most 300 */
    EXPECT_EQ(g_mapClockRuns.size(), 300u);
    pollAt(500); /* the pass poked for the rest */
    EXPECT_EQ(g_mapClockRuns.size(), 305u);
}

TEST_F(TimeMapClocks, EventListsSwitchAndDelete)
{
    t_itmclock *c = clockFor("listed", true);
    itmclock_set(c, map, gensym("verse"), 100);
    // The call allocates the array of names and the caller frees it. The names themselves are
    // symbols and are not freed.
    long count = 0;
    t_symbol **names = nullptr;
    itm_geteventlistnames(map, &count, &names);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], gensym("verse"));
    sysmem_freeptr(names);

    // Switching to a name that has no list gives null, while a name that has one gives a list.
    EXPECT_EQ(itm_switcheventlist(map, gensym("chorus")), nullptr);
    EXPECT_NE(itm_switcheventlist(map, gensym("verse")), nullptr);
    EXPECT_EQ(itm_getlist(map, c, 0), itm_getlistforeventlist(map, gensym("verse"), 0));
    itm_deleteeventlist(map, gensym("verse"));
    EXPECT_EQ(itm_getlistforeventlist(map, gensym("verse"), 0), nullptr);
    // Deleting the list uninstalls the clock but does not free it; TearDown still does that.
    EXPECT_EQ(itmclock_getmap(c), nullptr);
    // A null name gives the list a permanent clock uses when it has been set on no event list.
    EXPECT_EQ(itm_getlistforeventlist(map, nullptr, 0), itm_getlist(map, clockFor("plainperm", true), 0));
}

TEST_F(TimeMapClocks, FreeingAMapUninstallsItsClocks)
{
    t_itm *other = itm_new(gensym("timemapclocks_doomed"), nullptr, nullptr);
    t_itmclock *c = clockFor("orphan");
    itmclock_set(c, other, nullptr, 100);
    // The clock outlives its map: it is left without one, may still be unset, and is freed in
    // TearDown.
    object_free(other);
    EXPECT_EQ(itmclock_getmap(c), nullptr);
    itmclock_unset(c);
}

TEST_F(TimeMapClocks, AReleaseDuringItsOwnTickWaitsForTheTick)
{
    t_itm *held = itm_new(gensym("timemapclocks_held"), nullptr, nullptr);
    itm_reference(held);
    itm_resume(held);
    t_itmclock *c = clockFor("releaser", false, [](Probe *p) { itm_dereference(p->map); });
    // clockFor pointed the probe at the fixture's map. Without this change the callback would
    // release that map instead of the held one.
    g_probes.back()->map = held;
    t_itmclock *later = clockFor("later");
    g_probes.back()->map = held;
    itmclock_delay(c, held, nullptr, 0, 10);
    // One tick after the releaser, so it runs in the same pass. ranProbe then reads the held map's
    // position, which needs the map to exist until the pass ends.
    itmclock_delay(later, held, nullptr, 0, 11);
    playTo(20);
    EXPECT_EQ(g_mapClockRuns.size(), 2u);
    EXPECT_EQ(itm_getnamed(gensym("timemapclocks_held"), nullptr, nullptr, 0), nullptr);
}

TEST_F(TimeMapClocks, DumpListsTheClocks)
{
    itmclock_set(clockFor("a"), map, nullptr, 12);
    // A clock without owner or method can be listed because the stopped map never runs it. It
    // joins the fixture's clocks so that TearDown frees it.
    clocks.push_back(itmclock_new(nullptr, nullptr, nullptr, nullptr, 1));
    itmclock_set(clocks.back(), map, nullptr, 34);
    zov::ConsoleSink::instance().clear();
    itm_dump(map);
    std::vector<std::string> lines = zovtest::consoleTexts();
    std::string name = itm_getname(map)->s_name;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], name + " regular list:");
    EXPECT_EQ(lines[1], "timemapclocks_probe 12.00");
    EXPECT_EQ(lines[2], name + " permanent list:");
    EXPECT_EQ(lines[3], "<no owner> 34.00");
    EXPECT_EQ(lines[4], name + " current eventlist:");
}

} // namespace

namespace {

// Receives the clock's owner pointer, which the test below makes the address of a counter.
void countTimes(long *count) { ++*count; }

/* One map name on two schedulers, each used from its own thread: the name tables are shared,
   the maps are not. */
TEST_F(TimeMapClocks, OneNameOnTwoSchedulersFromTwoThreads)
{
    t_symbol *name = gensym("timemapclocks_shared");
    t_scheduler *schedulers[2] = {scheduler_new(), scheduler_new()};
    // Each thread writes only its own element of these arrays, and the test reads them after the
    // join, so they need no lock.
    t_itm *seen[2] = {nullptr, nullptr};
    long runs[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            scheduler_set(schedulers[t]);
            t_itm *own = itm_getnamed(name, schedulers[t], nullptr, 1);
            seen[t] = own;
            itm_resume(own);
            t_itmclock *c = itmclock_new(reinterpret_cast<t_object *>(&runs[t]), nullptr, zov::asMethod(&countTimes),
                                         nullptr, 0);
            for (int i = 0; i < 200; ++i) {
                // Leaving early keeps the count under 200, so a failed lookup shows up in the
                // checks after the join.
                if (itm_getnamed(name, schedulers[t], nullptr, 0) != own)
                    return;
                // A second map of the same name comes and goes each round, which changes the
                // shared table while the other thread uses it. The next lookup must still find the
                // first map.
                t_itm *extra = itm_new(name, schedulers[t], nullptr);
                object_free(extra);
                // Set at the present position, the clock is due at once, so each round adds one
                // run: 200 in all.
                itmclock_set(c, own, nullptr, itm_getticks(own));
                itm_tick(own);
            }
            object_free(c);
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(runs[0], 200);
    EXPECT_EQ(runs[1], 200);
    for (int t = 0; t < 2; ++t) {
        // Each map is freed before the scheduler it was made on.
        object_free(seen[t]);
        object_free(schedulers[t]);
    }
}

} // namespace

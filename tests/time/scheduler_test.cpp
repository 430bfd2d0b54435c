/*
 * Checks how clocks run under the global scheduler and under separate ones, and what surrounds
 * them: cancel key, MIDI input, audio takeover, suspend notices. The tests move time by hand with
 * pollAt(), advanceTo() or scheduler_run(), and no real waiting is involved. Clocks made by the
 * fixture add their logical time to g_seen when they run, so a test can check both how many ran
 * and at what time. Several settings are global to the process, and tests that change them
 * generally put the old value back before they end.
 */
#include <string>
#include <thread>
#include <vector>

#include "kernel/classicutilities.h"
#include "kernel/threads.h"
#include "object/objectseams.h"
#include "object/objectstore.h"
#include "timetest.h"
#include "time/clocklist.h"
#include "time/inputstate.h"
#include "time/timerthread.h"

namespace {

using zovtest::TimeTest;

std::vector<double> g_seen; /* the logical times the counting clocks ran at */

// Inside a clock's function clock_gettime() gives the time the scheduler runs the clock at, which
// can differ from the time it was set for.
void countRun(void *) { g_seen.push_back(clock_gettime()); }

class Schedulers : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        g_seen.clear();
    }
    void TearDown() override
    {
        // Clocks go before schedulers, as a clock may still belong to one of the schedulers freed
        // next.
        for (t_clock *c : clocks)
            clock_free(c);
        for (t_scheduler *s : schedulers)
            object_free(s);
        TimeTest::TearDown();
    }
    // Without a scheduler the clock goes on the global list, which pollAt() serves; with one it
    // runs only through that scheduler unless it is chained. TearDown frees it.
    t_clock *newClock(t_scheduler *s = nullptr)
    {
        t_clock *c = s ? clock_new_withscheduler(nullptr, zov::asMethod(&countRun), s)
                       : clock_new(nullptr, zov::asMethod(&countRun));
        clocks.push_back(c);
        return c;
    }
    t_scheduler *newScheduler()
    {
        schedulers.push_back(scheduler_new());
        return schedulers.back();
    }
    std::vector<t_clock *> clocks;
    std::vector<t_scheduler *> schedulers;
};

TEST_F(Schedulers, APollRunsAtMostTheThrottleAndAsksToBeWokenForTheRest)
{
    for (int i = 0; i < 25; ++i)
        clock_fset(newClock(), 10.0);
    pollAt(10.0);
    // 25 clocks are due, but one poll runs 20; the second poll at the same time takes the other 5.
    EXPECT_EQ(g_seen.size(), 20u);
    pollAt(10.0);
    EXPECT_EQ(g_seen.size(), 25u);

    long old = 0;
    sched_setpollthrottle(3, &old);
    EXPECT_EQ(old, 20);
    for (int i = 0; i < 5; ++i)
        clock_fset(newClock(), 11.0);
    pollAt(11.0);
    // 3 of the 5 clocks run, which makes 25 + 3. The other two are still set when TearDown frees
    // them.
    EXPECT_EQ(g_seen.size(), 28u);
    // -1 only reads the setting: the calls after it still find 3.
    sched_setpollthrottle(-1, &old);
    EXPECT_EQ(old, 3);
    sched_setpollthrottle(0, &old); /* would stop every poll: refused */
    sched_setpollthrottle(20, &old);
    EXPECT_EQ(old, 3);
}

/* Polls, services of the main queue and per-object scheduler runs each count as one event
   of the thread that handles them. */
TEST_F(Schedulers, PollsAndQueueServicesAdvanceTheEventSerial)
{
    // The serial keeps counting, so the test looks at differences from here and not at fixed
    // values.
    const long before = evnum_get();
    pollAt(1.0);
    EXPECT_EQ(evnum_get(), before + 1);
    sched_dequeue();
    EXPECT_EQ(evnum_get(), before + 2);
    t_scheduler *own = scheduler_new();
    scheduler_run(own, 5.0);
    EXPECT_EQ(evnum_get(), before + 3);
    object_free(own);
}

TEST_F(Schedulers, SlopSettingReadsAndWrites)
{
    double old = 0.0;
    sched_setslop(&old, -1.0);
    EXPECT_EQ(old, 25.0);
    sched_setslop(&old, 5.0);
    // With a slop of 5 a clock due at 100 and polled at 106 is 6 ms late, too much to keep its own
    // time, so it runs at 106.
    clock_fset(newClock(), 100.0);
    pollAt(106.0);
    sched_setslop(&old, 25.0);
    EXPECT_EQ(old, 5.0);
    EXPECT_EQ(g_seen, std::vector<double>{106.0});
}

TEST_F(Schedulers, AnotherThreadInThePollMakesAPollReturnAtOnce)
{
    clock_fset(newClock(), 5.0);
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        // Holds the lock that a poll needs, so the poll on this thread finds it taken and has to
        // return without waiting.
        critical_enter(nullptr);
        holding = true;
        while (!release.load())
            std::this_thread::yield();
        critical_exit(nullptr);
    });
    // The poll must not start before the other thread has the lock, or it would run the clock.
    while (!holding.load())
        std::this_thread::yield();
    pollAt(5.0);
    EXPECT_TRUE(g_seen.empty());
    // Has to come before join(), as the other thread keeps spinning until it sees this.
    release = true;
    other.join();
    // The clock missed by the first poll is still pending and runs now.
    pollAt(5.0);
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(Schedulers, ChainingMovesPendingClocksBetweenTheListsAtTheirLogicalTimes)
{
    t_scheduler *s = newScheduler();
    t_clock *c = newClock(s);
    // Set for 40 with an offset of -10. After the move to the global list both columns show 40.00,
    // so the clock is moved at its logical time and the offset is dropped.
    clock_fset2(c, 40.0, -10.0);
    EXPECT_TRUE(pendingClocks().empty());
    scheduler_chaintoglobal(s, 1);
    EXPECT_EQ(pendingClocks(), std::vector<std::string>{"  1: t    40.00    40.00"});
    EXPECT_EQ(scheduler_getclkset(s), scheduler_getclkset(scheduler_getglobal()));
    scheduler_chaintoglobal(s, 0);
    EXPECT_TRUE(pendingClocks().empty());
    // Past the clock's time, but the clock is back on the list of s, so the global poll does not
    // run it.
    pollAt(50.0);
    EXPECT_TRUE(g_seen.empty());
    scheduler_run(s, 39.0);
    EXPECT_TRUE(g_seen.empty());
    scheduler_run(s, 40.0);
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(Schedulers, ChainToGlobalAttribute)
{
    t_scheduler *s = newScheduler();
    long ac = 0;
    // A null pointer and a count of 0 make the getter allocate the atom. The second call reuses
    // it, and the test frees it in the end.
    t_atom *av = nullptr;
    ASSERT_EQ(scheduler_attrgetchaintoglobal(s, nullptr, &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 0);
    t_atom on;
    // Any nonzero value turns chaining on and reads back as 1, not 7.
    atom_setlong(&on, 7);
    EXPECT_EQ(scheduler_attrsetchaintoglobal(s, nullptr, 1, &on), 0);
    // A call without arguments fails and leaves the value as it was.
    EXPECT_EQ(scheduler_attrsetchaintoglobal(s, nullptr, 0, nullptr), -1);
    scheduler_attrgetchaintoglobal(s, nullptr, &ac, &av);
    EXPECT_EQ(atom_getlong(av), 1);
    sysmem_freeptr(av);
    EXPECT_EQ(scheduler_any_threads_possible(), 0);
}

TEST_F(Schedulers, AnObjectRunsInTheSchedulerOfItsPatcher)
{
    t_object *patcher = zovtest::newOwner();
    t_object *box = zovtest::newOwner();
    t_scheduler *s = newScheduler();
    object_obex_store(patcher, gensym("#S"), reinterpret_cast<t_object *>(s));
    // The box is not yet linked to the patcher, so the global scheduler is the answer.
    EXPECT_EQ(scheduler_fromobject(box), scheduler_getglobal());
    object_obex_store(box, gensym("#P"), patcher);
    EXPECT_EQ(scheduler_fromobject(box), s);
    t_object *cached = nullptr;
    // The lookup through the patcher has also stored the scheduler in the box itself, under the
    // same name.
    EXPECT_EQ(object_obex_lookup(box, gensym("#S"), &cached), 0);
    EXPECT_EQ(cached, reinterpret_cast<t_object *>(s));
    EXPECT_EQ(scheduler_fromobject(nullptr), scheduler_getglobal());
    object_free(box);
    // No owner was set for s, so it outlives the patcher and TearDown frees it.
    object_free(patcher);
}

TEST_F(Schedulers, CurrentSchedulerIsPerThread)
{
    t_scheduler *s = newScheduler();
    EXPECT_EQ(scheduler_get(), scheduler_getglobal());
    // Returns the scheduler that was current before; a null argument below goes back to the global
    // one.
    EXPECT_EQ(scheduler_set(s), scheduler_getglobal());
    std::thread other([] { EXPECT_EQ(scheduler_get(), scheduler_getglobal()); });
    other.join();
    EXPECT_EQ(scheduler_get(), s);
    EXPECT_EQ(scheduler_set(nullptr), s);
    EXPECT_EQ(scheduler_get(), scheduler_getglobal());
}

TEST_F(Schedulers, TimeOutsideAPollAdvancesInStepsAndNeverGoesBack)
{
    pollAt(100.0);
    double first = 0.0, second = 0.0;
    advanceTo(103.0);
    scheduler_gettime(scheduler_getglobal(), &first);
    EXPECT_DOUBLE_EQ(first, 103.0);
    advanceTo(104.5);
    scheduler_gettime(scheduler_getglobal(), &second);
    // 1.5 ms after the last step the time still reads 103; at 105.5, which is 2.5 ms after it, the
    // time follows.
    EXPECT_DOUBLE_EQ(second, 103.0);
    advanceTo(105.5);
    scheduler_gettime(scheduler_getglobal(), &second);
    EXPECT_DOUBLE_EQ(second, 105.5);
}

TEST_F(Schedulers, ShiftMovesTheTimeAndTheOwnClocks)
{
    t_scheduler *s = newScheduler();
    t_clock *a = newClock(s), *b = newClock(s);
    scheduler_settime(s, 10.0);
    clock_fset(a, 20.0);
    clock_fset(b, 30.0);
    // Moves the clocks from 20 and 30 to 25 and 35. Without the move the run to 24 would already
    // call the first one.
    scheduler_shift(s, 5.0);
    scheduler_run(s, 24.0);
    EXPECT_TRUE(g_seen.empty());
    scheduler_run(s, 35.0);
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(Schedulers, CancelKeyStopsTheSchedulerUntilRestart)
{
    zov::time::InputSource held{};
    held.modifiers = [] { return long{MODIFIER_COMMAND}; };
    held.keyDown = [](long code) { return code == '.'; };
    held.appInFront = [] { return true; };
    zov::time::InputSource previous = zov::time::setInputSource(held);
    // Called only to throw away alerts left from earlier.
    zov::app::takeAlerts();

    clock_fset(newClock(), 10.0);
    // While the key is ignored, a service with the key held must not stop anything; after
    // sched_resetcancel() the same service does.
    sched_ignorecancel(1);
    sched_dequeue();
    EXPECT_TRUE(zov::app::takeAlerts().empty());
    sched_resetcancel();
    sched_dequeue();
    zov::time::setInputSource(previous);
    EXPECT_EQ(zov::app::takeAlerts(), std::vector<std::string>{"Choose Resume to restart the scheduler."});
    EXPECT_TRUE(zov::time::schedulerStopped());

    clock_fset(newClock(), 12.0);
    pollAt(20.0);
    EXPECT_TRUE(g_seen.empty());
    // Stopping drops the clock set for 10, and the one set for 12 while stopped is not kept
    // either, so after the restart only the clock for 25 runs.
    EXPECT_TRUE(pendingClocks().empty());
    sched_restart();
    clock_fset(newClock(), 25.0);
    pollAt(30.0);
    EXPECT_EQ(g_seen, std::vector<double>{25.0});
}

TEST_F(Schedulers, IgnoringTheCancelKeyForAMomentEndsAfterASecond)
{
    sched_ignorecancel(1);
    sched_resetcancel();
    // Ending the advise does not make the key count at once: it stays ignored up to 999 and is
    // heard again at 1000.
    EXPECT_EQ(sched_ignorecancel(0), 1); /* answers the previous in-advise state */
    EXPECT_TRUE(zov::time::cancelKeyIgnored());
    pollAt(999.0);
    EXPECT_TRUE(zov::time::cancelKeyIgnored());
    pollAt(1000.0);
    EXPECT_FALSE(zov::time::cancelKeyIgnored());
}

TEST_F(Schedulers, DumpShowsTheTimeAndEachPendingClock)
{
    pollAt(2.5);
    clock_fset2(newClock(), 10.0, 1.5);
    clock_fset(newClock(), 5.0);
    zov::ConsoleSink::instance().clear();
    sched_takedump();
    // The first column is the time plus the offset, 10 + 1.5 = 11.50, and the second the time
    // alone. The list is sorted by the first, so the clock set last comes first.
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"time 2.5000", "  1: t     5.00     5.00", "  2: t    11.50    10.00"}));
}

struct MidiRecord {
    long kind;
    std::vector<unsigned char> bytes;
    double time;
};
std::vector<MidiRecord> g_midi;
std::vector<long> g_parsed;
t_midiport g_port{};
unsigned char g_packet[3];
// Lets receivePacket deliver one packet each time it is raised; after that the lambda answers
// false, which tells the poll that nothing is left.
bool g_packetWaiting = false;

TEST_F(Schedulers, MidiPacketsAreHandedOnAtTheirTimeOrThePollTimeWhenTooOld)
{
    zov::time::MidiServices midi{};
    midi.usingDriver = [] { return true; };
    midi.receivePacket = [](zov::time::MidiPacket *p) {
        if (!g_packetWaiting)
            return false;
        g_packetWaiting = false;
        *p = {&g_port, g_packet, 3, 500.0};
        return true;
    };
    // Reads the scheduler's time during the call, as this is where a packet's own time or the poll
    // time shows.
    midi.sendInput = [](long kind, t_scheduler *, t_midiport *, unsigned char *bytes, long count) {
        double t = 0.0;
        scheduler_gettime(scheduler_getglobal(), &t);
        g_midi.push_back({kind, std::vector<unsigned char>(bytes, bytes + count), t});
    };
    midi.sendParsed = [](t_scheduler *, t_midiport *port) { g_parsed.push_back(port->p_channel); };
    zov::time::setMidiServices(midi);
    g_midi.clear();
    g_parsed.clear();
    // The status byte 0x93 has channel 3 in its low four bits; with the offset of 16 the parsed
    // channel is 19.
    g_port.p_offset = 16;
    g_packet[0] = 0x93;
    g_packet[1] = 60;
    g_packet[2] = 100;

    g_packetWaiting = true;
    pollAt(1400.0); /* 900 ms old: its own time */
    g_packetWaiting = true;
    pollAt(1600.0); /* 1,100 ms old: the poll time */
    // Put back before the checks, because a failing ASSERT_EQ leaves the test at once.
    zov::time::setMidiServices(zov::time::defaultMidiServices());

    ASSERT_EQ(g_midi.size(), 2u);
    EXPECT_EQ(g_midi[0].kind, 2);
    EXPECT_EQ(g_midi[0].time, 500.0);
    EXPECT_EQ(g_midi[1].time, 1600.0);
    EXPECT_EQ(g_parsed, (std::vector<long>{16 + 3, 16 + 3}));
    EXPECT_EQ(g_port.p_kind, 1);
}

TEST_F(Schedulers, MidiRealTimeAndSystemExclusiveBytes)
{
    zov::time::MidiServices midi = zov::time::defaultMidiServices();
    midi.sendInput = [](long kind, t_scheduler *, t_midiport *, unsigned char *bytes, long count) {
        g_midi.push_back({kind, std::vector<unsigned char>(bytes, bytes + count), 0.0});
    };
    zov::time::setMidiServices(midi);
    // The vector is shared with the test above and may still hold its records.
    g_midi.clear();
    t_midiport port{};
    // 0xF8 is a MIDI real-time byte. It is handed on alone, without the byte that follows it.
    unsigned char clockByte[] = {0xF8, 0x01};
    sched_midipacket_scheduler(&port, clockByte, 2, nullptr, 1.0);
    // 0xF0 opens a system exclusive message and 0xF7 closes it. The message spans two packets, so
    // p_insysex has to remember in the port that it is still open.
    unsigned char sysexStart[] = {0xF0, 0x7E, 0x01};
    sched_midipacket_scheduler(&port, sysexStart, 3, nullptr, 2.0);
    EXPECT_TRUE(port.p_insysex);
    unsigned char sysexEnd[] = {0x02, 0xF7};
    sched_midipacket_scheduler(&port, sysexEnd, 2, nullptr, 3.0);
    EXPECT_FALSE(port.p_insysex);
    sched_midipacket_scheduler(nullptr, sysexEnd, 2, nullptr, 3.0);
    zov::time::setMidiServices(zov::time::defaultMidiServices());

    std::vector<long> kinds;
    for (const MidiRecord &r : g_midi)
        kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<long>{1, 2, 3, 2, 3}));
    EXPECT_EQ(g_midi[0].bytes, std::vector<unsigned char>{0xF8});
}

TEST_F(Schedulers, TakeoverRecordIsBoundForTheAudioEngine)
{
    auto *record = static_cast<t_takeover *>(gensym("__takeover")->s_thing);
    ASSERT_EQ(record, zov::time::takeoverRecord());
    EXPECT_EQ(record->t_rate1, 44.1);
    // The reciprocal of the rate above, 1 / 44.1.
    EXPECT_EQ(record->t_period2, 0.022675736961451247);
    // The record points to the global itself, so a change of the variable is seen through the
    // record too.
    EXPECT_EQ(record->t_overdrive, &g_zov_preempt);
    // The symbol carries the number 1 in place of an address, so this pointer must not be
    // followed.
    EXPECT_EQ(gensym("##_initialenable_##")->s_thing, reinterpret_cast<void *>(1));
    EXPECT_NE(gensym("sched_start")->s_thing, nullptr);
    EXPECT_NE(gensym("clock_setowner")->s_thing, nullptr);
}

t_object *g_suspendTarget = nullptr;
std::vector<t_atom_long> g_suspendValues;
void suspendInt(t_object *, t_atom_long v) { g_suspendValues.push_back(v); }

TEST_F(Schedulers, SuspendAndResumeNoticesGoOutOfTheBoundOutletOnTheMainThread)
{
    // Static, so the class is made only once even if the test is repeated in the same process.
    static t_class *c = [] {
        t_class *made = class_new("timetest_outlet", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(made, zov::asMethod(&suspendInt), "int", ATOM_LONG, 0);
        return made;
    }();
    g_suspendTarget = static_cast<t_object *>(object_alloc(c));
    // The symbol leads to a cell that holds the outlet, not to the outlet itself; writing to the
    // cell binds the target.
    auto **cell = static_cast<t_object **>(gensym("##suspend##")->s_thing);
    *cell = g_suspendTarget;
    g_suspendValues.clear();
    sched_suspend();
    EXPECT_TRUE(zov::time::schedulerSuspended());
    sched_resume();
    // Both notices wait for the main queue. The service then sends 0 for the suspend and 1 for the
    // resume, in that order.
    EXPECT_TRUE(g_suspendValues.empty());
    sched_dequeue();
    EXPECT_EQ(g_suspendValues, (std::vector<t_atom_long>{0, 1}));
    *cell = nullptr;
    // Freed only after the cell has stopped pointing to it.
    object_free(g_suspendTarget);
}

} // namespace

namespace {

TEST_F(Schedulers, FreeingThePatcherFreesItsSchedulerAndItsClocksNeverRun)
{
    t_object *patcher = zovtest::newOwner();
    // Not made with newScheduler(), because the patcher frees this one and TearDown would free it
    // a second time.
    t_scheduler *s = scheduler_new();
    zov::time::setSchedulerOwner(s, patcher);
    object_obex_store(patcher, gensym("#S"), reinterpret_cast<t_object *>(s));
    EXPECT_EQ(scheduler_any_threads_possible(), 1);
    // The clock finds its scheduler through the patcher given as its owner.
    t_clock *c = clock_new(patcher, zov::asMethod(&countRun));
    EXPECT_EQ(c->c_scheduler, s);
    clock_fset(c, 5.0);
    object_free(patcher);
    EXPECT_EQ(scheduler_any_threads_possible(), 0);
    // The clock outlives its scheduler and still has to be freed by whoever made it.
    clock_free(c);
}

} // namespace

namespace {

TEST_F(Schedulers, AudioThreadsReadTheAudioTime)
{
    t_scheduler *s = newScheduler();
    scheduler_settime(s, 10.0);
    double t = 0.0;
    scheduler_getaudioschedulertime(s, &t);
    EXPECT_EQ(t, 10.0) << "without an audio time, the scheduler's time";
    scheduler_setaudioschedulertime(s, 250.0);
    std::thread audio([s] {
        // The mark belongs to the thread: with it, scheduler_gettime() answers the audio time of
        // 250, not the scheduler's own 10.
        systhread_markasaudiothread_begin();
        double seen = 0.0;
        scheduler_gettime(s, &seen);
        EXPECT_EQ(seen, 250.0);
        systhread_markasaudiothread_end();
    });
    audio.join();
    scheduler_getaudioschedulertime(s, &t);
    EXPECT_EQ(t, 250.0);
    scheduler_setaudioschedulertime(nullptr, 1.0); /* does nothing */
}

TEST_F(Schedulers, RunWithoutLocksRunsTheOwnListUpToTheThrottle)
{
    t_scheduler *s = newScheduler();
    for (int i = 0; i < 22; ++i)
        clock_fset(newClock(s), 5.0);
    scheduler_run_flags(s, SCHEDULER_RUN_NO_LOCKS | SCHEDULER_RUN_NOT_TIMER_THREAD, 5.0);
    // 22 clocks are due and the throttle of 20 holds for this kind of run too; the last two wait
    // for the next run.
    EXPECT_EQ(g_seen.size(), 20u);
    EXPECT_EQ(g_seen.front(), 5.0);
    scheduler_run(s, 5.0);
    EXPECT_EQ(g_seen.size(), 22u);
}

TEST_F(Schedulers, TakeoverInOverdriveStopsTheTimerThreadAndPollsAtTheEngineTime)
{
    g_zov_preempt = 1;
    // With overdrive on, this starts the timer thread that the takeover then has to stop.
    sched_start();
    ASSERT_TRUE(zov::time::timerThreadRunning());
    advanceTo(40.0);
    sched_set_takeover(1);
    EXPECT_FALSE(zov::time::timerThreadRunning());
    // The takeover begins with the timer's current time in the record, so the engine carries on
    // from there.
    EXPECT_EQ(zov::time::takeoverRecord()->t_time, 40.0);

    clock_fset(newClock(), 60.0);
    zov::time::takeoverRecord()->t_time = 60.0; /* the engine's time, 20 ms ahead */
    systimer_takeaction();
    // The clock runs at the engine's time of 60 although the timer itself is still at 40.
    EXPECT_EQ(g_seen, std::vector<double>{60.0});
    EXPECT_EQ(systimer_gettime(), 40.0) << "within 100 ms of the engine the timer keeps its time";
    zov::time::takeoverRecord()->t_time = 200.0;
    systimer_takeaction();
    // 200 is 160 ms ahead of the timer's 40, beyond the limit of 100, so the timer jumps to it.
    EXPECT_EQ(systimer_gettime(), 200.0) << "beyond 100 ms it follows the engine";

    sched_set_takeover(0);
    EXPECT_TRUE(zov::time::timerThreadRunning());
    // The timer thread, the overdrive flag and the record's time are shared by the whole process,
    // so they are reset for the tests that follow.
    sched_close();
    g_zov_preempt = 0;
    zov::time::takeoverRecord()->t_time = 0.0;
}

int g_seamRuns = 0;
void seamCall(void *, t_symbol *) { ++g_seamRuns; }

TEST_F(Schedulers, TheObjectSystemsLowPriorityCallWaitsForTheMainQueue)
{
    g_seamRuns = 0;
    t_object *kept = zovtest::newOwner();
    t_object *freed = zovtest::newOwner();
    zov::objectSeams().deferLow(zov::asMethod(&seamCall), kept, nullptr);
    zov::objectSeams().deferLow(zov::asMethod(&seamCall), freed, nullptr);
    // Nothing runs at once, even though this is the main thread.
    EXPECT_EQ(g_seamRuns, 0);
    object_free(freed);
    sched_dequeue();
    // Two calls were queued, but the one for the freed object is dropped.
    EXPECT_EQ(g_seamRuns, 1);
    object_free(kept);
}

} // namespace

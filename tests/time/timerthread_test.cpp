#include <sys/prctl.h>

#include <cmath>
#include <limits>

#include "kernel/systimer.h"
#include "timetest.h"
#include "time/timerthread.h"
#include "waiting.h"

namespace {

using zovtest::TimeTest;

TEST(TimerWait, SleepsUntilTheFirstClockAtMostFiveSecondsAndNotAtAllForMidi)
{
    struct Case {
        bool midi;
        bool pending;
        double due;
        double now;
        double wait;
    };
    const Case cases[] = {
        {false, false, 0.0, 100.0, 5000.0},  /* nothing pending: the longest sleep */
        {false, true, 110.0, 100.0, 10.0},   /* a clock 10 ms ahead */
        {false, true, 1e9, 100.0, 5000.0},   /* far ahead: capped */
        {false, true, 90.0, 100.0, -10.0},   /* overdue: act now */
        {true, true, 110.0, 100.0, 0.0},     /* a MIDI packet waits: act now */
        {false, true, std::numeric_limits<double>::infinity(), 0.0, 5000.0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(zov::time::timerWait(k.midi, k.pending, k.due, k.now), k.wait) << k.due << " " << k.now;
}

class Timer : public TimeTest {};

TEST_F(Timer, IntervalHasAFloorOfOneMillisecond)
{
    systimer_setinterval(0.5);
    EXPECT_EQ(systimer_getinterval(), 1.0);
    systimer_setinterval(20.0);
    EXPECT_EQ(systimer_getinterval(), 20.0);
    systimer_setinterval(1.0);
}

TEST_F(Timer, SettingTheTimeRebasesTheTimer)
{
    systimer_settime(1000.0);
    EXPECT_EQ(systimer_gettime(), 1000.0);
    host.advance(2'500'000);
    EXPECT_EQ(systimer_gettime(), 1002.5);
}

TEST_F(Timer, TakeoverSyncRebasesOnlyBeyondTheTolerance)
{
    struct Case {
        double takeover;
        double expected;
    };
    for (const Case &k : {Case{100.5, 100.0}, Case{99.5, 100.0}, Case{102.0, 102.0}, Case{97.0, 97.0}}) {
        systimer_settime(100.0);
        zov::time::takeoverRecord()->t_time = k.takeover;
        systimer_dosynctakeovertime(1.0);
        EXPECT_EQ(systimer_gettime(), k.expected) << k.takeover;
    }
    zov::time::takeoverRecord()->t_time = 0.0;
}

TEST_F(Timer, ObsoleteInterruptSwitchesAnswerZero)
{
    EXPECT_EQ(isr_set(nullptr), 0);
    EXPECT_EQ(inisr_set(nullptr), 0);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"isr_set: not supported!", "inisr_set: not supported!"}));
}

/* The one test on real time: the timer thread, in overdrive, sleeps until a clock 10 ms
   ahead is due and runs it on its own thread, whose timed waits have no slack to add to the
   clocks' lateness; outside overdrive it asks the main thread. */
std::atomic<double> g_firedAt{-1.0};
std::atomic<bool> g_onTimerThread{false};
std::atomic<long> g_timerSlackNs{-1};
void fired(void *)
{
    g_onTimerThread = systhread_istimerthread() && !systhread_ismainthread();
    g_timerSlackNs = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    g_firedAt = systimer_gettime();
}

TEST(TimerThread, WakesForAClockAndPollsInOverdriveOrAsksTheMainThread)
{
    zov::time::startScheduling();
    zovtest::ManualPump pump;
    zov::app::setMainThreadWaker(&pump);
    g_firedAt = -1.0;
    g_onTimerThread = false;
    g_zov_preempt = 1;
    sched_start();
    sched_start();
    EXPECT_TRUE(zov::time::timerThreadRunning());
    t_clock *c = clock_new(nullptr, zov::asMethod(&fired));
    /* A delay counts from the scheduler's logical time, which may lag the timer's. */
    double logicalAt = 0.0;
    clock_getftime(&logicalAt);
    clock_fdelay(c, 10.0);
    EXPECT_TRUE(zovtest::eventually([] { return g_firedAt.load() >= 0.0; }));
    sched_close();
    EXPECT_FALSE(zov::time::timerThreadRunning());
    g_zov_preempt = 0;
    /* Never early; how late a loaded machine makes it is not the timer's to answer for. */
    EXPECT_GE(g_firedAt.load() - logicalAt, 9.0);
    EXPECT_TRUE(g_onTimerThread.load());
    /* 1 ns at normal priority; real-time threads have none at all */
    EXPECT_GE(g_timerSlackNs.load(), 0);
    EXPECT_LE(g_timerSlackNs.load(), 1);

    /* outside overdrive the thread asks the main thread to poll, and keeps asking */
    sched_start();
    clock_fdelay(c, 0.0);
    EXPECT_TRUE(zovtest::eventually([&pump] { return pump.polls.load() >= 2; }));
    sched_close();
    clock_free(c);
    zov::app::setMainThreadWaker(nullptr);
}

} // namespace

/*
 * Drives trace_enable with a set of recording hooks in place of the trace and compares the calls
 * they receive, in order, with the ones expected. The hooks write to one global recorder; taking
 * its list also empties it, so a step sees its own calls alone. The fixture installs the hooks
 * before a test and, after it, switches the trace off while they are still there, so that a lock
 * left open is matched by its unlock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/traceswitch.h"

namespace {

/* A stand-in for the trace's side of the switch: it records each hook call in order. */
struct Recorder {
    std::mutex lock;
    std::vector<std::string> calls;
    // The answer given to continueStepping. It is a plain bool, so it must not be changed while
    // threads are switching.
    bool stepping = false;
    // Counted apart from the list of calls, so the threaded test can compare totals directly.
    std::atomic<long> locks{0};
    std::atomic<long> unlocks{0};

    void add(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(calls, {});
    }
};

Recorder recorder;

class TraceSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::trace::TraceSwitchSeam seam;
        seam.lockOverdrive = [] {
            recorder.locks.fetch_add(1);
            recorder.add("lock");
        };
        seam.clearWaitState = [] { recorder.add("clear"); };
        seam.continueStepping = [] {
            recorder.add("canstep");
            return recorder.stepping;
        };
        seam.showSwitch = [](bool on) { recorder.add(on ? "show on" : "show off"); };
        seam.unlockOverdrive = [] {
            recorder.unlocks.fetch_add(1);
            recorder.add("unlock");
        };
        zov::trace::setTraceSwitchSeam(seam);
        recorder.stepping = false;
        // Drops calls recorded since the last take, such as those made by the switch-off in the
        // previous test's TearDown.
        recorder.take();
    }
    void TearDown() override
    {
        // Must come before the switch-off: while stepping is true, a request for off leaves the
        // switch on.
        recorder.stepping = false;
        trace_enable(0);
        zov::trace::setTraceSwitchSeam({});
    }
};

TEST_F(TraceSwitch, OneOverdriveLockPerOnPeriod)
{
    using Calls = std::vector<std::string>;
    // The steps depend on one another, as the switch keeps its state between them. A repeated on,
    // including the flag 7, makes no calls, so a single unlock closes the period. The lock comes
    // before the display turns on and the unlock after it turns off.
    const struct {
        long flag;
        bool stepping;
        Calls calls;
        bool on;
    } steps[] = {
        {1, false, {"lock", "clear", "show on"}, true},
        {1, false, {}, true},
        {7, false, {}, true},
        // Off while the debugger steps in its loop: it continues by itself, the switch stays on.
        {0, true, {"clear", "canstep"}, true},
        {0, false, {"clear", "canstep", "show off", "unlock"}, false},
        {0, false, {}, false},
        {1, false, {"lock", "clear", "show on"}, true},
        {0, false, {"clear", "canstep", "show off", "unlock"}, false},
    };
    for (const auto &step : steps) {
        recorder.stepping = step.stepping;
        trace_enable(step.flag);
        EXPECT_EQ(recorder.take(), step.calls) << step.flag;
        EXPECT_EQ(zov::trace::isOn(), step.on);
    }
}

TEST_F(TraceSwitch, WithoutTheTraceInstalledOnlyTheSwitchMoves)
{
    zov::trace::setTraceSwitchSeam({});
    trace_enable(1);
    EXPECT_TRUE(zov::trace::isOn());
    trace_enable(0);
    EXPECT_FALSE(zov::trace::isOn());
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(TraceSwitch, ThreadsSwitchingAtOnceBalanceTheLocks)
{
    // Earlier tests counted in the same global recorder, so the totals start again here.
    recorder.locks = 0;
    recorder.unlocks = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Adding t shifts the pattern, so the threads ask for different states. In the last
            // round, i = 499, thread 2 asks for on (501 divides by 3) and the others for off; the
            // final state depends on who comes last, and so one lock may rightly stay open.
            for (int i = 0; i < 500; ++i)
                trace_enable((i + t) % 3 == 0);
        });
    for (std::thread &t : threads)
        t.join();
    long open = zov::trace::isOn() ? 1 : 0;
    EXPECT_GT(recorder.locks.load(), 0);
    EXPECT_EQ(recorder.locks.load() - recorder.unlocks.load(), open);
    recorder.take();
}

} // namespace

/* What the time suites share: the scheduling layer started as the application starts it, a
   manual host clock so that no test sleeps, and a manual pump standing in for the main-thread
   event handler: it counts the services asked for, and the test runs them. */
#ifndef ZOV_TESTS_TIME_TIMETEST_H
#define ZOV_TESTS_TIME_TIMETEST_H

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/hostclock.h"
#include "testconsole.h"
#include "time/clocks.h"
#include "time/deferred.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace zovtest {

class ManualPump final : public zov::app::MainThreadWaker {
public:
    void requestSchedDequeue() override { dequeues.fetch_add(1); }
    void requestSchedPoll() override { polls.fetch_add(1); }
    void requestSysqelemDequeue() override { sysqelems.fetch_add(1); }

    std::atomic<long> dequeues{0};
    std::atomic<long> polls{0};
    std::atomic<long> sysqelems{0};
};

class TimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::time::startScheduling(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        zov::app::setMainThreadWaker(&pump);
        drainQueues();
        zov::time::stopScheduler(); /* drops whatever an earlier test left pending */
        sched_restart();
        systimer_settime(0.0);
        scheduler_settime(nullptr, 0.0);
        zov::setTimerCurrentTime(0.0);
        zov::time::resetPublishedTimes();
        pump.dequeues = pump.polls = pump.sysqelems = 0;
    }

    void TearDown() override
    {
        drainQueues();
        zov::app::setMainThreadWaker(nullptr);
    }

    /* Moves the host clock so that the timer reads ms, and polls at that time from the main
       thread, as the main-thread handler does when the timer thread asks it to. */
    void pollAt(double ms)
    {
        advanceTo(ms);
        zov::setTimerCurrentTime(ms);
        sched_poll(1);
    }

    void advanceTo(double ms)
    {
        double now = systimer_gettime();
        if (ms > now)
            host.advance(static_cast<std::int64_t>((ms - now) * 1e6));
    }

    static void drainQueues()
    {
        for (int i = 0; i < 1000; ++i) {
            sched_dequeue();
            sysqelem_dequeue();
        }
    }

    /* The clocks pending on the global list, as the dump shows them ("due logical"). */
    static std::vector<std::string> pendingClocks()
    {
        zov::ConsoleSink::instance().clear();
        sched_takedump();
        std::vector<std::string> lines = consoleTexts();
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }

    zov::platform::ManualHostClock host{1'000'000'000};
    zov::platform::ScopedHostClock scopedHost{host};
    ManualPump pump;
};

/* A small object class with a store, so that it can own clocks and queue elements. */
struct Owner {
    t_object ob;
    long value;
};

inline t_class *ownerClass()
{
    static t_class *c = [] {
        t_class *made = class_new("timetest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

inline t_object *newOwner() { return static_cast<t_object *>(object_alloc(ownerClass())); }

} // namespace zovtest

#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/eventhandler.h"
#include "apptest.h"
#include "kernel/systimer.h"

namespace {

using zov::app::EventHandlerBackend;
using zov::app::EventHandlerServices;
using zov::app::MainThreadEventHandler;

std::mutex g_lock; /* guards g_log */
std::vector<std::string> g_log;
double g_now = 1000.0;
bool g_overdrive = false;
bool g_tracing = false;
void (*g_duringDequeue)() = nullptr;

void note(std::string what)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.push_back(std::move(what));
}

std::vector<std::string> takeLog()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return std::exchange(g_log, {});
}

EventHandlerServices fakeServices()
{
    EventHandlerServices s;
    s.schedDequeue = [] {
        note("dequeue");
        if (g_duringDequeue)
            g_duringDequeue();
    };
    s.sysqelemDequeue = [] { note("sysqelem"); };
    s.schedPoll = [] { note("poll"); };
    s.firstTimeInit = [] { note("menus"); };
    s.traceLoopRunning = [] { return g_tracing; };
    s.overdrive = [] { return g_overdrive; };
    s.now = [] { return g_now; };
    return s;
}

class LoggingBackend final : public EventHandlerBackend {
public:
    void post() override { note("post"); }
    void startTimer(int ms) override { note("timer " + std::to_string(ms)); }
    void stopTimer() override { note("stop"); }
};

class EventHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000.0;
        g_overdrive = g_tracing = false;
        g_duringDequeue = nullptr;
        handler_ = std::make_unique<MainThreadEventHandler>(fakeServices(), &backend_);
        handler_->invoke(); /* the first pass builds the menus */
        takeLog();
    }

    LoggingBackend backend_;
    std::unique_ptr<MainThreadEventHandler> handler_;
};

TEST_F(EventHandler, WaitRuleDecidesBetweenTheDispatchQueueAndTheTimer)
{
    enum Flag { Dequeue = 1, Sysqelem = 2, Poll = 4 };
    struct Case {
        int flags;
        double sinceService; /* ms since every flagged service last ran */
        double wait;
        const char *backend;
    };
    const Case cases[] = {
        {Sysqelem, 10.0, -8.0, "post"},    /* past one interval: the candidate is negative */
        {Sysqelem, 0.5, 1.5, "timer 1"},   /* truncated to whole milliseconds */
        {Sysqelem, 40.0, 0.0, "post"},     /* past the low-priority period: no candidate */
        {Dequeue, 0.5, 1.5, "timer 1"},
        {Dequeue, 1.5, 0.5, "post"},       /* a wait of at most 1 ms is queued at once */
        {Poll, 0.5, 1.5, "timer 1"},
        {Dequeue | Sysqelem, 10.0, -8.0, "post"},
        {Dequeue | Poll, 0.0, 2.0, "timer 2"},
        {Dequeue, -5.0, 2.0, "timer 2"},   /* a service time ahead of the clock counts as just now */
    };
    for (const Case &c : cases) {
        MainThreadEventHandler handler(fakeServices(), &backend_);
        handler.setLastServiceTimes(g_now - c.sinceService, g_now - c.sinceService, g_now - c.sinceService);
        takeLog();
        if (c.flags & Dequeue)
            handler.triggerSchedDequeue();
        if (c.flags & Sysqelem)
            handler.triggerSysqelemDequeue();
        if (c.flags & Poll)
            handler.triggerSchedPoll();
        EXPECT_DOUBLE_EQ(handler.millisecondsUntilNextMessageisAllowed(), c.wait) << c.flags << " " << c.sinceService;
        EXPECT_EQ(takeLog(), std::vector<std::string>{c.backend}) << c.flags << " " << c.sinceService;
    }
}

TEST_F(EventHandler, ThreeThreadsMakeOnePassThatRunsEveryServiceInOrder)
{
    handler_->setLastServiceTimes(0, 0, 0);
    std::thread a([&] { handler_->triggerSchedPoll(); });
    std::thread b([&] { handler_->triggerSysqelemDequeue(); });
    std::thread c([&] { handler_->triggerSchedDequeue(); });
    a.join();
    b.join();
    c.join();
    handler_->triggerSchedPoll(); /* already flagged: nothing more */
    EXPECT_EQ(takeLog(), std::vector<std::string>{"post"});
    handler_->invoke();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"dequeue", "sysqelem", "poll"}));
    EXPECT_FALSE(handler_->messagePosted());
}

TEST_F(EventHandler, MenusAreBuiltOnTheFirstPassOnly)
{
    MainThreadEventHandler handler(fakeServices(), &backend_);
    handler.invoke();
    handler.invoke();
    EXPECT_EQ(takeLog(), std::vector<std::string>{"menus"});
}

TEST_F(EventHandler, ARequestMadeByAServiceIsServedByTheNextPass)
{
    static MainThreadEventHandler *self = nullptr;
    self = handler_.get();
    g_duringDequeue = [] { self->triggerSchedDequeue(); };
    handler_->setLastServiceTimes(0, 0, 0);
    handler_->triggerSchedDequeue();
    handler_->invoke();
    /* The service ran just now, so the next pass waits one interval. */
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"post", "dequeue", "timer 2"}));
    EXPECT_TRUE(handler_->messagePosted());
}

TEST_F(EventHandler, AGuardedServiceWaitsAtTheLowPriorityPeriodAndIsServedOnceItOpens)
{
    struct Guard {
        bool *flag;
        void (MainThreadEventHandler::*trigger)();
        const char *service;
    };
    const Guard guards[] = {
        {&g_overdrive, &MainThreadEventHandler::triggerSchedPoll, "poll"},
        {&g_tracing, &MainThreadEventHandler::triggerSchedPoll, "poll"},
        {&g_tracing, &MainThreadEventHandler::triggerSchedDequeue, "dequeue"},
    };
    for (const Guard &g : guards) {
        handler_->setLastServiceTimes(0, 0, 0);
        *g.flag = true;
        ((*handler_).*g.trigger)();
        handler_->invoke();
        handler_->invoke(); /* still closed */
        EXPECT_EQ(takeLog(), (std::vector<std::string>{"post", "timer 33", "timer 33"})) << g.service;

        /* An open service cuts the wait short and is served; the guarded one still waits. */
        handler_->triggerSysqelemDequeue();
        handler_->invoke();
        EXPECT_EQ(takeLog(), (std::vector<std::string>{"stop", "post", "sysqelem", "timer 33"})) << g.service;

        *g.flag = false;
        handler_->invoke();
        EXPECT_EQ(takeLog(), std::vector<std::string>{g.service});
        EXPECT_FALSE(handler_->messagePosted());
    }
}

/* The handler as the program runs it: its own toolkit back-end on the message loop. */
std::atomic<int> g_served{0};
std::atomic<double> g_servedAt{0};

TEST(EventHandlerOnTheMessageLoop, PostsAndTimerWaitsReachTheMessageThread)
{
    juce::MessageManager::getInstance(); /* this thread is the message thread the handler posts to */
    g_served = 0;
    EventHandlerServices services;
    services.schedDequeue = [] {
        g_servedAt.store(systimer_gettime());
        g_served.fetch_add(1);
    };
    services.sysqelemDequeue = [] {};
    services.schedPoll = [] {};
    services.firstTimeInit = [] {};
    {
        // The toolkit's timer thread, idle, counts a timer started during its wait from the
        // start of that wait: a timer started (which wakes it) and stopped, and a pause, put
        // the handler's interval timer 60 ms into such a wait, where its first tick would come
        // at once.
        struct Idle : juce::Timer {
            void timerCallback() override {}
        } idle;
        idle.startTimer(1000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10); /* the timer thread starts */
        idle.stopTimer();
        idle.startTimer(1000);
        idle.stopTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));

        MainThreadEventHandler handler(services);
        handler.setInterval(50.0);
        handler.setLastServiceTimes(0, 0, 0);
        std::thread([&] { handler.triggerSchedDequeue(); }).join();
        ASSERT_TRUE(apptest::runLoopUntil([] { return g_served.load() >= 1; }));
        ASSERT_EQ(g_served.load(), 1);

        /* Just served: the next request waits out the rest of the 50 ms interval on the timer (whose
           ticks may still come a few milliseconds early). */
        const double first = g_servedAt.load();
        handler.triggerSchedDequeue();
        ASSERT_TRUE(apptest::runLoopUntil([] { return g_served.load() >= 2; }));
        ASSERT_EQ(g_served.load(), 2);
        EXPECT_GE(g_servedAt.load() - first, 35.0);
    }
    apptest::endMessageLoop();
}

} // namespace

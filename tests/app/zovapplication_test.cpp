/*
 * Runs the application-loop object on a real message loop, with its services replaced by functions
 * that count their calls or do nothing. The fixture creates the object and its handler before each
 * test and frees them after it; the tests trigger work or send messages, then look at the counters
 * and the object's state. The counters are globals, reset in SetUp before the object exists, so
 * work served right after its creation is counted too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/eventhandler.h"
#include "app/zovapplication.h"
#include "app/zovobject.h"
#include "apptest.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using zov::app::EventHandlerServices;

std::atomic<int> g_dequeues{0};
std::atomic<int> g_sysqelems{0};
std::atomic<int> g_polls{0};
std::atomic<int> g_toolkitQuits{0};

EventHandlerServices countingServices()
{
    EventHandlerServices s;
    s.schedDequeue = [] { g_dequeues.fetch_add(1); };
    s.sysqelemDequeue = [] { g_sysqelems.fetch_add(1); };
    s.schedPoll = [] { g_polls.fetch_add(1); };
    s.firstTimeInit = [] {};
    return s;
}

t_object *application() { return static_cast<t_object *>(gensym("zovapplication")->s_thing); }

/* The application-loop object on a real message loop, with counting services. */
class ZovApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_ = juce::MessageManager::getInstance();
        g_dequeues = g_sysqelems = g_polls = g_toolkitQuits = 0;
        zov::app::setToolkitQuit([] { g_toolkitQuits.fetch_add(1); });
        zov::app::zovapplication_init_with(countingServices(), nullptr);
        ASSERT_NE(zov::app::zovapplication_instance(), nullptr);
    }
    void TearDown() override
    {
        zov::app::zovapplication_free();
        zov::app::setToolkitQuit(nullptr);
        // The zov object outlives the fixture, so an interval changed by a test, such as 7, is set
        // back to 2 here.
        object_attr_setlong(zov::app::zovObject(), gensym("eventinterval"), 2);
        apptest::endMessageLoop();
    }
    void runUntil(const std::atomic<int> &count, int atLeast)
    {
        // At least, not exactly: a service may be asked again by work left queued, so a count can
        // pass the wanted number between two looks at it.
        EXPECT_TRUE(apptest::runLoopUntil([&] { return count.load() >= atLeast; })) << atLeast;
    }

    juce::MessageManager *manager_ = nullptr;
};

TEST_F(ZovApplication, IsBoundAndServesBothQueuesOnceTheLoopRuns)
{
    EXPECT_EQ(application(), &zov::app::zovapplication_instance()->z_ob);
    // Every service may be asked again by what earlier cases of this program left queued: the
    // timer thread asks for a poll whenever one of their clocks comes due. So each is waited
    // for on its own, and the poll asked here is counted from what was served before it (the
    // handler's own cases show that nothing is served unasked).
    runUntil(g_dequeues, 1);
    runUntil(g_sysqelems, 1);
    const int polled = g_polls.load();
    zovapplication_triggerschedpoll();
    runUntil(g_polls, polled + 1);
}

TEST_F(ZovApplication, FollowsTheEventIntervalOfTheZovObject)
{
    t_atom seven;
    atom_setlong(&seven, 7);
    typedmess(zov::app::zovObject(), gensym("seteventinterval"), 1, &seven);
    EXPECT_DOUBLE_EQ(zov::app::zovapplication_instance()->z_handler->interval(), 7.0);
    object_attr_setlong(zov::app::zovObject(), gensym("mixerparallel"), 1);
    // Setting another attribute of the same object must leave the interval at 7.
    EXPECT_DOUBLE_EQ(zov::app::zovapplication_instance()->z_handler->interval(), 7.0);
    object_attr_setlong(zov::app::zovObject(), gensym("mixerparallel"), 0);
}

std::vector<std::string> g_trail;

TEST_F(ZovApplication, QuitEndsTheInnermostRunAndQuitsTheToolkitOnlyWhenNoneRuns)
{
    g_trail.clear();
    // The outer run serves this first callback, which queues the second and starts a nested run.
    // The second is served there, and its quit with 1 ends the nested run only. Control comes back
    // to the first callback, whose quit with 0 then ends the outer run: while a run is active,
    // even an unforced quit ends it.
    juce::MessageManager::callAsync([] {
        juce::MessageManager::callAsync([] {
            g_trail.push_back("inner");
            object_method(application(), gensym("quit"), reinterpret_cast<void *>(1));
        });
        g_trail.push_back("run inner");
        object_method(application(), gensym("run"));
        g_trail.push_back("inner ended");
        object_method(application(), gensym("quit"), reinterpret_cast<void *>(0));
    });
    object_method(application(), gensym("run"));
    g_trail.push_back("outer ended");
    EXPECT_EQ(g_trail, (std::vector<std::string>{"run inner", "inner", "inner ended", "outer ended"}));
    EXPECT_EQ(g_toolkitQuits.load(), 0) << "a forced quit inside a run ends only that run";
    EXPECT_EQ(zov::app::zovapplication_instance()->z_rundepth, 0);

    object_method(application(), gensym("quit"), reinterpret_cast<void *>(0));
    EXPECT_EQ(g_toolkitQuits.load(), 0) << "without force and without a run, ignored";
    object_method(application(), gensym("quit"), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_toolkitQuits.load(), 1);
}

TEST_F(ZovApplication, TriggersFromThreeThreadsThroughShutdownNeverReachAFreedHandler)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    void (*const triggers[])() = {&zovapplication_triggerscheddequeue, &zovapplication_triggersysqelemdequeue,
                                  &zovapplication_triggerschedpoll};
    for (auto trigger : triggers) {
        // The trigger is captured by value, because the loop variable is gone before the thread
        // ends; stop is captured by reference and outlives the joins.
        threads.emplace_back([&stop, trigger] {
            while (!stop.load())
                trigger();
        });
    }
    runUntil(g_polls, 1);
    // Freed while the three threads are still triggering, which is the point of the case. TearDown
    // frees once more, so a second free has to be accepted.
    zov::app::zovapplication_free();
    EXPECT_EQ(application(), nullptr);
    // Read after the free, so that the 20 ms of dispatching that follow would show any dequeue
    // served late.
    const int dequeues = g_dequeues.load();
    manager_->runDispatchLoopUntil(20);
    stop.store(true);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(g_dequeues.load(), dequeues) << "nothing is served once the object is gone";
    EXPECT_GE(g_polls.load(), 1);
}

} // namespace

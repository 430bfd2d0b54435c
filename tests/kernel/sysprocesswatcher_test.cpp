#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "kernel/sysprocess.h"
#include "kernel/sysprocesswatcher.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "syshelper.h"

namespace {

using namespace std::chrono_literals;
using zovtest::eventually;

/* What a watcher's function saw: how often it ran and on which thread. */
struct Calls {
    std::atomic<int> count{0};
    std::atomic<bool> onOtherThread{false};
    std::thread::id testThread = std::this_thread::get_id();
};

void *recordCall(void *arg)
{
    auto *calls = static_cast<Calls *>(arg);
    calls->onOtherThread = std::this_thread::get_id() != calls->testThread;
    calls->count.fetch_add(1);
    return nullptr;
}

class Watcher : public ::testing::Test {
protected:
    void SetUp() override { zov::start_object_system(); }
};

TEST_F(Watcher, CallsOnceWhenTheProcessHasEnded)
{
    long pid = sysprocess_launch("/bin/sleep", "0.2");
    ASSERT_GT(pid, 0);
    Calls calls;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(calls.count.load(), 0);
    // Only the watcher asks about the child: it must collect it to see it end.
    EXPECT_TRUE(eventually([&] { return calls.count.load() > 0; }, 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls.count.load(), 1);
    EXPECT_TRUE(calls.onOtherThread.load());
    EXPECT_EQ(object_free(w), 0);
}

TEST_F(Watcher, CallsAtOnceForIdsThatNameNoProcess)
{
    for (long pid : {0L, -1L, -100L}) {
        Calls calls;
        t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(eventually([&] { return calls.count.load() == 1; }, 1s)) << pid;
        object_free(w);
    }
    EXPECT_EQ(sysprocesswatcher_new(getpid(), nullptr, nullptr), nullptr);
}

TEST_F(Watcher, FreedBeforeTheEndNeverCalls)
{
    long pid = sysprocess_launch("/bin/sleep", "0.2");
    ASSERT_GT(pid, 0);
    Calls calls;
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w, nullptr);
    std::this_thread::sleep_for(20ms);
    object_free(w);
    EXPECT_TRUE(eventually([pid] { return sysprocess_isrunning(pid) == 0; }));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(calls.count.load(), 0);
}

TEST_F(Watcher, FreeingDoesNotWaitOutThePoll)
{
    // The process outlives the test: each free ends a watch in the middle of its wait.
    Calls calls;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        t_sysprocesswatcher *w = sysprocesswatcher_new(getpid(), zov::asMethod(&recordCall), &calls);
        ASSERT_NE(w, nullptr);
        std::this_thread::sleep_for(10ms);
        object_free(w);
    }
    // Waiting out the 100 ms polls would take about 5 * 100 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms);
    EXPECT_EQ(calls.count.load(), 0);
}

struct SelfFreeing {
    t_sysprocesswatcher *watcher = nullptr;
    std::atomic<int> count{0};
    std::promise<void> done;
};

void *freeOwnWatcher(void *arg)
{
    auto *state = static_cast<SelfFreeing *>(arg);
    state->count.fetch_add(1);
    object_free(state->watcher);
    state->done.set_value();
    return nullptr;
}

TEST_F(Watcher, MayBeFreedFromItsOwnFunction)
{
    long pid = sysprocess_launch("/bin/true", nullptr);
    ASSERT_GT(pid, 0);
    SelfFreeing state;
    std::future<void> done = state.done.get_future();
    // The watch must not start before the watcher is stored where its function finds it.
    std::promise<void> stored;
    struct Gate {
        SelfFreeing *state;
        std::shared_future<void> stored;
    } gate{&state, stored.get_future().share()};
    auto waitThenFree = [](void *arg) -> void * {
        auto *g = static_cast<Gate *>(arg);
        g->stored.wait();
        return freeOwnWatcher(g->state);
    };
    state.watcher = sysprocesswatcher_new(pid, zov::asMethod(+waitThenFree), &gate);
    ASSERT_NE(state.watcher, nullptr);
    stored.set_value();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(state.count.load(), 1);
}

TEST_F(Watcher, PidIsAReadOnlyAttribute)
{
    Calls calls;
    long pid = getpid();
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_attr_getlong(w, gensym("pid")), pid);
    EXPECT_NE(object_attr_setlong(w, gensym("pid"), 1), 0);
    EXPECT_EQ(object_attr_getlong(w, gensym("pid")), pid);
    EXPECT_EQ(object_classname(w), gensym("sysprocesswatcher"));
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("sysprocesswatcher")), object_class(w));
    object_free(w);
}

TEST_F(Watcher, ThreadsMakeAndFreeWatchersWhileProcessesEnd)
{
    // The first watchers made by several threads at once also register the class once.
    std::vector<long> pids;
    for (int i = 0; i < 4; ++i) {
        long pid = sysprocess_launch("/bin/sleep", "0.05");
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    std::atomic<int> fired{0};
    auto countFired = [](void *arg) -> void * {
        static_cast<std::atomic<int> *>(arg)->fetch_add(1);
        return nullptr;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                t_sysprocesswatcher *w = sysprocesswatcher_new(pids[static_cast<std::size_t>(t)],
                                                               zov::asMethod(+countFired), &fired);
                ASSERT_NE(w, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
                object_free(w);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_TRUE(eventually([&] {
        for (long pid : pids)
            if (sysprocess_isrunning(pid))
                return false;
        return true;
    }));
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("sysprocesswatcher")), nullptr);
}

} // namespace

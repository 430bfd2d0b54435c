/*
 * Checks that a process watcher calls its function once, on a thread of its own, when the watched
 * process has ended, and that freeing the watcher stops it. watch() makes a watcher and finds its
 * thread by comparing the thread ids in /proc before and after, so tests can wait until that
 * thread sleeps, having found the process alive. Functions and tests share their state through
 * atomics and promises, and that state must outlive the watcher that points to it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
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

using zovtest::eventually;

/* What a watcher's function saw: how often it ran and on which thread. */
struct Calls {
    // Build this on the test's own thread, since testThread is taken at construction.
    std::atomic<int> count{0};
    std::atomic<bool> onOtherThread{false};
    std::thread::id testThread = std::this_thread::get_id();
};

void *recordCall(void *arg)
{
    auto *calls = static_cast<Calls *>(arg);
    calls->onOtherThread = std::this_thread::get_id() != calls->testThread;
    // Counted last, so a test that sees the count go up also sees the flag of that call.
    calls->count.fetch_add(1);
    return nullptr;
}

class Watcher : public ::testing::Test {
protected:
    void SetUp() override { zov::start_object_system(); }
};

std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return ids;
}

bool threadEnded(pid_t thread)
{
    return !std::filesystem::exists("/proc/self/task/" + std::to_string(thread));
}

/* A new watcher and the id of the thread it started (0 unless exactly one thread appeared
   that names itself a watcher: other threads of the test program may come and go meanwhile). */
struct Watch {
    t_sysprocesswatcher *watcher = nullptr;
    pid_t thread = 0;
};

std::string threadName(pid_t thread)
{
    // A thread that has gone meanwhile leaves the stream unopened and the name empty, which
    // matches nothing.
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

Watch watch(long pid, method fn, void *arg)
{
    const std::set<pid_t> before = threadIds();
    Watch w;
    w.watcher = sysprocesswatcher_new(pid, fn, arg);
    if (!w.watcher)
        return w;
    std::vector<pid_t> started;
    zovtest::eventually([&] {
        // Each try starts afresh, or a thread seen twice would count as two. A new thread may not
        // carry its name at first, which is why the look is repeated.
        started.clear();
        for (pid_t id : threadIds())
            if (!before.count(id) && threadName(id) == "zov-watcher")
                started.push_back(id);
        return !started.empty();
    });
    if (started.size() == 1)
        w.thread = started.front();
    return w;
}

/* An hour between two looks at a process while alive. */
class LongPause {
public:
    // The pause is a setting for the whole program, so the destructor puts the usual one back even
    // when an ASSERT leaves the test early.
    LongPause() { zov::setProcessWatcherPollForTests(std::chrono::hours(1)); }
    ~LongPause() { zov::setProcessWatcherPollForTests(std::chrono::milliseconds(SYSPROCESSWATCHER_POLL_MS)); }
};

TEST_F(Watcher, CallsOnceWhenTheProcessHasEnded)
{
    long pid = sysprocess_launch("/bin/sleep", "30");
    ASSERT_GT(pid, 0);
    Calls calls;
    Watch w = watch(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w.watcher, nullptr);
    ASSERT_NE(w.thread, 0);
    ASSERT_TRUE(zovtest::asleep(w.thread)) << "the watcher looked and found the process running";
    EXPECT_EQ(calls.count.load(), 0);
    kill(static_cast<pid_t>(pid), SIGTERM);
    // Only the watcher asks about the child: it must collect it to see it end.
    EXPECT_TRUE(eventually([&] { return calls.count.load() > 0; }));
    EXPECT_EQ(object_free(w.watcher), 0);
    // Read after the free, so a second call made up to then would show.
    EXPECT_EQ(calls.count.load(), 1);
    EXPECT_TRUE(calls.onOtherThread.load());
}

TEST_F(Watcher, CallsAtOnceForIdsThatNameNoProcess)
{
    for (long pid : {0L, -1L, -100L}) {
        Calls calls;
        t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(eventually([&] { return calls.count.load() == 1; })) << pid;
        object_free(w);
        EXPECT_EQ(calls.count.load(), 1) << pid;
    }
    EXPECT_EQ(sysprocesswatcher_new(getpid(), nullptr, nullptr), nullptr);
}

TEST_F(Watcher, FreedBeforeTheEndNeverCalls)
{
    long pid = sysprocess_launch("/bin/sleep", "30");
    ASSERT_GT(pid, 0);
    Calls calls;
    Watch w = watch(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w.watcher, nullptr);
    ASSERT_NE(w.thread, 0);
    ASSERT_TRUE(zovtest::asleep(w.thread));
    // The order matters: were the process ended first, a call would be right.
    object_free(w.watcher);
    kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(eventually([pid] { return sysprocess_isrunning(pid) == 0; }));
    EXPECT_EQ(calls.count.load(), 0);
}

TEST_F(Watcher, FreeingDoesNotWaitOutThePoll)
{
    // The process outlives the test and the pause is an hour: each free ends a watch in the
    // middle of its pause, and one that waited it out would hang.
    LongPause pause;
    Calls calls;
    for (int i = 0; i < 5; ++i) {
        Watch w = watch(getpid(), zov::asMethod(&recordCall), &calls);
        ASSERT_NE(w.watcher, nullptr);
        ASSERT_NE(w.thread, 0);
        ASSERT_TRUE(zovtest::asleep(w.thread));
        // Freed on another thread, since a free that hangs could not be timed from its own.
        auto freeing = std::async(std::launch::async, [&w] { object_free(w.watcher); });
        if (freeing.wait_for(zovtest::GENEROUS) != std::future_status::ready) {
            std::fprintf(stderr, "freeing a process watcher waited out its pause\n");
            // Leaving by ASSERT would hang as well: the future of std::async waits in its
            // destructor for its task. _Exit runs no destructors.
            std::_Exit(EXIT_FAILURE);
        }
    }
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
    // Set after object_free has returned, so done also proves that the free did not wait for the
    // very thread it runs on.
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
    // The gate also keeps the thread alive until watch() has found it, as /bin/true may have ended
    // before the watcher starts. A lambda without captures becomes a plain function pointer
    // through the unary plus.
    auto waitThenFree = [](void *arg) -> void * {
        auto *g = static_cast<Gate *>(arg);
        g->stored.wait();
        return freeOwnWatcher(g->state);
    };
    Watch w = watch(pid, zov::asMethod(+waitThenFree), &gate);
    // A plain write is enough: set_value and wait order it before the read on the watcher's
    // thread.
    state.watcher = w.watcher;
    ASSERT_NE(state.watcher, nullptr);
    ASSERT_NE(w.thread, 0);
    stored.set_value();
    ASSERT_EQ(done.wait_for(zovtest::GENEROUS), std::future_status::ready);
    // Once its thread has ended, nothing can call again.
    EXPECT_TRUE(eventually([&w] { return threadEnded(w.thread); }));
    EXPECT_EQ(state.count.load(), 1);
}

TEST_F(Watcher, PidIsAReadOnlyAttribute)
{
    Calls calls;
    long pid = getpid();
    t_sysprocesswatcher *w = sysprocesswatcher_new(pid, zov::asMethod(&recordCall), &calls);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_attr_getlong(w, gensym("pid")), pid);
    // A refused write returns a nonzero error and must leave the old value.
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
            // The pauses grow from 0 to 27 ms and add up to 135, while each process lives about
            // 50. The first six make 45, so the end falls around the seventh round: early watchers
            // are freed before it, later ones start on an ended process.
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
    // A watcher may be freed before it sees the end, so asking here collects what is left.
    EXPECT_TRUE(eventually([&] {
        for (long pid : pids)
            if (sysprocess_isrunning(pid))
                return false;
        return true;
    }));
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("sysprocesswatcher")), nullptr);
}

} // namespace

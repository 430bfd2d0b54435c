/* What the tasks suites share: the object system started with the tasks layer joined to it,
   a gate that holds workers until a test opens it, and a wait with a generous bound. */
#ifndef ZOV_TESTS_TASKS_TASKSTEST_H
#define ZOV_TESTS_TASKS_TASKSTEST_H

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolesink.h"
#include "object/obexinit.h"
#include "tasks/tasksstartup.h"
#include "testconsole.h"

namespace zovtest {

class TasksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::tasks::startup();
        zov::start_object_system();
    }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

/* Long enough never to be reached by a healthy run on a loaded machine; a hang fails instead of
   stalling the suite. */
constexpr auto GENEROUS = std::chrono::seconds(30);

/* Holds whoever passes until opened; counts those that arrived. */
class Gate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    /* Whether `count` have arrived within the generous bound. */
    bool awaitArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, GENEROUS, [&] { return arrived_ >= count; });
    }
    int arrived()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

/* Waits (generously) for a condition that another thread makes true. */
inline bool eventually(const std::function<bool()> &holds)
{
    auto until = std::chrono::steady_clock::now() + GENEROUS;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

/* The calling thread's kernel id, for asleep(). */
inline pid_t threadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

/* Waits (generously) until the thread sleeps: a thread that only blocks inside the call under
   test is then known to be waiting in it. */
inline bool asleep(pid_t thread)
{
    return eventually([thread] {
        std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    });
}

} // namespace zovtest

#endif

/* What the tasks suites share: the object system started with the tasks layer joined to it,
   and a gate that holds workers until a test opens it. */
#ifndef ZOV_TESTS_TASKS_TASKSTEST_H
#define ZOV_TESTS_TASKS_TASKSTEST_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kernel/consolesink.h"
#include "object/obexinit.h"
#include "tasks/tasksstartup.h"
#include "testconsole.h"
#include "waiting.h"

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

} // namespace zovtest

#endif

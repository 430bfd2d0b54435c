/* Waiting for what another thread or process does. The pass condition is the event; the time
   limit is only a hang guard, long enough never to be reached by a healthy run on a loaded
   machine, so that a hang fails instead of stalling the suite. */
#ifndef ZOV_TESTS_WAITING_H
#define ZOV_TESTS_WAITING_H

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace zovtest {

constexpr auto GENEROUS = std::chrono::seconds(30);

/* Polls until the condition holds; false once the hang guard has passed without it. */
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

/* Whether the thread of this process sleeps now. */
inline bool sleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

/* Waits until the thread sleeps: a thread that only blocks inside the call under test is then
   known to be waiting in it. */
inline bool asleep(pid_t thread)
{
    return eventually([thread] { return sleeping(thread); });
}

} // namespace zovtest

#endif

#include "xserver.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "waiting.h"
#include "xinput.h"

namespace zovtest {

namespace {

pid_t g_server = 0;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;

void stopServer()
{
    g_gui.reset();
    xinput::close();
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

/* The toolkit shuts down after the last test, while everything it uses still exists (at exit,
   statics made after the server started would already be gone). */
struct XServerEnvironment : ::testing::Environment {
    void TearDown() override { stopServer(); }
};

[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

} // namespace

bool startOwnXServer()
{
    if (g_server > 0)
        return true;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        /* The server goes with the test process, however it ends, and keeps none of its
           output streams (a reader of the test's output would wait for the server). */
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return false;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(child, nullptr, 0);
        return false;
    }
    g_server = child;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    if (!xinput::open())
        return false;
    g_gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    return true;
}

bool pumpUntil(const std::function<bool()> &holds)
{
    auto until = std::chrono::steady_clock::now() + GENEROUS;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

void pumpIdle()
{
    xinput::sync();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

} // namespace zovtest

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

/* Xvfb on the given display, ready when it writes the number back; 0 when it did not start
   (the display is taken, or Xvfb is missing). */
pid_t startXvfb(const std::string &display, std::string &number)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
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
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return 0;
    }
    number.clear();
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(child, nullptr, 0);
        return 0;
    }
    return child;
}

} // namespace

bool startOwnXServer()
{
    if (g_server > 0)
        return true;
    /* Never the low displays: a process without DISPLAY (the application's own tests, run
       beside these) falls back to ":0.0", and must not find this server there. */
    std::string number;
    pid_t child = 0;
    const int base = 1000 + static_cast<int>(getpid() % 20000);
    for (int attempt = 0; attempt < 50 && child == 0; ++attempt)
        child = startXvfb(":" + std::to_string(base + attempt * 97), number);
    if (child == 0)
        return false;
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

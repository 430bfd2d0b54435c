#include "xserver.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>

#include "waiting.h"
#include "xinput.h"
#include "xvfb.h"

namespace zovtest {

namespace {

pid_t g_server = 0;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;

void stopServer()
{
    g_gui.reset();
    xinput::close();
    stopOwnXvfb(g_server);
    g_server = 0;
}

/* The server starts before the first test: the toolkit binds to the display it first meets
   (any use of the desktop opens it), so a test run before the server started would tie every
   later one to whatever display the environment named. The toolkit shuts down after the last
   test, while everything it uses still exists (at exit, statics made after the server started
   would already be gone). */
struct XServerEnvironment : ::testing::Environment {
    void SetUp() override { startOwnXServer(); }
    void TearDown() override { stopServer(); }
};

[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

} // namespace

bool startOwnXServer()
{
    if (g_server > 0)
        return true;
    pid_t child = startOwnXvfb();
    if (child == 0)
        return false;
    g_server = child;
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

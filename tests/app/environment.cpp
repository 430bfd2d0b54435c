#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <juce_events/juce_events.h>

#include "apptest.h"
#include "testfonts.h"
#include "app/startup.h"
#include "time/mainqueue.h"
#include "waiting.h"

namespace apptest {

namespace {

std::mutex g_lock; /* guards g_steps */
std::vector<std::string> g_steps;

void recordStep(const char *name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_steps.emplace_back(name);
}

} // namespace

void recordSteps()
{
    takeSteps();
    zov::app::setStepRecorder(&recordStep);
}

std::vector<std::string> takeSteps()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return std::exchange(g_steps, {});
}

bool runLoopUntil(const std::function<bool()> &done)
{
    const auto until = std::chrono::steady_clock::now() + zovtest::GENEROUS;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void endMessageLoop()
{
    /* Windows a case left open leave the desktop first, their native windows with them, as the
       program closes its windows before it ends: the desktop, one of the shut-down objects,
       alone knows their native windows. */
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (juce::Component *c = desktop.getComponent(i))
            c->removeFromDesktop();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}

bool dequeueUntil(const std::function<bool()> &done)
{
    for (int pass = 0; pass < 100 && !done(); ++pass)
        sched_dequeue();
    return done();
}

const std::vector<std::string> &startedSteps()
{
    static const std::vector<std::string> steps = [] {
        recordSteps();
        zov_startup();
        zov::app::setStepRecorder(nullptr);
        return takeSteps();
    }();
    return steps;
}

} // namespace apptest

namespace {

/* No test may reach a display. */
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        setenv("LANG", "fr_FR.UTF-8", 1); /* start-up keeps it for later and removes it */
        for (const char *overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            unsetenv(overriding); /* the launch language is then LANG's, whatever the shell has */
        /* The preferences of the program under test stay out of the user's folder. */
        config_ = std::filesystem::temp_directory_path() / ("zov-app-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(config_);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        /* and the shared program folder ("Zov 7" in the data folder, where translations live) */
        setenv("XDG_DATA_HOME", (config_ / "data").c_str(), 1);
        /* and the documents folder, where reading the default projects folder makes one */
        std::ofstream(config_ / "user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << (config_ / "Documents").string() << "\"\n";
        /* The simple preferences an earlier run left (simpleprefs_tests read them back). */
        std::filesystem::create_directories(config_ / "Ostrand" / "Zov 7");
        std::ofstream(config_ / "Ostrand" / "Zov 7" / "zovsimplepreferences.json")
            << R"({ "earlier_run" : "kept", "objectcollection" : { "box|earlier_class" : { "recent" : [ "earlier 1" ] } } })";
        apptest::startedSteps();
        // Start-up leaves work for the main loop's first passes (ten queued calls a pass); the
        // tests begin after those passes, as the application's own events do.
        for (int pass = 0; pass < 100; ++pass)
            sched_dequeue();
    }
    /* The toolkit's timer thread stops with its other shut-down objects, before the statics it
       locks are destroyed at exit. */
    void TearDown() override
    {
        apptest::endMessageLoop();
        std::error_code ignored;
        std::filesystem::remove_all(config_, ignored);
    }

private:
    std::filesystem::path config_;
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

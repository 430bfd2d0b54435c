/*
 * Checks the application services that library code calls for alerts, debug output, main-thread
 * wake-ups, console display and quit tasks. Tests call an entry point and then read back what the
 * service kept or what an installed hook recorded. Hooks, buffers and counters are shared by the
 * whole process, so the fixture resets most of them around each test, and recorders at namespace
 * scope are cleared by the tests that use them. The quit task test runs without the fixture and
 * resets the installer itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "platform/systemlog.h"

namespace {

class AppServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Output left by an earlier test is thrown away here, and the error count starts at zero
        // so that tests can expect exactly one error afterwards.
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        zov::app::setDebugOutputCapture(true);
        zov::app::takeDebugOutput();
        zov::app::takeAlerts();
        errorcount_set(0);
    }

    void TearDown() override
    {
        // Runs even when an ASSERT ends a test early, so the next test does not call into this
        // one's recorders.
        zov::app::setAlertPresenter(nullptr);
        zov::app::setConsoleShower(nullptr);
        zov::app::setMainThreadWaker(nullptr);
        zov::app::setConsoleVisible(false);
        zov::app::setPatcherServices({});
        zov::app::setDebugOutputCapture(false);
        zov::ConsoleSink::instance().clear();
        zov::ConsoleSink::instance().setEcho(true);
        zov::app::takeAlerts();
    }

    static std::vector<zov::ConsoleLine> lines() { return zov::ConsoleSink::instance().take().lines; }
};

t_object someObject;

TEST_F(AppServices, OuchstringKeepsAlertCutTo255Characters)
{
    ouchstring("Not enough memory to open %s", "song.zvpat");
    // With no presenter installed, alerts queue up in call order until taken. The 300 characters
    // given here come back as the first 255, and neither alert appears in the console.
    ouchstring("%s", std::string(300, 'x').c_str());
    auto alerts = zov::app::takeAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Not enough memory to open song.zvpat");
    EXPECT_EQ(alerts[1], std::string(255, 'x'));
    EXPECT_TRUE(lines().empty());
}

std::vector<std::string> presented;

void presentAlert(const char *text)
{
    presented.emplace_back(text);
}

TEST_F(AppServices, OuchstringGoesToTheInstalledPresenter)
{
    presented.clear();
    zov::app::setAlertPresenter(presentAlert);
    ouchstring("Message stack overflow");
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0], "Message stack overflow");
    // A presenter replaces the queue: text handed to it is not also kept for takeAlerts.
    EXPECT_TRUE(zov::app::takeAlerts().empty());
}

TEST_F(AppServices, ReaderrorPostsReadFailedError)
{
    // The percent sign in the name must be treated as data. If the name were used as a format, "%
    // t" would be read as a conversion instead of being printed.
    readerror("100% take.aif");
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 1);
    EXPECT_EQ(posted[0].text, "100% take.aif: read failed");
    EXPECT_EQ(errorcount_get(), 1);
}

// Counts each kind of request separately, so a trigger routed to the wrong method shows up as a
// wrong count.
class RecordingWaker : public zov::app::MainThreadWaker {
public:
    int dequeues = 0;
    int polls = 0;
    int sysqelems = 0;
    void requestSchedDequeue() override { ++dequeues; }
    void requestSchedPoll() override { ++polls; }
    void requestSysqelemDequeue() override { ++sysqelems; }
};

TEST_F(AppServices, TriggersReachTheInstalledHandlerOnly)
{
    RecordingWaker waker;
    // The service is given a pointer to a local object, so it must be uninstalled before the test
    // returns.
    zov::app::setMainThreadWaker(&waker);
    zovapplication_triggerscheddequeue();
    zovapplication_triggerschedpoll();
    zovapplication_triggerschedpoll();
    zovapplication_triggersysqelemdequeue();
    zovapplication_triggersysqelemdequeue();
    zovapplication_triggersysqelemdequeue();
    // The triggers are called once, twice and three times, so no two counts can be swapped
    // unnoticed. The sum stays at 1 + 2 + 3 = 6 once the handler is removed.
    EXPECT_EQ(waker.dequeues, 1);
    EXPECT_EQ(waker.polls, 2);
    EXPECT_EQ(waker.sysqelems, 3);

    zov::app::setMainThreadWaker(nullptr);
    zovapplication_triggerscheddequeue();
    zovapplication_triggerschedpoll();
    zovapplication_triggersysqelemdequeue();
    EXPECT_EQ(waker.dequeues + waker.polls + waker.sysqelems, 6);
}

TEST_F(AppServices, SymcountPostsTheSymbolTotal)
{
    EXPECT_EQ(zov_symcount(&someObject), 0);
    auto posted = lines();
    ASSERT_FALSE(posted.empty());
    // The total is read after the post, so it matches only if counting and posting add no symbols
    // themselves.
    t_atom_long total = symtab_total();
    EXPECT_EQ(posted.back().text, std::to_string(total) + " symbols in memory");
    EXPECT_EQ(posted.back().kind, 0);
}

TEST_F(AppServices, UsecontextSwitchesContextByNonzero)
{
    // The setter returns the previous state, which lets the test both read and restore it: 7 must
    // leave a nonzero state, and 0 must clear it.
    long before = utils_usecontext(0);
    EXPECT_EQ(zov_usecontext(&someObject, 7), 0);
    EXPECT_NE(utils_usecontext(1), 0);
    EXPECT_EQ(zov_usecontext(&someObject, 0), 0);
    EXPECT_EQ(utils_usecontext(before), 0);
}

TEST_F(AppServices, ConsoleShowsOnRequestAndMayshowOnlyWhenVisible)
{
    // The request counter is not reset by the fixture, so the test compares against its starting
    // value. While hidden, post_mayshow adds nothing; post_show adds one and makes the console
    // visible; the last two calls add one each, giving shown + 3.
    long shown = zov::app::consoleShowRequests();
    zov::app::setConsoleVisible(false);
    post_mayshow();
    EXPECT_EQ(zov::app::consoleShowRequests(), shown);
    post_show();
    EXPECT_EQ(zov::app::consoleShowRequests(), shown + 1);
    EXPECT_TRUE(zov::app::consoleVisible());
    post_mayshow();
    post_shownew();
    EXPECT_EQ(zov::app::consoleShowRequests(), shown + 3);
}

int shows = 0;

TEST_F(AppServices, InstalledConsoleWindowTakesOverShowing)
{
    shows = 0;
    long requests = zov::app::consoleShowRequests();
    // The counter sits at namespace scope so the lambda needs no capture. Once a shower is
    // installed, both calls go to it and the request counter stands still.
    zov::app::setConsoleShower([] { ++shows; });
    jzovwindow_show();
    post_show();
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(zov::app::consoleShowRequests(), requests);
}

TEST_F(AppServices, HateWritesItsTextToTheDebugOutput)
{
    hate("no space for symtab");
    EXPECT_EQ(zov::app::takeDebugOutput(), "no space for symtab");
    EXPECT_TRUE(lines().empty());
}

std::vector<std::string> systemLog;

// Stores its own copy, so the record does not depend on how long the caller's text lives.
void recordSystemLog(const char *text) { systemLog.emplace_back(text); }

/* The debug output as the program writes it: not captured, with the system log watched. */
class DebugOutput : public AppServices {
protected:
    void SetUp() override
    {
        // The base setup turns capture on, so it has to run before capture is switched off here;
        // in the other order nothing would reach the system log.
        AppServices::SetUp();
        zov::app::setDebugOutputCapture(false);
        zov::platform::setSystemLogWriter(&recordSystemLog);
        systemLog.clear();
        unsetenv("ZOV_DEBUG_STDERR");
    }

    void TearDown() override
    {
        unsetenv("ZOV_DEBUG_STDERR");
        zov::platform::setSystemLogWriter(nullptr);
        AppServices::TearDown();
    }
};

TEST_F(DebugOutput, GoesToTheSystemLogOnly)
{
    testing::internal::CaptureStderr();
    cpost("code: %s, name %s\n", "", "");
    cocoa_utils_outputdebugstring("abc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The log receives one entry per call with the text unchanged, and no newline is added to
    // "abc".
    EXPECT_EQ(systemLog, (std::vector<std::string>{"code: , name \n", "abc"}));
    EXPECT_TRUE(lines().empty());
}

TEST_F(DebugOutput, IsCopiedToStandardErrorAsWholeLinesWhenAsked)
{
    setenv("ZOV_DEBUG_STDERR", "1", 1);
    // Standard error gets a newline only where the text lacks one: "abc" gains it, while "abc\n"
    // is not doubled. The system log keeps the text as passed.
    const std::pair<const char *, const char *> cases[] = {{"abc", "abc\n"}, {"abc\n", "abc\n"}, {"", "\n"}};
    for (const auto &[text, written] : cases) {
        testing::internal::CaptureStderr();
        cpost("%s", text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), written);
    }
    EXPECT_EQ(systemLog, (std::vector<std::string>{"abc", "abc\n", ""}));
}

TEST_F(DebugOutput, OtherValuesOfTheSwitchLeaveStandardErrorAlone)
{
    // Being set is not enough to turn the copy on: none of these values does, yet each call still
    // reaches the system log.
    for (const char *value : {"0", "", "yes"}) {
        setenv("ZOV_DEBUG_STDERR", value, 1);
        testing::internal::CaptureStderr();
        cpost("quiet");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value;
    }
    EXPECT_EQ(systemLog.size(), 3u);
}

TEST_F(AppServices, PatcherReportWithoutPatcherModelIsObjectError)
{
    t_object patcher;
    EXPECT_EQ(jbox_get_patcher(&someObject), nullptr);
    // With no arguments supplied, "%d" stays in the text as written. The error is attached to
    // someObject, not to the patcher passed first.
    zov::app::reportInPatcher(&patcher, &someObject, "bad %d", nullptr, 0);
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 1);
    EXPECT_EQ(posted[0].object, &someObject);
    EXPECT_EQ(posted[0].text, "bad %d");
    EXPECT_EQ(errorcount_get(), 1);
}

} // namespace

namespace {

std::vector<std::pair<method, void *>> g_installed;
// These tasks are not run here; the test compares only their addresses and arguments, to see which
// was handed over and in what order.
void *firstTask() { return nullptr; }
void *secondTask() { return nullptr; }

/* A service started before the application exists still ends at quit: its task waits for the
   registrar and reaches it, in the order asked, once one is installed. */
TEST(QuitTaskService, TasksAskedForBeforeTheRegistrarReachItWhenInstalled)
{
    g_installed.clear();
    zov::app::setQuitTaskInstaller(nullptr);
    int first = 1;
    int second = 2;
    zov::app::installQuitTask(zov::asMethod(&firstTask), &first);
    // With no installer set, the request is held back, and setting one delivers it at once.
    EXPECT_TRUE(g_installed.empty());
    zov::app::setQuitTaskInstaller([](method fn, void *arg) { g_installed.emplace_back(fn, arg); });
    ASSERT_EQ(g_installed.size(), 1u);
    EXPECT_EQ(g_installed[0], std::make_pair(zov::asMethod(&firstTask), static_cast<void *>(&first)));
    zov::app::installQuitTask(zov::asMethod(&secondTask), &second);
    ASSERT_EQ(g_installed.size(), 2u);
    EXPECT_EQ(g_installed[1], std::make_pair(zov::asMethod(&secondTask), static_cast<void *>(&second)));
    // Removing and setting the installer again must not replay earlier tasks, or they would be
    // registered twice for quitting.
    zov::app::setQuitTaskInstaller(nullptr);
    zov::app::setQuitTaskInstaller([](method fn, void *arg) { g_installed.emplace_back(fn, arg); });
    EXPECT_EQ(g_installed.size(), 2u) << "a task is handed over once";
    zov::app::setQuitTaskInstaller(nullptr);
}

} // namespace

/*
 * Checks quitting in three parts: the list of quit tasks, the alerts that ask the user, and the
 * whole sequence started by sending "quit" to the zov object. The tasks leave their names in
 * g_ran. Alerts go to a replaceable shower, which here keeps each request and answers with the
 * button in g_press. The sequence tests put in their own patcher list and toolkit quit, send the
 * message, run the queue until its effect shows, and then take the hooks out and set the quitting
 * attribute back to 0 for the cases after them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/quit.h"
#include "app/zovapplication.h"
#include "app/zovobject.h"
#include "data/dictionary.h"
#include "apptest.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/workspace.h"
#include "time/deferred.h"
#include "time/mainqueue.h"

#include <juce_events/juce_events.h>

namespace {

std::vector<std::string> g_ran;

void task(void *name)
{
    g_ran.emplace_back(static_cast<const char *>(name));
    // Installs a further task while the list is being run, to show that quittask_exec picks up
    // such additions.
    if (std::string(static_cast<const char *>(name)) == "installs")
        quittask_install(zov::asMethod(&task), const_cast<char *>("late"));
}

method taskMethod() { return zov::asMethod(&task); }
void *arg(const char *name) { return const_cast<char *>(name); }

TEST(QuitTasks, RunNewestFirstOnceAndRemoveTheNewestMatch)
{
    g_ran.clear();
    for (const char *name : {"A", "B", "C", "B"})
        quittask_install(taskMethod(), arg(name));
    quittask_remove2(taskMethod(), arg("B")); /* the B installed last */
    quittask_install(taskMethod(), arg("installs"));
    quittask_exec();
    // A, B, C, B loses its last B and gains "installs", which runs first. The "late" it adds is
    // then the newest and runs next, before C, B and A.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"installs", "late", "C", "B", "A"}));
    g_ran.clear();
    // Tasks are used up by running, so a second call finds nothing.
    quittask_exec();
    EXPECT_TRUE(g_ran.empty());

    quittask_install(taskMethod(), arg("first"));
    quittask_install(taskMethod(), arg("second"));
    // Without an argument to match, the newest task with this function goes: "second" is removed
    // and "first" stays.
    quittask_remove(taskMethod());
    quittask_exec();
    EXPECT_EQ(g_ran, std::vector<std::string>{"first"});
}

/* An alert shower that presses one button and remembers what it was shown. */
int g_press = -1;
std::vector<zov::app::AlertRequest> g_shown;
// The answer is the button's position from 0, or -1 for an alert closed without a press; the calls
// under test turn it into their own numbers.
int pressButton(const zov::app::AlertRequest &request)
{
    g_shown.push_back(request);
    return g_press;
}

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_shown.clear();
        zov::app::setAlertShower(&pressButton);
    }
    // With no shower set, alerts behave as in a headless run, which is also what the headless test
    // sets up for itself.
    void TearDown() override { zov::app::setAlertShower(nullptr); }
};

TEST_F(Alerts, ButtonsAnswerOneThreeTwoAndADismissalDependsOnTheThirdButton)
{
    struct Case {
        int pressed;
        const char *third;
        long answer;
    };
    // Positions 0, 1 and 2 answer 1, 3 and 2. A dismissal counts as the third button, 2, when
    // there is one; with a null or empty third label it answers 3.
    const Case cases[] = {{0, "Cancel", 1}, {1, "Cancel", 3}, {2, "Cancel", 2}, {-1, "Cancel", 2},
                          {-1, nullptr, 3},  {-1, "", 3},      {0, nullptr, 1}};
    for (const Case &c : cases) {
        g_press = c.pressed;
        EXPECT_EQ(cocoa_utils_advise(nullptr, "m", nullptr, "One", "Two", c.third, 1, 1, 1), c.answer)
            << c.pressed << " " << (c.third ? c.third : "none");
    }
    g_press = 1;
    EXPECT_EQ(advise("Delete %d files?", 3), 3);
    g_press = 2;
    EXPECT_EQ(advise("again"), 2);
    // Two requests came from advise since g_press was set to 1, so the one before the last is the
    // formatted question.
    EXPECT_EQ(g_shown[g_shown.size() - 2].message, "Delete 3 files?");
    EXPECT_EQ(g_shown.back().buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    // g_press is still 2, but this alert has a single button; a press on a position it does not
    // offer answers 0.
    EXPECT_EQ(advise_explain(nullptr, "x", "OK", nullptr, nullptr), 0);
}

TEST_F(Alerts, HeadlessAlertsAreLoggedAndAnsweredAsDismissed)
{
    zov::app::setAlertShower(nullptr);
    zov::app::setDebugOutputCapture(true);
    // Advise has a Cancel button, so its dismissal answers 2; the alert below offers only OK and
    // answers 3.
    EXPECT_EQ(advise("Save changes?"), 2);
    EXPECT_EQ(advise_explain("Gone", "for good", "OK", nullptr, nullptr), 3);
    // The two entries follow each other with no line break, and the explanation goes in
    // parentheses.
    EXPECT_EQ(zov::app::takeDebugOutput(), "alert: Save changes?alert: Gone (for good)");
    zov::app::setDebugOutputCapture(false);
}

TEST_F(Alerts, TheSaveAlertShowsSaveDisabledAfterNosave)
{
    g_press = 2;
    EXPECT_EQ(wind_advise(nullptr, "Save %s?", "a"), 2);
    EXPECT_TRUE(g_shown.back().enabled[0]);
    wind_nosave();
    g_press = 1;
    // The numbers follow position as in advise, but the labels differ: here position 1 is Cancel
    // and answers 3, while position 2 is Don't Save and answers 2. Code that handles the answers
    // of both must not mix them up.
    EXPECT_EQ(wind_advise(nullptr, "Save b?"), 3);
    EXPECT_FALSE(g_shown.back().enabled[0]);
    EXPECT_EQ(g_shown.back().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
}

TEST_F(Alerts, WarningsFromOtherThreadsWaitForTheMainThreadOneAtATimeAndAreCut)
{
    zov::app::installAlerts();
    g_press = 0;
    std::string longText(300, 'w');
    // Joined before the check, so both warnings have been posted by then and an empty g_shown
    // means they are waiting.
    std::thread([&] {
        ouchstring("%s", longText.c_str());
        ouchstring("second");
    }).join();
    EXPECT_TRUE(g_shown.empty());
    apptest::dequeueUntil([] { return !g_shown.empty(); });
    // The wait ends as soon as something is shown. Exactly one request shows that the second
    // warning did not come up in the same pass.
    ASSERT_EQ(g_shown.size(), 1u);
    // The 300 characters are cut to 255.
    EXPECT_EQ(g_shown[0].message, std::string(255, 'w'));
    EXPECT_EQ(g_shown[0].buttons, std::vector<std::string>{"OK"});
    // On the main thread the alert is shown within the call; no queue pass runs before the check.
    ouchstring("on the main thread");
    EXPECT_EQ(g_shown.back().message, "on the main thread");
}

/* Stand-ins for top-level patchers: freeing one is noted. */
struct Patcher {
    // Has to stay the first member: the allocated object is cast to Patcher, and the address of
    // this field is handed out as the object.
    t_object ob;
    const char *name;
};
std::vector<std::string> g_freed;
void freePatcher(Patcher *x) { g_freed.emplace_back(x->name); }
std::vector<t_object *> g_patchers;

t_object *newPatcher(const char *name)
{
    // The class is made and registered on the first call and shared by later ones.
    static t_class *const c = [] {
        t_class *k = class_new("apptest_patcher", nullptr, zov::asMethod(&freePatcher), sizeof(Patcher),
                               nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *p = static_cast<Patcher *>(object_alloc(c));
    // Only the pointer is kept and freePatcher reads it later, so the name must outlive the
    // object; string literals do.
    p->name = name;
    return &p->ob;
}

int g_quitCalls = 0;

TEST(QuitSequence, FreesTopLevelPatchersAndEndsTheLoopThroughTheApplicationObject)
{
    // Creates JUCE's message manager on this thread, which makes it the message thread.
    juce::MessageManager::getInstance();
    g_patchers = {newPatcher("one"), newPatcher("two")};
    g_freed.clear();
    g_quitCalls = 0;
    // Hands the list over and leaves it empty, so a second request cannot return patchers that
    // have already been freed.
    zov::app::setTopLevelPatchers([] { return std::exchange(g_patchers, {}); });
    zovapplication_init();
    zov::app::setToolkitQuit([] { ++g_quitCalls; });

    t_atom none;
    typedmess(zov::app::zovObject(), gensym("quit"), 0, &none);
    // A decided quit is never undone in a process, and an earlier case may have decided one:
    // what shows the deferral is that nothing was closed yet.
    EXPECT_TRUE(g_freed.empty()) << "deferred to the main thread's queue";
    EXPECT_EQ(g_quitCalls, 0) << "deferred to the main thread's queue";
    apptest::dequeueUntil([] { return g_quitCalls > 0; });
    EXPECT_TRUE(zov::app::quitDecided());
    EXPECT_EQ(g_freed, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(g_quitCalls, 1);
    EXPECT_EQ(object_attr_getlong(zov::app::zovObject(), gensym("quitting")), 1);
    EXPECT_FALSE(zov::app::quitInProgress());

    object_attr_setlong(zov::app::zovObject(), gensym("quitting"), 0);
    zov::app::setToolkitQuit(nullptr);
    zov::app::setTopLevelPatchers(nullptr);
    zov::app::zovapplication_free();
    apptest::endMessageLoop();
}

/* A confirmed quit writes the workspace's data into its file in the preferences folder; the
   workspace's quit task frees it, and with "restorewindows" off that deletes the file. */
TEST(QuitSequence, AConfirmedQuitWritesTheWorkspaceAndItsQuitTaskFreesIt)
{
    apptest::startedSteps();
    juce::MessageManager::getInstance();
    // No patchers to close, so the quit goes straight on to the workspace.
    zov::app::setTopLevelPatchers([] { return std::vector<t_object *>{}; });
    zovapplication_init();
    zov::app::setToolkitQuit([] {});
    // XDG_CONFIG_HOME must be set by now. The process number is part of the file name.
    const std::filesystem::path file = std::filesystem::path(getenv("XDG_CONFIG_HOME")) / "Ostrand" / "Zov 7" /
                                       ("zovworkspace-" + std::to_string(getpid()) + ".txt");

    t_zovworkspace *ws = zovworkspace_getglobal();
    ASSERT_NE(ws, nullptr);
    t_dictionary *parked = dictionary_new();
    dictionary_appendsym(parked, gensym("filepath"), gensym("/host/device.zovpat"));
    zovworkspace_adddata(ws, gensym("/host/device.zovpat"), parked);
    t_atom none;
    typedmess(zov::app::zovObject(), gensym("quit"), 0, &none);
    // Waits for the file and not for the toolkit's quit, which does nothing in this test.
    apptest::dequeueUntil([&] { return std::filesystem::exists(file); });
    ASSERT_TRUE(zov::app::quitDecided());
    EXPECT_TRUE(std::filesystem::exists(file));

    // Run by hand, since the test process itself does not end here; this is the step that frees
    // the workspace and so deletes the file.
    quittask_exec();
    EXPECT_FALSE(std::filesystem::exists(file));
    t_dictionary *out = nullptr;
    EXPECT_NE(zovworkspace_getdata(zovworkspace_getglobal(), gensym("/host/device.zovpat"), &out), 0)
        << "a new workspace after the old one was freed";

    object_attr_setlong(zov::app::zovObject(), gensym("quitting"), 0);
    zov::app::setToolkitQuit(nullptr);
    zov::app::setTopLevelPatchers(nullptr);
    zov::app::zovapplication_free();
    apptest::endMessageLoop();
}

} // namespace

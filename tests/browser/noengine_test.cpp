/* Without the engine, db_init's lookups each report the corrupt object they were given, in
   order; with an engine that lacks methods, each missing one is named once. Either way no
   connection can be made afterwards. The checks run in second copies of this program started
   without the engine, because the method table is filled once per process. */
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "browsertest.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

const char *const kMessages[] = {"execstring", "getlastinsertid", "starttransaction", "endtransaction", "flush",
                                 "createview", "removeview", "getresult", "nextrecord", "reset", "clear",
                                 "numrecords", "numfields", "fieldnamebyindex", "valuebyindex"};

TEST(DatabaseWithoutEngine, DISABLED_EveryLookupReportsItsCorruptObjectInOrder)
{
    zovtest::consoleLines();
    db_init();
    std::vector<zovtest::Line> expected;
    for (const char *m : kMessages)
        expected.push_back({CONSOLE_BUG, std::string("zgetfn (") + m + "): corrupt object"});
    EXPECT_EQ(zovtest::consoleLines(), expected);
    db_init(); // once only
    EXPECT_TRUE(zovtest::consoleLines().empty());

    t_database *db = nullptr;
    EXPECT_EQ(db_open(gensym("x"), nullptr, &db), -1);
    EXPECT_EQ(db, nullptr);
    t_db_result *result = nullptr;
    EXPECT_EQ(db_query(db, &result, "SELECT 1"), 0);
    EXPECT_EQ(db_query_direct(db, &result, "SELECT 1"), -1);
    EXPECT_EQ(result, nullptr);
}

long answerZero(t_object *) { return 0; }

t_class *g_fakeConnection = nullptr;
t_class *g_fakeResult = nullptr;

void *fakeConnectionNew(t_symbol *, long, t_atom *) { return object_alloc(g_fakeConnection); }
void *fakeResultNew(t_symbol *, long, t_atom *) { return object_alloc(g_fakeResult); }

t_class *fakeClass(const char *name, method constructor, std::initializer_list<const char *> methods)
{
    t_class *c = class_new(name, constructor, nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
    for (const char *m : methods)
        class_addmethod(c, zov::asMethod(&answerZero), m, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

/* An engine whose connection has no view methods and whose result has no values. */
void registerPartialEngine()
{
    g_fakeConnection = fakeClass("sqlite", zov::asMethod(&fakeConnectionNew),
                                 {"execstring", "getlastinsertid", "starttransaction", "endtransaction", "flush"});
    g_fakeResult = fakeClass("sqlite_result", zov::asMethod(&fakeResultNew),
                             {"nextrecord", "reset", "clear", "numrecords", "numfields", "fieldnamebyindex"});
}

TEST(DatabaseWithoutEngine, DISABLED_AnEngineMissingMethodsNamesEachOnceAndOpensNothing)
{
    registerPartialEngine();
    zov::app::setDebugOutputCapture(true);
    zovtest::consoleLines();
    db_init();
    const std::string debug = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    for (const char *missing : {"createview", "removeview", "valuebyindex"}) {
        const std::string line = std::string("db_init: the database engine has no method \"") + missing + "\"\n";
        const size_t at = debug.find(line);
        EXPECT_NE(at, std::string::npos) << debug;
        EXPECT_EQ(debug.find(line, at + 1), std::string::npos) << debug;
    }
    EXPECT_EQ(debug.find("\"execstring\""), std::string::npos) << debug;
    // The view that could not be made is the one corrupt object.
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<zovtest::Line>{{CONSOLE_BUG, "zgetfn (getresult): corrupt object"}}));
    t_database *db = nullptr;
    EXPECT_EQ(db_open(gensym("x"), nullptr, &db), -1);
    EXPECT_EQ(db, nullptr);
}

/* Runs the disabled test of this name in a second copy of the program without the engine. */
void runWithoutEngine(const char *test)
{
    const std::string command = "ZOV_BROWSER_WITHOUT_ENGINE=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter=DatabaseWithoutEngine." + test +
                                " 2>&1";
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (fgets(line, sizeof line, p))
        out += line;
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(DatabaseWithoutEngine, RunsInProgramsWithoutTheEngine)
{
    runWithoutEngine("DISABLED_EveryLookupReportsItsCorruptObjectInOrder");
    runWithoutEngine("DISABLED_AnEngineMissingMethodsNamesEachOnceAndOpensNothing");
}

} // namespace

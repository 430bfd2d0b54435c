/* Without the engine: db_init's lookups each report the corrupt object they were given, in
   order, and no connection can be made. The check runs in a second copy of this program
   started without the engine, because the method table is filled once per process. */
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "browsertest.h"
#include "kernel/console.h"
#include "kernel/symbols.h"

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

TEST(DatabaseWithoutEngine, RunsInAProgramWithoutTheEngine)
{
    const std::string command = "ZOV_BROWSER_WITHOUT_ENGINE=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests "
                                "--gtest_filter=DatabaseWithoutEngine.DISABLED_* 2>&1";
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

} // namespace

/* What the browser suites share: the engine loaded from the build's "extensions" folder and
   the interface's table filled (unless ZOV_BROWSER_WITHOUT_ENGINE is set), a fresh temporary
   folder per test, a raw libsqlite3 connection as the oracle, and the file database placed
   for the owners' and the named queries' statements. */
#ifndef ZOV_TESTS_BROWSER_BROWSERTEST_H
#define ZOV_TESTS_BROWSER_BROWSERTEST_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "browser/database.h"
#include "testconsole.h"

namespace zovtest {

/* The columns of _things, in the order the tests fill them. */
struct ThingRow {
    std::string filename{}, kind{}, type{}, typedesc{}, path{}, name{}, tags{}, package{}, status{}, text{};
};

/* A SELECT's rows through libsqlite3 itself, NULL as "<null>". */
std::vector<std::vector<std::string>> rawRows(sqlite3 *db, const std::string &sql);
void rawExec(sqlite3 *db, const std::string &sql);
/* The rows of a result of the interface, NULL as "<null>". */
std::vector<std::vector<std::string>> resultRows(t_db_result *result);
std::string sha256File(const std::string &path);
std::string readAll(const std::string &path);

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* A file in the test's folder. */
    std::string file(const std::string &name) const { return folder + "/" + name; }
    /* An in-memory connection of the interface with _things made. */
    t_database *memoryThings();
    void addThing(t_database *db, const ThingRow &row);
    /* Places the connection as the file database for the test (cleared at TearDown). */
    void placeFileDatabase(t_database *db);

    std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }

    std::string folder;
    std::vector<t_database *> opened;
};

} // namespace zovtest

#endif

/*
 * Gives the browser tests their world and their helpers. An environment starts the world once per
 * run and removes its root folder at the end; below that root each test gets a numbered folder and
 * an emptied console. Connections made by memoryThings are kept in opened and closed at TearDown,
 * so a test must not close them itself. Rows are then added to the _things table through SQL text
 * built here.
 */
#include "browsertest.h"

#include "databaseexercise.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>

#include "browser/filedbinternal.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zovtest {

namespace {

std::string g_root;

class BrowserEnvironment : public ::testing::Environment {
public:
    // The argument is true when the variable is absent. Its value is not looked at, so setting it
    // to 0 has the same effect as setting it to 1.
    void SetUp() override { g_root = startBrowserWorld(getenv("ZOV_BROWSER_WITHOUT_ENGINE") == nullptr); }
    void TearDown() override { std::filesystem::remove_all(g_root); }
};

// GoogleTest owns the environment and deletes it. Registering from a static initialiser puts it in
// place before main runs the tests.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

} // namespace

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// must tell them apart has to check existence itself.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sha256File(const std::string &path)
{
    const std::string bytes = readAll(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Two hexadecimal digits and the terminator; a byte of 10 is written as "0a", so the text has
    // twice as many characters as the digest has bytes.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

void BrowserTest::SetUp()
{
    // Static, so it counts on from test to test: the first folder is "test1", the next "test2",
    // and tests in one run do not share files.
    static int serial = 0;
    folder = g_root + "/test" + std::to_string(++serial);
    std::filesystem::create_directories(folder);
    zov::ConsoleSink::instance().clear();
}

void BrowserTest::TearDown()
{
    // The file database is taken away before the loop closes the connections; the other order
    // would leave a closed connection in place as the file database for a moment.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    for (t_database *&db : opened)
        db_close(&db);
    opened.clear();
}

t_database *BrowserTest::memoryThings()
{
    t_database *db = nullptr;
    EXPECT_EQ(db_open(gensym("things"), nullptr, &db), 0);
    opened.push_back(db);
    // The _id column is SQLite's row id, so addThing can leave it out and rows are numbered on
    // insertion.
    EXPECT_EQ(db_query(db, nullptr,
                       "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, "
                       "_created, _modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, "
                       "_filtertext, _meta, _refs, _aliasof)"),
              0);
    return db;
}

void BrowserTest::addThing(t_database *db, const ThingRow &row)
{
    // Each value goes in as hexadecimal cast to text, so a row may hold any byte.
    std::string sql = "INSERT INTO _things (_filename, _kind, _type, _typedesc, _path, _name, _tags, _package, "
                      "_status, _text) VALUES (";
    // Paired with the column list above by position alone: a change to one needs the same change
    // in the other.
    const std::string *fields[] = {&row.filename, &row.kind, &row.type,    &row.typedesc, &row.path,
                                   &row.name,     &row.tags, &row.package, &row.status,   &row.text};
    for (size_t i = 0; i < std::size(fields); ++i) {
        sql += i ? ", CAST(X'" : "CAST(X'";
        // Read as unsigned: a negative char would be widened and print as eight digits, which
        // snprintf would cut to a wrong one. A value of "a'" becomes CAST(X'6127' AS TEXT), and an
        // empty one CAST(X'' AS TEXT), which is empty text and not NULL.
        for (unsigned char c : *fields[i]) {
            char two[3];
            snprintf(two, sizeof two, "%02X", c);
            sql += two;
        }
        sql += "' AS TEXT)";
    }
    sql += ")";
    ASSERT_EQ(db_query_direct(db, nullptr, sql.c_str()), 0);
}

void BrowserTest::placeFileDatabase(t_database *db) { zov::browser::setFileDatabaseForTests(db, nullptr); }

} // namespace zovtest

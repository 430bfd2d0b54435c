/* The engine's locks and its handling of files: one statement per call, no ATTACH, no
   extension loading, read-only connections, damaged files left untouched, WAL for new files,
   and nothing committed lost when the writer is killed. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "browsertest.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using zovtest::BrowserTest;
using Rows = std::vector<std::vector<std::string>>;
namespace fs = std::filesystem;

class Engine : public BrowserTest {
protected:
    /* A database file made by libsqlite3 itself, with one table t of the given rows. */
    std::string makeFile(const std::string &name, int rows, const char *journal = "delete")
    {
        const std::string path = file(name);
        sqlite3 *raw = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        zovtest::rawExec(raw, std::string("PRAGMA journal_mode=") + journal);
        zovtest::rawExec(raw, "CREATE TABLE t (a INTEGER, b TEXT)");
        for (int i = 0; i < rows; ++i)
            zovtest::rawExec(raw, "INSERT INTO t VALUES (" + std::to_string(i) + ", hex(randomblob(300)))");
        sqlite3_close(raw);
        return path;
    }
    t_database *openFile(const std::string &path, long flags = 0)
    {
        t_database *db = nullptr;
        if (db_open_ext(gensym("test"), path.c_str(), &db, flags) == 0)
            opened.push_back(db);
        return db;
    }
    Rows rows(t_database *db, const char *sql)
    {
        t_db_result *result = nullptr;
        EXPECT_EQ(db_query_direct(db, &result, sql), 0) << sql;
        Rows out = zovtest::resultRows(result);
        if (result)
            object_free(result);
        return out;
    }
};

TEST_F(Engine, TextThatCouldDoMoreThanOneThingIsRefusedAndRunsNothing)
{
    t_database *db = nullptr;
    ASSERT_EQ(db_open(gensym("test"), nullptr, &db), 0);
    opened.push_back(db);
    ASSERT_EQ(db_query(db, nullptr, "CREATE TABLE t (a)"), 0);
    ASSERT_EQ(db_query(db, nullptr, "INSERT INTO t VALUES (1)"), 0);
    const char *refused[] = {
        "INSERT INTO t VALUES (2); DROP TABLE t",
        "SELECT 1; SELECT 2",
        "INSERT INTO t VALUES (3);\n/* a comment */ INSERT INTO t VALUES (4)",
        "ATTACH DATABASE ':memory:' AS other",
        "SELECT load_extension('/lib/x86_64-linux-gnu/libc.so.6')",
        "SELECT fts3_tokenizer('simple')",
        "SELECT fts3_tokenizer('mine', X'0000000000000000')",
    };
    for (const char *sql : refused) {
        t_db_result *result = nullptr;
        EXPECT_NE(db_query_direct(db, &result, sql), 0) << sql;
        EXPECT_EQ(result, nullptr) << sql;
        EXPECT_FALSE(consoleTexts().empty()) << sql;
    }
    EXPECT_EQ(rows(db, "SELECT a FROM t"), (Rows{{"1"}}));
    // Blanks and comments after the one statement are no second statement.
    EXPECT_EQ(db_query_direct(db, nullptr, "INSERT INTO t VALUES (5); -- done\n  /* really */ "), 0);
    EXPECT_EQ(rows(db, "SELECT a FROM t ORDER BY a"), (Rows{{"1"}, {"5"}}));
    EXPECT_EQ(rows(db, "SELECT \"double-quoted text\""), (Rows{{"double-quoted text"}}));
}

/* Values come back as C strings of their text, whatever the column holds: numbers as text,
   NULL as no string, a text with a NUL inside up to that NUL, long texts whole. */
TEST_F(Engine, ValuesReadBackAsTheirText)
{
    t_database *db = openFile(file("values.db"));
    ASSERT_NE(db, nullptr);
    const std::string longText(100000, 'q');
    const Rows got = rows(db, ("SELECT 42, 2.5, 'plain', '', char(97, 0, 98), '" + longText + "'").c_str());
    EXPECT_EQ(got, (Rows{{"42", "2.5", "plain", "", "a", longText}}));
    t_db_result *result = nullptr;
    ASSERT_EQ(db_query_direct(db, &result, "SELECT NULL, 'x'"), 0);
    EXPECT_EQ(db_result_string(result, 0, 0), nullptr);
    EXPECT_STREQ(db_result_string(result, 0, 1), "x");
    object_free(result);
}

TEST_F(Engine, ReadOnlyConnectionsReadAndWriteNothing)
{
    const std::string path = makeFile("readonly.db", 2);
    const std::string before = zovtest::sha256File(path);
    t_database *db = openFile(path, 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM t"), (Rows{{"2"}}));
    for (const char *sql : {"INSERT INTO t VALUES (9, 'x')", "DELETE FROM t", "CREATE TABLE u (a)", "DROP TABLE t",
                            "PRAGMA user_version = 7", "PRAGMA journal_mode = WAL"}) {
        EXPECT_NE(db_query_direct(db, nullptr, sql), 0) << sql;
        EXPECT_EQ(consoleTexts().size(), 1u) << sql;
    }
    db_close(&opened.back());
    opened.pop_back();
    EXPECT_EQ(zovtest::sha256File(path), before);

    // A read-only connection never creates its file.
    EXPECT_EQ(openFile(file("missing.db"), 1), nullptr);
    EXPECT_FALSE(fs::exists(file("missing.db")));
    EXPECT_EQ(consoleTexts().size(), 1u);
}

TEST_F(Engine, NewFilesAreWrittenAheadAndExistingFilesKeepTheirJournal)
{
    t_database *db = openFile(file("new.db"));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "PRAGMA journal_mode"), (Rows{{"wal"}}));
    const std::string path = makeFile("old.db", 1);
    db = openFile(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "PRAGMA journal_mode"), (Rows{{"delete"}}));
    // The template connection and other connections without a file leave none.
    t_database *memory = nullptr;
    ASSERT_EQ(db_open(gensym("template"), nullptr, &memory), 0);
    EXPECT_EQ(rows(memory, "PRAGMA database_list"), (Rows{{"0", "main", ""}}));
    db_close(&memory);
}

TEST_F(Engine, DamagedFilesAreNamedAndNeverTouched)
{
    std::mt19937 random(7);
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char &c : s)
            c = static_cast<char>(random());
        return s;
    };
    struct Case {
        const char *name;
        std::string reason;
    };
    std::vector<Case> cases;

    std::ofstream(file("random.db"), std::ios::binary) << bytes(8192);
    cases.push_back({"random.db", "file is not a database"});

    const std::string whole = zovtest::readAll(makeFile("cut.db", 200));
    std::ofstream(file("cut.db"), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    cases.push_back({"cut.db", "database disk image is malformed"});

    // A schema format newer than this library reads.
    std::string future = zovtest::readAll(makeFile("future.db", 1));
    future[19] = 3;
    std::ofstream(file("future.db"), std::ios::binary | std::ios::trunc) << future;
    cases.push_back({"future.db", "unsupported file format"});

    std::ofstream(file("empty.db"), std::ios::binary).flush();
    cases.push_back({"empty.db", "file is not a database"});

    std::ofstream(file("short.db"), std::ios::binary) << "SQLite format 3";
    cases.push_back({"short.db", "file is not a database"});

    fs::create_directories(file("folder.db"));
    cases.push_back({"folder.db", "not a regular file"});

    ASSERT_EQ(mkfifo(file("fifo.db").c_str(), 0600), 0);
    cases.push_back({"fifo.db", "not a regular file"});

    for (const Case &c : cases) {
        const std::string path = file(c.name);
        const bool regular = fs::is_regular_file(path);
        const std::string before = regular ? zovtest::sha256File(path) : "";
        for (long flags : {0L, 1L}) {
            t_database *db = reinterpret_cast<t_database *>(0);
            EXPECT_EQ(db_open_ext(gensym("damaged"), path.c_str(), &db, flags), -1) << c.name;
            EXPECT_EQ(db, nullptr);
            EXPECT_EQ(consoleTexts(), std::vector<std::string>{"sqlite: " + path + ": " + c.reason}) << c.name;
        }
        if (regular) {
            EXPECT_EQ(zovtest::sha256File(path), before) << c.name;
        }
        EXPECT_FALSE(fs::exists(path + "-wal")) << c.name;
        EXPECT_FALSE(fs::exists(path + "-journal")) << c.name;
    }
}

TEST_F(Engine, FileNamesMustBeAbsolute)
{
    t_database *db = nullptr;
    for (const char *name : {"relative.db", "file:relative.db?mode=memory"}) {
        EXPECT_EQ(db_open_ext(gensym("test"), name, &db, 0), -1) << name;
        EXPECT_EQ(consoleTexts().size(), 1u) << name;
    }
    EXPECT_FALSE(fs::exists("relative.db"));
}

/* The child commits rows one transaction at a time through the interface, reporting each
   on the pipe, then starts one more transaction and waits inside it to be killed. */
[[noreturn]] void commitUntilKilled(const std::string &path, int out)
{
    t_database *db = nullptr;
    if (db_open_ext(gensym("child"), path.c_str(), &db, 0) != 0)
        _exit(2);
    if (db_query(db, nullptr, "CREATE TABLE IF NOT EXISTS t (a INTEGER)") != 0)
        _exit(3);
    for (int i = 1; i <= 25; ++i) {
        if (db_transaction_start(db) != 0 || db_query(db, nullptr, "INSERT INTO t VALUES (%d)", i) != 0 ||
            db_transaction_end(db) != 0)
            _exit(4);
        if (write(out, &i, sizeof i) != sizeof i)
            _exit(5);
    }
    if (db_transaction_start(db) != 0)
        _exit(6);
    for (int i = 100; i < 200; ++i)
        db_query(db, nullptr, "INSERT INTO t VALUES (%d)", i);
    const int inside = -1;
    if (write(out, &inside, sizeof inside) != sizeof inside)
        _exit(7);
    for (;;)
        pause();
}

std::string cliCount(const std::string &path)
{
    const std::string command = "sqlite3 -readonly '" + path + "' 'SELECT count(*), max(a) FROM t' 2>&1";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p))
            out += line;
        pclose(p);
    }
    return out;
}

TEST_F(Engine, AKilledWriterLosesNothingCommittedAndReadersSeeTheLastCommit)
{
    const std::string path = file("killed.db");
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        commitUntilKilled(path, channel[1]);
    }
    close(channel[1]);
    std::vector<int> reported;
    int value = 0;
    bool inside = false;
    while (read(channel[0], &value, sizeof value) == sizeof value) {
        if (value == -1) {
            inside = true;
            break;
        }
        reported.push_back(value);
    }
    ASSERT_TRUE(inside);
    // While the child holds its transaction open, another process reads the committed state.
    EXPECT_EQ(cliCount(path), "25|25\n");
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(channel[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(reported.size(), 25u);

    t_database *db = openFile(path);
    ASSERT_NE(db, nullptr);
    Rows expected;
    for (int i : reported)
        expected.push_back({std::to_string(i)});
    EXPECT_EQ(rows(db, "SELECT a FROM t ORDER BY a"), expected);
    EXPECT_EQ(rows(db, "PRAGMA integrity_check"), (Rows{{"ok"}}));
}

} // namespace

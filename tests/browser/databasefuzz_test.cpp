/* The fuzz target's exercise on seeds: random bytes, a database cut short, a whole database
   with _things, and one whose header claims a newer format. */
#include <random>
#include <string>

#include "browsertest.h"
#include "databaseexercise.h"
#include "kernel/symbols.h"

namespace {

using zovtest::BrowserTest;

class DatabaseFuzz : public BrowserTest {};

TEST_F(DatabaseFuzz, SeedsOpenQueryAndFreeOrAreRefusedUntouched)
{
    const std::string made = file("made.db");
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(made.c_str(), &raw), SQLITE_OK);
    zovtest::rawExec(raw, "PRAGMA journal_mode=delete; CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, "
                          "_kind, _type, _typedesc, _path, _name, _tags, _package, _status, _text); INSERT INTO "
                          "_things (_filename, _kind, _status, _tags) VALUES ('a_b.ulkvor', 'ulkvor', '', ''), "
                          "('x.zovpat', 'patcher', '', 'bpatcher')");
    sqlite3_close(raw);
    const std::string whole = zovtest::readAll(made);
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    std::string future = whole;
    future[19] = 3;
    for (const std::string &bytes : {noise, whole.substr(0, whole.size() / 2), whole, future, std::string()})
        zovtest::exerciseDatabaseBytes(folder, bytes);
    zovtest::consoleLines();
}

} // namespace

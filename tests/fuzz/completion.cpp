/* Any bytes as a completion of the search field: the first byte picks file names, tags or
   collection names, the rest is the typed text, completed over a small file database; every
   statement the completion runs prepares in libsqlite3 as one whole statement that reads
   _things alone (the checks of the seeded suite browser/searchcompletion_test). */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/searchseams.h"
#include "databaseexercise.h"
#include "fuzzcheck.h"
#include "kernel/symbols.h"
#include "searchexercise.h"
#include "searchfixture.h"

namespace {

std::vector<std::string> g_statements; // what the completion ran for the last input
sqlite3 *g_oracle = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    const std::string folder = zovtest::startBrowserWorld(true);
    const std::string file = folder + "/things.db";
    zovtest::writeThingsFile(file, {zovtest::completionRow("pack", "object", "lists, Control"),
                                    zovtest::completionRow("pak_x.wav", "audiofile", "drums"),
                                    zovtest::completionRow("100%.png", "imagefile", "odd_tag")});
    t_database *db = nullptr;
    if (db_open(gensym("completionfuzz"), file.c_str(), &db) != 0 || sqlite3_open(file.c_str(), &g_oracle) != SQLITE_OK)
        std::abort();
    zov::browser::setFileDatabaseForTests(db, nullptr);
    zov::browser::SearchSeams seams = zov::browser::defaultSearchSeams();
    seams.statementObserver = [](const std::string &sql) { g_statements.push_back(sql); };
    zov::browser::setSearchSeams(seams);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseCompletionBytes(std::string(reinterpret_cast<const char *>(data), size), g_oracle, g_statements);
    return 0;
}

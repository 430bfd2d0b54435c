/* Snippet search, two words ("drum loop"), over a _things of 100,000 rows of which 1,000 are
   snippet files written on disk (each a small patcher of 20 boxes with its snippet info):
   unibrowser_search_snippets_dosearch beside its floor done directly, libsqlite3 running the
   same statement (prepare, step, copy every text) and juce::JSON::parse of each file the
   statement names, read whole (the aim: at most 1.5x). Every call is timed too, for the 50th
   and 95th percentiles in milliseconds. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "benchengine.h"
#include "browser/filedbinternal.h"
#include "browser/search.h"
#include "browser/searchseams.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "searchfixture.h"

namespace {

// World asks the tree generator for kRows - kSnippets = 99,000 rows, and insertSnippets adds the
// other 1,000.
constexpr int kRows = 100000, kSnippets = 1000;
constexpr const char *kText = "drum loop";

/* Snippet names: one in eight starts with "drum", one in eight holds the word "loop". */
std::string snippetName(int i)
{
    // The first word follows i % 8 and the second (i / 8) % 8, so the pairs repeat after 64: 9
    // gives "bass machine 9", and 0 and 64 both start with "drum loop". Both search words meet in
    // the 16 names at 0, 64 and so on up to 960. The number at the end keeps the names, and so the
    // files, distinct.
    static const char *const first[] = {"drum", "bass", "pad", "lead", "noise", "keys", "voice", "field"};
    static const char *const second[] = {"loop", "machine", "chain", "sweep", "gate", "splitter", "sampler", "bank"};
    return std::string(first[i % 8]) + " " + second[(i / 8) % 8] + " " + std::to_string(i);
}

// The title goes into the JSON unescaped, so it must hold no quote or backslash; snippetName gives
// just letters, digits and spaces.
std::string snippetFile(const std::string &title)
{
    std::string boxes;
    for (int b = 0; b < 20; ++b)
        boxes += std::string(b ? ", " : "") + "{ \"box\" : { \"maxclass\" : \"newobj\", \"id\" : \"obj-" +
                 std::to_string(b) + "\", \"numinlets\" : 2, \"numoutlets\" : 1, \"patching_rect\" : [ " +
                 std::to_string(20 + b * 7) + ".0, " + std::to_string(40 + b * 30) +
                 ".0, 80.0, 22.0 ], \"text\" : \"metro " + std::to_string(100 + b) + "\" } }";
    return "{ \"patcher\" : { \"fileversion\" : 1, \"rect\" : [ 0.0, 0.0, 640.0, 480.0 ], \"boxes\" : [ " + boxes +
           " ], \"lines\" : [  ], \"snippetinfo\" : { \"title\" : \"" + title +
           "\", \"description\" : \"a snippet of twenty boxes\", \"tags\" : [ \"bench\" ] } } }";
}

void insertSnippets(const std::string &file, const std::string &folder)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Snippet rows already in the table go first, so that the snippet rows left are those with a
    // file written below. One transaction spans the delete and the inserts, which spares a commit
    // for each row.
    sqlite3_exec(db, "BEGIN; DELETE FROM _things WHERE _kind IS 'snippetfile';", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO _things (_filename, _kind, _type, _path, _name, _refs, _meta, _status) "
                       "VALUES (?, 'snippetfile', 'JSON', ?, ?, ':metro:print:', '{}', '')",
                       -1, &stmt, nullptr);
    for (int i = 0; i < kSnippets; ++i) {
        const std::string name = snippetName(i), filename = name + ".zovsnip";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its row goes in.
        std::ofstream(folder + "/" + filename) << snippetFile(name);
        sqlite3_bind_text(stmt, 1, filename.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, folder.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A stepped statement must be reset before its parameters can be bound again for the next
        // row.
        sqlite3_reset(stmt);
    }
    // The statement must be finalized before sqlite3_close, which refuses to close a connection
    // that still has one.
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::string g_seen;

struct World {
    World()
    {
        const std::string folder = zovbench::startBrowserWithEngine("bench_snippetsearch");
        const std::string file = folder + "/things.db", snippets = folder + "/snippets";
        std::filesystem::create_directories(snippets);
        zovtest::writeThingsFile(file, zovtest::generateTree(folder + "/tree", kRows - kSnippets, 1, false));
        // This needs the _things table that writeThingsFile has put in the file, and the snippets
        // folder made above, since an ofstream creates no directories.
        insertSnippets(file, snippets);
        db_open(gensym("things"), file.c_str(), &db);
        zov::browser::setFileDatabaseForTests(db, nullptr);
        // The direct side steps the statement on a read-only connection of its own, not through
        // the t_database the search uses.
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        zov::browser::SearchSeams seams{};
        seams.statementObserver = [](const std::string &sql) { g_seen = sql; };
        zov::browser::setSearchSeams(seams);
        // This untimed search runs with the observer in place, so it yields both the SQL that
        // directly() replays and the count that tells the benchmarks whether there is anything to
        // time.
        found = searchOnce();
        statement = g_seen;
    }
    static long searchOnce()
    {
        t_dictionary *d = dictionary_new();
        unibrowser_search_snippets_dosearch(0, kText, d, 0);
        const long n = static_cast<long>(dictionary_getentrycount(d));
        object_free(d);
        return n;
    }
    /* The statement stepped and each named file read and parsed: how many parsed. */
    long directly() const
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(raw, statement.c_str(), -1, &stmt, nullptr);
        // The list is not cleared between rows, so the current row is found by counting back from
        // the end: the statement's fourth column from last must be the file name and its third
        // from last the folder.
        std::vector<std::string> values;
        const int fields = sqlite3_column_count(stmt);
        long parsed = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int f = 0; f < fields; ++f) {
                // SQLite gives a null pointer for a NULL column, which std::string cannot take,
                // and the text it points to lasts only until the next step, so it is copied.
                const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, f));
                values.emplace_back(value ? value : "");
            }
            const juce::File named(juce::String::fromUTF8(values[values.size() - 3].c_str()) + "/" +
                                   juce::String::fromUTF8(values[values.size() - 4].c_str()));
            if (juce::JSON::parse(named.loadFileAsString()).isObject())
                ++parsed;
        }
        sqlite3_finalize(stmt);
        return parsed;
    }
    t_database *db = nullptr;
    sqlite3 *raw = nullptr;
    std::string statement;
    long found = 0;
};

World &world()
{
    // Built on first use and never deleted, so both benchmarks share one database and no
    // destructor runs at exit.
    static World *const w = new World;
    return *w;
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms)
{
    if (ms.empty())
        return;
    // The percentiles are read by position in the sorted times: of 200 samples, p50 is element 100
    // and p95 element 190.
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void timeEach(benchmark::State &state, const std::function<long()> &call)
{
    std::vector<double> ms;
    long found = 0;
    for (auto _ : state) {
        // Each call gets its own clock reading because percentiles need the single times, not the
        // library's average.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found = call());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, ms);
    state.counters["found"] = static_cast<double>(found);
}

void SnippetSearch_TwoWords(benchmark::State &state)
{
    // This first use of world() sets everything up before the timing loop starts.
    if (world().found == 0) {
        state.SkipWithError("the search found no snippet");
        return;
    }
    timeEach(state, &World::searchOnce);
}
BENCHMARK(SnippetSearch_TwoWords)->Unit(benchmark::kMillisecond);

void SnippetSearch_StatementAndJuceJsonParse(benchmark::State &state)
{
    const World &w = world();
    if (w.found == 0) {
        state.SkipWithError("the search found no snippet");
        return;
    }
    timeEach(state, [&w] { return w.directly(); });
}
BENCHMARK(SnippetSearch_StatementAndJuceJsonParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

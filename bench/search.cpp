/* The browser search over a _things of 10,000 rows that describe a generated tree of 10,000
   real files (names from the system's word list): unibrowser_search_dosearch beside
   libsqlite3 running the same final statement (prepare, step, copy every text), for three
   selective searches, for "a", and for a search that turns all 10,000 rows into
   dictionaries; the users' alternative, find -iname and grep -rli over the tree (warm cache);
   call-to-return latency percentiles; and tokenise, optimise and parse over 1 and 2 MB of
   text. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchengine.h"
#include "browser/browserstartup.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/search.h"
#include "browser/searchseams.h"
#include "files/externals.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "searchfixture.h"

namespace {

constexpr int kFiles = 10000;

// What the benchmarks share: the tree for find and grep, and two handles on the one database file,
// db for the search interface and raw for plain sqlite3.
struct World {
    std::string folder, tree, file;
    t_database *db = nullptr;
    sqlite3 *raw = nullptr;
};

// The SQL that the statement observer saw last. Each observed statement overwrites it, so a reader
// must copy it straight after its own search.
std::string g_seen;

// Built on the first call and kept for the whole process, so the 10,000 files are generated once.
// Callers reach it before their timed loop, which keeps the set-up out of the results.
World &world()
{
    static World w = [] {
        World made;
        made.folder = zovbench::startBrowserWithEngine("bench_search");
        made.tree = made.folder + "/tree";
        made.file = made.folder + "/things.db";
        // The file must be written before either handle opens it: raw opens read-only and could
        // not create it.
        zovtest::writeThingsFile(made.file, zovtest::generateTree(made.tree, kFiles, 1, true));
        db_open(gensym("things"), made.file.c_str(), &made.db);
        zov::browser::setFileDatabaseForTests(made.db, nullptr);
        sqlite3_open_v2(made.file.c_str(), &made.raw, SQLITE_OPEN_READONLY, nullptr);
        zov::browser::SearchSeams seams{};
        // The observer stays installed, so copying the SQL text is a small part of the timed
        // searches too.
        seams.statementObserver = [](const std::string &sql) { g_seen = sql; };
        zov::browser::setSearchSeams(seams);
        return made;
    }();
    return w;
}

// The benchmark argument is an index into this table. DenseRange(0, 4) below must change if an
// entry is added or removed.
const char *const kTexts[] = {"drum", "name:(osc OR noise) NOT tag:old", "kind:audio lastadded:20", "a",
                              "path:/ factory:true"};

// Runs one search into a fresh dictionary, as a caller would, and frees it, so the timing includes
// building and releasing the result. The rows are counted before the dictionary goes; -1 means it
// held no "sqlresult" array.
long searchOnce(const char *text, long *rows)
{
    t_dictionary *d = dictionary_new();
    const long code = unibrowser_search_dosearch(text, d);
    t_object *array = nullptr;
    *rows = dictionary_getatomarray(d, gensym("sqlresult"), &array) == 0
                ? static_cast<long>(atomarray_getsize(reinterpret_cast<t_atomarray *>(array)))
                : -1;
    object_free(d);
    return code;
}

void Search_Interface(benchmark::State &state)
{
    world();
    const char *text = kTexts[state.range(0)];
    long rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(searchOnce(text, &rows));
    state.SetLabel(text);
    state.counters["rows"] = static_cast<double>(rows);
}

void Search_RawStatement(benchmark::State &state)
{
    World &w = world();
    const char *text = kTexts[state.range(0)];
    long rows = 0;
    // This untimed search makes the observer record the statement for this text. The copy on the
    // next line is what the loop runs, and the row count shown in the counter also comes from
    // here.
    searchOnce(text, &rows);
    const std::string sql = g_seen;
    for (auto _ : state) {
        // Prepared afresh in each pass, because the search interface is also measured from text to
        // result.
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(w.raw, sql.c_str(), -1, &stmt, nullptr);
        std::vector<std::string> values;
        const int fields = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int f = 0; f < fields; ++f) {
                // SQLite keeps this text only until the next step or finalize, and gives null for
                // an SQL NULL, hence the copy and the empty string in its place.
                const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, f));
                values.emplace_back(value ? value : "");
            }
        benchmark::DoNotOptimize(values.size());
        sqlite3_finalize(stmt);
    }
    state.SetLabel(text);
    state.counters["rows"] = static_cast<double>(rows);
}

/* Call to return, every call timed: the 50th and 99th percentiles in milliseconds. */
void Search_Latency(benchmark::State &state)
{
    world();
    const char *text = kTexts[state.range(0)];
    std::vector<double> ms;
    long rows = 0;
    for (auto _ : state) {
        // Timed by hand because the library reports only a mean over the iterations, which would
        // hide a few slow calls.
        const auto start = std::chrono::steady_clock::now();
        searchOnce(text, &rows);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.SetLabel(text);
    // With the 200 iterations registered below, the sorted times give index 100 for the median and
    // 200 * 99 / 100 = 198 for the 99th percentile, the second slowest call.
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void runCommand(benchmark::State &state, const std::string &command)
{
    world();
    std::system((command + " > /dev/null 2>&1").c_str()); // warm the cache
    for (auto _ : state) {
        // The time includes starting a shell and the tool and reading all of its output, which is
        // what a user would wait for.
        FILE *out = popen(command.c_str(), "r");
        char line[4096];
        long lines = 0;
        // Reading to the end lets the command finish instead of stopping on a closed pipe. If
        // popen fails, the count stays 0 and shows in the counter. A line longer than 4,095
        // characters would count more than once.
        while (out && std::fgets(line, sizeof line, out))
            ++lines;
        if (out)
            pclose(out);
        state.counters["lines"] = static_cast<double>(lines);
    }
}

// The quotes round the path keep it one word for the shell, and those round the pattern stop the
// shell from expanding the stars itself.
void Users_FindIname(benchmark::State &state) { runCommand(state, "find '" + world().tree + "' -iname '*drum*'"); }

void Users_GrepRli(benchmark::State &state) { runCommand(state, "grep -rli drum '" + world().tree + "'"); }

/* Tokenise, optimise and parse only, over n MB of search text. */
void Parse_Megabytes(benchmark::State &state)
{
    world();
    const std::string unit = "drum kind:audio tag:old name:(osc OR noise) NOT \"a b\" ";
    std::string text;
    // The shift by 20 makes the argument mebibytes. Whole units are appended, so the text ends on
    // a complete phrase and overshoots by less than one unit.
    while (text.size() < static_cast<size_t>(state.range(0)) << 20)
        text += unit;
    for (auto _ : state) {
        // The steps depend on each other: the tokens go through optimizeInto first, and the record
        // for the parser is then made from that same list. The list and dictionary are new in each
        // pass, so no pass starts from tokens already optimised.
        t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text.c_str());
        t_dictionary *elements = dictionary_new();
        std::string normalised;
        zov::browser::optimizeInto(tokens, normalised, elements, nullptr);
        t_unibrowser_queryinfo record(tokens, false);
        benchmark::DoNotOptimize(unibrowser_search_parse(&record, nullptr));
        object_free(elements);
        object_free(tokens);
    }
    // Reported as bytes per second, so similar rates for 1 and 2 MB mean that the cost grows in
    // line with the text.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

BENCHMARK(Search_Interface)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_RawStatement)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// The iterations are fixed so that the percentiles rest on 200 samples for each text, whatever its
// speed.
BENCHMARK(Search_Latency)->DenseRange(0, 4)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Users_FindIname)->Unit(benchmark::kMillisecond);
BENCHMARK(Users_GrepRli)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_Megabytes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

/* Completion per keystroke in the browser's search field, over the file database of 100,000
   rows of thingsworld.h: each keystroke of "drum kit" completed by
   unibrowser_search_autocomplete_dosearch into a result dictionary, file names (mode 0) and
   tags (mode 1), beside the same statements, taken as the search ran them, stepped with
   libsqlite3 directly on the same file (the aim: at most 1.3x). The completion's side includes
   parsing the text, building the statement, the engine's result and the dictionary, which is
   what a user waits for; a p95 over repetitions. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/searchseams.h"
#include "zov/dictionary.h"
#include "object/objects.h"
#include "thingsworld.h"
#include "zov/search.h"

namespace {

const char *const kKeystrokes[] = {"d", "dr", "dru", "drum", "drum ", "drum k", "drum ki", "drum kit"};

zovbench::ThingsWorld &world() { return zovbench::thingsWorld("bench_browserpanel"); }

std::vector<std::string> *g_seen = nullptr;

/* The statements the completion runs for every keystroke, as it ran them. */
std::vector<std::string> completionStatements(long mode)
{
    std::vector<std::string> seen;
    g_seen = &seen;
    zov::browser::SearchSeams seams = zov::browser::searchSeams();
    const auto saved = seams.statementObserver;
    seams.statementObserver = [](const std::string &sql) { g_seen->push_back(sql); };
    zov::browser::setSearchSeams(seams);
    for (const char *text : kKeystrokes) {
        t_dictionary *result = dictionary_new();
        unibrowser_search_autocomplete_dosearch(mode, text, result);
        object_free(result);
    }
    seams.statementObserver = saved;
    zov::browser::setSearchSeams(seams);
    g_seen = nullptr;
    return seen;
}

void Completion_Search(benchmark::State &state)
{
    const long mode = state.range(0);
    world();
    for (auto _ : state)
        for (const char *text : kKeystrokes) {
            t_dictionary *result = dictionary_new();
            benchmark::DoNotOptimize(unibrowser_search_autocomplete_dosearch(mode, text, result));
            object_free(result);
        }
    state.SetLabel(mode == 0 ? "file names" : "tags");
}

void Completion_Sqlite(benchmark::State &state)
{
    const long mode = state.range(0);
    world();
    const std::vector<std::string> statements = completionStatements(mode);
    if (statements.size() != std::size(kKeystrokes))
        state.SkipWithError("the completion ran no statement for some keystroke");
    for (auto _ : state)
        for (const std::string &sql : statements)
            benchmark::DoNotOptimize(zovbench::rawRun(world().raw, sql.c_str()));
    state.SetLabel(mode == 0 ? "file names" : "tags");
}

double p95(const std::vector<double> &v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[static_cast<size_t>(0.95 * static_cast<double>(s.size() - 1))];
}

void perMode(benchmark::internal::Benchmark *b)
{
    b->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Repetitions(12)->ComputeStatistics("p95", p95);
}

} // namespace

BENCHMARK(Completion_Search)->Apply(perMode);
BENCHMARK(Completion_Sqlite)->Apply(perMode);
BENCHMARK_MAIN();

/* The category owners over the file database of 100,000 rows of thingsworld.h: each owner's
   base queries, and per keystroke of "drum kit" its "query" run and every row "filter"ed,
   beside the same statements stepped with libsqlite3 directly on the same file. The interface's side includes the owner's own work
   (making the statement, taking base results, filtering rows), which is what a user waits
   for; the ratio of the two is the figure, with a p95 over repetitions. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/ownerkit.h"
#include "browserui/categories/uiowners.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "thingsworld.h"

namespace {

using namespace zov::browser;

using World = zovbench::ThingsWorld;
// The benchmark argument is an index into this table, so its length must agree with the DenseRange
// in perOwner.
const char *const kCategories[] = {"browser_images", "browser_video", "browser_audio", "browser_snippet",
                                   "browser_objects"};
// The growing prefixes stand for a search field queried after each key, the space included. One
// iteration runs all eight, so the reported time is for the whole phrase.
const char *const kKeystrokes[] = {"d", "dr", "dru", "drum", "drum ", "drum k", "drum ki", "drum kit"};

// Finds an owner's handler by name and casts it to F, which must match the handler's real
// signature because nothing checks it. The lookup is repeated at each call and so counts in the
// owner's time.
template <typename F>
F method(t_object *owner, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(owner, gensym(name))));
}

// Builds the database and registers the owner classes on first use. The benchmarks call it before
// their loops, which keeps that work out of the timing and has the classes ready before freshOwner
// asks for one.
World &world()
{
    static World &w = [] () -> World & {
        World &made = zovbench::thingsWorld("bench_filedatabase");
        zov::browserui::objectsowner_initclass();
        zov::browserui::audioowner_initclass();
        zov::browserui::videoowner_initclass();
        zov::browserui::imageowner_initclass();
        zov::browserui::snippetowner_initclass();
        return made;
    }();
    return w;
}

long rawRun(const char *sql) { return zovbench::rawRun(world().raw, sql); }

// The serial number gives each request a name not used before here (bench1, bench2 and so on), so
// the lookup is not asked again for an owner that has already taken base results.
t_object *freshOwner(const char *category)
{
    static long serial = 0;
    t_object *owner = nullptr;
    categoryowner_lookup(gensym(category), gensym(("bench" + std::to_string(++serial)).c_str()), &owner);
    return owner;
}

/* The base queries' texts, taken once from an owner. */
std::vector<std::string> baseStatements(const char *category)
{
    t_object *owner = freshOwner(category);
    std::vector<std::string> out;
    // Asks for queries 0 and 1; a number for which the owner sets no text adds nothing. The texts
    // are copied into strings, so the list does not lean on the owner's buffers.
    for (long n = 0; n < 2; ++n) {
        char *sql = nullptr;
        method<BaseQueryFn>(owner, "basequery")(owner, n, &sql);
        if (sql)
            out.push_back(sql);
    }
    return out;
}

void BaseQuery_Owner(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
    for (auto _ : state) {
        // Each pass needs an owner that has taken no results yet, and making one is not part of
        // the figure, so the clock stops meanwhile.
        state.PauseTiming();
        t_object *owner = freshOwner(category);
        state.ResumeTiming();
        // The owner ends the sequence by leaving sql null. The number n goes back with each row,
        // which tells the owner which query the row answers; the row index i restarts at 0 for
        // each query.
        for (long n = 0;; ++n) {
            char *sql = nullptr;
            method<BaseQueryFn>(owner, "basequery")(owner, n, &sql);
            if (!sql)
                break;
            t_db_result *result = nullptr;
            if (db_query_direct(world().db, &result, sql) != 0)
                break;
            const long fields = db_result_numfields(result);
            long i = 0;
            while (char **record = db_result_nextrecord(result))
                method<BaseResultFn>(owner, "baseresult")(owner, n, i++, fields, record);
            // The records come from the result, so it is freed only after the last one has been
            // handed over.
            object_free(result);
        }
        // Finalize follows the last base query and stays inside the timed part, as it belongs to
        // the owner's work.
        method<FinalizeFn>(owner, "finalize")(owner);
    }
    state.SetLabel(category);
}

void BaseQuery_Sqlite(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
    // The texts are fetched before the loop, so only the stepping of the statements is timed.
    const std::vector<std::string> statements = baseStatements(category);
    for (auto _ : state)
        for (const std::string &sql : statements)
            benchmark::DoNotOptimize(rawRun(sql.c_str()));
    state.SetLabel(category);
}

/* One keystroke's query and filter, for every keystroke of "drum kit". */
void Keystrokes_Owner(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
    t_object *owner = freshOwner(category);
    for (auto _ : state) {
        for (const char *text : kKeystrokes) {
            char *sql = nullptr;
            method<QueryFn>(owner, "query")(owner, gensym(text), nullptr, &sql);
            t_db_result *result = nullptr;
            // A keystroke with no statement, or one whose query fails, is passed over and the next
            // one is tried.
            if (!sql || db_query_direct(world().db, &result, sql) != 0)
                continue;
            const long fields = db_result_numfields(result);
            while (char **record = db_result_nextrecord(result)) {
                // The outputs are reset for each row, so a value from the previous row cannot be
                // taken for this one's; above all, metadata would otherwise be freed twice.
                char *display = nullptr;
                char skip = 0;
                t_dictionary *metadata = nullptr;
                t_symbol *kind = nullptr;
                method<FilterFn>(owner, "filter")(owner, 0, fields, record, nullptr, &display, &skip, &metadata, &kind);
                if (metadata)
                    object_free(metadata);
            }
            object_free(result);
        }
    }
    state.SetLabel(category);
}

void Keystrokes_Sqlite(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
    // The owner is used only to write the statements, so both sides run the SQL that the owner
    // makes for the same eight texts.
    t_object *owner = freshOwner(category);
    std::vector<std::string> statements;
    for (const char *text : kKeystrokes) {
        char *sql = nullptr;
        method<QueryFn>(owner, "query")(owner, gensym(text), nullptr, &sql);
        if (sql)
            statements.push_back(sql);
    }
    for (auto _ : state)
        for (const std::string &sql : statements)
            benchmark::DoNotOptimize(rawRun(sql.c_str()));
    state.SetLabel(category);
}

// Picks by rank without interpolating. For the 12 repetitions 0.95 * 11 is 10.45, cut to index 10,
// the second largest. It sorts a copy because the framework passes its values as const.
double p95(const std::vector<double> &v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[static_cast<size_t>(0.95 * static_cast<double>(s.size() - 1))];
}

// Runs each benchmark for indices 0 to 4, one per category, with enough repetitions for the p95 to
// differ from the maximum.
void perOwner(benchmark::internal::Benchmark *b)
{
    b->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Repetitions(12)->ComputeStatistics("p95", p95);
}

} // namespace

BENCHMARK(BaseQuery_Owner)->Apply(perOwner);
BENCHMARK(BaseQuery_Sqlite)->Apply(perOwner);
BENCHMARK(Keystrokes_Owner)->Apply(perOwner);
BENCHMARK(Keystrokes_Sqlite)->Apply(perOwner);
BENCHMARK_MAIN();

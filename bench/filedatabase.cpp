/* The category owners over a file database of 100,000 rows named from the system word list
   (/usr/share/dict/words, Debian's wamerican): each owner's base queries, and per keystroke of
   "drum kit" its "query" run and every row "filter"ed, beside the same statements stepped with
   libsqlite3 directly on the same file. The interface's side includes the owner's own work
   (making the statement, taking base results, filtering rows), which is what a user waits
   for; the ratio of the two is the figure, with a p95 over repetitions. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchengine.h"
#include "browser/categoryowner.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/ownerkit.h"
#include "browserui/categories/uiowners.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using namespace zov::browser;

constexpr int kRows = 100000;
const char *const kCategories[] = {"browser_images", "browser_video", "browser_audio", "browser_snippet",
                                   "browser_objects"};
const char *const kKeystrokes[] = {"d", "dr", "dru", "drum", "drum ", "drum k", "drum ki", "drum kit"};

template <typename F>
F method(t_object *owner, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(owner, gensym(name))));
}

std::vector<std::string> words()
{
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/words");
    for (std::string w; std::getline(in, w);)
        if (!w.empty())
            out.push_back(w);
    if (out.empty())
        out.push_back("drum");
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

struct World {
    std::string file;
    t_database *db = nullptr;
    sqlite3 *raw = nullptr;
};

World &world()
{
    static World w = [] {
        World made;
        const std::string folder = zovbench::startBrowserWithEngine("bench_filedatabase");
        zov::browserui::objectsowner_initclass();
        zov::browserui::audioowner_initclass();
        zov::browserui::videoowner_initclass();
        zov::browserui::imageowner_initclass();
        zov::browserui::snippetowner_initclass();
        made.file = folder + "/things.db";
        sqlite3 *fill = nullptr;
        sqlite3_open(made.file.c_str(), &fill);
        sqlite3_exec(fill,
                     "PRAGMA journal_mode=WAL; CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, "
                     "_typedesc, _added, _created, _modified, _tags, _path, _name, _desc, _package, _icon, _status, "
                     "_text, _filtertext, _meta, _refs, _aliasof); BEGIN",
                     nullptr, nullptr, nullptr);
        const std::vector<std::string> list = words();
        const char *kinds[] = {"imagefile", "moviefile", "audiofile", "snippetfile", "object"};
        const char *suffixes[] = {".png", ".mov", ".wav", ".zovsnip", ""};
        const char *packages[] = {"Zov", "Sivo", "Vorlen", "Lantic"};
        for (int i = 0; i < kRows; ++i) {
            const int k = i % 5;
            const std::string name = list[static_cast<size_t>(i) % list.size()] +
                                     (i >= static_cast<int>(list.size()) ? std::to_string(i) : "");
            const std::string path = (i % 7 ? "/Users/bench/Library/" : "OST:/media/") + std::to_string(i % 50);
            const std::string meta = k == 2 ? "{\"duration\": " + std::to_string(i % 20000) + ", \"channels\": 2}" : "";
            const std::string tags = std::string(packages[i % 4]) + " tag" + std::to_string(i % 9) + ",misc";
            const std::string sql =
                "INSERT INTO _things (_filename, _kind, _path, _name, _tags, _package, _status, _meta) VALUES (" +
                quoted(name + suffixes[k]) + "," + quoted(kinds[k]) + "," + quoted(path) + "," + quoted(name) + "," +
                quoted(tags) + "," + quoted(packages[i % 4]) + ",''," + (meta.empty() ? "NULL" : quoted(meta)) + ")";
            sqlite3_exec(fill, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(fill, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(fill);
        db_open_ext(gensym("bench_filedatabase"), made.file.c_str(), &made.db, 1);
        setFileDatabaseForTests(made.db, nullptr);
        sqlite3_open_v2(made.file.c_str(), &made.raw, SQLITE_OPEN_READONLY, nullptr);
        return made;
    }();
    return w;
}

/* A statement stepped with libsqlite3, every field read as text. */
long rawRun(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    long rows = 0;
    if (sqlite3_prepare_v2(world().raw, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        const int fields = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int f = 0; f < fields; ++f)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, f));
            ++rows;
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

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
        state.PauseTiming();
        t_object *owner = freshOwner(category);
        state.ResumeTiming();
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
            object_free(result);
        }
        method<FinalizeFn>(owner, "finalize")(owner);
    }
    state.SetLabel(category);
}

void BaseQuery_Sqlite(benchmark::State &state)
{
    const char *category = kCategories[state.range(0)];
    world();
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
            if (!sql || db_query_direct(world().db, &result, sql) != 0)
                continue;
            const long fields = db_result_numfields(result);
            while (char **record = db_result_nextrecord(result)) {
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

double p95(const std::vector<double> &v)
{
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[static_cast<size_t>(0.95 * static_cast<double>(s.size() - 1))];
}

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

/* The database interface over the engine external beside libsqlite3 used directly, on a file
   database in WAL mode in a temporary folder, both with the same connection settings:
   10,000 INSERT texts into _things inside one transaction (db_query beside sqlite3_exec, and
   a prepared statement with bound values as the floor); reading 10,000 rows of 13 fields
   (db_query and db_result_string beside sqlite3_step and sqlite3_column_text); and the named
   query "patcher" ("execute") beside its raw statement. The rows describe a generated tree
   of 10,000 files in 100 folders; every text is made before timing. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "benchengine.h"
#include "browser/browserstartup.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browser/querykind.h"
#include "files/externals.h"
#include "files/pathnames.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

constexpr int kFiles = 10000;
// This order is shared by File::values, the INSERT texts and the bound parameters; a column added
// or moved here has to change there too, along with the literal 13 in the raw read loop.
const char *const kColumns = "_filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, _path, _name, "
                             "_desc, _package, _status";
// Columns absent from kColumns, such as _icon and _text, stay NULL in the generated rows. IF NOT
// EXISTS lets rawOpen run this again on a file that the interface has already filled.
const char *const kCreate = "CREATE TABLE IF NOT EXISTS _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, "
                            "_typedesc, _added, _created, _modified, _tags, _path, _name, _desc, _package, _icon, "
                            "_status, _text, _filtertext, _meta, _refs, _aliasof)";

struct File {
    std::vector<std::string> values; // the 13 columns above
};

// The same rows in two forms and in the same order: separate values for binding, and finished
// INSERT texts for the other two insert benchmarks.
struct World {
    std::string folder;
    std::vector<File> files;
    std::vector<std::string> inserts;
};

World &world()
{
    // Built once, on the first call. The benchmarks reach it through freshFile before their timed
    // loops, so neither starting the engine nor making the texts is measured.
    static World w = [] {
        World made;
        made.folder = zovbench::startBrowserWithEngine("bench_database");
        // "patcher" stands twice, at i % 4 = 0 and 3, so 5,000 of the 10,000 rows have that kind;
        // the QueryKind benchmarks count kFiles / 2 items for this reason.
        const char *kinds[] = {"patcher", "audiofile", "imagefile", "patcher"};
        for (int i = 0; i < kFiles; ++i) {
            // Integer division puts 100 files in each folder: file 250 goes to folder2, file 9999
            // to folder99.
            const std::string folder = "/Users/bench/Music/Library/folder" + std::to_string(i / 100);
            const std::string stem = "file" + std::to_string(i);
            File f;
            f.values = {stem + ".zovpat", kinds[i % 4], "JSON", "Zov patcher", "2024-03-01 10:11:12",
                        "2023-01-02 03:04:05", "2024-02-03 04:05:06", "bpatcher, abstraction", folder,
                        stem, "A generated file of the benchmark tree", "", ""};
            std::string sql = std::string("INSERT INTO _things (") + kColumns + ") VALUES (";
            // The first value opens with a quote, later ones with a comma and a quote. Nothing is
            // escaped, so a generated value must not contain a single quote.
            for (size_t c = 0; c < f.values.size(); ++c)
                sql += (c ? ", '" : "'") + f.values[c] + "'";
            made.inserts.push_back(sql + ")");
            made.files.push_back(std::move(f));
        }
        return made;
    }();
    return w;
}

/* A fresh WAL file database for one benchmark, through the interface or libsqlite3. */
std::string freshFile(const char *name)
{
    // Removes the write-ahead log and shared-memory files along with the database, since SQLite
    // would otherwise find an old log beside a new file. A missing file is no error for remove.
    // The library may call a benchmark function several times, and each call starts again from
    // here.
    const std::string path = world().folder + "/" + name;
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return path;
}

sqlite3 *rawOpen(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Waits up to a second for a lock instead of failing at once; set before the journal mode
    // change, which itself needs the lock.
    sqlite3_busy_timeout(db, 1000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    return db;
}

t_database *interfaceOpen(const std::string &path)
{
    t_database *db = nullptr;
    db_open(gensym("bench"), path.c_str(), &db);
    // The SQL goes in as an argument to "%s", so a percent sign in it is not read as a format.
    db_query(db, nullptr, "%s", kCreate);
    return db;
}

// One transaction around all the texts; on its own, each INSERT would be a transaction with its
// own commit, and commits would dominate the time.
void fill(t_database *db)
{
    db_transaction_start(db);
    for (const std::string &sql : world().inserts)
        db_query(db, nullptr, "%s", sql.c_str());
    db_transaction_end(db);
}

/* A fresh file filled through the interface, opened with libsqlite3. */
sqlite3 *rawFilled(const char *name)
{
    const std::string path = freshFile(name);
    t_database *filled = interfaceOpen(path);
    fill(filled);
    // Closes the interface's connection before the raw one opens, so the read is measured with a
    // single connection on the file.
    db_close(&filled);
    return rawOpen(path);
}

void Inserts_Interface(benchmark::State &state)
{
    t_database *db = interfaceOpen(freshFile("inserts_interface.db"));
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied untimed, so each iteration inserts into an empty table. _id has no
        // AUTOINCREMENT, so the ids begin at 1 again as well.
        db_query(db, nullptr, "DELETE FROM _things");
        state.ResumeTiming();
        fill(db);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    db_close(&db);
}

void Inserts_SqliteExec(benchmark::State &state)
{
    sqlite3 *db = rawOpen(freshFile("inserts_exec.db"));
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM _things", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // sqlite3_exec parses and compiles each of the 10,000 texts, the cost that the prepared
        // statement avoids.
        for (const std::string &sql : world().inserts)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    sqlite3_close(db);
}

void Inserts_PreparedFloor(benchmark::State &state)
{
    sqlite3 *db = rawOpen(freshFile("inserts_prepared.db"));
    const std::string sql = std::string("INSERT INTO _things (") + kColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt *stmt = nullptr;
    // Compiled once, outside the loop, so the timing holds just binding, stepping and resetting.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM _things", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const File &f : world().files) {
            // Parameters are numbered from 1, hence c + 1. SQLITE_STATIC makes SQLite keep the
            // pointer without copying; the strings belong to world() and stay unchanged until
            // after the step.
            for (size_t c = 0; c < f.values.size(); ++c)
                sqlite3_bind_text(stmt, static_cast<int>(c + 1), f.values[c].c_str(),
                                  static_cast<int>(f.values[c].size()), SQLITE_STATIC);
            sqlite3_step(stmt);
            // A statement that has been stepped refuses new bindings until it is reset.
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

const std::string &selectAll()
{
    static const std::string sql = std::string("SELECT ") + kColumns + " FROM _things";
    return sql;
}

void Read_Interface(benchmark::State &state)
{
    t_database *db = interfaceOpen(freshFile("read_interface.db"));
    fill(db);
    for (auto _ : state) {
        t_db_result *result = nullptr;
        db_query(db, &result, "%s", selectAll().c_str());
        size_t bytes = 0;
        const long records = db_result_numrecords(result);
        const long fields = db_result_numfields(result);
        // Adding up first bytes makes the loop touch each field's text, and DoNotOptimize keeps
        // the sum from being discarded. The raw reader does the same, so the two loops compare
        // alike.
        for (long r = 0; r < records; ++r)
            for (long f = 0; f < fields; ++f)
                if (const char *text = db_result_string(result, r, f))
                    bytes += static_cast<unsigned char>(text[0]);
        benchmark::DoNotOptimize(bytes);
        // The result is new in each iteration, and its release is part of the measured time.
        object_free(result);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    db_close(&db);
}

void Read_SqliteColumnText(benchmark::State &state)
{
    sqlite3 *db = rawFilled("read_raw.db");
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        // Prepared inside the loop, so compiling the SELECT counts in each iteration.
        sqlite3_prepare_v2(db, selectAll().c_str(), -1, &stmt, nullptr);
        size_t bytes = 0;
        // The text pointer is valid only until the next step, so its byte is read at once.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int f = 0; f < 13; ++f)
                if (const unsigned char *text = sqlite3_column_text(stmt, f))
                    bytes += text[0];
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(stmt);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    sqlite3_close(db);
}

void QueryKind_Execute(benchmark::State &state)
{
    t_database *db = interfaceOpen(freshFile("querykind.db"));
    fill(db);
    // Makes the filled database the one the named queries run on; it has to be in place before
    // "execute" is sent.
    zov::browser::setFileDatabaseForTests(db, nullptr);
    t_linklist *queries = nullptr;
    querykind_init(&queries);
    t_object *patchers = static_cast<t_object *>(linklist_getindex(queries, 0));
    for (auto _ : state) {
        long count = 0;
        t_symbol **names = nullptr, **kinds = nullptr;
        // Fills in a count and two arrays, which the caller must free; the symbols inside them are
        // not freed.
        object_method(patchers, gensym("execute"), &count, &names, &kinds);
        benchmark::DoNotOptimize(count);
        sysmem_freeptr(names);
        sysmem_freeptr(kinds);
    }
    state.SetItemsProcessed(state.iterations() * kFiles / 2);
    object_free(queries);
    // Takes the database out of the browser before closing it, so no pointer to a closed database
    // stays behind.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    db_close(&db);
}

void QueryKind_RawStatement(benchmark::State &state)
{
    sqlite3 *db = rawFilled("querykind_raw.db");
    const char *sql = "SELECT DISTINCT _filename, _kind FROM _things WHERE _status = '' AND _kind = 'patcher' ORDER "
                      "BY _name ASC";
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        std::vector<t_symbol *> names, kinds;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Turns the text into symbols, as the interface returns them, so the cost of gensym
            // falls on both sides. It also keeps the names beyond the next step, which ends the
            // life of the column text.
            names.push_back(gensym(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
            kinds.push_back(gensym(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
        }
        benchmark::DoNotOptimize(names.size());
        sqlite3_finalize(stmt);
    }
    state.SetItemsProcessed(state.iterations() * kFiles / 2);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(Inserts_Interface)->Unit(benchmark::kMillisecond);
BENCHMARK(Inserts_SqliteExec)->Unit(benchmark::kMillisecond);
BENCHMARK(Inserts_PreparedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_Interface)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_SqliteColumnText)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryKind_Execute)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryKind_RawStatement)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

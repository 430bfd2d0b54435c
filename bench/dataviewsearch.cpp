/* Type-ahead over 100,000 rows. A burst's first key reads every row's search-column text from
   the client and orders them before it answers; its later keys walk that order. Beside SQLite's
   `SELECT row FROM rows WHERE key >= ? ORDER BY key LIMIT 1` on an indexed column of the same
   upper-cased texts: its first key here includes filling the table and building the index from
   the client's texts (what the view's first key does), its later keys are the query alone.
   Keys typed: "5", then "53", "531", "5310" (later keys cycle through the three). */
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace {

constexpr std::uintptr_t kRows = 100000;
const char *const kLaterKeys[] = {"53", "531", "5310"};

struct Client {
    t_object ob;
};

/* Row k's text scatters the rows: (k * 7919) mod kRows, then a word. */
void getCellText(Client *, t_symbol *, void *row, char *buffer, long size)
{
    const auto k = reinterpret_cast<std::uintptr_t>(row);
    std::snprintf(buffer, static_cast<std::size_t>(size), "%05lu item", static_cast<unsigned long>((k * 7919) % kRows));
}

t_class *clientClass()
{
    static t_class *c = [] {
        zov::data::addDataStartup();
        zov::start_object_system();
        t_class *k = class_new("benchdvsearchclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct Model {
    Model()
    {
        client = static_cast<Client *>(object_alloc(clientClass()));
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("text"), nullptr, 0));
        std::vector<t_rowref> all;
        for (std::uintptr_t k = 1; k <= kRows; ++k)
            all.push_back(reinterpret_cast<t_rowref>(k));
        jdataview_addrows(dv, static_cast<long>(all.size()), all.data());
    }
    ~Model()
    {
        object_free(dv);
        object_free(client);
    }
    Client *client;
    t_object *dv;
};

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "dataviewsearch: %s\n", what);
        std::exit(1);
    }
}

/* The peer: an in-memory table of the same texts, upper-cased as the view keeps them. */
struct Peer {
    Peer()
    {
        check(sqlite3_open(":memory:", &db) == SQLITE_OK, "open");
    }
    ~Peer()
    {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    void exec(const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
    void fill()
    {
        exec("DROP TABLE IF EXISTS rows");
        exec("CREATE TABLE rows(key TEXT, row INTEGER)");
        exec("BEGIN");
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO rows VALUES(?, ?)", -1, &insert, nullptr) == SQLITE_OK, "insert");
        Client client{};
        for (std::uintptr_t k = 1; k <= kRows; ++k) {
            char text[512];
            getCellText(&client, nullptr, reinterpret_cast<void *>(k), text, sizeof text);
            for (char *p = text; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            sqlite3_bind_text(insert, 1, text, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(k));
            check(sqlite3_step(insert) == SQLITE_DONE, "insert step");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("CREATE INDEX rows_key ON rows(key)");
        exec("COMMIT");
        sqlite3_finalize(query);
        check(sqlite3_prepare_v2(db, "SELECT row FROM rows WHERE key >= ? ORDER BY key LIMIT 1", -1, &query, nullptr) ==
                  SQLITE_OK,
              "query");
    }
    sqlite3_int64 find(const char *key)
    {
        sqlite3_bind_text(query, 1, key, -1, SQLITE_STATIC);
        sqlite3_int64 row = 0;
        if (sqlite3_step(query) == SQLITE_ROW)
            row = sqlite3_column_int64(query, 0);
        sqlite3_reset(query);
        return row;
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
};

void DataViewSearchFirstKey(benchmark::State &state)
{
    Model m;
    for (auto _ : state) {
        jdataview_search(m.dv, ""); // the burst before ends: its entries go
        benchmark::DoNotOptimize(jdataview_search(m.dv, "5"));
    }
}

void DataViewSearchLaterKey(benchmark::State &state)
{
    Model m;
    check(jdataview_search(m.dv, "5") != nullptr, "no row for the first key");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(jdataview_search(m.dv, kLaterKeys[i++ % 3]));
}

void PeerSearchFirstKey(benchmark::State &state)
{
    Peer p;
    for (auto _ : state) {
        p.fill();
        benchmark::DoNotOptimize(p.find("5"));
    }
}

void PeerSearchLaterKey(benchmark::State &state)
{
    Peer p;
    p.fill();
    check(p.find("5") != 0, "no peer row for the first key");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.find(kLaterKeys[i++ % 3]));
}

BENCHMARK(DataViewSearchFirstKey)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerSearchFirstKey)->Unit(benchmark::kMillisecond);
BENCHMARK(DataViewSearchLaterKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerSearchLaterKey)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

/* A file database of 100,000 rows named from the system word list (/usr/share/dict/words,
   Debian's wamerican), a fifth each of images, movies, sounds, snippets and objects, opened
   through the engine external as the program's file database and read-only with libsqlite3
   beside it: the world of the benchmarks that set the browser's queries against the same
   statements stepped directly. */
#ifndef ZOV_BENCH_THINGSWORLD_H
#define ZOV_BENCH_THINGSWORLD_H

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "benchengine.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "kernel/symbols.h"

namespace zovbench {

constexpr int kThingRows = 100000;

inline std::vector<std::string> systemWords()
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

inline std::string sqlQuoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

/* The file of 100,000 rows, written with libsqlite3. */
inline void writeThings(const std::string &file)
{
    sqlite3 *fill = nullptr;
    sqlite3_open(file.c_str(), &fill);
    sqlite3_exec(fill,
                 "PRAGMA journal_mode=WAL; CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, "
                 "_typedesc, _added, _created, _modified, _tags, _path, _name, _desc, _package, _icon, _status, "
                 "_text, _filtertext, _meta, _refs, _aliasof); BEGIN",
                 nullptr, nullptr, nullptr);
    const std::vector<std::string> list = systemWords();
    const char *kinds[] = {"imagefile", "moviefile", "audiofile", "snippetfile", "object"};
    const char *suffixes[] = {".png", ".mov", ".wav", ".zovsnip", ""};
    const char *packages[] = {"Zov", "Sivo", "Vorlen", "Lantic"};
    for (int i = 0; i < kThingRows; ++i) {
        const int k = i % 5;
        const std::string name = list[static_cast<size_t>(i) % list.size()] +
                                 (i >= static_cast<int>(list.size()) ? std::to_string(i) : "");
        const std::string path = (i % 7 ? "/Users/bench/Library/" : "OST:/media/") + std::to_string(i % 50);
        const std::string meta = k == 2 ? "{\"duration\": " + std::to_string(i % 20000) + ", \"channels\": 2}" : "";
        const std::string tags = std::string(packages[i % 4]) + " tag" + std::to_string(i % 9) + ",misc";
        const std::string sql =
            "INSERT INTO _things (_filename, _kind, _path, _name, _tags, _package, _status, _meta) VALUES (" +
            sqlQuoted(name + suffixes[k]) + "," + sqlQuoted(kinds[k]) + "," + sqlQuoted(path) + "," +
            sqlQuoted(name) + "," + sqlQuoted(tags) + "," + sqlQuoted(packages[i % 4]) + ",''," +
            (meta.empty() ? "NULL" : sqlQuoted(meta)) + ")";
        sqlite3_exec(fill, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(fill, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(fill);
}

struct ThingsWorld {
    std::string file;
    t_database *db = nullptr;
    sqlite3 *raw = nullptr;
};

/* Made once per program, under the benchmark's name. */
inline ThingsWorld &thingsWorld(const char *benchmark)
{
    static ThingsWorld w = [benchmark] {
        ThingsWorld made;
        const std::string folder = startBrowserWithEngine(benchmark);
        made.file = folder + "/things.db";
        writeThings(made.file);
        db_open_ext(gensym(benchmark), made.file.c_str(), &made.db, 1);
        zov::browser::setFileDatabaseForTests(made.db, nullptr);
        sqlite3_open_v2(made.file.c_str(), &made.raw, SQLITE_OPEN_READONLY, nullptr);
        return made;
    }();
    return w;
}

/* A statement stepped with libsqlite3, every field read as text: the rows. */
inline long rawRun(sqlite3 *raw, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    long rows = 0;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK) {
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

} // namespace zovbench

#endif

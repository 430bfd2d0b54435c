/*
 * Builds a small SQLite file for a browser journey, and picks a panel out of the newly opened
 * windows by its size alone.
 */
#include "journeys/filedatabase.h"

#include <sqlite3.h>

#include <optional>

namespace zovtest::journeys {

bool writeFileDatabase(const std::filesystem::path &file, const std::string &columns, const std::string &values)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return false;
    }
    // In a file that already has the table, CREATE fails and no rows are added.
    const std::string sql =
        "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, _created, "
        "_modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, _filtertext, _meta, _refs, "
        "_aliasof);"
        "INSERT INTO _things (" + columns + ") VALUES " + values + ";";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

WindowId panelAmong(const std::vector<WindowId> &before)
{
    for (WindowId w : newWindows(before))
        if (const std::optional<Rect> a = areaOf(w); a && a->width >= 230 && a->width <= 300 && a->height >= 150)
            return w;
    return 0;
}

} // namespace zovtest::journeys

/* Rows of a statement, through libsqlite3 itself and through the database interface. */
#include "browsertest.h"

namespace zovtest {

namespace {

// Reads rows as vectors of strings, either straight from libsqlite3 or from a t_db_result, so that
// tests can compare the two. Both ways pass values through this helper, which writes a null
// pointer as "<null>" and so keeps SQL NULL apart from an empty string.
std::string cell(const char *text) { return text ? text : "<null>"; }

} // namespace

std::vector<std::vector<std::string>> rawRows(sqlite3 *db, const std::string &sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // A statement that fails to prepare leaves stmt null: the expectation above reports it, the
    // loop is skipped and the caller gets no rows.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row.push_back(cell(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

void rawExec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
}

std::vector<std::vector<std::string>> resultRows(t_db_result *result)
{
    std::vector<std::vector<std::string>> rows;
    for (long r = 0; r < db_result_numrecords(result); ++r) {
        std::vector<std::string> row;
        for (long f = 0; f < db_result_numfields(result); ++f)
            row.push_back(cell(db_result_string(result, r, f)));
        rows.push_back(row);
    }
    return rows;
}

} // namespace zovtest

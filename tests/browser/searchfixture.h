/* A _things table made from a generated tree of real files, for the search suites and the
   search benchmark: names drawn from /usr/share/dict/words, kinds by suffix, tags, dates and
   descriptions, the same for the same seed. */
#ifndef ZOV_TESTS_BROWSER_SEARCHFIXTURE_H
#define ZOV_TESTS_BROWSER_SEARCHFIXTURE_H

#include <sqlite3.h>

#include <string>
#include <vector>

namespace zovtest {

/* One row of _things as the search selects it; "<null>" stands for NULL. */
struct SearchRow {
    std::string filename, kind, type, typedesc, added, created, modified, tags, path, name, desc, package, icon,
        status;
};

/* The statement that makes _things (all columns) and _environment with a build date. */
extern const char *const kSearchSchema;

/* Rows for n files in folders of 100 under root, the files written when write is set (each
   holds its name and description). */
std::vector<SearchRow> generateTree(const std::string &root, int n, unsigned seed, bool write);
/* Inserts the rows with bound values. */
void insertRows(sqlite3 *db, const std::vector<SearchRow> &rows);
/* A row for a file of the kind with its tags, added at one date, its name the file name up to
   its first ".", no description, package or icon. */
SearchRow completionRow(const std::string &filename, const std::string &kind, const std::string &tags = "");
/* A new database file at path with the schema and the rows. */
void writeThingsFile(const std::string &path, const std::vector<SearchRow> &rows);

} // namespace zovtest

#endif

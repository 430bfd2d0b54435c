/* What the search suites share: token trees written as text, statements run through the
   search and seen by the test, a fixture database placed as the file database, and a raw
   libsqlite3 connection that checks every statement prepares as exactly one statement. */
#ifndef ZOV_TESTS_BROWSER_SEARCHTEST_H
#define ZOV_TESTS_BROWSER_SEARCHTEST_H

#include <string>
#include <vector>

#include "browser/search.h"
#include "browsertest.h"
#include "searchfixture.h"

namespace zovtest {

/* A token list as text: a term is [key:]value[#flags], a group G[key:][#flags]{children};
   entries are separated by one blank. Also checks every child's parent. */
std::string tokenTree(t_linklist *list);
/* The normalised text and the elements ("key=a,b;key2=c") of a search text. */
void optimised(const char *text, std::string &normalised, std::string &elements);
/* The parse of a search text with an empty head, after the optimiser; code is its result. */
std::string parsed(const char *text, long *code = nullptr, bool optimise = true);
/* "" when the statement prepares over _things and _environment as one whole statement, else
   the engine's message. */
std::string prepareError(const std::string &sql);
/* The path id of a folder (made when missing), and a folder's path text. */
short folderId(const std::string &path);
std::string folderText(short folder);

class SearchTest : public BrowserTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Writes the rows as a database file, places it as the file database and opens the raw
       oracle connection on it. */
    void placeThings(const std::vector<SearchRow> &rows);
    /* The search's rows as "_filename" values, in result order; -1 leaves it empty. */
    long search(const char *text, std::vector<std::string> &filenames, t_dictionary **keep = nullptr);
    /* The user's collections folder as a path text, made when missing. */
    std::string userCollections();
    /* Copies the fixture collections into the user's folder and places the fixture factory
       list and package ("Good Package") as the search's sources. */
    void installCollections();
    void writeText(const std::string &path, const std::string &text);

    static std::vector<std::string> statements; // every statement the search ran
    sqlite3 *oracle = nullptr;
    std::string thingsFile;
};

} // namespace zovtest

#endif

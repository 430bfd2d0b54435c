/* What the search fuzz targets and their seeded suite check on any bytes: a search text
   tokenised, optimised and parsed prepares in libsqlite3 as one whole statement, however long
   or deep; a completion's statements read _things alone; a collection file gives a collection or none, and its contents can be read. */
#ifndef ZOV_TESTS_BROWSER_SEARCHEXERCISE_H
#define ZOV_TESTS_BROWSER_SEARCHEXERCISE_H

#include <sqlite3.h>

#include <string>
#include <vector>

namespace zovtest {

void exerciseSearchBytes(const std::string &bytes);
/* The first byte's completion mode (its value modulo 3), the rest the typed text, completed
   over the placed file database; every statement the completion ran (gathered in statements
   by the search's observer, emptied first) prepares on the oracle as one whole statement
   reading _things alone. */
void exerciseCompletionBytes(const std::string &bytes, sqlite3 *oracle, std::vector<std::string> &statements);
/* The bytes written as "Fuzz.zovcoll" in the folder, then read as a collection. */
void exerciseCollectionBytes(const std::string &folder, const std::string &bytes);

} // namespace zovtest

#endif

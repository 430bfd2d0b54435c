/* What the search fuzz targets and their seeded suite check on any bytes: a search text
   tokenised, optimised and parsed prepares in libsqlite3 as one whole statement, however long
   or deep; a collection file gives a collection or none, and its contents can be read. */
#ifndef ZOV_TESTS_BROWSER_SEARCHEXERCISE_H
#define ZOV_TESTS_BROWSER_SEARCHEXERCISE_H

#include <string>

namespace zovtest {

void exerciseSearchBytes(const std::string &bytes);
/* The bytes written as "Fuzz.zovcoll" in the folder, then read as a collection. */
void exerciseCollectionBytes(const std::string &folder, const std::string &bytes);

} // namespace zovtest

#endif

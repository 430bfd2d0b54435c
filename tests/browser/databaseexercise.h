/* Starting the browser layer over a temporary home with the engine loaded, and the exercise
   the fuzz target and its seeded suite run on any bytes taken as a database file. */
#ifndef ZOV_TESTS_BROWSER_DATABASEEXERCISE_H
#define ZOV_TESTS_BROWSER_DATABASEEXERCISE_H

#include <string>

namespace zovtest {

/* Makes a temporary home, starts the file layer, loads the engine from the build's
   "extensions" folder (unless withEngine is false), fills the interface's table and registers
   the browser's classes. Answers the temporary folder. */
std::string startBrowserWorld(bool withEngine);

/* The bytes written as a database file in the folder, opened, queried by every named query
   and by an owner's statement, and freed. A file the engine refuses keeps its bytes. */
void exerciseDatabaseBytes(const std::string &folder, const std::string &bytes);

} // namespace zovtest

#endif

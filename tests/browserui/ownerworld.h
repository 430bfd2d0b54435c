/* The owners' world: the program's start-up, headless, in a temporary home, with this layer
   installed, the test aid's database named, posts kept in the console sink and the image types
   declared loadable as the program's start-up files would. Shared by the suite and the fuzz
   target. */
#ifndef ZOV_TESTS_BROWSERUI_OWNERWORLD_H
#define ZOV_TESTS_BROWSERUI_OWNERWORLD_H

#include <string>

namespace browseruitest {

/* Starts it once; answers the temporary folder (the caller removes it). */
std::string startOwnerWorld();
/* The test aid's database file that start-up opened. */
const std::string &aidDatabaseFile();

} // namespace browseruitest

#endif

/* The check the recent-attribute file's fuzz target shares with its seeded suite: bytes read
   as "inspector_recent.zovpref", written again and read back give the same lists. */
#ifndef ZOV_TESTS_INSPECTOR_RECENTCHECK_H
#define ZOV_TESTS_INSPECTOR_RECENTCHECK_H

#include <string>


namespace zovtest {

std::string readFile(const std::string &path);
/* Writes the bytes as the file of the folder (its text path and its path id) and checks the
   round trip; the recent lists are replaced by the file's content. */
void checkRecentRoundTrip(const std::string &bytes, const std::string &folder, short path);

} // namespace zovtest

#endif

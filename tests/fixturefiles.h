/* Where the tests' fixture files lie. The build names the checkout's tests/fixtures folder by
   its absolute path, so that a test finds its files whatever folder it runs in and however it
   was started (through CTest, by hand, under a debugger). */
#ifndef ZOV_TESTS_FIXTUREFILES_H
#define ZOV_TESTS_FIXTUREFILES_H

#include <string>

namespace zovtest {

/* The fixture at that path below tests/fixtures ("images/red.png"), absolute. */
inline std::string fixtureFile(const std::string &relative) { return std::string(ZOV_TEST_FIXTURES) + "/" + relative; }

} // namespace zovtest

#endif

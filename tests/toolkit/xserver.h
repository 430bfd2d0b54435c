/* An Xvfb of this test process's own, started before the first test with -displayfd (so that test
   processes running side by side each get a free display) and stopped at exit. Starts the
   toolkit's GUI on it. */
#ifndef ZOV_TESTS_TOOLKIT_XSERVER_H
#define ZOV_TESTS_TOOLKIT_XSERVER_H

#include <functional>

namespace zovtest {

/* Starts Xvfb and the toolkit once per process; false when Xvfb cannot start. */
bool startOwnXServer();

/* Runs the message loop until the condition holds; false once the hang guard passes. */
bool pumpUntil(const std::function<bool()> &holds);

/* Runs the message loop until it has nothing left to do right now. */
void pumpIdle();

} // namespace zovtest

#endif

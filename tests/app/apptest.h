/* The application's tests run after the program's whole start-up, made once per test program
   (as the program makes it), with every step recorded. */
#ifndef ZOV_TESTS_APP_APPTEST_H
#define ZOV_TESTS_APP_APPTEST_H

#include <functional>
#include <string>
#include <vector>

namespace apptest {

/* Starts the program once (later calls do nothing) and answers the steps that first start-up
   made, in order. */
const std::vector<std::string> &startedSteps();

/* Records the steps of whatever runs from now on until takeSteps. */
void recordSteps();
std::vector<std::string> takeSteps();

/* Runs the toolkit's message loop on this thread until the condition holds; false once the
   hang guard has passed without it. */
bool runLoopUntil(const std::function<bool()> &done);

/* Runs passes of the main queue until the condition holds, at most 100; false if it never
   did. A pass runs only so many calls, and earlier cases may have left some queued. */
bool dequeueUntil(const std::function<bool()> &done);

/* Ends this thread's message loop as the program ends it at exit: windows left open off the
   desktop, then the toolkit's shut-down objects, its timer thread among them, which posts into
   the loop's queue, then the loop's manager. A later case makes them again on first use. */
void endMessageLoop();

} // namespace apptest

#endif

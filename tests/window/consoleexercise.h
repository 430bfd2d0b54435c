/* The console window's preference file as any bytes: what the console suite's seeded case
   and the fuzz target (tests/fuzz/consolewindow) both check. */
#ifndef ZOV_TESTS_WINDOW_CONSOLEEXERCISE_H
#define ZOV_TESTS_WINDOW_CONSOLEEXERCISE_H

#include <string>

namespace zovtest {

/* The console on the window suites' world: the application object, the console's classes
   and preferences, posting, and rows kept for the window. The toolkit and the window layer
   must be started. */
void startConsole();

/* The bytes as "zovwindow.zovpref" in the preferences folder, read and restored into the
   console's data view; the widths must stay within their columns' limits, and one paint of
   the console window with 100 rows must draw every row it shows. */
void consolePreferenceBytes(const std::string &bytes);

} // namespace zovtest

#endif

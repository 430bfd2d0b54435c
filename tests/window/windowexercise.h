/* Any bytes as the older "window" messages of a window with a scripted owner: what the seeded
   suite (window_fuzz_test) and the fuzz target (tests/fuzz/window) both check. */
#ifndef ZOV_TESTS_WINDOW_WINDOWEXERCISE_H
#define ZOV_TESTS_WINDOW_WINDOWEXERCISE_H

#include <string>

#include "kernel/types.h"

namespace zovtest {

/* Each line of the text is parsed as atoms and sent as "window" (then "exec"); the window's
   "savewindow" text, sent back to a second window, must save as the same text, and both
   windows' sizes and limits stay in X11's range. The toolkit and the window layer must be
   started. */
void windowMessagesRoundTrip(const std::string &text);

/* The text "savewindow" writes for window object w, with the receiver "#P". */
std::string savedWindowText(t_object *w);

} // namespace zovtest

#endif

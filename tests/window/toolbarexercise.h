/* Any bytes as the interface file's toolbar, group and control entries: what the seeded suite
   (toolbar_fuzz_test) and the fuzz target (tests/fuzz/toolbars) both check. */
#ifndef ZOV_TESTS_WINDOW_TOOLBAREXERCISE_H
#define ZOV_TESTS_WINDOW_TOOLBAREXERCISE_H

#include <string>

namespace zovtest {

/* The text is read as an interface dictionary (nothing happens when it is none) and built; a
   patcher window shows the set its first group (else its first toolbar) names, its four
   toolbars are laid out at three sizes, painted and refreshed once. Every shown item stays
   inside its toolbar with no negative size. The menu layer's interface builder, the toolkit and
   the view and window layers must be started. */
void toolbarRoundTrip(const std::string &text);

} // namespace zovtest

#endif

/* Patcher text on any bytes shown in a windowless view: what the seeded suite
   (view_fuzz_test) and the fuzz target (tests/fuzz/view) both check. */
#ifndef ZOV_TESTS_VIEW_VIEWEXERCISE_H
#define ZOV_TESTS_VIEW_VIEWEXERCISE_H

#include <string>

namespace zovtest {

/* Loads the text through the patcher loader, from memory and then from a file (where the
   loader tells the kind from the bytes, old text included); each time it gives a patcher,
   makes a windowless view of it (one box component per box), takes one snapshot of what the
   view shows and frees the patcher with its view. The toolkit and the view layer must be
   started. */
void viewSnapshotAndFree(const std::string &text);

} // namespace zovtest

#endif

/* Every reader of clipboard text on one input, with the checks that hold for any bytes: one
   form, bits that agree with it, a count of 0 to 2, a copy text taken from the input, and
   a conversion that answers. The seeded suite and the fuzz target share it. */
#ifndef ZOV_TESTS_EDITING_CLIPBOARDTEXTCHECK_H
#define ZOV_TESTS_EDITING_CLIPBOARDTEXTCHECK_H

#include <string>

namespace zovtest {

void exerciseClipboardText(const std::string &text);

} // namespace zovtest

#endif

/* Replaying an editing log's text (outside input) into a small patcher: what the seeded
   suite and the fuzz target share. */
#ifndef ZOV_TESTS_EDITING_LOGREPLAY_H
#define ZOV_TESTS_EDITING_LOGREPLAY_H

#include <string>

namespace zovtest {

/* Starts the layers below and the editing layer, once. */
void startEditingLayers();
/* Parses the text as JSON, replays it as an editing log into a patcher of two connected boxes
   saved at serial 5, undoes and redoes across it, then frees the patcher. Checks that the
   history stays consistent. */
void replayLogText(const std::string &text);

} // namespace zovtest

#endif

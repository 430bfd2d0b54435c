/* Any bytes as a patcher file shown in a window with its frame: what the seeded suite
   (frame_fuzz_test) and the fuzz target (tests/fuzz/frame) both check. */
#ifndef ZOV_TESTS_WINDOW_FRAMEEXERCISE_H
#define ZOV_TESTS_WINDOW_FRAMEEXERCISE_H

#include <string>

#include "patcher/patcher.h"

namespace zov::window {
class PatcherFrameComponent;
}

namespace zovtest {

/* Shows the patcher in a small window and answers the frame of its first view (null when it
   has none). */
zov::window::PatcherFrameComponent *showInSmallWindow(t_jpatcher *p);

/* The text is read as a patcher file (nothing happens when it is none) and shown; its frame is
   laid out at three sizes, painted once, and an error about its first box is shown and
   cleared. The canvas or tabs stay inside the frame with no negative size, and the cleared
   error leaves no bar shown. The toolkit and the view and window layers must be started. */
void frameRoundTrip(const std::string &text);

} // namespace zovtest

#endif

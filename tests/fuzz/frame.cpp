/* Any bytes as a patcher file shown in a window with its frame: layout at three sizes, one
   paint, an error shown and cleared (the checks of window/frame_fuzz_test). Run it under Xvfb
   (`xvfb-run -a scripts/fuzz frame 120`): the windows are real. */
#include <cstddef>
#include <cstdint>
#include <string>

#include "frameexercise.h"
#include "fuzzcheck.h"
#include "fuzzwindows.h"
#include "kernel/consolesink.h"
#include "xsession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::xsession::internWindowManagerAtoms();
    zovfuzz::startWindowLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::frameRoundTrip(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

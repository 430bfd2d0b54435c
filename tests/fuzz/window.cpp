/* Any bytes as older "window" messages of a window with a scripted owner, then "exec" and
   "savewindow": the checks of the seeded suite (window/window_fuzz_test). Run it under Xvfb
   (`xvfb-run -a scripts/fuzz window 120`): the windows are real. */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "fuzzwindows.h"
#include "kernel/consolesink.h"
#include "windowexercise.h"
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
    zovtest::windowMessagesRoundTrip(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

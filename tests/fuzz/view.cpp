/* Patcher text on any bytes, loaded through the patcher loader and shown in a windowless view
   that takes one snapshot before the patcher and its view are freed: the checks of the seeded
   suite (view/view_fuzz_test). JUCE runs without a window here; run it under Xvfb all the same
   (`xvfb-run -a scripts/fuzz view 120`), as the toolkit may ask for the display. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fonts/testfonts.h"
#include "fuzzcheck.h"
#include "fuzzview.h"
#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "view/patchercomponent.h"
#include "view/viewstartup.h"
#include "viewexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovfuzz::startViewLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::viewSnapshotAndFree(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

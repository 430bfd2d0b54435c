/* Any bytes as "swatches.zovswatches", read into the palette, then a selector with its swatches
   painted: the checks of the seeded case (toolkitboxes/swatches_test). Run it under Xvfb. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzcheck.h"
#include "swatchesexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    char home[] = "/tmp/zov-fuzz-swatches-XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_CONFIG_HOME", home, 1);
    static juce::ScopedJuceInitialiser_GUI toolkit;
    zovtest::startColourLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::swatchBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

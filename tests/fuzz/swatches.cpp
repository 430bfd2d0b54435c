/* Any bytes as "swatches.zovswatches", read into the palette, then a selector with its swatches
   painted; and the same bytes as a palette file, chosen in a colour well's popup whose 30 cells
   are painted: the checks of the seeded cases (colourboxes/swatches_test). Run it under Xvfb. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/filedialogs.h"
#include "fuzzcheck.h"
#include "swatchesexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    char home[] = "/tmp/zov-fuzz-swatches-XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_CONFIG_HOME", home, 1);
    // Never shut down: at exit JUCE's own statics may already be gone (libFuzzer ends with exit).
    static juce::ScopedJuceInitialiser_GUI *const toolkit = new juce::ScopedJuceInitialiser_GUI;
    (void)toolkit;
    zovtest::startColourLayers();
    /* The popup claims the system colour panel for its well: no panel window is made here. */
    zov::files::setDialogSuppress(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    zovtest::swatchBytes(bytes);
    zovtest::paletteBytes(bytes);
    return 0;
}

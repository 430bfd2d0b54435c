/* What the fuzz targets with windowless patcher views share: the patcher layers, the toolkit's
   GUI, the drawing layer's seams, the view layer without box fades, and a quiet console. */
#ifndef ZOV_TESTS_FUZZ_FUZZVIEW_H
#define ZOV_TESTS_FUZZ_FUZZVIEW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "view/patchercomponent.h"
#include "view/viewstartup.h"

namespace zovfuzz {

/* Call once, from LLVMFuzzerInitialize. */
inline void startViewLayers()
{
    zovtest::startPatcherLayers();
    // Never shut down: at exit JUCE's own statics may already be gone (libFuzzer ends with exit).
    static juce::ScopedJuceInitialiser_GUI *const gui = new juce::ScopedJuceInitialiser_GUI;
    (void)gui;
    zov::graphics::installSeams();
    zov::view::start();
    zov::view::PatcherComponent::s_boxfadetime = 0;
    zov::ConsoleSink::instance().setEcho(false);
}

} // namespace zovfuzz

#endif

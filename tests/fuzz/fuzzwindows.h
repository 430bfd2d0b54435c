/* What the fuzz targets with real windows share: the patcher layers, the toolkit's GUI, the
   drawing layer's seams, the view and window layers, and a quiet console. Run them under Xvfb. */
#ifndef ZOV_TESTS_FUZZ_FUZZWINDOWS_H
#define ZOV_TESTS_FUZZ_FUZZWINDOWS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "view/viewstartup.h"
#include "window/windowstartup.h"

namespace zovfuzz {

struct FuzzApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "fuzz"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
};

/* Call once, from LLVMFuzzerInitialize, after anything that must come before the window layer
   registers its class. */
inline void startWindowLayers()
{
    zov::window::installLayer(false);
    zovtest::startPatcherLayers();
    // Never shut down: at exit JUCE's own statics may already be gone (libFuzzer ends with exit).
    static FuzzApplication *const application = new FuzzApplication;
    static juce::ScopedJuceInitialiser_GUI *const gui = new juce::ScopedJuceInitialiser_GUI;
    (void)application;
    (void)gui;
    zov::graphics::installSeams();
    zov::view::start();
    zov::window::start(false);
    zov::ConsoleSink::instance().setEcho(false);
}

} // namespace zovfuzz

#endif

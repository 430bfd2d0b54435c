/* Any bytes as the console window's "zovwindow.zovpref", restored into its data view, then one
   paint of the console with 100 rows: the checks of the seeded case
   (window/consolewindow_test). Run it under Xvfb (`xvfb-run -a scripts/fuzz consolewindow 120`):
   the window is real. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consoleexercise.h"
#include "fuzzcheck.h"
#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "view/viewstartup.h"
#include "window/windowstartup.h"

namespace {

struct FuzzApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "fuzz_consolewindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    char home[] = "/tmp/zov-fuzz-console-XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_CONFIG_HOME", home, 1);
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
    zovtest::startConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::consolePreferenceBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

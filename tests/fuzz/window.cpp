/* Any bytes as older "window" messages of a window with a scripted owner, then "exec" and
   "savewindow": the checks of the seeded suite (window/window_fuzz_test). Run it under Xvfb
   (`xvfb-run -a scripts/fuzz window 120`): the windows are real. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "view/viewstartup.h"
#include "window/windowstartup.h"
#include "windowexercise.h"
#include "xsession.h"

namespace {

struct FuzzApplication : juce::JUCEApplication {
    const juce::String getApplicationName() override { return "fuzz_window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override {}
    void shutdown() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::xsession::internWindowManagerAtoms();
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::windowMessagesRoundTrip(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

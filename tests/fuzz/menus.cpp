/* Any bytes as an interface file: read as JSON, built into commands, menus and the menu bar,
   every bar menu opened and every item id run against a recording application object (the
   exercise of the menus suite, menus/menufuzz_test). Run it under Xvfb
   (`xvfb-run -a scripts/fuzz menus 120`): the toolkit's message loop is real. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

#include "app/interface.h"
#include "data/datastartup.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/startup.h"
#include "menuexercise.h"
#include "menus/menus.h"
#include "object/obexinit.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::startKernelBase();
    zov::data::addDataStartup();
    zov::start_object_system();
    // Never shut down: at exit JUCE's own statics may already be gone (libFuzzer ends with exit).
    static juce::ScopedJuceInitialiser_GUI *const gui = new juce::ScopedJuceInitialiser_GUI;
    (void)gui;
    zov::menus::installLayer();
    jmenu_init();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    menustest::exerciseInterfaceBytes(data, size);
    zov::ConsoleSink::instance().clear();
    return 0;
}

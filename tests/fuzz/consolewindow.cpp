/* Any bytes as the console window's "zovwindow.zovpref", restored into its data view, then one
   paint of the console with 100 rows: the checks of the seeded case
   (window/consolewindow_test). Run it under Xvfb (`xvfb-run -a scripts/fuzz consolewindow 120`):
   the window is real. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "consoleexercise.h"
#include "fonts/testfonts.h"
#include "fuzzcheck.h"
#include "fuzzwindows.h"
#include "xsession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::xsession::internWindowManagerAtoms();
    char home[] = "/tmp/zov-fuzz-console-XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_CONFIG_HOME", home, 1);
    zovfuzz::startWindowLayers();
    zovtest::startConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::consolePreferenceBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

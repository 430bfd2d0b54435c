/* Any bytes as "zovboxcolors.txt" and as "recentfonts.zovfonts": read, written back and read
   again gives the same colour table and font names (the checks of app/fontpanel_test's
   PreferenceBytes case). The preferences folder is a scratch folder of the run. */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "boxcolorfontsexercise.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "patchertest.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    char home[] = "/tmp/zov-fuzz-boxcolorfonts-XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_CONFIG_HOME", home, 1);
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::boxColorAndFontBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

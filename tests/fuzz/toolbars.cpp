/* Any bytes as the interface file's toolbar, group and control entries: the records built, a
   window's four toolbars laid out at three sizes, painted and refreshed once (the checks of
   window/toolbar_fuzz_test). Run it under Xvfb (`xvfb-run -a scripts/fuzz toolbars 120`). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "fuzzwindows.h"
#include "kernel/consolesink.h"
#include "menus/menus.h"
#include "toolbarexercise.h"
#include "xsession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::xsession::internWindowManagerAtoms();
    zov::menus::installLayer();
    zovfuzz::startWindowLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::toolbarRoundTrip(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

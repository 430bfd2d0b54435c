/* Bytes as the host's value JSON, blob and remote JSON for a hub of parameters of every type and
   visibility, then the hub's own JSON read back (the checks of tests/parameters' hostile
   restores). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "objects/zovpcre.h"
#include "paramexercise.h"
#include "parameters/parameters.h"
#include "patcher/patchertest.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::parameters::install();
    zovtest::startPatcherLayers();
    zovpcre_init();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::parameters::exerciseHubBytes(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

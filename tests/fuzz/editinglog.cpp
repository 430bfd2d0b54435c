/* Editing log text on any bytes, replayed into a small patcher: the checks of the seeded
   suite (editing/logfuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "logreplay.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startEditingLayers();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::replayLogText(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

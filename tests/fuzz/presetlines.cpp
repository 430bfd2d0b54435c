/* Old documents' preset lines on any bytes: "#X append" messages to a carrier, taken over by a
   new preset box, converted, recalled, saved and freed (the checks of the seeded suite
   objects/preset_fuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "objects/presetexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::presetfuzz::startLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::presetfuzz::exerciseAppendLines(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

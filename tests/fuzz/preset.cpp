/* Preset box dictionaries on any bytes: read as JSON, made into a preset box beside recording
   targets, loadbang step, recalls, a store, a save and freeing (the checks of the seeded suite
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
    zovtest::presetfuzz::exerciseBoxDictionary(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

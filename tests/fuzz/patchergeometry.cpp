/* Patcher text on any bytes, shown in a windowless view and asked the geometry queries on a
   grid, each box's cords bagged and restored: the checks of the seeded suite
   (patcher/patchergeometry_fuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "geometryexercise.h"
#include "kernel/consolesink.h"
#include "patchertest.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseGeometry(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

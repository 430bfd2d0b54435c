/* Sequences of drawing calls on any bytes: the checks of the seeded suite
   (graphics/drawing_fuzz_test) on a 64 x 64 surface. */
#include <cstddef>
#include <cstdint>

#include "drawingsequence.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseDrawing(data, size);
    return 0;
}

/* Any bytes as an image file and as Base64 text: the checks of the seeded suite
   (graphics/imagecodecs_test) through the surface interface. */
#include <cstddef>
#include <cstdint>

#include "fuzzcheck.h"
#include "imagebytes.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseImageBytes(data, size);
    return 0;
}

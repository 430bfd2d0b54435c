/* Text layouts on any bytes: a family, a size, a box, a justification, flags and a text,
   laid out, measured and drawn into a 64 x 64 surface (the checks of the seeded suite
   graphics/graphics_tests' TextFuzz.RandomLayoutsReturn). */
#include <cstddef>
#include <cstdint>

#include "fonts/testfonts.h"
#include "fuzzcheck.h"
#include "textexercise.h"
#include "toolkit/fontservice.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::toolkit::installFontService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseText(data, size);
    return 0;
}

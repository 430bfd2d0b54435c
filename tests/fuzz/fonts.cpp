/* Font names and texts on any bytes (invalid UTF-8, lone surrogates, NULs): resolved, laid out
   and put on a glyph line through the font service (the checks of the seeded suite
   fonts/fonts_test's Fonts.ExercisedInputs). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fontexercise.h"
#include "fonts/testfonts.h"
#include "fuzzcheck.h"
#include "toolkit/fontservice.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::toolkit::installFontService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseFonts(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

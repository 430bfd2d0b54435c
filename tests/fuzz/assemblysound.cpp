/* Any bytes as one of the assembly tester's sound files: the loader makes a sampler sound of
   them or refuses them, and a sound it makes plays (the checks of the seeded suite,
   assemblytest/fuzz_test). Seeds are the tester's three sounds. */
#include <cstddef>
#include <cstdint>

#include "fuzzcheck.h"
#include "testerexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ruvotest::exerciseSoundBytes(data, size);
    return 0;
}

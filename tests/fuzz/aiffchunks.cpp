/* Any bytes as an AIFF file: JUCE's AIFF reader keeps its instrument and marker blocks inside
   the bytes the file holds, and agrees with files/soundfileheader on the instrument's notes,
   velocities, gain and sustain loop and on the markers (the checks of sound_tests' AiffChunks).
   Seeds are small files with both chunks, a short INST and a lying MARK count. */
#include <cstddef>
#include <cstdint>

#include "aiffchunkexercise.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseAiffChunkBytes(data, size);
    return 0;
}

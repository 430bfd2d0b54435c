/* Any bytes as an AIFF file, read by JUCE's AIFF reader and by files/soundfileheader: the
   reader's instrument and marker blocks are walked inside the lengths they state, and where
   both readers saw the one INST chunk they agree on notes, velocities, gain and sustain loop;
   where both saw the one MARK chunk they agree on every marker's id and position. Shared by
   sound_tests and the fuzz target aiffchunks. */
#ifndef ZOV_TESTS_SOUND_AIFFCHUNKEXERCISE_H
#define ZOV_TESTS_SOUND_AIFFCHUNKEXERCISE_H

#include <cstddef>
#include <cstdint>

namespace zovtest {

void exerciseAiffChunkBytes(const uint8_t *data, std::size_t size);

} // namespace zovtest

#endif

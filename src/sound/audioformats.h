/* The formats a sound file opens with, and the checks every reader passes. */
#ifndef ZOV_SOUND_AUDIOFORMATS_H
#define ZOV_SOUND_AUDIOFORMATS_H

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace zov::sound {

/* A four-character code: the first character in the most significant byte. */
constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

/* WAV and AIFF through libsndfile, the toolkit's FLAC and Ogg Vorbis, and the raw format, in
   that order (a memory stream is offered to each in turn, so raw, which takes anything, is
   last). */
void registerFormats(juce::AudioFormatManager &manager);

/* A reader the program can trust: 1 to 1,024 channels, a positive finite rate and a length of
   at least 0; any other reader is deleted and null answered. A length beyond what `bytes` of
   file could hold is cut to that: callers size buffers by it, and FLAC and Ogg take theirs
   from header fields a hostile file sets at will. */
std::unique_ptr<juce::AudioFormatReader> checkedReader(juce::AudioFormatReader *reader, juce::int64 bytes);

constexpr int kMostChannels = 1024;
/* The most frames one byte of a file can hold: a FLAC frame of 65,535 constant samples takes
   at least 12 bytes, a Vorbis packet of 4,096 frames 2 with its lacing; PCM and the raw format
   hold far fewer. */
constexpr juce::int64 kMostFramesPerByte = 8192;

} // namespace zov::sound

#endif

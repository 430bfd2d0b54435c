/*
 * Fills a format manager, which then owns the format objects, and screens readers: checkedReader
 * takes ownership at once, so a refused reader is deleted on return.
 */
#include "sound/audioformats.h"

#include <algorithm>
#include <cmath>

#include "sound/rawaudioformat.h"
#include "sound/sndfileformats.h"

namespace zov::sound {

void registerFormats(juce::AudioFormatManager &manager)
{
    // The true flag makes WAV the manager's default format.
    manager.registerFormat(new SndfileWavFormat, true);
    manager.registerFormat(new SndfileAiffFormat, false);
    manager.registerFormat(new juce::FlacAudioFormat, false);
    manager.registerFormat(new juce::OggVorbisAudioFormat, false);
    manager.registerFormat(new OSTRawAudioFormat, false);
}

std::unique_ptr<juce::AudioFormatReader> checkedReader(juce::AudioFormatReader *reader, juce::int64 bytes)
{
    std::unique_ptr<juce::AudioFormatReader> held(reader);
    if (!held)
        return nullptr;
    const bool channelsFit = held->numChannels >= 1 && held->numChannels <= unsigned(kMostChannels);
    const bool rateFits = std::isfinite(held->sampleRate) && held->sampleRate > 0;
    if (!channelsFit || !rateFits || held->lengthInSamples < 0)
        return nullptr;
    // With 100 bytes, a claimed 5,000,000 frames becomes 819,200. A negative byte count is taken
    // as 0 and leaves no frames.
    held->lengthInSamples = std::min(held->lengthInSamples, std::max<juce::int64>(bytes, 0) * kMostFramesPerByte);
    return held;
}

} // namespace zov::sound

/* What the sound-file object's units share: the chain behind its opaque fields and the lock
   that guards the chain against the audio code. */
#ifndef ZOV_SOUND_SOUNDFILESTATE_H
#define ZOV_SOUND_SOUNDFILESTATE_H

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>

#include "sound/soundfile.h"
#include "sound/transportsource.h"

namespace zov::sound {

/* Behind t_jsoundfile::guard. `lock` guards the reader, the chain, the staging buffer and its
   position, the playing flag and the end callback: "playsamples" only tries it, every other
   message that touches them takes it. */
struct SoundFileGuard {
    std::mutex lock;
    bool prepared = false; // the resampler has a block size and a rate (it cannot render before)
};

inline SoundFileGuard &guardOf(t_jsoundfile *x) { return *static_cast<SoundFileGuard *>(x->guard); }
inline juce::AudioFormatReader *readerOf(t_jsoundfile *x) { return static_cast<juce::AudioFormatReader *>(x->reader); }
inline juce::AudioFormatReaderSource *sourceOf(t_jsoundfile *x)
{
    return static_cast<juce::AudioFormatReaderSource *>(x->readersource);
}
inline juce::AudioTransportSource *transportOf(t_jsoundfile *x)
{
    return static_cast<juce::AudioTransportSource *>(x->transport);
}
inline juce::ResamplingAudioSource *resamplerOf(t_jsoundfile *x)
{
    return static_cast<juce::ResamplingAudioSource *>(x->resampler);
}
inline juce::AudioBuffer<float> *stagingOf(t_jsoundfile *x) { return static_cast<juce::AudioBuffer<float> *>(x->staging); }

/* Builds the chain over the open reader (lock held); false when memory runs out. */
bool buildPlayback(t_jsoundfile *x, long channels, long bufferlength);
/* Frees the chain (lock held). */
void freePlayback(t_jsoundfile *x);

} // namespace zov::sound

#endif

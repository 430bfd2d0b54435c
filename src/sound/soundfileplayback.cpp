/* Playback: reader source -> transport -> resampler (2 channels) -> staging buffer -> the
   caller's doubles, one block per "playsamples". No audio device is opened: the audio engine
   (none ships) calls "preparetoplay" and "playsamples" from its own thread.

   The chain is read on the caller's thread: no read-ahead thread is started, so each block is
   the file's own samples whenever it is asked for.

   One lock guards the chain. "playsamples" only tries it and answers silence while another
   message holds it, so the audio code never waits; the end callback is called after the lock
   is released, so it may stop, close or reopen the object. */

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <mutex>

#include "sound/audioformats.h"
#include "sound/soundfilestate.h"

using zov::sound::guardOf;
using zov::sound::readerOf;
using zov::sound::resamplerOf;
using zov::sound::sourceOf;
using zov::sound::stagingOf;
using zov::sound::transportOf;

namespace {

constexpr double kFastestRatio = 64.0;

void silence(long channels, long frames, double **outputs)
{
    for (long c = 0; c < channels; ++c)
        if (outputs[c])
            std::fill(outputs[c], outputs[c] + frames, 0.0);
}

/* The toolkit's stop waits up to a second for the audio thread to fade the last block out,
   and the audio thread cannot get in while the lock is held. Selecting the source again stops
   the transport at once; the position is put back for "resume". */
void stopNow(t_jsoundfile *x)
{
    juce::AudioTransportSource *transport = transportOf(x);
    if (!transport->isPlaying())
        return;
    const juce::int64 position = transport->getNextReadPosition();
    transport->setSource(sourceOf(x), 0, nullptr, 0.0, 2);
    transport->setNextReadPosition(position);
}

void prepare(t_jsoundfile *x)
{
    if (x->blocksize <= 0 || x->samplerate <= 0)
        return;
    resamplerOf(x)->prepareToPlay(x->blocksize, x->samplerate);
    guardOf(x).prepared = true;
}

} // namespace

namespace zov::sound {

bool buildPlayback(t_jsoundfile *x, long channels, long bufferlength)
{
    juce::AudioFormatReader *reader = readerOf(x);
    if (bufferlength > INT32_MAX)
        return false;
    const long stagingChannels = channels > 0 ? std::min<long>(channels, kMostChannels) : long(reader->numChannels);
    try {
        auto *source = new juce::AudioFormatReaderSource(reader, false);
        x->readersource = source;
        auto *transport = new juce::AudioTransportSource;
        x->transport = transport;
        transport->setSource(source, 0, nullptr, 0.0, 2);
        x->resampler = new juce::ResamplingAudioSource(transport, false, 2);
        auto *staging = new juce::AudioBuffer<float>(int(stagingChannels), int(bufferlength));
        staging->clear();
        x->staging = staging;
    } catch (const std::bad_alloc &) {
        return false;
    }
    x->stagingposition = 0;
    transportOf(x)->setNextReadPosition(0);
    prepare(x);
    return true;
}

void freePlayback(t_jsoundfile *x)
{
    delete resamplerOf(x);
    x->resampler = nullptr;
    delete transportOf(x);
    x->transport = nullptr;
    delete sourceOf(x);
    x->readersource = nullptr;
    delete stagingOf(x);
    x->staging = nullptr;
    x->stagingposition = 0;
    guardOf(x).prepared = false;
}

} // namespace zov::sound

extern "C" {

void jsoundfile_start(t_jsoundfile *x)
{
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    if (!transportOf(x))
        return;
    transportOf(x)->setNextReadPosition(0);
    resamplerOf(x)->flushBuffers();
    transportOf(x)->start();
    x->playing = 1;
}

void jsoundfile_stop(t_jsoundfile *x)
{
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    if (transportOf(x))
        stopNow(x);
}

void jsoundfile_pause(t_jsoundfile *x) { jsoundfile_stop(x); }

void jsoundfile_resume(t_jsoundfile *x)
{
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    if (transportOf(x))
        transportOf(x)->start();
}

void jsoundfile_loop(t_jsoundfile *x, long on)
{
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    // The reader source takes positions modulo the length: a file of no frames cannot loop.
    if (!transportOf(x) || readerOf(x)->lengthInSamples <= 0)
        return;
    transportOf(x)->setLooping(on != 0);
    sourceOf(x)->setLooping(on != 0);
}

void jsoundfile_speed(t_jsoundfile *x, const double *ratio)
{
    if (!x || !x->guard || !ratio || !std::isfinite(*ratio) || *ratio <= 0)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    if (resamplerOf(x))
        resamplerOf(x)->setResamplingRatio(std::min(*ratio, kFastestRatio));
}

void jsoundfile_getposition(t_jsoundfile *x, double *position)
{
    if (!position)
        return;
    *position = 0;
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    juce::AudioTransportSource *transport = transportOf(x);
    if (!transport)
        return;
    const juce::int64 length = transport->getTotalLength();
    if (length > 0)
        *position = std::clamp(double(transport->getNextReadPosition()) / double(length), 0.0, 1.0);
}

void jsoundfile_preparetoplay(t_jsoundfile *x, long blocksize, const double *rate)
{
    if (!x || !x->guard || !rate || !std::isfinite(*rate))
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    x->blocksize = int32_t(std::clamp<long>(blocksize, INT32_MIN, INT32_MAX));
    x->samplerate = int32_t(std::clamp(*rate, double(INT32_MIN), double(INT32_MAX)));
    if (resamplerOf(x))
        prepare(x);
}

void jsoundfile_playsamples(t_jsoundfile *x, long channels, long frames, double **outputs, void *)
{
    if (!x || !x->guard || channels <= 0 || frames <= 0 || !outputs)
        return;
    std::unique_lock<std::mutex> hold(guardOf(x).lock, std::try_to_lock);
    juce::AudioBuffer<float> *staging = hold.owns_lock() ? stagingOf(x) : nullptr;
    // Silence when the lock is busy, without a chain, before the resampler is prepared, and
    // for fewer outputs than the staging buffer has channels.
    if (!staging || !guardOf(x).prepared || channels < staging->getNumChannels()) {
        silence(channels, frames, outputs);
        return;
    }
    const int stagingChannels = staging->getNumChannels();
    const long length = staging->getNumSamples();
    for (long done = 0; done < frames;) {
        // A block longer than what is left of the staging buffer is served in pieces.
        const long n = std::min(frames - done, length - x->stagingposition);
        resamplerOf(x)->getNextAudioBlock(juce::AudioSourceChannelInfo(staging, int(x->stagingposition), int(n)));
        for (int c = 0; c < stagingChannels; ++c) {
            if (double *out = outputs[c]) {
                const float *in = staging->getReadPointer(c, int(x->stagingposition));
                std::copy(in, in + n, out + done);
            }
        }
        for (long c = stagingChannels; c < channels; ++c)
            if (outputs[c])
                std::fill(outputs[c] + done, outputs[c] + done + n, 0.0);
        x->stagingposition += n;
        if (x->stagingposition >= length)
            x->stagingposition -= length;
        done += n;
    }
    const bool ended = !transportOf(x)->isPlaying() && x->playing && x->opened;
    t_jsoundfile_endfn callback = x->callback;
    t_object *owner = x->callbackobject;
    if (ended)
        x->playing = 0;
    hold.unlock();
    if (ended && callback)
        callback(owner);
}

void jsoundfile_setcallback(t_jsoundfile *x, t_object *owner, t_jsoundfile_endfn fn)
{
    if (!x || !x->guard)
        return;
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    x->callbackobject = owner;
    x->callback = fn;
}

} // extern "C"

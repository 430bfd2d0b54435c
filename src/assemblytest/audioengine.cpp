#include "audioengine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <juce_audio_formats/juce_audio_formats.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

constexpr int voiceCount = 39;
constexpr int channel = 1;
constexpr double longestSampleSeconds = 10.0;
constexpr qint64 beepQuietMs = 500;

struct SoundSpec {
    const char *name;
    const char *file;
    int note;
    double attack;
    double release;
    float velocity;
};

const SoundSpec sounds[] = {
    {"beep", "/Ruvo_AssemblyTest_Beep.wav", 1, 0.005, 0.005, 100.0f / 127.0f},
    {"click", "/Ruvo_AssemblyTest_Click.wav", 2, 0.01, 0.01, 20.0f / 127.0f},
    {"bell", "/Ruvo_AssemblyTest_Bell.wav", 3, 0.005, 0.005, 50.0f / 127.0f},
};

AudioEngine::Clock monotonicClock()
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return [started] { return started->elapsed(); };
}

} // namespace

/* A reader whose header promises what the sampler cannot hold (no channels, a rate of 0, a
   length of 0 or less or beyond an int, which the sampler narrows to one, a bit depth the WAV
   reader does not decode) is refused: reading from such a header is where a damaged file would
   fault. */
bool playableFormat(const juce::AudioFormatReader &reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= 8 && reader.sampleRate >= 1.0 &&
           reader.sampleRate <= 384000.0 && reader.bitsPerSample >= 8 && reader.bitsPerSample <= 32 &&
           reader.lengthInSamples > 0 && reader.lengthInSamples <= std::numeric_limits<int>::max();
}

namespace {

/* What the chunks of a RIFF stream declare, read before the toolkit's reader sees them: the
   largest channel count of its format chunks (-1 when none), and whether a chunk other than the
   sound data claims more bytes than the stream holds (the reader allocates whatever a chunk
   claims before reading it, so a damaged size asks for gigabytes). The stream is left where it
   was. */
struct RiffHeader {
    int channels = -1;
    bool oversized = false;
};

RiffHeader readRiffHeader(juce::InputStream &stream)
{
    const juce::int64 start = stream.getPosition();
    const juce::int64 total = stream.getTotalLength();
    RiffHeader header;
    char id[4];
    if (stream.read(id, 4) == 4 && (std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "RF64", 4) == 0)) {
        stream.skipNextBytes(8); // the size and "WAVE"
        // Every chunk moves the walk on by at least 8 bytes, so it ends with the stream.
        while (stream.read(id, 4) == 4) {
            const auto size = static_cast<juce::uint32>(stream.readInt());
            const juce::int64 next = stream.getPosition() + size + (size & 1);
            const bool sound = std::memcmp(id, "data", 4) == 0;
            if (!sound && total >= 0 && stream.getPosition() + size > total) {
                header.oversized = true;
                break;
            }
            // The reader takes every format chunk it meets: the largest count decides.
            if (std::memcmp(id, "fmt ", 4) == 0) {
                stream.readShort(); // the format tag
                header.channels = std::max(header.channels, static_cast<int>(static_cast<juce::uint16>(stream.readShort())));
            }
            if (next >= total || !stream.setPosition(next))
                break;
        }
    }
    stream.setPosition(start);
    return header;
}

} // namespace

juce::SynthesiserSound *loadSamplerSound(const juce::String &name, juce::InputStream *stream,
                                         int note, double attackSeconds, double releaseSeconds)
{
    if (stream == nullptr)
        return nullptr;
    // The toolkit's reader names a channel type for every declared channel before anyone can
    // look at the count, and past a few hundred it names types that do not exist (undefined
    // behaviour): a count no sound may have is refused before the reader sees it.
    const RiffHeader header = readRiffHeader(*stream);
    if (header.oversized || header.channels == 0 || header.channels > 8) {
        delete stream;
        return nullptr;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream, true));
    if (reader == nullptr || !playableFormat(*reader))
        return nullptr;
    juce::BigInteger notes;
    notes.setBit(note);
    return new juce::SamplerSound(name, *reader, notes, note, attackSeconds, releaseSeconds, longestSampleSeconds);
}

AudioEngine::AudioEngine(QObject *parent)
    : AudioEngine(QCoreApplication::applicationDirPath(), monotonicClock(), parent)
{
}

AudioEngine::AudioEngine(const QString &soundFolder, Clock clock, QObject *parent)
    : QObject(parent), clock(clock ? std::move(clock) : monotonicClock())
{
    for (int i = 0; i < voiceCount; ++i)
        synth.addVoice(new juce::SamplerVoice);
    for (const SoundSpec &sound : sounds) {
        const juce::File file((soundFolder + sound.file).toStdString());
        auto *stream = file.existsAsFile() ? file.createInputStream().release() : nullptr;
        if (auto *made = loadSamplerSound(sound.name, stream, sound.note, sound.attack, sound.release))
            synth.addSound(made);
    }
    synth.setCurrentPlaybackSampleRate(sampleRate);
}

bool AudioEngine::hasSound(int note) const
{
    for (int i = 0; i < synth.getNumSounds(); ++i)
        if (synth.getSound(i)->appliesToNote(note))
            return true;
    return false;
}

void AudioEngine::prepareToPlay(int, double rate)
{
    sampleRate = static_cast<int>(rate);
    synth.setCurrentPlaybackSampleRate(sampleRate);
}

void AudioEngine::releaseResources() {}

void AudioEngine::getNextAudioBlock(const juce::AudioSourceChannelInfo &bufferToFill)
{
    bufferToFill.clearActiveBufferRegion();
    if (!audioOn.load()) {
        beepRequested.store(false);
        clickRequested.store(false);
        bellRequested.store(false);
        return;
    }
    std::atomic<bool> *requests[] = {&beepRequested, &clickRequested, &bellRequested};
    for (int i = 0; i < 3; ++i)
        if (requests[i]->exchange(false))
            synth.noteOn(channel, sounds[i].note, sounds[i].velocity);
    synth.renderNextBlock(*bufferToFill.buffer, noEvents, bufferToFill.startSample, bufferToFill.numSamples);
}

void AudioEngine::slot_Beep()
{
    if (beepLimiterStart < 0) {
        beepLimiterStart = clock();
        beepRequested.store(true);
    } else if (clock() - beepLimiterStart > beepQuietMs) {
        beepLimiterStart = -1;
    }
}

void AudioEngine::slot_Click()
{
    clickRequested.store(true);
}

void AudioEngine::slot_Ding()
{
    bellRequested.store(true);
}

void AudioEngine::slot_SetAudioOnOff(bool on)
{
    audioOn.store(on);
}

/* The tester's feedback sounds: a beep, a click and a bell, three short samples played by a
   sampler on the audio device. The GUI thread asks for a sound by setting a flag; the audio
   thread starts the sound at the next block. The flags are the only state the two threads
   share, so the audio thread takes no lock and allocates nothing. */
#ifndef RUVO_AUDIOENGINE_H
#define RUVO_AUDIOENGINE_H

#include <juce_audio_basics/juce_audio_basics.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace juce { class AudioFormatReader; }

/* Whether a reader's header is one a damaged file cannot hide behind: 1-8 channels,
   1-384,000 Hz, 8-32 bits and some samples. */
bool playableFormat(const juce::AudioFormatReader &reader);

class AudioEngine : public QObject, public juce::AudioSource {
    Q_OBJECT

public:
    /* Milliseconds from any fixed start; the beep limiter reads it. */
    using Clock = std::function<qint64()>;

    /* The sounds from the executable's folder, on a monotonic clock. */
    explicit AudioEngine(QObject *parent = nullptr);
    /* The sounds from the given folder, on the given clock (a monotonic one when empty). */
    AudioEngine(const QString &soundFolder, Clock clock, QObject *parent = nullptr);

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo &bufferToFill) override;

    /* Whether the sound answering the note (1 beep, 2 click, 3 bell) could be built. */
    bool hasSound(int note) const;

public slots:
    void slot_Beep();
    void slot_Click();
    void slot_Ding();
    void slot_SetAudioOnOff(bool on);

private:
    juce::Synthesiser synth; // touched only by the audio thread once construction is over
    juce::MidiBuffer noEvents; // the sampler renders no MIDI of its own
    int sampleRate = 44100;
    std::atomic<bool> beepRequested{false};
    std::atomic<bool> clickRequested{false};
    std::atomic<bool> bellRequested{false};
    // The beep limiter, used on the GUI thread only: the time it started, or -1 when stopped.
    Clock clock;
    qint64 beepLimiterStart = -1;
    std::atomic<bool> audioOn{true};
};

/* Reads a WAV stream into a sampler sound for the note, or null when the stream is no WAV or
   its format is out of the ranges a sound can be played from. Takes ownership of the stream. */
juce::SynthesiserSound *loadSamplerSound(const juce::String &name, juce::InputStream *stream,
                                         int note, double attackSeconds, double releaseSeconds);

#endif

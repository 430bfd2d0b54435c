/* The MIDI ports the main window polls and opens, behind a small interface so that tests can
   stand in a controller of their own. JuceMidiPorts is the real one: the toolkit's device
   lists, inputs opened by identifier, and an output opened only long enough to send. */
#ifndef RUVO_MIDIPORTS_H
#define RUVO_MIDIPORTS_H

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/* One open MIDI input. Destroying it stops and closes it: once the destructor has returned,
   its callback is not called again. */
class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
};

class MidiPorts {
public:
    virtual ~MidiPorts() = default;
    virtual juce::Array<juce::MidiDeviceInfo> inputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputs() = 0;
    /* Opens the input with the callback; null when it does not open. */
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String &identifier,
                                                     juce::MidiInputCallback *callback) = 0;
    /* Opens the output, sends the message and closes the output again. */
    virtual void sendOnce(const juce::String &identifier, const juce::MidiMessage &message) = 0;
};

class JuceMidiPorts : public MidiPorts {
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override;
    juce::Array<juce::MidiDeviceInfo> outputs() override;
    std::unique_ptr<MidiInputPort> openInput(const juce::String &identifier,
                                             juce::MidiInputCallback *callback) override;
    void sendOnce(const juce::String &identifier, const juce::MidiMessage &message) override;
};

/* Opens the audio device the feedback sounds play on; what it reports is the caller's to drop. */
using AudioDeviceOpener = std::function<void(juce::AudioDeviceManager &)>;

/* The real opener: two inputs and two outputs, no saved state, the default device as fallback. */
void openDefaultAudioDevice(juce::AudioDeviceManager &manager);

#endif

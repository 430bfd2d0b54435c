/*
 * Carries out the MIDI port interface with JUCE. The device lists are asked for afresh on each
 * call, which is what lets the window notice a controller coming or going. An opened input is
 * handed out silent in a wrapper that owns it: messages flow from start() until the wrapper is
 * destroyed. An output lives only for the length of one send.
 */
#include "midiports.h"

namespace {

class JuceMidiInputPort : public MidiInputPort {
public:
    // The input must not be null, since start and the destructor use it unchecked; openInput makes
    // sure of that. The parameter hides the field of the same name, so the initialiser moves from
    // the parameter.
    explicit JuceMidiInputPort(std::unique_ptr<juce::MidiInput> input) : input(std::move(input)) {}
    // Stops the callbacks explicitly before the field's own destructor closes the device.
    ~JuceMidiInputPort() override { input->stop(); }
    void start() override { input->start(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::inputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::outputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput(const juce::String &identifier,
                                                         juce::MidiInputCallback *callback)
{
    auto input = juce::MidiInput::openDevice(identifier, callback);
    if (input == nullptr)
        return nullptr;
    return std::make_unique<JuceMidiInputPort>(std::move(input));
}

void JuceMidiPorts::sendOnce(const juce::String &identifier, const juce::MidiMessage &message)
{
    // Does nothing when the output does not open. Otherwise the output closes as it goes out of
    // scope, after sendMessageNow has returned.
    if (auto output = juce::MidiOutput::openDevice(identifier))
        output->sendMessageNow(message);
}

void openDefaultAudioDevice(juce::AudioDeviceManager &manager)
{
    manager.initialise(2, 2, nullptr, true);
}

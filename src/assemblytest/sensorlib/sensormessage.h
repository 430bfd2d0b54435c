/* The sensor messages the cookers read: three-byte MIDI messages whose channel 16 carries a
   sensor address and whose other channels carry an 18-bit value, the status byte's low four
   bits being the value's top four. Short messages read their missing bytes as 0. */
#ifndef RUVO_SENSORLIB_SENSORMESSAGE_H
#define RUVO_SENSORLIB_SENSORMESSAGE_H

#include <juce_audio_basics/juce_audio_basics.h>

namespace sensormessage {

inline int dataByte(const juce::MidiMessage &message, int n)
{
    return n < message.getRawDataSize() ? message.getRawData()[n] : 0;
}

/* The status byte's channel, 1 to 16, or 0 for a system message; read here rather than through
   the toolkit's out-of-line call, as every message of a stream asks for it. */
inline int channel(const juce::MidiMessage &message)
{
    const int status = message.getRawData()[0];
    return (status & 0xF0) == 0xF0 ? 0 : (status & 0x0F) + 1;
}

inline bool isController(const juce::MidiMessage &message) { return (message.getRawData()[0] & 0xF0) == 0xB0; }

inline bool isAddress(const juce::MidiMessage &message) { return channel(message) == 16; }

/* ((channel - 1) x 128 + first data byte) x 128 + second data byte; channel 0 for a system
   message. */
inline int value(const juce::MidiMessage &message)
{
    return ((channel(message) - 1) * 128 + dataByte(message, 1)) * 128 + dataByte(message, 2);
}

} // namespace sensormessage

#endif

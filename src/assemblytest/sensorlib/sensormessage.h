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

inline bool isAddress(const juce::MidiMessage &message) { return message.getChannel() == 16; }

/* ((channel - 1) x 128 + first data byte) x 128 + second data byte; channel 0 for a system
   message. */
inline int value(const juce::MidiMessage &message)
{
    return ((message.getChannel() - 1) * 128 + dataByte(message, 1)) * 128 + dataByte(message, 2);
}

} // namespace sensormessage

#endif

/* The toolkit's MIDI message as a queued-signal type: the only value the tester passes between
   threads. Signals and slots spell it MidiMessage, the name it is registered under. */
#ifndef RUVO_MIDIMESSAGE_H
#define RUVO_MIDIMESSAGE_H

#include <juce_audio_basics/juce_audio_basics.h>

#include <QMetaType>

using MidiMessage = juce::MidiMessage;
Q_DECLARE_METATYPE(juce::MidiMessage)

/* Registers the type under "MidiMessage"; call before the first queued connection carries one. */
void registerMidiMessageType();

#endif

/*
 * Registers the toolkit's MIDI message with Qt, so that a queued signal can store a copy for the
 * receiving thread.
 */
#include "midimessage.h"

void registerMidiMessageType()
{
    // The string must match the type's spelling in the signals and slots, because Qt looks queued
    // argument types up by name.
    qRegisterMetaType<juce::MidiMessage>("MidiMessage");
}

/*
 * Runs the parser's driver as an audio processor whose blocks serve only to deliver MIDI events to
 * parseMidiMessage.
 */
#include "sensorlib/fennicsensors_midisensorparser.h"

FennicSensors_MIDISensorParser::FennicSensors_MIDISensorParser(QObject *parent)
    : QObject(parent), driver(new FennicSensors_MIDISensorParserDriver(this))
{
    setProcessor(driver);
}

FennicSensors_MIDISensorParser::~FennicSensors_MIDISensorParser()
{
    // The player lets go of the driver before the QObject tree deletes it.
    setProcessor(nullptr);
}

FennicSensors_MIDISensorParserDriver::FennicSensors_MIDISensorParserDriver(FennicSensors_MIDISensorParser *parser)
    : QObject(parser), parser(parser)
{
}

void FennicSensors_MIDISensorParserDriver::processBlock(juce::AudioBuffer<float> &buffer, juce::MidiBuffer &midiMessages)
{
    // The audio is silenced and, after the loop, the MIDI buffer emptied, so neither input passes
    // on to the output.
    buffer.clear();
    for (const auto event : midiMessages)
        parser->parseMidiMessage(event.getMessage());
    midiMessages.clear();
}

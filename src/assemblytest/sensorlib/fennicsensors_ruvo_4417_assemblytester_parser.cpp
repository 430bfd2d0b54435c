/*
 * Re-emits each MIDI message given to parseMidiMessage as a Qt signal, and passes every event
 * through the thread hand-over before the base class handles it.
 */
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_parser.h"

#include "threadhandover.h"

#include <QDebug>

FennicSensors_Ruvo_4417_AssemblyTester_Parser::FennicSensors_Ruvo_4417_AssemblyTester_Parser(
    FennicSensors_SensorValuesMonitor *monitor, QObject *parent)
    : FennicSensors_MIDISensorParser(parent), monitor(monitor)
{
}

bool FennicSensors_Ruvo_4417_AssemblyTester_Parser::event(QEvent *event)
{
    // Comes before the base call, so whatever that call dispatches runs after the hand-over.
    takeOver(this);
    return FennicSensors_MIDISensorParser::event(event);
}

void FennicSensors_Ruvo_4417_AssemblyTester_Parser::parseMidiMessage(const juce::MidiMessage &message)
{
    qDebug() << "midi?";
    emit signal_DistributeMIDI(message);
}

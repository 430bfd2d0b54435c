/* The tester's MIDI sensor parser: every message it is given goes out on its signal. The window
   creates it beside the monitor but attaches it to no device and connects nothing to it. */
#ifndef RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_PARSER_H
#define RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_PARSER_H

#include "midimessage.h"
#include "sensorlib/fennicsensors_midisensorparser.h"
#include "sensorlib/fennicsensors_sensorvaluesmonitor.h"

class FennicSensors_Ruvo_4417_AssemblyTester_Parser : public FennicSensors_MIDISensorParser {
    Q_OBJECT

public:
    FennicSensors_Ruvo_4417_AssemblyTester_Parser(FennicSensors_SensorValuesMonitor *monitor, QObject *parent = nullptr);

    void parseMidiMessage(const juce::MidiMessage &message) override;
    // Moved to a thread of its own (moveToWorkerThread): every event it takes there comes
    // after its hand-over.
    bool event(QEvent *event) override;

signals:
    void signal_DistributeMIDI(MidiMessage midiMessage);

private:
    FennicSensors_SensorValuesMonitor *monitor;
};

#endif

/*
 * Switches recording on or off by resetting the driver's state and setting a parameter.
 */
#include "fennicsensors_midirecorder.h"

#include <QDebug>
#include <QThread>

FennicSensors_MIDIRecorder::FennicSensors_MIDIRecorder(QObject *parent)
    : QObject(parent), driver(new FennicSensors_MIDIRecorderDriver(this))
{
}

void FennicSensors_MIDIRecorder::slot_StartStopRecording(bool startStop)
{
    // Stopping keeps the recorded events, which stay readable until the next start.
    if (startStop) {
        driver->recordedBuffer.clear();
        driver->samplePosition = 0;
    }
    recordingParameter.setValueNotifyingHost(startStop ? 1.0f : 0.0f);
    qDebug() << "Recorder Thread" << thread();
}

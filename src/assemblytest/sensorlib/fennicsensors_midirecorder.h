/* A MIDI recorder switch: starting clears the driver's recorded events and rewinds it, and the
   recording parameter reads 1 while recording and 0 otherwise. */
#ifndef RUVO_SENSORLIB_FENNICSENSORS_MIDIRECORDER_H
#define RUVO_SENSORLIB_FENNICSENSORS_MIDIRECORDER_H

#include <juce_audio_processors/juce_audio_processors.h>

#include <QObject>

/* What the recorder drives: the events recorded so far and where in samples recording is. */
class FennicSensors_MIDIRecorderDriver : public QObject {
    Q_OBJECT

public:
    explicit FennicSensors_MIDIRecorderDriver(QObject *parent = nullptr) : QObject(parent) {}

    juce::MidiBuffer recordedBuffer;
    juce::int64 samplePosition = 0;
};

class FennicSensors_MIDIRecorder : public QObject {
    Q_OBJECT

public:
    explicit FennicSensors_MIDIRecorder(QObject *parent = nullptr);

    FennicSensors_MIDIRecorderDriver *getDriver() const { return driver; }
    const juce::AudioProcessorParameter &getRecordingParameter() const { return recordingParameter; }

public slots:
    void slot_StartStopRecording(bool startStop);

private:
    FennicSensors_MIDIRecorderDriver *driver; // a child
    juce::AudioParameterBool recordingParameter{juce::ParameterID{"recording", 1}, "Recording", false};
};

#endif

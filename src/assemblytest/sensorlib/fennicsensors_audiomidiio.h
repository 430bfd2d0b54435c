/* MIDI in and out by device name: inputs reach their callbacks through the toolkit's audio
   device manager, and a message to an output is sent at once through the ports seam. */
#ifndef RUVO_SENSORLIB_FENNICSENSORS_AUDIOMIDIIO_H
#define RUVO_SENSORLIB_FENNICSENSORS_AUDIOMIDIIO_H

#include "midimessage.h"
#include "midiports.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <QObject>
#include <QString>

#include <memory>

class FennicSensors_AudioMIDIIO : public QObject {
    Q_OBJECT

public:
    explicit FennicSensors_AudioMIDIIO(QObject *parent = nullptr);
    explicit FennicSensors_AudioMIDIIO(std::shared_ptr<MidiPorts> ports, QObject *parent = nullptr);
    ~FennicSensors_AudioMIDIIO() override;

    juce::AudioDeviceManager &getDeviceManager() { return deviceManager; }

public slots:
    void slot_AddMIDIInputCallback(juce::String midiInputDeviceName, juce::MidiInputCallback *callback);
    void slot_OutputMIDIMessage(QString outputDeviceName, MidiMessage message);

private:
    std::shared_ptr<MidiPorts> ports;
    juce::AudioDeviceManager deviceManager;
};

#endif

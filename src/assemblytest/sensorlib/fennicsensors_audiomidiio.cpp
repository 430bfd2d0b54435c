/*
 * Looks up MIDI devices by name in the lists the ports object returns, then acts on their
 * identifiers. Each call asks for the list again, as nothing is cached here.
 */
#include "fennicsensors_audiomidiio.h"

#include <QDebug>

FennicSensors_AudioMIDIIO::FennicSensors_AudioMIDIIO(QObject *parent)
    : FennicSensors_AudioMIDIIO(std::make_shared<JuceMidiPorts>(), parent)
{
}

FennicSensors_AudioMIDIIO::FennicSensors_AudioMIDIIO(std::shared_ptr<MidiPorts> ports, QObject *parent)
    : QObject(parent), ports(std::move(ports))
{
}

FennicSensors_AudioMIDIIO::~FennicSensors_AudioMIDIIO() = default;

void FennicSensors_AudioMIDIIO::slot_AddMIDIInputCallback(juce::String midiInputDeviceName,
                                                          juce::MidiInputCallback *callback)
{
    // The device manager keys callbacks by identifier, and an empty one would mean every input.
    for (const auto &device : ports->inputs()) {
        // The first input with this name and an identifier wins; later ones of the same name get
        // no callback.
        if (device.name == midiInputDeviceName && device.identifier.isNotEmpty()) {
            deviceManager.addMidiInputDeviceCallback(device.identifier, callback);
            return;
        }
    }
    qDebug() << "no MIDI input named" << midiInputDeviceName.toRawUTF8();
}

void FennicSensors_AudioMIDIIO::slot_OutputMIDIMessage(QString outputDeviceName, MidiMessage message)
{
    const auto outputs = ports->outputs();
    int index = -1;
    for (int i = 0; i < outputs.size(); ++i) {
        if (QString::fromUtf8(outputs[i].name.toRawUTF8()) == outputDeviceName) {
            index = i;
            break;
        }
    }
    // An unknown name leaves the index at -1: nothing is sent, and only the log line shows it.
    if (index >= 0)
        ports->sendOnce(outputs[index].identifier, message);
    qDebug() << "output midid message" << index;
}

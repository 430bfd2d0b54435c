/* Watches the MIDI devices through the ports seam: every poll compares the device lists with
   those of the last poll, says which changed, and drops the open inputs and outputs whose
   device has gone. Inputs and outputs are opened by name through the manager. */
#ifndef RUVO_SENSORLIB_MIDIMANAGER_H
#define RUVO_SENSORLIB_MIDIMANAGER_H

#include "midimessage.h"
#include "midiports.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

class MidiManager : public QObject {
    Q_OBJECT

public:
    /* Polls the toolkit's devices once a second. */
    explicit MidiManager(QObject *parent = nullptr);
    /* Polls the given ports once a second. */
    explicit MidiManager(std::shared_ptr<MidiPorts> ports, QObject *parent = nullptr);
    ~MidiManager() override;

    /* Opens the named input, started, with the callback; false when there is none by that
       name or it does not open. */
    bool openInput(const QString &name, juce::MidiInputCallback *callback);
    /* Takes the named output for sending; false when there is none by that name. */
    bool openOutput(const QString &name);
    /* Sends through an output taken with openOutput; false when it is not open. */
    bool send(const QString &name, const juce::MidiMessage &message);

    const QStringList &getInputNames() const { return inputNames; }
    const QStringList &getOutputNames() const { return outputNames; }
    QStringList getOpenInputNames() const;
    QStringList getOpenOutputNames() const { return openOutputs.keys(); }

signals:
    void signal_MidiInputsChanged();
    void signal_MidiOutputsChanged();
    void signal_MidiSystemChanged();
    void signal_ReceiveMidiInput(QString sourceName, MidiMessage message);

private slots:
    void slot_PollDevices();

private:
    std::shared_ptr<MidiPorts> ports;
    QStringList inputNames;
    QStringList outputNames;
    std::map<QString, std::unique_ptr<MidiInputPort>> openInputs;
    // The seam opens an output only for as long as a send; what is kept is its identifier.
    QMap<QString, juce::String> openOutputs;
    QTimer pollTimer;
};

/* A MIDI device of the sensor library; it has no behaviour of its own. */
class FennicSensors_MIDIDevice : public QObject {
    Q_OBJECT

public:
    explicit FennicSensors_MIDIDevice(QObject *parent = nullptr) : QObject(parent) {}
};

#endif

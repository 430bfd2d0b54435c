/*
 * Polls the MIDI device lists and keeps named inputs and outputs only while their devices are
 * listed. An input is held as a live port, an output as an identifier looked up at each send. The
 * name lists stay empty until the first poll, a second after construction, but opening asks the
 * ports directly and need not wait for it.
 */
#include "midimanager.h"

namespace {

QStringList namesOf(const juce::Array<juce::MidiDeviceInfo> &devices)
{
    QStringList names;
    for (const auto &device : devices)
        names.append(QString::fromUtf8(device.name.toRawUTF8()));
    return names;
}

/* The identifier of the first device of that exact name, or an empty text. */
juce::String identifierOf(const juce::Array<juce::MidiDeviceInfo> &devices, const QString &name)
{
    for (const auto &device : devices)
        if (QString::fromUtf8(device.name.toRawUTF8()) == name)
            return device.identifier;
    return {};
}

} // namespace

MidiManager::MidiManager(QObject *parent) : MidiManager(std::make_shared<JuceMidiPorts>(), parent) {}

MidiManager::MidiManager(std::shared_ptr<MidiPorts> ports, QObject *parent) : QObject(parent), ports(std::move(ports))
{
    connect(&pollTimer, &QTimer::timeout, this, &MidiManager::slot_PollDevices);
    pollTimer.start(1000);
}

MidiManager::~MidiManager() = default;

bool MidiManager::openInput(const QString &name, juce::MidiInputCallback *callback)
{
    const juce::String identifier = identifierOf(ports->inputs(), name);
    if (identifier.isEmpty())
        return false;
    auto input = ports->openInput(identifier, callback);
    if (input == nullptr)
        return false;
    input->start();
    // If the name was open already, this assignment destroys the earlier port, after the new one
    // has started.
    openInputs[name] = std::move(input);
    return true;
}

bool MidiManager::openOutput(const QString &name)
{
    const juce::String identifier = identifierOf(ports->outputs(), name);
    if (identifier.isEmpty())
        return false;
    openOutputs.insert(name, identifier);
    return true;
}

bool MidiManager::send(const QString &name, const juce::MidiMessage &message)
{
    const auto output = openOutputs.constFind(name);
    if (output == openOutputs.cend())
        return false;
    // The true returned below means that the output was open here, not that the message was
    // delivered.
    ports->sendOnce(*output, message);
    return true;
}

QStringList MidiManager::getOpenInputNames() const
{
    QStringList names;
    for (const auto &input : openInputs)
        names.append(input.first);
    return names;
}

void MidiManager::slot_PollDevices()
{
    const QStringList inputs = namesOf(ports->inputs());
    const QStringList outputs = namesOf(ports->outputs());
    // The comparison includes order, so the same devices listed in another order count as a
    // change.
    const bool inputsChanged = inputs != inputNames;
    const bool outputsChanged = outputs != outputNames;
    if (inputsChanged) {
        inputNames = inputs;
        // Destroying an input stops and closes it.
        for (auto input = openInputs.begin(); input != openInputs.end();) {
            // erase returns the next entry, so the iterator is advanced by hand only when nothing
            // is removed.
            if (inputNames.contains(input->first))
                ++input;
            else
                input = openInputs.erase(input);
        }
        // Receivers find the new input names and the remaining ports, but the output names are
        // still those of the last poll.
        emit signal_MidiInputsChanged();
    }
    if (outputsChanged) {
        for (auto output = openOutputs.begin(); output != openOutputs.end();) {
            if (outputs.contains(output.key()))
                ++output;
            else
                output = openOutputs.erase(output);
        }
        outputNames = outputs;
        emit signal_MidiOutputsChanged();
    }
    // Comes last and once a poll, even if both lists changed, so receivers find both up to date.
    if (inputsChanged || outputsChanged)
        emit signal_MidiSystemChanged();
}

/* The controller's MIDI input, on the toolkit's MIDI thread: the window's callback recognises
   the controller's identity reply and hands every note and controller message to the widgets
   through a queued signal. It touches no field of the window. */
#include "mainwindow.h"

#include <QDebug>

namespace {

/* Universal non-real-time identity reply from device 0: manufacturer 00 2A 71, family 23 00,
   member 00 00, and no revision bytes. */
const juce::uint8 identityReply[] = {0x7E, 0x00, 0x06, 0x02, 0x00, 0x2A, 0x71, 0x23, 0x00, 0x00, 0x00};

bool isIdentityReply(const juce::MidiMessage &message)
{
    const int size = message.getRawDataSize();
    const juce::uint8 *data = message.getRawData();
    return size == static_cast<int>(sizeof identityReply) + 2 && data[size - 1] == 0xF7 &&
           std::equal(std::begin(identityReply), std::end(identityReply), data + 1);
}

bool isNoteOrController(const juce::MidiMessage &message)
{
    if (message.getRawDataSize() < 3)
        return false;
    const int kind = message.getRawData()[0] >> 4;
    return kind == 0x8 || kind == 0x9 || kind == 0xB;
}

} // namespace

void MainWindow::handleIncomingMidiMessage(juce::MidiInput *, const juce::MidiMessage &message)
{
    const juce::MidiMessage copy(message);
    if (copy.isSysEx()) {
        if (isIdentityReply(copy))
            qDebug() << "sysex inquiry reply";
        return;
    }
    if (isNoteOrController(copy))
        emit signal_DistributeMIDI(copy);
}

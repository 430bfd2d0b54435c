/*
 * Moves two MIDI tracks between memory, files and two players. Saving and opening pass every event
 * through a test and a change, so that messages without a status byte survive the round trip.
 * Playback lends each player a pointer to its track and starts both with one signal; what the
 * players send comes back through slots here and leaves as the manager's own signals.
 */
#include "midifilemanager.h"

#include <QDebug>

#include <cstring>

namespace {

/* The manufacturer byte set aside for non-commercial use marks the meta events that carry a
   message without a status byte; sequencer-specific events of any other maker are left as
   they are. */
constexpr juce::uint8 sequencerSpecific = 0x7F;
constexpr juce::uint8 wrapMark = 0x7D;

// Writes a MIDI variable-length number: seven bits a byte, highest group first, bit 7 set on all
// but the last. Groups are collected lowest first and written in reverse: 200 gives 0x48 and 0x01,
// written as 0x81 0x48.
void writeVariableLength(juce::MemoryOutputStream &out, juce::uint32 value)
{
    // Five groups of seven bits are enough for any 32-bit value.
    juce::uint8 groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<juce::uint8>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.writeByte(static_cast<char>(groups[--count] | 0x80));
    out.writeByte(static_cast<char>(groups[0]));
}

bool needsWrapping(const juce::MidiMessage &message)
{
    // The size test comes first because an empty message has no byte to look at.
    return message.getRawDataSize() > 0 && message.getRawData()[0] < 0x80;
}

juce::MidiMessage wrapped(const juce::MidiMessage &message)
{
    juce::MemoryOutputStream bytes;
    bytes.writeByte(static_cast<char>(0xFF));
    bytes.writeByte(static_cast<char>(sequencerSpecific));
    // The length counts the mark too: the message 10 20 (hex) becomes FF 7F 03 7D 10 20.
    const int length = message.getRawDataSize() + 1;
    writeVariableLength(bytes, static_cast<juce::uint32>(length));
    bytes.writeByte(static_cast<char>(wrapMark));
    bytes.write(message.getRawData(), static_cast<size_t>(message.getRawDataSize()));
    return juce::MidiMessage(bytes.getData(), static_cast<int>(bytes.getDataSize()), message.getTimeStamp());
}

bool isWrapped(const juce::MidiMessage &message)
{
    // Two data bytes are the least a wrapped message can have, the mark and one byte of its own,
    // so unwrapping never yields an empty message.
    return message.isMetaEvent() && message.getMetaEventType() == sequencerSpecific &&
           message.getMetaEventLength() >= 2 && message.getMetaEventData()[0] == wrapMark;
}

juce::MidiMessage unwrapped(const juce::MidiMessage &message)
{
    return juce::MidiMessage(message.getMetaEventData() + 1, message.getMetaEventLength() - 1,
                             message.getTimeStamp());
}

juce::MidiMessageSequence mapped(const juce::MidiMessageSequence &track, bool (*matches)(const juce::MidiMessage &),
                                 juce::MidiMessage (*change)(const juce::MidiMessage &))
{
    juce::MidiMessageSequence result;
    // addEvent places an event by time stamp, after those with an equal one, so the order of the
    // track is kept.
    for (const auto *event : track)
        result.addEvent(matches(event->message) ? change(event->message) : event->message);
    return result;
}

// The toolkit's reader takes no more than this.
constexpr juce::int64 largestFile = 200 * 1024 * 1024;

/* Saved files say format 0 over two tracks, a header the toolkit's reader refuses (format 0
   holds one track). Such a header is read as the multi-track file it is, so that what was
   saved opens again; the file itself is left as it is. */
void readFormatZeroAsMultiTrack(juce::MemoryBlock &data)
{
    // Format is in bytes 8 and 9, the track count in 10 and 11, high byte first. Data shorter than
    // the 14-byte header is left untouched.
    auto *bytes = static_cast<juce::uint8 *>(data.getData());
    if (data.getSize() < 14 || std::memcmp(bytes, "MThd", 4) != 0)
        return;
    const int format = bytes[8] << 8 | bytes[9];
    const int tracks = bytes[10] << 8 | bytes[11];
    if (format == 0 && tracks > 1)
        bytes[9] = 1;
}

/* The path's text as Latin-1: characters beyond it become "?". */
juce::File latin1File(const QString &path)
{
    return juce::File(juce::String(QString::fromLatin1(path.toLatin1()).toUtf8().constData()));
}

// "Track 1" gives 1. Text that is no number once the prefix is removed gives 0, the same as "Track
// 0".
int trackNumber(const QString &name)
{
    QString rest = name;
    return rest.remove("Track ").toInt();
}

} // namespace

MidiFileManager::MidiFileManager(QObject *parent) : QObject(parent)
{
    // The names follow the form trackNumber reads, so a played message's name leads back to its
    // own track.
    for (int i = 0; i < 2; ++i) {
        auto *player = new MidiFilePlaybackThread(QString("Track %1").arg(i), this);
        players[static_cast<size_t>(i)] = player;
        connect(this, &MidiFileManager::signal_StartPlayback, player, &MidiFilePlaybackThread::slot_StartPlayback);
        connect(this, &MidiFileManager::signal_PausePlayback, player, &MidiFilePlaybackThread::slot_PausePlayback);
        connect(this, &MidiFileManager::signal_SetPauseOffset, player, &MidiFilePlaybackThread::slot_SetPauseOffset);
        connect(player, &MidiFilePlaybackThread::signal_PlayedBackMidiMessage, this,
                &MidiFileManager::slot_ReceivePlaybackStream);
        connect(player, &MidiFilePlaybackThread::signal_ReachedEndOfMidiFile, this,
                &MidiFileManager::slot_ReachedEndOfMidiFile);
    }
}

void MidiFileManager::slot_OpenMidiFile(QString pathWithNameAndExtension)
{
    const juce::File source = latin1File(pathWithNameAndExtension);
    juce::MemoryBlock data;
    // The size is tested before loading, so an oversized file never fills memory. A missing file
    // counts as size 0 and fails in the load instead.
    const bool loaded = source.getSize() <= largestFile && source.loadFileAsData(data);
    if (loaded)
        readFormatZeroAsMultiTrack(data);
    // The stream reads from data without copying it, so data must outlive the stream.
    juce::MemoryInputStream stream(data, false);
    if (!loaded || !file.readFrom(stream)) {
        // The tracks stay as they were rather than being half replaced.
        qDebug() << "cannot read MIDI file" << pathWithNameAndExtension;
        return;
    }
    // Tracks past the second are ignored, and one the file lacks becomes empty. Assignment keeps
    // the sequences in place, so pointers already lent to the players remain valid.
    for (int i = 0; i < 2; ++i) {
        const auto *read = file.getTrack(i);
        tracks[static_cast<size_t>(i)] =
            read == nullptr ? juce::MidiMessageSequence() : mapped(*read, isWrapped, unwrapped);
    }
}

void MidiFileManager::slot_SaveMidiFile(QString pathWithNameAndExtension)
{
    // Drops the tracks of an earlier open or save, to which addTrack would otherwise add.
    file.clear();
    file.setTicksPerQuarterNote(96);
    for (const auto &track : tracks)
        file.addTrack(mapped(track, needsWrapping, wrapped));
    const juce::File target = latin1File(pathWithNameAndExtension);
    // The stream opens an existing file at its end, so without this the new bytes would follow the
    // old.
    target.deleteFile();
    juce::FileOutputStream stream(target, 16384);
    // The header says format 0 although the file holds two tracks; readers of these files
    // expect it so.
    if (stream.failedToOpen() || !file.writeTo(stream, 0) || stream.getStatus().failed())
        qDebug() << "cannot write MIDI file" << pathWithNameAndExtension;
}

void MidiFileManager::slot_PlayMidiFile()
{
    // A player without a sequence ignores the start signal, so the tracks are set first. Starting
    // moves neither clock nor index: play resumes where it stood, and an offset of 0 rewinds it.
    for (size_t i = 0; i < 2; ++i)
        players[i]->setSequence(&tracks[i]);
    emit signal_StartPlayback();
}

// Each player reports its own end, so playing two tracks can raise this signal twice.
void MidiFileManager::slot_ReachedEndOfMidiFile() { emit signal_ReachedEndOfMidiFile(); }

void MidiFileManager::slot_ReceivePlaybackStream(QString name, MidiMessage message)
{
    emit signal_PlayedBackMidiMessage(name, message);
}

void MidiFileManager::slot_Pause() { emit signal_PausePlayback(); }

void MidiFileManager::slot_SetPauseOffset(double offset)
{
    emit signal_SetPauseOffset(offset);
    emit signal_SetPauseOffset(offset);
}

void MidiFileManager::slot_DisplayPausedOffset()
{
    for (size_t i = 0; i < 2; ++i) {
        const MidiFilePlaybackThread &player = *players[i];
        const auto &track = tracks[i];
        qDebug() << "slot_DisplayPausedOffset" << i << player.getCurrentIndex() << track.getNumEvents();
        // Sends again the events already passed: index 3 in a track of 5 gives events 0, 1 and 2.
        // The second bound matters when the track has been shortened since the player reached its
        // index.
        for (int event = 0; event < player.getCurrentIndex() && event < track.getNumEvents(); ++event)
            emit signal_PausedMidiMessage(player.getName(), track.getEventPointer(event)->message);
    }
}

void MidiFileManager::slot_AppendMidiMessage(QString trackName, MidiMessage message)
{
    const int n = trackNumber(trackName);
    // Other track numbers are dropped. The message is placed by its time stamp, not simply at the
    // end.
    if (n == 0 || n == 1)
        tracks[static_cast<size_t>(n)].addEvent(message);
}

void MidiFileManager::slot_ClearAllMessages()
{
    for (auto &track : tracks)
        track.clear();
}

void MidiFileManager::slot_ClearTrack(QString) {}

void MidiFileManager::slot_ClearTrack(int trackNum)
{
    if (trackNum == 0 || trackNum == 1)
        tracks[static_cast<size_t>(trackNum)].clear();
}

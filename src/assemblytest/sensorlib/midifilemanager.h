/* Two MIDI tracks, "Track 0" and "Track 1", read from and written to Standard MIDI Files and
   played back by one player each. Time stamps are kept as ticks and played as milliseconds.

   Sensor streams hold messages whose first byte is no status byte (an address or value
   imported from text). A file cannot hold those as they are (a reader takes them for running
   status), so a save wraps each in a sequencer-specific meta event of the manager's own and
   an open unwraps it; other events are written and read as the toolkit does. */
#ifndef RUVO_SENSORLIB_MIDIFILEMANAGER_H
#define RUVO_SENSORLIB_MIDIFILEMANAGER_H

#include "midifileplaybackthread.h"
#include "midimessage.h"

#include <QObject>
#include <QString>

#include <array>

class MidiFileManager : public QObject {
    Q_OBJECT

public:
    explicit MidiFileManager(QObject *parent = nullptr);

    const juce::MidiMessageSequence &track(int n) const { return tracks[static_cast<size_t>(n)]; }
    MidiFilePlaybackThread &player(int n) { return *players[static_cast<size_t>(n)]; }

signals:
    void signal_PlayedBackMidiMessage(QString name, MidiMessage message);
    void signal_PausedMidiMessage(QString name, MidiMessage message);
    void signal_ReachedEndOfMidiFile();
    void signal_CurrentPlaybackIndex(int index);
    void signal_CurrentPlaybackTime(double ms, double totalTime);
    void signal_StartPlayback();
    void signal_PausePlayback();
    void signal_SetPauseOffset(double ms);

public slots:
    void slot_OpenMidiFile(QString pathWithNameAndExtension);
    void slot_SaveMidiFile(QString pathWithNameAndExtension);
    void slot_PlayMidiFile();
    void slot_ReachedEndOfMidiFile();
    void slot_ReceivePlaybackStream(QString name, MidiMessage message);
    void slot_Pause();
    void slot_SetPauseOffset(double offset);
    void slot_DisplayPausedOffset();
    void slot_AppendMidiMessage(QString trackName, MidiMessage message);
    void slot_ClearAllMessages();
    void slot_ClearTrack(QString trackName);
    void slot_ClearTrack(int trackNum);

private:
    juce::MidiFile file;
    std::array<juce::MidiMessageSequence, 2> tracks;
    std::array<MidiFilePlaybackThread *, 2> players; // children, player i plays track i
};

#endif

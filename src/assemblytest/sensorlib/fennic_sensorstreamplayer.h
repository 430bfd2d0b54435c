/* Records a two-sided sensor stream into the two tracks of a MIDI-file manager with
   millisecond stamps, plays it back, saves and loads it as a MIDI file, imports it from
   comma-separated text, and replays it at whole milliseconds for the cookers' text lines.
   The tracks are the manager's; the player only asks the manager's slots. */
#ifndef RUVO_SENSORLIB_FENNIC_SENSORSTREAMPLAYER_H
#define RUVO_SENSORLIB_FENNIC_SENSORSTREAMPLAYER_H

#include "midifilemanager.h"
#include "midimessage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class Fennic_SensorStreamPlayer : public QObject {
    Q_OBJECT

public:
    explicit Fennic_SensorStreamPlayer(QObject *parent = nullptr);

    MidiFileManager &getFileManager() { return fileManager; }
    bool isRecording() const { return recording; }
    bool isPaused() const { return paused; }
    double getTotalTime() const { return totalTime; }

signals:
    void signal_PlayedBackMidiMessage(QString name, MidiMessage message);
    void signal_ReachedEndOfPlayback();
    void signal_CurrentPlaybackIndex(int index);
    void signal_CurrentPlaybackTime(double ms, double totalTime);
    void signal_CurrentRecordingTime(double ms);
    void signal_ExportCSVStream(QString name, MidiMessage message, double time);
    void signal_CSVFormattingFinished();

public slots:
    void slot_Record();
    void slot_Play();
    void slot_ReachedEndOfPlayback();
    void slot_Pause();
    void slot_SetPauseOffset(double offset);
    void slot_ReceivePlaybackStream(QString trackName, MidiMessage message);
    void slot_ReceiveRecordingStream(QString trackName, MidiMessage message);
    void slot_LoadStream();
    void slot_ImportCSVLeft();
    void slot_ImportCSVRight();
    void slot_SaveStreamFile();
    void slot_FormatStreamAsCSV();

protected:
    enum class FileDialog { open, save };
    /* Asks the user for a file; empty when cancelled. Every dialog of the player comes here. */
    virtual QString askForPath(FileDialog kind, const QString &title, const QString &filter);
    /* Milliseconds since the recording started. */
    virtual double elapsedRecordingMs() const;

private:
    void importCSV(const QString &trackName);
    void replayTrack(int trackNum);

    MidiFileManager fileManager;
    QElapsedTimer recordTimer;
    bool recording = false;
    bool paused = false;
    double totalTime = 0.0;
};

#endif

/* Plays one MIDI track on its owner's thread, despite the name: a 1 ms timer advances a clock
   by one a tick and plays the next event once the clock has reached its time stamp, at most
   one event a tick, so events with equal stamps leave one tick apart. Time stamps therefore
   count as milliseconds. A pause keeps the clock and the place; a pause offset moves both. */
#ifndef RUVO_SENSORLIB_MIDIFILEPLAYBACKTHREAD_H
#define RUVO_SENSORLIB_MIDIFILEPLAYBACKTHREAD_H

#include "midimessage.h"

#include <QObject>
#include <QString>
#include <QTimer>

class MidiFilePlaybackThread : public QObject {
    Q_OBJECT

public:
    explicit MidiFilePlaybackThread(const QString &name, QObject *parent = nullptr);

    /* The track to play; it must outlive the player or be replaced first. */
    void setSequence(const juce::MidiMessageSequence *track) { sequence = track; }
    const QString &getName() const { return name; }
    int getCurrentIndex() const { return currentIndex; }
    int getCurrentTime() const { return currentTime; }
    int getPauseOffset() const { return pauseOffset; }
    int getTotalTime() const { return totalTime; }
    bool isRunning() const { return timer->isActive(); }

signals:
    void signal_PlayedBackMidiMessage(QString name, MidiMessage message);
    void signal_ReachedEndOfMidiFile();
    void signal_CurrentTime(int);

public slots:
    void slot_TickClock();
    void slot_StartPlayback();
    void slot_PausePlayback();
    void slot_SetPauseOffset(double ms);

private:
    const juce::MidiMessageSequence *sequence = nullptr;
    QString name;
    int currentIndex = 0;
    int totalTime = 0;
    QTimer *timer; // a child
    int currentTime = 0;
    int pauseOffset = 0;
};

#endif

#include "midifileplaybackthread.h"

#include "truncation.h"

#include <QDebug>

#include <cmath>

MidiFilePlaybackThread::MidiFilePlaybackThread(const QString &name, QObject *parent)
    : QObject(parent), name(name), timer(new QTimer(this))
{
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &MidiFilePlaybackThread::slot_TickClock);
}

void MidiFilePlaybackThread::slot_StartPlayback()
{
    if (sequence == nullptr)
        return;
    totalTime = truncatedInt(sequence->getEndTime());
    if (totalTime != 0) {
        timer->start(1);
        qDebug() << name << "_totalTime" << totalTime;
    }
}

void MidiFilePlaybackThread::slot_TickClock()
{
    // The track may have been cleared or shortened since the last tick (a receiver of the
    // played message may do it): the count is read afresh, and nothing past the end is read.
    const int count = sequence == nullptr ? 0 : sequence->getNumEvents();
    if (currentIndex < count && currentTime >= sequence->getEventTime(currentIndex)) {
        const MidiMessage message = sequence->getEventPointer(currentIndex)->message;
        ++currentIndex;
        emit signal_PlayedBackMidiMessage(name, message);
    }
    const int remaining = sequence == nullptr ? 0 : sequence->getNumEvents() - currentIndex;
    if (remaining > 0) {
        if (currentTime < std::numeric_limits<int>::max())
            ++currentTime;
    } else {
        timer->stop();
        emit signal_ReachedEndOfMidiFile();
    }
}

void MidiFilePlaybackThread::slot_PausePlayback()
{
    timer->stop();
    pauseOffset = currentTime;
}

void MidiFilePlaybackThread::slot_SetPauseOffset(double ms)
{
    if (!std::isfinite(ms) || ms < 0.0)
        ms = 0.0;
    currentTime = truncatedInt(ms);
    if (sequence != nullptr)
        currentIndex = sequence->getNextIndexAtTime(ms);
}

/* Plays a list of audio files one after the other through the toolkit's audio transport,
   reading ahead on a thread of its own. A poller advances to the next file (round the list)
   when one has ended and keeps the position in whole seconds. WAV, FLAC and Ogg Vorbis are
   read; AIFF is not registered, its reader being unsafe on damaged files. */
#ifndef RUVO_SENSORLIB_FENNICSENSORS_AUDIOFILEPLAYER_H
#define RUVO_SENSORLIB_FENNICSENSORS_AUDIOFILEPLAYER_H

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class FennicSensors_AudioFilePlayer : public QObject {
    Q_OBJECT

public:
    /* Loads the first file of the list, stopped. */
    explicit FennicSensors_AudioFilePlayer(const QList<juce::File> &files, QObject *parent = nullptr);
    ~FennicSensors_AudioFilePlayer() override;

    void loadTrack();
    void nextTrack();

    void setPlaying(bool play) { playing = play; }
    void setEndFlag() { endFlag = true; }
    int getTrackIndex() const { return trackIndex; }
    int getPosition() const { return position; }
    bool hasSource() const { return readerSource != nullptr; }
    const QString &getArtist() const { return artist; }
    const QString &getTitle() const { return title; }
    const QString &getAlbum() const { return album; }
    juce::AudioTransportSource &getTransport() { return transport; }

public slots:
    void slot_TrackPoller();

private:
    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread{"audio file read-ahead"};
    juce::AudioTransportSource transport;
    bool endFlag = false;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    int trackIndex = 0;
    bool playing = false;
    QString artist;
    QString album;
    QString title;
    int position = 0;
    QList<juce::File> files;
};

#endif

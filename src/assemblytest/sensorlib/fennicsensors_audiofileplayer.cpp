/*
 * Keeps at most one file's reader source attached to the transport. slot_TrackPoller has to be
 * called repeatedly: it notices the end of the stream or a set end flag, moves to the next index
 * and has loadTrack detach the old source and build the new one.
 */
#include "fennicsensors_audiofileplayer.h"

#include "audioengine.h"
#include "truncation.h"

#include <QDebug>

namespace {

struct TrackTexts {
    const char *artist;
    const char *title;
    const char *album;
};

const TrackTexts trackTexts[] = {
    {"F e n n i c   T r i o", "F i r s t   L i g h t", "S e n s o r   S e s s i o n s"},
    {"R u v o   E n s e m b l e", "S l o w   R a m p", "S e n s o r   S e s s i o n s"},
    {"T h e   C a l i b r a t o r s", "E l e v e n   T i c k s", "B e n c h   T a p e s"},
};

} // namespace

FennicSensors_AudioFilePlayer::FennicSensors_AudioFilePlayer(const QList<juce::File> &files, QObject *parent)
    : QObject(parent), files(files)
{
    formatManager.registerFormat(new juce::WavAudioFormat(), true);
    formatManager.registerFormat(new juce::FlacAudioFormat(), false);
    formatManager.registerFormat(new juce::OggVorbisAudioFormat(), false);
    readAheadThread.startThread();
    if (!files.isEmpty())
        loadTrack();
}

FennicSensors_AudioFilePlayer::~FennicSensors_AudioFilePlayer()
{
    // The transport holds a plain pointer to the source, so it must let go before the source is
    // destroyed; the read-ahead thread then gets two seconds to stop.
    transport.setSource(nullptr);
    readerSource.reset();
    readAheadThread.stopThread(2000);
}

void FennicSensors_AudioFilePlayer::slot_TrackPoller()
{
    // The transport asks its source without looking whether it has one.
    if (readerSource != nullptr && transport.hasStreamFinished())
        endFlag = true;
    if (endFlag)
        nextTrack();
    position = truncatedInt(transport.getCurrentPosition());
}

void FennicSensors_AudioFilePlayer::nextTrack()
{
    if (files.isEmpty())
        return;
    ++trackIndex;
    if (trackIndex >= files.size())
        trackIndex = 0;
    loadTrack();
}

void FennicSensors_AudioFilePlayer::loadTrack()
{
    transport.stop();
    transport.setSource(nullptr);
    readerSource.reset();
    // Cleared on each load, or the poller would move on another track at its next call.
    endFlag = false;
    if (trackIndex < 0 || trackIndex >= files.size())
        return;

    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(files[trackIndex]));
    if (trackIndex < 3) {
        const TrackTexts &texts = trackTexts[trackIndex];
        artist = texts.artist;
        title = texts.title;
        album = texts.album;
    }
    // A header out of range is where a damaged file would fault the reader: such a file is
    // treated as one no format reads.
    if (reader != nullptr && !playableFormat(*reader))
        reader.reset();
    if (reader == nullptr) {
        qDebug() << "AudioFormatReader is nullptr" << static_cast<void *>(nullptr);
        return;
    }
    // Read before release() below empties the pointer; the source then owns the reader and deletes
    // it.
    const double sampleRate = reader->sampleRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    // Buffers 32768 samples ahead on the thread, for at most two channels; the file's rate lets
    // the transport correct for a device running at another.
    transport.setSource(readerSource.get(), 32768, &readAheadThread, sampleRate, 2);
    // setPlaying only stores the flag; it takes effect here, at the next load.
    if (playing)
        transport.start();
}

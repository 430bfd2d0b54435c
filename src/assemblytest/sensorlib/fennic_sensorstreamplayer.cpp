/*
 * Connects live recording, file dialogs, text import and playback to one two-track message store.
 * Recording stamps incoming messages with the time since the start and appends them; playback
 * starts the store, and messages handed back through slot_ReceivePlaybackStream are re-emitted
 * with the total time that slot_Play worked out. Importing turns changes between text lines into
 * address and value pairs, and formatting emits both tracks' messages with whole-millisecond
 * times.
 */
#include "fennic_sensorstreamplayer.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QList>

#include <algorithm>
#include <cmath>

namespace {

const char streamFilter[] = "*.mid";
// A line's values are sensor indexes carried in one data byte.
constexpr int mostValuesALine = 128;

QString sideTrack(const QString &name)
{
    if (name == "Insole_Right")
        return "Track 1";
    if (name == "Insole_Left")
        return "Track 0";
    return name;
}

// A field that is not a whole decimal number, such as an empty one or "1.5", counts as 0.
int decimalField(const QByteArray &field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    return ok ? value : 0;
}

juce::MidiMessage threeBytes(int a, int b, int c, double time)
{
    const juce::uint8 bytes[3] = {static_cast<juce::uint8>(a), static_cast<juce::uint8>(b), static_cast<juce::uint8>(c)};
    return juce::MidiMessage(bytes, 3, time);
}

} // namespace

Fennic_SensorStreamPlayer::Fennic_SensorStreamPlayer(QObject *parent) : QObject(parent) {}

QString Fennic_SensorStreamPlayer::askForPath(FileDialog kind, const QString &title, const QString &filter)
{
    if (kind == FileDialog::save)
        return QFileDialog::getSaveFileName(nullptr, title, "/", filter);
    return QFileDialog::getOpenFileName(nullptr, title, "/", filter);
}

double Fennic_SensorStreamPlayer::elapsedRecordingMs() const
{
    return static_cast<double>(recordTimer.elapsed());
}

void Fennic_SensorStreamPlayer::slot_Record()
{
    // One slot toggles: a call while idle starts a fresh recording with the clock at zero, the
    // next stops it and invalidates the clock.
    if (!recording) {
        paused = false;
        recording = true;
        fileManager.slot_ClearAllMessages();
        recordTimer.start();
    } else {
        recording = false;
        recordTimer.invalidate();
    }
}

void Fennic_SensorStreamPlayer::slot_ReceiveRecordingStream(QString trackName, MidiMessage message)
{
    if (!recordTimer.isValid() || !recording)
        return;
    const double elapsed = elapsedRecordingMs();
    qDebug() << "Recording" << trackName << elapsed;
    message.setTimeStamp(elapsed);
    fileManager.slot_AppendMidiMessage(sideTrack(trackName), message);
    emit signal_CurrentRecordingTime(elapsed);
}

void Fennic_SensorStreamPlayer::slot_Play()
{
    qDebug() << "PLAY...";
    paused = false;
    totalTime = 0.0;
    // Set before playback starts, because each played message is reported with it; tracks ending
    // at 4200 and 5000 give 5000.
    totalTime = std::max(fileManager.track(0).getEndTime(), fileManager.track(1).getEndTime());
    fileManager.slot_PlayMidiFile();
}

void Fennic_SensorStreamPlayer::slot_ReceivePlaybackStream(QString trackName, MidiMessage message)
{
    emit signal_PlayedBackMidiMessage(trackName, message);
    emit signal_CurrentPlaybackTime(message.getTimeStamp(), totalTime);
}

void Fennic_SensorStreamPlayer::slot_Pause()
{
    qDebug() << "PAUSE...";
    paused = true;
    fileManager.slot_Pause();
}

void Fennic_SensorStreamPlayer::slot_SetPauseOffset(double offset) { fileManager.slot_SetPauseOffset(offset); }

void Fennic_SensorStreamPlayer::slot_ReachedEndOfPlayback() { emit signal_ReachedEndOfPlayback(); }

void Fennic_SensorStreamPlayer::slot_LoadStream()
{
    const QString path = askForPath(FileDialog::open, "Load Stream", streamFilter);
    if (!path.isEmpty())
        fileManager.slot_OpenMidiFile(path);
}

void Fennic_SensorStreamPlayer::slot_SaveStreamFile()
{
    const QString path = askForPath(FileDialog::save, "Save Stream", streamFilter);
    qDebug() << "savefilename" << path;
    if (!path.isEmpty())
        fileManager.slot_SaveMidiFile(path);
}

void Fennic_SensorStreamPlayer::slot_ImportCSVLeft() { importCSV("Track 0"); }

void Fennic_SensorStreamPlayer::slot_ImportCSVRight() { importCSV("Track 1"); }

void Fennic_SensorStreamPlayer::importCSV(const QString &trackName)
{
    const QString path = askForPath(FileDialog::open, "Import CSV RIGHT", "*.csv");
    qDebug() << "load" << path;
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Cleared only once the file is open, so a cancelled dialog or an unreadable file leaves the
    // existing messages alone.
    fileManager.slot_ClearAllMessages();

    // The first line is compared with twenty fields of "1", so a "1" among its first twenty values
    // emits nothing, while values past the twentieth count as changed.
    QList<QByteArray> previous;
    for (int i = 0; i < 20; ++i)
        previous.append("1");
    int equalLines = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        QList<QByteArray> values = line.split(',');
        // Taking the time off first makes a value's position its sensor index and keeps the time
        // out of the comparison with the previous line. Even an empty line splits into one field,
        // so there is always one to take.
        const double time = decimalField(values.takeFirst());
        if (values.size() > mostValuesALine)
            values.erase(values.begin() + mostValuesALine, values.end());

        if (values == previous) {
            qDebug() << "lines equal-----------------" << previous << equalLines++;
            continue;
        }
        for (int index = 0; index < values.size(); ++index) {
            // An index the previous line lacks counts as changed.
            if (index < previous.size() && values[index] == previous[index])
                continue;
            const int v = decimalField(values[index]);
            // The address goes before its value because a value belongs to the last address. The
            // value is split into three 7-bit groups, highest first: 300 becomes 0, 2 and 44,
            // since 2 * 128 + 44 = 300. Bits above the lowest 21 are dropped.
            fileManager.slot_AppendMidiMessage(trackName, threeBytes(16, index, 0, time));
            fileManager.slot_AppendMidiMessage(trackName, threeBytes((v >> 14) & 127, (v >> 7) & 127, v & 127, time));
        }
        previous = values;
    }
}

void Fennic_SensorStreamPlayer::slot_FormatStreamAsCSV()
{
    qDebug() << "Fennic_SensorStreamPlayer format as CSV";
    replayTrack(0);
    replayTrack(1);
    // Comes after the whole of track 0 and then the whole of track 1 have been emitted.
    emit signal_CSVFormattingFinished();
}

void Fennic_SensorStreamPlayer::replayTrack(int trackNum)
{
    // A copy, so that a receiver changing the tracks cannot pull the replay from under it.
    const juce::MidiMessageSequence track = fileManager.track(trackNum);
    const QString name = QString("Track %1").arg(trackNum);
    // Emitted times rise by at least one per event, so events sharing a stamp are spread out:
    // stamps 0, 0, 10.5 and 10.5 are sent with times 0, 1, 11 and 12.
    double counter = 0.0;
    for (const auto *event : track) {
        const double stamp = event->message.getTimeStamp();
        // The counter would count up to the stamp a millisecond at a time, emitting nothing on
        // the way; it goes there at once, so a far stamp costs no time.
        if (stamp > counter)
            counter = std::ceil(stamp);
        emit signal_ExportCSVStream(name, event->message, counter);
        counter += 1.0;
    }
}

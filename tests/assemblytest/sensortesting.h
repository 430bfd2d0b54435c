/* What the sensor library's tests share: message builders, byte views and a recorder of a
   signal's arguments. */
#ifndef RUVO_TESTS_SENSORTESTING_H
#define RUVO_TESTS_SENSORTESTING_H

#include "midimessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ruvotest {

inline unsigned sensorSeed(unsigned fixed)
{
    const char *given = std::getenv("ZOV_FUZZ_SEED");
    return given ? fixed ^ static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : fixed;
}

inline std::vector<int> bytesOf(const juce::MidiMessage &message)
{
    return std::vector<int>(message.getRawData(), message.getRawData() + message.getRawDataSize());
}

inline juce::MidiMessage rawMessage(std::vector<int> bytes, double time = 0.0)
{
    std::vector<uint8_t> raw(bytes.begin(), bytes.end());
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()), time);
}

/* A sensor address message (channel 16) and a value message carrying an 18-bit value. */
inline juce::MidiMessage addressMessage(int sensor, int second = 0)
{
    return juce::MidiMessage::controllerEvent(16, sensor, second);
}

inline juce::MidiMessage valueMessage(int value)
{
    return rawMessage({0xB0 | ((value >> 14) & 0x0F), (value >> 7) & 0x7F, value & 0x7F});
}

/* The played messages as (name, bytes, time stamp). */
struct Played {
    QString name;
    std::vector<int> bytes;
    double time;
    bool operator==(const Played &other) const
    {
        return name == other.name && bytes == other.bytes && time == other.time;
    }
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace ruvotest

#endif

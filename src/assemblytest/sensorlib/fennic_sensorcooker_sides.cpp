/*
 * Turns controller messages into one value per sensor for a left and a right side. The message's
 * name picks the side; an address message then sets which sensor the following value messages
 * write, after conditioning by that sensor's Modline. The live slot stops there, while the replay
 * slot runs the same path on its own state and then formats both sides as text.
 */
#include "fennic_sensorcooker_sides.h"

#include "modline.h"
#include "sensormessage.h"
#include "truncation.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

Fennic_SensorCooker_Sides::Fennic_SensorCooker_Sides(int sensorsPerSide, QObject *parent)
    : QObject(parent), sensorCount(sensorsPerSide)
{
    for (int i = 0; i < sensorCount; ++i) {
        leftModlines.push_back(new Modline(this));
        rightModlines.push_back(new Modline(this));
    }
    for (auto *sides : {&direct, &replay})
        for (auto &side : *sides)
            side.values.assign(static_cast<size_t>(sensorCount), 0);
}

int Fennic_SensorCooker_Sides::sideOf(const QString &name) const
{
    // Every message asks, so the names are told apart by length and compared in place.
    const auto is = [&name](const char16_t *text, int length) {
        // The length test comes first, so the comparison never reads past the end of a shorter
        // name.
        return name.size() == length && std::equal(text, text + length, name.utf16());
    };
    uint8_t side;
    if (is(u"Track 0", 7) || is(u"Insole_Left", 11))
        side = leftSide;
    else if (is(u"Track 1", 7) || is(u"Insole_Right", 12))
        side = rightSide;
    else
        return -1;
    return side == rightSide ? 1 : 0;
}

void Fennic_SensorCooker_Sides::cook(std::array<Side, 2> &sides, const QString &name, const MidiMessage &message)
{
    const int which = sideOf(name);
    if (which < 0 || !sensormessage::isController(message))
        return;
    Side &side = sides[static_cast<size_t>(which)];
    if (sensormessage::isAddress(message)) {
        side.address = {sensormessage::dataByte(message, 1), sensormessage::dataByte(message, 2)};
        return;
    }
    int value = sensormessage::value(message);
    if (value >= 32768)
        value -= 65535;
    if (value < 0)
        value = 0;
    // Only the first address byte selects the sensor. It stays in force until the next address
    // message and starts at 0, so values arriving before any address go to sensor 0.
    const int sensor = side.address[0];
    if (sensor >= sensorCount)
        return;
    Modline *modline = (which == 1 ? rightModlines : leftModlines)[static_cast<size_t>(sensor)];
    side.values[static_cast<size_t>(sensor)] = truncatedInt(modline->process(value));
}

void Fennic_SensorCooker_Sides::slot_CookSensor(const QString &name, const MidiMessage &message)
{
    cook(direct, name, message);
}

QString Fennic_SensorCooker_Sides::csvLine(double time, const Side &side) const
{
    // The line is ASCII: built as bytes on the stack and widened once.
    QVarLengthArray<char, 512> bytes(32 + 12 * sensorCount + 1);
    // The writes below rely on this size: a value takes at most a comma and 11 characters
    // (-2147483648), so 27 sensors need up to 324 bytes, beside 32 for the time and one for the
    // newline.
    char *at = bytes.data();
    char *const end = at + bytes.size();
    // A whole time below a million (every time a replay brings, which counts in whole
    // milliseconds) prints the same under "%1" as an integer, -0 as 0 included; any other
    // goes through it.
    if (std::trunc(time) == time && std::fabs(time) < 1e6) {
        at = std::to_chars(at, end, static_cast<int>(time)).ptr;
    } else {
        const QByteArray formatted = QString("%1").arg(time).toLatin1();
        at = std::copy(formatted.cbegin(), formatted.cend(), at);
    }
    for (int value : side.values) {
        *at++ = ',';
        at = std::to_chars(at, end, value).ptr;
    }
    *at++ = '\n';
    return QString::fromLatin1(bytes.data(), static_cast<int>(at - bytes.data()));
}

void Fennic_SensorCooker_Sides::slot_CookSensorCSV(const QString &name, const MidiMessage &message, double time)
{
    // Cooking comes first, so the lines include this message. Both tracks gain a line even when
    // the message concerns one side or is ignored, which keeps their line numbers and times in
    // step.
    cook(replay, name, message);
    for (int track = 0; track < 2; ++track)
        csvLines[static_cast<size_t>(track)].append(csvLine(time, replay[static_cast<size_t>(track)]));
}

#include "fennic_sensorcooker_sides.h"

#include "modline.h"
#include "sensormessage.h"
#include "truncation.h"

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
    uint8_t side;
    if (name == "Track 0" || name == "Insole_Left")
        side = leftSide;
    else if (name == "Track 1" || name == "Insole_Right")
        side = rightSide;
    else
        return -1;
    return side == rightSide ? 1 : 0;
}

void Fennic_SensorCooker_Sides::cook(std::array<Side, 2> &sides, const QString &name, const MidiMessage &message)
{
    const int which = sideOf(name);
    if (which < 0 || !message.isController())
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
    const int sensor = side.address[0];
    if (sensor >= sensorCount)
        return;
    Modline *modline = (which == 1 ? rightModlines : leftModlines)[static_cast<size_t>(sensor)];
    side.values[static_cast<size_t>(sensor)] = truncatedInt(modline->process(value));
}

void Fennic_SensorCooker_Sides::slot_CookSensor(QString name, MidiMessage message)
{
    cook(direct, name, message);
}

QString Fennic_SensorCooker_Sides::csvLine(double time, const Side &side) const
{
    QString line = QString("%1").arg(time);
    line.reserve(line.size() + sensorCount * 8 + 1);
    for (int value : side.values) {
        line += QLatin1Char(',');
        line += QString::number(value);
    }
    line += QLatin1Char('\n');
    return line;
}

void Fennic_SensorCooker_Sides::slot_CookSensorCSV(QString name, MidiMessage message, double time)
{
    cook(replay, name, message);
    for (int track = 0; track < 2; ++track)
        csvLines[static_cast<size_t>(track)].append(csvLine(time, replay[static_cast<size_t>(track)]));
}

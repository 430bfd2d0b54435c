/*
 * Turns a stream of sensor messages into calibrated and smoothed values. An address message
 * selects a sensor, and the value messages after it belong to that sensor until the next address.
 * Each value passes a noise threshold and, outside calibration, is mapped through the sensor's
 * recorded low and high and its Modline before it is stored in sensorValues. During calibration
 * the unmapped values widen the low and high instead. slot_BufferValues, called separately,
 * samples sensorValues into running averages.
 */
#include "fennic_sensorcooker_dataglove.h"

#include "modline.h"
#include "sensormessage.h"
#include "truncation.h"

#include <QDebug>

#include <cstdlib>

Fennic_SensorCooker_DataGlove::Fennic_SensorCooker_DataGlove(QObject *parent) : QObject(parent)
{
    // Fills each buffer to its full length, which slot_BufferValues then keeps by adding one value
    // and removing one.
    for (auto &buffer : valueBuffers)
        for (int i = 0; i < bufferLength; ++i)
            buffer.append(0);
    // With low 0 and high 1024 the mapping changes nothing within that span: raw 512 gives 512
    // until a calibration replaces the limits.
    calibrationHigh.fill(1024);
    calibrationLow.fill(0);
    lastValues.fill(0);
    for (auto &modline : modlines)
        modline = new Modline(this);
    connect(&calibrationTimer, &QTimer::timeout, this, &Fennic_SensorCooker_DataGlove::slot_CalibrateTickClock);
}

// Returns the first address number as an array index, or -1 when it is out of range. Callers must
// check for -1 before indexing the per-sensor arrays.
int Fennic_SensorCooker_DataGlove::currentSensor() const
{
    const int sensor = truncatedInt(currentAddress.first);
    return sensor >= 0 && sensor < sensorCount ? sensor : -1;
}

// Maps low..high onto 0..1024, then applies the Modline. With low 200 and high 600, raw 300 is 100
// above low, and 100 / 400 * 1024 gives 256; raw 150 gives 0 and raw 700 gives 1024. The sensor
// index must be valid.
int Fennic_SensorCooker_DataGlove::calibrated(int sensor, int raw) const
{
    const double low = calibrationLow[sensor];
    const double range = static_cast<double>(calibrationHigh[sensor]) - low;
    int value = 0;
    // A sensor that never moved during calibration (or never reported) has no range to map
    // over, and reads as the bottom of it.
    if (range > 0.0) {
        double above = raw - low;
        if (above < 0.0)
            above = 0.0;
        if (above > range)
            above = range;
        value = truncatedInt(above / range * 1024.0);
    }
    const Modline &m = *modlines[sensor];
    // Gain and offset act on the mapped value: 256 with gain 2 and offset 10 becomes 522. A sensor
    // without a range still gets the offset. The Modline's limits are applied last, so they bound
    // the final result.
    value = truncatedInt(value * m.getGain() + m.getOffset());
    if (value < m.getMinimum())
        value = truncatedInt(m.getMinimum());
    if (value > m.getMaximum())
        value = truncatedInt(m.getMaximum());
    return value;
}

void Fennic_SensorCooker_DataGlove::slot_CookSensor(const QString &, const MidiMessage &message)
{
    if (sensormessage::isAddress(message)) {
        currentAddress = {static_cast<float>(sensormessage::dataByte(message, 1)),
                          static_cast<float>(sensormessage::dataByte(message, 2))};
        return;
    }
    int value = sensormessage::value(message);
    if (value > 32767)
        value -= 65535;
    const int sensor = currentSensor();
    if (sensor < 0)
        return;
    // Compares with the last accepted value, not the previous reading, so jitter is held back
    // while a slow drift still gets through once it adds up to more than the threshold.
    if (std::abs(value - lastValues[sensor]) > noiseThreshold)
        lastValues[sensor] = value;
    currentValue = lastValues[sensor];
    // Calibration needs the unmapped value, because the limits it records are in raw units.
    if (!calibrating)
        currentValue = calibrated(sensor, currentValue);
    sensorValues.insert(currentAddress, currentValue);
    if (calibrating)
        slot_Calibrate();
}

// Keys are sensor addresses with second number 0, and values are joint indexes. In this class the
// map decides which sensors slot_CalibrateEnd logs, so nothing is logged there until this has run.
void Fennic_SensorCooker_DataGlove::slot_CreateSensorAddressToJointIndexMap()
{
    static const int joints[][2] = {{0, 19}, {5, 18}, {1, 15}, {6, 14}, {2, 11},
                                    {7, 10}, {3, 7},  {8, 6},  {4, 3},  {10, 2}};
    for (const auto &joint : joints)
        jointIndexMap.insert({static_cast<float>(joint[0]), 0.0f}, joint[1]);
}

void Fennic_SensorCooker_DataGlove::slot_PrintSensorValues()
{
    for (auto entry = sensorValues.cbegin(); entry != sensorValues.cend(); ++entry) {
        if (entry.key().first != 13.0f)
            continue;
        qDebug() << "Sensor Address:" << entry.key().first << entry.key().second;
        qDebug() << "\tSensor Value:" << entry.value();
    }
}

// Gives each sensor an entry of 0, so that slot_BufferValues finds a value and does not fall back
// to -1 before the first message.
void Fennic_SensorCooker_DataGlove::slot_InitSensorValueMap()
{
    sensorValues.clear();
    for (int i = 0; i < sensorCount; ++i) {
        const SensorAddress address{static_cast<float>(i), 0.0f};
        sensorValues.insert(address, 0);
        bufferedValues.insert(address, 0);
    }
}

void Fennic_SensorCooker_DataGlove::slot_CalibrateBegin()
{
    // Starts the limits inside out, so that the first reading above 0 sets both. Readings of 300
    // and then 500 leave low 300 and high 500. A sensor that stays silent keeps high below low,
    // which calibrated treats as having no range.
    calibrationHigh.fill(0);
    calibrationLow.fill(1000000);
    calibrating = true;
    calibrationTicks = 0;
    calibrationTimer.start(1000);
}

// Ten timeouts raise the count to 10 and the eleventh ends the calibration, so it lasts about 11
// seconds.
void Fennic_SensorCooker_DataGlove::slot_CalibrateTickClock()
{
    if (calibrationTicks >= 10) {
        calibrationTimer.stop();
        slot_CalibrateEnd();
    } else {
        ++calibrationTicks;
    }
    qDebug() << "___________________________clock tick" << calibrationTicks;
}

// Works on the value slot_CookSensor has just stored, after the noise threshold, so small jitter
// does not widen the limits.
void Fennic_SensorCooker_DataGlove::slot_Calibrate()
{
    const int sensor = currentSensor();
    if (sensor < 0)
        return;
    qDebug() << "calibrate sensorValue" << sensor << ": " << currentValue << currentAddress.first
             << currentAddress.second;
    if (currentValue < calibrationLow[sensor])
        calibrationLow[sensor] = currentValue;
    if (currentValue > calibrationHigh[sensor])
        calibrationHigh[sensor] = currentValue;
}

void Fennic_SensorCooker_DataGlove::slot_CalibrateEnd()
{
    // From the next value message on, slot_CookSensor maps through the new limits.
    calibrating = false;
    qDebug() << "slot_CalibrateEnd()";
    for (int i = 0; i < sensorCount; ++i) {
        if (!jointIndexMap.contains({static_cast<float>(i), 0.0f}))
            continue;
        // A mapped sensor that sent nothing during calibration shows a range of -1000000 here.
        qDebug() << "calibration high, low, range" << i << ":" << calibrationHigh[i] << calibrationLow[i]
                 << static_cast<long long>(calibrationHigh[i]) - calibrationLow[i];
    }
}

// Each call takes one sample per sensor, so the average covers the last bufferLength calls, not
// messages. The buffers start with zeros, so a steady value is approached step by step: with a
// length of 4, a constant 100 gives 25, 50, 75 and 100.
void Fennic_SensorCooker_DataGlove::slot_BufferValues()
{
    for (int i = 0; i < sensorCount; ++i) {
        const SensorAddress address{static_cast<float>(i), 0.0f};
        auto &buffer = valueBuffers[i];
        // A sensor without an entry contributes -1 to its average.
        buffer.append(sensorValues.value(address, -1));
        buffer.removeFirst();
        // The wide sum cannot overflow as an int sum might; the division drops the fraction.
        long long sum = 0;
        for (int value : buffer)
            sum += value;
        bufferedValues.insert(address, static_cast<int>(sum / bufferLength));
    }
}

/* The data glove's cooker: 19 sensors, each value message cooked for the sensor of the last
   address message. A reading must move more than the noise threshold to count; cooked values
   are mapped through the sensor's calibrated range to 0..1,024 and then through its Modline's
   gain, offset and clamp. Calibration runs for eleven ticks of a one-second timer, widening
   each sensor's bounds to the raw values it sees. */
#ifndef RUVO_SENSORLIB_FENNIC_SENSORCOOKER_DATAGLOVE_H
#define RUVO_SENSORLIB_FENNIC_SENSORCOOKER_DATAGLOVE_H

#include "midimessage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <utility>

class Modline;

class Fennic_SensorCooker_DataGlove : public QObject {
    Q_OBJECT

public:
    static constexpr int sensorCount = 19;
    static constexpr int bufferLength = 20;
    /* The two data bytes of an address message, ordered by the first and then the second. */
    using SensorAddress = std::pair<float, float>;

    explicit Fennic_SensorCooker_DataGlove(QObject *parent = nullptr);

    const QMap<SensorAddress, int> &getSensorValues() const { return sensorValues; }
    const QMap<SensorAddress, int> &getBufferedValues() const { return bufferedValues; }
    const QMap<SensorAddress, int> &getJointIndexMap() const { return jointIndexMap; }
    int getCurrentValue() const { return currentValue; }
    bool isCalibrating() const { return calibrating; }
    bool isCalibrationTimerRunning() const { return calibrationTimer.isActive(); }
    int getCalibrationHigh(int sensor) const { return calibrationHigh[sensor]; }
    int getCalibrationLow(int sensor) const { return calibrationLow[sensor]; }
    int getLastValue(int sensor) const { return lastValues[sensor]; }
    Modline *modline(int sensor) const { return modlines[sensor]; }
    void setNoiseThreshold(int threshold) { noiseThreshold = threshold; }

public slots:
    // By reference: a queued or string-based connection sees the same signature, and a
    // direct call copies nothing.
    void slot_CookSensor(const QString &source, const MidiMessage &message);
    void slot_CreateSensorAddressToJointIndexMap();
    void slot_PrintSensorValues();
    void slot_InitSensorValueMap();
    void slot_CalibrateBegin();
    void slot_CalibrateTickClock();
    void slot_Calibrate();
    void slot_CalibrateEnd();
    void slot_BufferValues();

private:
    /* The sensor of the current address, or -1 when it lies beyond the sensors. */
    int currentSensor() const;
    int calibrated(int sensor, int raw) const;

    QMap<SensorAddress, int> sensorValues;
    QMap<SensorAddress, int> bufferedValues;
    QMap<SensorAddress, int> jointIndexMap;
    SensorAddress currentAddress{0.0f, 0.0f};
    int currentValue = 0;
    std::array<QList<int>, sensorCount> valueBuffers;
    QTimer calibrationTimer;
    int calibrationTicks = 0;
    // Until the first calibration a sensor's range is 0..1,024, so raw values pass unscaled.
    std::array<int, sensorCount> calibrationHigh;
    std::array<int, sensorCount> calibrationLow;
    bool calibrating = false;
    std::array<Modline *, sensorCount> modlines; // children of the cooker
    int noiseThreshold = 0;
    std::array<int, sensorCount> lastValues;
};

#endif

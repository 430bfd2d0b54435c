/* A store of sensor values shared between threads: raw values as they come in, processed values
   as they go out. Each set has its own lock; no operation holds both (a destructor may take both
   to follow the last call), and values leave the store as copies. */
#ifndef RUVO_FENNICSENSORS_SENSORVALUESMONITOR_H
#define RUVO_FENNICSENSORS_SENSORVALUESMONITOR_H

#include <QObject>

#include <mutex>

#include <vector>

class FennicSensors_SensorValuesMonitor : public QObject {
    Q_OBJECT

public:
    explicit FennicSensors_SensorValuesMonitor(QObject *parent = nullptr);

    virtual std::vector<float> getRawValues() = 0;
    virtual void setRawValues(const std::vector<float> &values) = 0;
    virtual std::vector<float> getProcessedValues() = 0;
    virtual void setProcessedValues(const std::vector<float> &values) = 0;

protected:
    // Standard mutexes rather than Qt's: the thread sanitizer sees them, so a race on the values
    // would show.
    std::mutex rawLock;       // guards the raw values
    std::mutex processedLock; // guards the processed values
};

#endif

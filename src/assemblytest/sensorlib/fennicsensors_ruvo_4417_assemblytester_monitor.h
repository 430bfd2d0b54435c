/* The tester's sensor value store: 256 raw and 256 processed values, all 0 at the start. */
#ifndef RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_MONITOR_H
#define RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_MONITOR_H

#include "sensorlib/fennicsensors_sensorvaluesmonitor.h"

class FennicSensors_Ruvo_4417_AssemblyTester_Monitor : public FennicSensors_SensorValuesMonitor {
    Q_OBJECT

public:
    static constexpr int valueCount = 256;

    explicit FennicSensors_Ruvo_4417_AssemblyTester_Monitor(QObject *parent = nullptr);
    ~FennicSensors_Ruvo_4417_AssemblyTester_Monitor() override;

    std::vector<float> getRawValues() override;
    void setRawValues(const std::vector<float> &values) override;
    std::vector<float> getProcessedValues() override;
    void setProcessedValues(const std::vector<float> &values) override;

private:
    std::vector<float> rawValues;       // guarded by rawLock
    std::vector<float> processedValues; // guarded by processedLock
};

#endif

/* The tester's sensor processor: every 10 ms, on the thread it lives in, it reads the monitor's
   raw values and hands back its processed ones. */
#ifndef RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_PROCESSOR_H
#define RUVO_FENNICSENSORS_RUVO_4417_ASSEMBLYTESTER_PROCESSOR_H

#include "sensorlib/fennicsensors_sensorvaluesmonitor.h"

#include <QBasicTimer>
#include <QObject>

#include <vector>

class FennicSensors_Ruvo_4417_AssemblyTester_Processor : public QObject {
    Q_OBJECT

public:
    FennicSensors_Ruvo_4417_AssemblyTester_Processor(FennicSensors_SensorValuesMonitor *monitor, QObject *parent = nullptr);
    ~FennicSensors_Ruvo_4417_AssemblyTester_Processor() override;

    // Moved to a thread of its own (moveToWorkerThread): every event it takes there comes
    // after its hand-over.
    bool event(QEvent *event) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    FennicSensors_SensorValuesMonitor *monitor;
    QBasicTimer timer; // moves with the object to its thread
    std::vector<float> rawValues;
    std::vector<float> processedValues;
};

#endif

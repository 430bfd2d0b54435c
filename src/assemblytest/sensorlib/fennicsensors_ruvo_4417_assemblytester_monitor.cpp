#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_monitor.h"

FennicSensors_Ruvo_4417_AssemblyTester_Monitor::FennicSensors_Ruvo_4417_AssemblyTester_Monitor(QObject *parent)
    : FennicSensors_SensorValuesMonitor(parent), rawValues(valueCount, 0.0f), processedValues(valueCount, 0.0f)
{
}

FennicSensors_Ruvo_4417_AssemblyTester_Monitor::~FennicSensors_Ruvo_4417_AssemblyTester_Monitor()
{
    // The last caller may be another thread (the processor's tick, through a virtual call): both
    // locks order this destruction after its last call, the call through the object's type
    // included.
    std::scoped_lock locker(rawLock, processedLock);
}

std::vector<float> FennicSensors_Ruvo_4417_AssemblyTester_Monitor::getRawValues()
{
    std::lock_guard<std::mutex> locker(rawLock);
    return rawValues;
}

void FennicSensors_Ruvo_4417_AssemblyTester_Monitor::setRawValues(const std::vector<float> &values)
{
    std::lock_guard<std::mutex> locker(rawLock);
    rawValues = values;
}

std::vector<float> FennicSensors_Ruvo_4417_AssemblyTester_Monitor::getProcessedValues()
{
    std::lock_guard<std::mutex> locker(processedLock);
    return processedValues;
}

void FennicSensors_Ruvo_4417_AssemblyTester_Monitor::setProcessedValues(const std::vector<float> &values)
{
    std::lock_guard<std::mutex> locker(processedLock);
    processedValues = values;
}

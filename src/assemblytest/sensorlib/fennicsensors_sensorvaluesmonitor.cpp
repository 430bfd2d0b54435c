/*
 * Hands the parent to QObject, which then deletes the store with it.
 */
#include "fennicsensors_sensorvaluesmonitor.h"

FennicSensors_SensorValuesMonitor::FennicSensors_SensorValuesMonitor(QObject *parent) : QObject(parent) {}

/*
 * Exchanges values with the monitor on each tick of its own timer: the raw values are copied in,
 * then the processed ones are stored, each through a separate monitor call.
 */
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_processor.h"

#include "threadhandover.h"

#include <QTimerEvent>

namespace {
constexpr int valueCount = 256;
constexpr int periodMs = 10;
} // namespace

FennicSensors_Ruvo_4417_AssemblyTester_Processor::FennicSensors_Ruvo_4417_AssemblyTester_Processor(
    FennicSensors_SensorValuesMonitor *monitor, QObject *parent)
    : QObject(parent), monitor(monitor), rawValues(valueCount, 0.0f), processedValues(valueCount, 0.0f)
{
    timer.start(periodMs, this);
}

FennicSensors_Ruvo_4417_AssemblyTester_Processor::~FennicSensors_Ruvo_4417_AssemblyTester_Processor()
{
    if (timer.isActive())
        timer.stop();
}

bool FennicSensors_Ruvo_4417_AssemblyTester_Processor::event(QEvent *event)
{
    // timerEvent is reached through the base call below, so a tick touches the monitor only after
    // the hand-over.
    takeOver(this);
    return QObject::event(event);
}

void FennicSensors_Ruvo_4417_AssemblyTester_Processor::timerEvent(QTimerEvent *event)
{
    // Ticks of other timers on this object must not trigger an exchange.
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    rawValues = monitor->getRawValues();
    monitor->setProcessedValues(processedValues);
}

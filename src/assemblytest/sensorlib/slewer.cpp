/*
 * Moves two values towards their targets, one timer tick at a time. A slew slot stores the target,
 * works out the step per tick and starts the timer; the tick slot adds the step, pins an overshoot
 * to the target and stops the timer on arrival.
 */
#include "slewer.h"

#include "truncation.h"

#include <cmath>

Slewer::Slewer(QObject *parent) : QObject(parent)
{
    timer.setInterval(1);
    timer2.setInterval(1);
    timer.setTimerType(Qt::PreciseTimer);
    timer2.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &Slewer::slotUpdate);
    connect(&timer2, &QTimer::timeout, this, &Slewer::slot_ClockTick);
}

void Slewer::slotSlew(double newTarget, double time)
{
    // An unchanged target is ignored even with a new time, so a running ramp keeps its pace.
    if (!std::isfinite(newTarget) || !std::isfinite(time) || newTarget == target)
        return;
    target = newTarget;
    if (time <= 0.0) {
        // No time to ramp over: land at once and say so.
        timer.stop();
        current = target;
        lastEmitted = truncatedInt(current);
        emit signalOutput(x, y, current);
        return;
    }
    // The time counts ticks: 0 to 100 over 50 gives a step of 2. A new target in mid-ramp starts
    // from the value reached so far.
    step = (target - current) / time;
    if (!timer.isActive())
        timer.start();
}

void Slewer::slotUpdate()
{
    // Equal integer parts count as arrival, so a fractional target need not be met exactly.
    if (truncatedInt(current) == truncatedInt(target)) {
        timer.stop();
    } else {
        current += step;
        // A step larger than the distance left lands on the target instead of passing it.
        if ((step > 0.0 && current > target) || (step < 0.0 && current < target))
            current = target;
    }
    const int whole = truncatedInt(current);
    if (whole != lastEmitted) {
        emit signalOutput(x, y, current);
        lastEmitted = whole;
    }
}

void Slewer::slot_Slew(double newTarget, uint slewTime)
{
    if (!std::isfinite(newTarget))
        return;
    target2 = newTarget;
    direction = current2 > target2 ? -1 : (target2 > current2 ? 1 : 0);
    if (direction != 0 && slewTime == 0) {
        timer2.stop();
        current2 = target2;
        direction = 0;
        emit signal_SlewedValue(current2);
        return;
    }
    if (direction != 0 && !timer2.isActive())
        timer2.start();
    // The timer may already be started here, as its ticks come only from the event loop.
    step2 = slewTime == 0 ? 0.0 : (target2 - current2) / slewTime;
}

void Slewer::slot_ClockTick()
{
    if (direction == 0) {
        timer2.stop();
        return;
    }
    current2 += step2;
    // The direction tells which side is past the target: steps of 3 from 0 to 10 report 3, 6, 9,
    // then 10.
    if ((direction == 1 && current2 >= target2) || (direction == -1 && target2 >= current2)) {
        current2 = target2;
        direction = 0;
        timer2.stop();
    }
    emit signal_SlewedValue(current2);
}

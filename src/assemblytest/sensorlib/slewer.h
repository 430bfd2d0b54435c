/* Slewer moves a value towards a target on a 1 ms timer and reports the steps. Its two ramps
   are independent: the first reports only when the value's integer part changes and carries
   an x, y pair with each report; the second reports every step until it lands on the target. */
#ifndef RUVO_SENSORLIB_SLEWER_H
#define RUVO_SENSORLIB_SLEWER_H

#include <QObject>
#include <QTimer>

class Slewer : public QObject {
    Q_OBJECT

public:
    explicit Slewer(QObject *parent = nullptr);

    double getCurrent() const { return current; }
    double getCurrent2() const { return current2; }
    int getDirection() const { return direction; }
    bool isRampRunning() const { return timer.isActive(); }
    bool isRamp2Running() const { return timer2.isActive(); }
    void setXY(int newX, int newY) { x = newX; y = newY; }

signals:
    void signalOutput(int x, int y, double output);
    void signal_SlewedValue(double slewedValue);

public slots:
    void slotSlew(double target, double time);
    void slotUpdate();
    void slot_Slew(double newTarget, uint slewTime);
    void slot_ClockTick();

private:
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    QTimer timer;
    int lastEmitted = 0;
    int x = 0;
    int y = 0;

    double current2 = 0.0;
    double target2 = 0.0;
    double step2 = 0.0;
    int direction = 0;
    QTimer timer2;
};

#endif

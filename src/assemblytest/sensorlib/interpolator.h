/* Interpolator: a signal an owner may raise when a result is ready; no behaviour of its own. */
#ifndef RUVO_SENSORLIB_INTERPOLATOR_H
#define RUVO_SENSORLIB_INTERPOLATOR_H

#include <QObject>

class Interpolator : public QObject {
    Q_OBJECT

public:
    explicit Interpolator(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void signal_ResultReady();
};

#endif

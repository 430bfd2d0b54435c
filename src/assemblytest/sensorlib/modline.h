/* Modline conditions one sensor's readings: gain and offset, a clamp, a dead band around the
   last output, a moving average over a window of `smoothing` readings and an optional mapping
   to 0..1. It also computes five response-curve tables an owner can select by name.

   The window is summed oldest first on every reading rather than kept as a running sum, so
   that the floating-point results are exactly those of summing the window as it stands. */
#ifndef RUVO_SENSORLIB_MODLINE_H
#define RUVO_SENSORLIB_MODLINE_H

#include <QList>
#include <QObject>
#include <QString>

#include <deque>

class Modline : public QObject {
    Q_OBJECT

public:
    explicit Modline(QObject *parent = nullptr);

    double process(double reading);

    double getGain() const { return gain; }
    double getOffset() const { return offset; }
    double getMinimum() const { return minimum; }
    double getMaximum() const { return maximum; }
    double getLastOutput() const { return lastOutput; }
    double getTableGain() const { return tableGain; }
    const std::deque<double> &getBuffer() const { return buffer; }
    const QString &getTableName() const { return tableName; }
    const QList<int> &getTable() const { return table; }
    const QList<int> &getLinearTable() const { return linearTable; }
    const QList<int> &getSineTable() const { return sineTable; }
    const QList<int> &getCosineTable() const { return cosineTable; }
    const QList<int> &getExponentialTable() const { return exponentialTable; }
    const QList<int> &getLogarithmicTable() const { return logarithmicTable; }

public slots:
    void slot_SetGain(double);
    void slot_SetOffset(int);
    void slot_SetMin(int);
    void slot_SetMax(int);
    void slot_SetSmoothing(int bufferSize);
    void slot_SetWindowSize(double wSize);
    void slot_SetTable(QString);
    void slot_SetTableGain(double);
    void slot_SetNormalize(bool);
    void slot_InitTables(int size);

private:
    double gain = 1.0;
    double lastOutput = 0.0;
    double tableGain = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 262143.0; // the largest 18-bit sensor value
    double windowSize = 0.0;
    bool normalize = false;
    double smoothing = 1.0;
    std::deque<double> buffer; // oldest first
    QString tableName;
    QList<int> linearTable;
    QList<int> sineTable;
    QList<int> cosineTable;
    QList<int> exponentialTable;
    QList<int> logarithmicTable;
    QList<int> table;
};

#endif

/*
 * Conditions readings one at a time: process() keeps its state between calls in the buffer and
 * lastOutput, and most slots only store a setting that the next call picks up. The curve tables
 * stand apart from that path, as process() does not read them. slot_SetTable copies a list that
 * slot_InitTables has filled, so the filling has to come first.
 */
#include "modline.h"

#include "truncation.h"

#include <cmath>

Modline::Modline(QObject *parent) : QObject(parent) {}

double Modline::process(double reading)
{
    double v = reading * gain + offset;
    if (v < minimum)
        v = minimum;
    if (v > maximum)
        v = maximum;

    // A window below one value would divide by zero; one that a lowered smoothing left too
    // long is cut back to make room, oldest first.
    const double window = smoothing < 1.0 ? 1.0 : smoothing;
    while (static_cast<double>(buffer.size()) >= window)
        buffer.pop_front();

    // A value strictly inside the band is replaced by the last mean, so small jitter moves
    // nothing. With windowSize 0 the band is empty.
    if (v <= lastOutput - windowSize || v >= lastOutput + windowSize)
        buffer.push_back(v);
    else
        buffer.push_back(lastOutput);

    double sum = 0.0;
    for (double value : buffer)
        sum += value;
    // Dividing by the window rather than the count held makes the output climb while the buffer
    // fills: with smoothing 4 and no dead band, steady readings of 100 give 25, 50, 75, 100.
    const double mean = sum / window;
    lastOutput = mean;

    if (!normalize)
        return mean;
    if (maximum == minimum)
        return 0.0;
    return (mean - minimum) / (maximum - minimum);
}

void Modline::slot_SetGain(double value) { gain = value; }
void Modline::slot_SetOffset(int value) { offset = value; }
void Modline::slot_SetMin(int value) { minimum = value; }
void Modline::slot_SetMax(int value) { maximum = value; }
void Modline::slot_SetSmoothing(int bufferSize) { smoothing = bufferSize; }
void Modline::slot_SetWindowSize(double wSize) { windowSize = wSize; }
void Modline::slot_SetTableGain(double value) { tableGain = value; }
void Modline::slot_SetNormalize(bool value) { normalize = value; }

void Modline::slot_SetTable(QString name)
{
    tableName = name;
    if (name == "Linear")
        table = linearTable;
    else if (name == "Exponential")
        table = exponentialTable;
    else if (name == "Logarithmic")
        table = logarithmicTable;
    else if (name == "Sine")
        table = sineTable;
    else if (name == "Cosine")
        table = cosineTable;
}

void Modline::slot_InitTables(int size)
{
    linearTable.clear();
    sineTable.clear();
    cosineTable.clear();
    exponentialTable.clear();
    logarithmicTable.clear();
    const double n = size;
    const double quarterTurn = M_PI / (2.0 * n);
    const double logOfTop = std::log(n + 1.0) / std::log(2.0);
    for (int i = 0; i < size; ++i) {
        const double x = i;
        linearTable.append(i);
        sineTable.append(truncatedInt(x * std::sin(x * quarterTurn)));
        // Scaled by i like its sister tables, so that the curve falls from 0 back to 0 over
        // the table rather than being 1 and then nothing.
        cosineTable.append(truncatedInt(x * std::cos(x * quarterTurn)));
        // With size 128, entry 64 is 0.25 x 64 = 16 here and 54 in the logarithmic table, bending
        // below and above the linear 64.
        exponentialTable.append(truncatedInt(x * x / (n * n) * x));
        logarithmicTable.append(truncatedInt(std::log(x + 1.0) / std::log(2.0) / logOfTop * x));
    }
    table = linearTable;
}

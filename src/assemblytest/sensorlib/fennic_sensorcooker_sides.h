/* The cookers of two-sided garments, whose streams arrive as a left and a right track: the
   insoles (20 sensors a side) and the upper body (27). Each side keeps the address of its last
   address message and a value per sensor, conditioned by the sensor's Modline. The live
   stream and a replayed one keep separate addresses and values (sharing the Modlines), and
   the replay also builds one comma-separated line per track for every message it brings. */
#ifndef RUVO_SENSORLIB_FENNIC_SENSORCOOKER_SIDES_H
#define RUVO_SENSORLIB_FENNIC_SENSORCOOKER_SIDES_H

#include "midimessage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class Modline;

/* What the insole and upper-body cookers share; they differ only in the sensors a side. */
class Fennic_SensorCooker_Sides : public QObject {
    Q_OBJECT

public:
    struct Side {
        std::array<int, 2> address{0, 0};
        std::vector<int> values;
    };

    Fennic_SensorCooker_Sides(int sensorsPerSide, QObject *parent);

    int sensorsPerSide() const { return sensorCount; }
    const Side &left() const { return direct[0]; }
    const Side &right() const { return direct[1]; }
    const Side &leftCSV() const { return replay[0]; }
    const Side &rightCSV() const { return replay[1]; }
    const QList<QString> &getCSVLines(int track) const { return csvLines[track]; }
    Modline *leftModline(int sensor) const { return leftModlines[sensor]; }
    Modline *rightModline(int sensor) const { return rightModlines[sensor]; }

signals:
    void signal_WriteCSVLines(QList<QString> lines, int trackNum);

public slots:
    // By reference: a queued or string-based connection sees the same signatures, and a direct
    // call copies nothing.
    void slot_CookSensor(const QString &name, const MidiMessage &message);
    void slot_CookSensorCSV(const QString &name, const MidiMessage &message, double time);

private:
    /* Which side a track or source name is (0 left, 1 right), -1 for any other name. */
    int sideOf(const QString &name) const;
    void cook(std::array<Side, 2> &sides, const QString &name, const MidiMessage &message);
    QString csvLine(double time, const Side &side) const;

    const int sensorCount;
    uint8_t leftSide = 0;
    uint8_t rightSide = 1;
    std::vector<Modline *> leftModlines;  // children of the cooker
    std::vector<Modline *> rightModlines; // children of the cooker
    std::array<Side, 2> direct;           // left, right
    std::array<Side, 2> replay;           // left, right
    std::array<QList<QString>, 2> csvLines;
};

class Fennic_SensorCooker_Insole : public Fennic_SensorCooker_Sides {
    Q_OBJECT

public:
    explicit Fennic_SensorCooker_Insole(QObject *parent = nullptr) : Fennic_SensorCooker_Sides(20, parent) {}
};

class Fennic_SensorCooker_Upper : public Fennic_SensorCooker_Sides {
    Q_OBJECT

public:
    explicit Fennic_SensorCooker_Upper(QObject *parent = nullptr) : Fennic_SensorCooker_Sides(27, parent) {}
};

#endif

/* The sensor cookers: address and value decoding, the data glove's noise threshold,
   calibration and buffers, and the two-sided cookers' values and comma-separated lines. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "fennic_sensorcooker_dataglove.h"
#include "fennic_sensorcooker_sides.h"
#include "fennic_sensorstreamplayer.h"
#include "modline.h"

#include <array>
#include <limits>
#include <random>

namespace ruvotest {
namespace {

using Address = Fennic_SensorCooker_DataGlove::SensorAddress;

// A reading takes two messages, first the sensor's address and then its value. The result is
// looked up with a default of -12345, which tells "no entry" from a real 0.
int gloveValue(Fennic_SensorCooker_DataGlove &glove, int sensor, int raw)
{
    glove.slot_CookSensor("glove", addressMessage(sensor));
    glove.slot_CookSensor("glove", valueMessage(raw));
    return glove.getSensorValues().value(Address(static_cast<float>(sensor), 0.0f), -12345);
}

/* A glove calibrated to [low, high] on the sensor, the eleventh tick ending it. */
void calibrate(Fennic_SensorCooker_DataGlove &glove, int sensor, int low, int high)
{
    // Starting the calibration resets the range, so the two readings come after it and before the
    // ticks that end it. The loop checks that the glove is still calibrating before each tick, the
    // eleventh included.
    glove.slot_CalibrateBegin();
    EXPECT_TRUE(glove.isCalibrationTimerRunning());
    gloveValue(glove, sensor, low);
    gloveValue(glove, sensor, high);
    for (int tick = 1; tick <= 11; ++tick) {
        EXPECT_TRUE(glove.isCalibrating()) << "tick " << tick;
        glove.slot_CalibrateTickClock();
    }
    EXPECT_FALSE(glove.isCalibrating());
    EXPECT_FALSE(glove.isCalibrationTimerRunning());
}

// Values are read during calibration because they are then kept without being mapped to a range. A
// new glove for each case keeps the last value from carrying over.
TEST(SensorCookerDataGlove, DecodesRawValuesDuringCalibration)
{
    struct Case {
        juce::MidiMessage value;
        int raw;
    };
    // The value is ((channel - 1) * 128 + first byte) * 128 + second byte, and 65535 is taken off
    // from 32768 upwards. So B1 01 02 gives 129 * 128 + 2 = 16514, and 40000 gives -25535. The
    // kind of message is not looked at: the note decodes like a controller.
    const Case cases[] = {
        {rawMessage({0x90, 0, 100}), 100},
        {rawMessage({0xB1, 1, 2}), (128 + 1) * 128 + 2},
        {valueMessage(40000), 40000 - 65535},
        {valueMessage(32767), 32767},
        {rawMessage({0xF8}), -128 * 128}, // a system message counts as channel 0
    };
    for (const Case &c : cases) {
        Fennic_SensorCooker_DataGlove glove;
        glove.slot_CalibrateBegin();
        glove.slot_CookSensor("any", addressMessage(3));
        glove.slot_CookSensor("any", c.value);
        EXPECT_EQ(glove.getSensorValues().value(Address(3.0f, 0.0f)), c.raw);
        EXPECT_EQ(glove.getLastValue(3), c.raw);
    }
}

// A reading replaces the kept value only if it differs from it by more than the threshold, and the
// comparison is with the kept value, not the reading before. From 100, both 104 and 95 are held
// and 106 is taken; from 106, a reading of 101 is exactly 5 away and held, and 100 is taken.
TEST(SensorCookerDataGlove, KeepsChangesWithinTheNoiseThreshold)
{
    Fennic_SensorCooker_DataGlove glove;
    glove.setNoiseThreshold(5);
    glove.slot_CalibrateBegin();
    struct Step {
        int reading, kept;
    };
    for (const Step step : {Step{100, 100}, Step{104, 100}, Step{95, 100}, Step{106, 106}, Step{101, 106}, Step{100, 100}}) {
        EXPECT_EQ(gloveValue(glove, 2, step.reading), step.kept) << step.reading;
    }
}

// The calibrated range is stretched onto 0 to 1024 and readings outside it are held at the ends.
// The range 200 to 1224 is 1024 wide, so 712 gives 512 and 201 gives 1.
TEST(SensorCookerDataGlove, MapsCalibratedValuesOntoTheModline)
{
    Fennic_SensorCooker_DataGlove glove;
    calibrate(glove, 4, 200, 1224);
    EXPECT_EQ(glove.getCalibrationLow(4), 200);
    EXPECT_EQ(glove.getCalibrationHigh(4), 1224);
    struct Case {
        int raw, cooked;
    };
    for (const Case c : {Case{712, 512}, Case{199, 0}, Case{0, 0}, Case{1224, 1024}, Case{5000, 1024}, Case{201, 1}})
        EXPECT_EQ(gloveValue(glove, 4, c.raw), c.cooked) << c.raw;

    // Gain comes first, then offset, then the limits: 712 gives 512 * 0.5 + 10 = 266, 200 gives 10
    // and is raised to 100, and 1224 gives 522 and is cut to 400.
    glove.modline(4)->slot_SetGain(0.5);
    glove.modline(4)->slot_SetOffset(10);
    glove.modline(4)->slot_SetMin(100);
    glove.modline(4)->slot_SetMax(400);
    for (const Case c : {Case{712, 266}, Case{200, 100}, Case{1224, 400}})
        EXPECT_EQ(gloveValue(glove, 4, c.raw), c.cooked) << c.raw;

    EXPECT_EQ(gloveValue(glove, 5, 700), 0) << "a sensor not seen during calibration has no range";
    EXPECT_EQ(gloveValue(glove, 19, 700), -12345) << "a sensor beyond the glove is ignored";
}

// Without a calibration the range behaves as 0 to 1024: 300 is unchanged and 5000 is held at the
// top.
TEST(SensorCookerDataGlove, UncalibratedValuesPassThroughTheDefaultRange)
{
    Fennic_SensorCooker_DataGlove glove;
    EXPECT_EQ(gloveValue(glove, 0, 300), 300);
    EXPECT_EQ(gloveValue(glove, 0, 5000), 1024);
}

TEST(SensorCookerDataGlove, MapsBuffersAndJoints)
{
    Fennic_SensorCooker_DataGlove glove;
    glove.slot_CreateSensorAddressToJointIndexMap();
    const auto &joints = glove.getJointIndexMap();
    // Ten sensors have a joint. A sensor without one, such as 9, is absent from the map rather
    // than mapped to a default.
    EXPECT_EQ(joints.size(), 10);
    EXPECT_EQ(joints.value(Address(10.0f, 0.0f)), 2);
    EXPECT_EQ(joints.value(Address(0.0f, 0.0f)), 19);
    EXPECT_FALSE(joints.contains(Address(9.0f, 0.0f)));

    gloveValue(glove, 7, 5); // recorded under (7, 0), dropped by the init below
    glove.slot_CookSensor("g", addressMessage(1, 9));
    glove.slot_CookSensor("g", valueMessage(50));
    glove.slot_InitSensorValueMap();
    // Both maps are rebuilt with one entry for each of the 19 sensors, whatever had been recorded
    // before.
    EXPECT_EQ(glove.getSensorValues().size(), 19);
    EXPECT_EQ(glove.getBufferedValues().size(), 19);

    glove.slot_CalibrateBegin(); // raw values from here
    gloveValue(glove, 2, 1000);
    for (int i = 0; i < 3; ++i)
        glove.slot_BufferValues();
    // The sum is divided by the full 20 from the start, so the mean climbs while the buffer fills.
    EXPECT_EQ(glove.getBufferedValues().value(Address(2.0f, 0.0f)), 150); // 3 x 1000 / 20
    EXPECT_EQ(glove.getBufferedValues().value(Address(3.0f, 0.0f)), 0);
    for (int i = 0; i < 30; ++i)
        glove.slot_BufferValues();
    // After 33 values the oldest 13 have to be gone: a buffer that kept them would give 33 x 1000
    // / 20 = 1650.
    EXPECT_EQ(glove.getBufferedValues().value(Address(2.0f, 0.0f)), 1000) << "the buffer holds 20 values";
    // Checks nothing of the output, only that printing runs on filled maps.
    glove.slot_PrintSensorValues();
}

TEST(SensorCookerDataGlove, CalibrationEndsOnTheEleventhTickOfItsTimer)
{
    Fennic_SensorCooker_DataGlove glove;
    calibrate(glove, 0, 10, 20);
    // A new calibration forgets the old range. The low starts far above and the high at 0, so the
    // first readings can pull both into place.
    glove.slot_CalibrateBegin();
    EXPECT_EQ(glove.getCalibrationLow(0), 1000000);
    EXPECT_EQ(glove.getCalibrationHigh(0), 0);
}

// Shared by both cookers, which differ here only in n. The steps build on each other: later
// expectations rely on the sensors touched earlier, so a new step needs a sensor of its own or the
// value left behind.
template <typename Cooker> void checkSides(int n)
{
    Cooker cooker;
    EXPECT_EQ(cooker.sensorsPerSide(), n);
    struct Case {
        const char *name;
        int side; // 0 left, 1 right, -1 ignored
    };
    // Each side answers to two names, matched exactly: a lower-case t or r is enough to be
    // ignored.
    const Case cases[] = {{"Track 0", 0}, {"Insole_Left", 0}, {"Track 1", 1}, {"Insole_Right", 1},
                          {"track 1", -1}, {"Insole_right", -1}, {"Track 2", -1}};
    // Goes up with each case, so a value left from the case before cannot pass for a new one.
    int value = 100;
    for (const Case &c : cases) {
        ++value;
        // Copies taken before the two messages. Afterwards only element 3 of the named side may
        // differ; for an ignored name neither side may.
        const std::vector<int> leftBefore = cooker.left().values, rightBefore = cooker.right().values;
        cooker.slot_CookSensor(c.name, addressMessage(3));
        cooker.slot_CookSensor(c.name, valueMessage(value));
        std::vector<int> left = leftBefore, right = rightBefore;
        if (c.side == 0)
            left[3] = value;
        if (c.side == 1)
            right[3] = value;
        EXPECT_EQ(cooker.left().values, left) << c.name;
        EXPECT_EQ(cooker.right().values, right) << c.name;
    }
    struct Decode {
        juce::MidiMessage message;
        int value;
    };
    // Each decoded value passes the Modline, whose minimum turns the negative ones into 0: 40000
    // becomes -25535 and then 0. 70000 less 65535 is 4465 and stays. The note after it leaves that
    // 4465 in place.
    const Decode decodes[] = {
        {valueMessage(40000), 0}, {valueMessage(32767), 32767}, {valueMessage(70000), 70000 - 65535},
        {rawMessage({0x90, 1, 1}), 70000 - 65535}, // not a controller: ignored
    };
    // The last valid sensor, so the decoding is checked at the upper edge of the side.
    cooker.slot_CookSensor("Track 0", addressMessage(n - 1));
    for (const Decode &d : decodes) {
        cooker.slot_CookSensor("Track 0", d.message);
        EXPECT_EQ(cooker.left().values[static_cast<size_t>(n - 1)], d.value);
    }
    cooker.slot_CookSensor("Track 0", addressMessage(n));
    cooker.slot_CookSensor("Track 0", valueMessage(5)); // beyond the side: ignored
    // The address is stored even when it is out of range; it is the value that is dropped. The
    // next value needs a valid address first, which is sent below.
    EXPECT_EQ(cooker.left().address[0], n);

    cooker.leftModline(0)->slot_SetSmoothing(2);
    cooker.slot_CookSensor("Track 0", addressMessage(0));
    cooker.slot_CookSensor("Track 0", valueMessage(100));
    // Smoothing divides by its full length before that many readings have come: one reading of 100
    // over 2 gives 50. Sensor 0 has had no earlier reading in this function.
    EXPECT_EQ(cooker.left().values[0], 50) << "through the sensor's Modline";
    EXPECT_TRUE(cooker.getCSVLines(0).isEmpty()) << "the live path writes no lines";
}

TEST(SensorCookerSides, InsoleDecodesBySideThroughItsModlines) { checkSides<Fennic_SensorCooker_Insole>(20); }

TEST(SensorCookerSides, UpperDecodesBySideThroughItsModlines) { checkSides<Fennic_SensorCooker_Upper>(27); }

// Each replayed message adds one line to both tracks, also when it only sets an address or comes
// under an unknown name. A line holds the time and that side's current values, so five calls give
// five lines each and the 7 from the second call is repeated in the later ones.
TEST(SensorCookerSides, ReplayedMessagesAddALinePerTrackWithBothSidesValues)
{
    Fennic_SensorCooker_Insole cooker;
    cooker.slot_CookSensor("Track 1", addressMessage(2));
    cooker.slot_CookSensor("Track 1", valueMessage(999)); // the live path leaves the lines alone
    cooker.slot_CookSensorCSV("Insole_Left", addressMessage(0), 1000);
    cooker.slot_CookSensorCSV("Insole_Left", valueMessage(7), 1000.5);
    cooker.slot_CookSensorCSV("Insole_Right", addressMessage(19), 1500);
    cooker.slot_CookSensorCSV("Insole_Right", valueMessage(42), 1500);
    cooker.slot_CookSensorCSV("Elsewhere", valueMessage(1), 1234567);

    // Both zeros strings fill a line up to 20 values: left lines write the first two out, right
    // lines the last one.
    const QString zeros18 = QString(",0").repeated(18);
    const QList<QString> left = {"1000," + QString("0,0") + zeros18 + "\n", "1000.5,7,0" + zeros18 + "\n",
                                 "1500,7,0" + zeros18 + "\n", "1500,7,0" + zeros18 + "\n",
                                 "1.23457e+06,7,0" + zeros18 + "\n"};
    EXPECT_EQ(cooker.getCSVLines(0), left);
    const QString zeros19 = QString("0,").repeated(19);
    const QList<QString> right = {"1000," + zeros19 + "0\n", "1000.5," + zeros19 + "0\n", "1500," + zeros19 + "0\n",
                                  "1500," + zeros19 + "42\n", "1.23457e+06," + zeros19 + "42\n"};
    EXPECT_EQ(cooker.getCSVLines(1), right);
    EXPECT_EQ(cooker.right().values[2], 999);
    EXPECT_EQ(cooker.rightCSV().values[2], 0) << "the replay keeps values of its own";
}

/* The line's time is "%1"-formatted (six significant digits, general form) and its values are
   plain decimals: pinned here byte for byte, the corners of both included. */
TEST(SensorCookerSides, LineBytesForTimesAndValuesAtTheirCorners)
{
    // The times include both sides of the step to exponent form: 999999 still fits six digits and
    // 1e6 does not, while 123456.7 is rounded to 123457. Negative zero is written without its
    // sign.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, QString>> times = {
        {0.0, "0"},          {-0.0, "0"},       {1.0, "1"},           {1500.0, "1500"},
        {999999.0, "999999"}, {1e6, "1e+06"},     {1234567.0, "1.23457e+06"}, {123456.7, "123457"},
        {1000.5, "1000.5"},  {0.25, "0.25"},     {-12.5, "-12.5"},     {-3.0, "-3"},
        {1e-5, "1e-05"},     {2147483648.0, "2.14748e+09"}, {-1e300, "-1e+300"},
        {nan, "nan"},        {inf, "inf"},       {-inf, "-inf"}};
    for (const auto &[time, expected] : times) {
        // A new cooker each time, so the line looked at is the first one.
        Fennic_SensorCooker_Insole cooker;
        // The name belongs to neither side, so the values stay 0 and only the time differs between
        // lines.
        cooker.slot_CookSensorCSV("Elsewhere", valueMessage(1), time);
        const QString zeros = QString(",0").repeated(20) + "\n";
        EXPECT_EQ(cooker.getCSVLines(0).value(0).toStdString(), (expected + zeros).toStdString());
        EXPECT_EQ(cooker.getCSVLines(1).value(0).toStdString(), (expected + zeros).toStdString());
    }

    // Values at the ends of int and below zero, made by the Modlines of left sensors 0 to 2.
    Fennic_SensorCooker_Insole cooker;
    // Gains for a reading of 7. The products 7e12 and -7e12 are far outside int and have to stop
    // at its two ends, and a gain of -1 gives -7.
    const std::vector<std::pair<double, QString>> values = {{1e12, "2147483647"}, {-1e12, "-2147483648"}, {-1.0, "-7"}};
    for (int sensor = 0; sensor < 3; ++sensor) {
        Modline *m = cooker.leftModline(sensor);
        // The limits are opened to the whole of int first. With the usual minimum of 0 the two
        // negative results would be cut to 0.
        m->slot_SetMin(std::numeric_limits<int>::min());
        m->slot_SetMax(std::numeric_limits<int>::max());
        m->slot_SetGain(values[static_cast<size_t>(sensor)].first);
        cooker.slot_CookSensorCSV("Track 0", addressMessage(sensor), 7);
        cooker.slot_CookSensorCSV("Track 0", valueMessage(7), 7);
    }
    // The last line shows all three, since a side keeps its other sensors' values between
    // messages.
    EXPECT_EQ(cooker.getCSVLines(0).last().toStdString(),
              ("7," + values[0].second + "," + values[1].second + "," + values[2].second + QString(",0").repeated(17) + "\n")
                  .toStdString());
    EXPECT_EQ(cooker.getCSVLines(1).last().toStdString(), ("7" + QString(",0").repeated(20) + "\n").toStdString());
}

/* A seeded stream of both sides through the live and the replay paths, against a model of the
   decoding and the Modline's steps written out here: every value each side holds must match it
   exactly, dead band and window included. */
TEST(SensorCookerSides, CookedValuesMatchAModelOfTheDecodeAndTheModline)
{
    struct ModelModline {
        double gain = 1, offset = 0, minimum = 0, maximum = 262143, windowSize = 0, smoothing = 1, last = 0;
        std::vector<double> window; // oldest first
        // Gain and offset, then the limits, then the dead band, then the mean. A reading closer to
        // the last output than windowSize is replaced by that output: with 100 last and a band of
        // 4, 103 enters as 100 and 104 as itself. The sum is divided by smoothing even while the
        // window fills, so two readings of 100 with smoothing 2 give 50 and then 100.
        double process(double reading)
        {
            double v = reading * gain + offset;
            v = v < minimum ? minimum : v;
            v = v > maximum ? maximum : v;
            // Makes room before the new value goes in, so the window never holds more than
            // smoothing values. This relies on smoothing staying as it was set before the first
            // reading.
            if (static_cast<double>(window.size()) == smoothing)
                window.erase(window.begin());
            window.push_back(v <= last - windowSize || v >= last + windowSize ? v : last);
            double sum = 0;
            for (double w : window)
                sum += w;
            last = sum / smoothing;
            return last;
        }
    };
    std::mt19937 rng(sensorSeed(1320));
    Fennic_SensorCooker_Upper cooker;
    constexpr int n = 27;
    // Left sensors first, then right: the index is side * n + sensor wherever the models are used.
    std::vector<ModelModline> models(2 * n);
    for (int side = 0; side < 2; ++side)
        for (int sensor = 0; sensor < n; ++sensor) {
            Modline *m = side == 0 ? cooker.leftModline(sensor) : cooker.rightModline(sensor);
            ModelModline &model = models[static_cast<size_t>(side * n + sensor)];
            // The spread makes the stream reach both limits. Sensor 0 has an offset of -20, so
            // small readings fall below 0. Sensor 26 has a gain of 10.12, so 32767 goes past the
            // maximum of 262143.
            model.gain = 0.5 + sensor * 0.37;
            model.offset = sensor * 3 - 20;
            model.windowSize = sensor % 5;
            model.smoothing = 1 + sensor % 7;
            m->slot_SetGain(model.gain);
            m->slot_SetOffset(static_cast<int>(model.offset));
            m->slot_SetWindowSize(model.windowSize);
            m->slot_SetSmoothing(static_cast<int>(model.smoothing));
        }
    // Both paths share the Modlines, so one model serves them in the order the messages came.
    std::array<std::array<int, n>, 2> live{}, replay{};
    // Each path remembers its own address for each side, so a live address message must not
    // redirect a replayed value.
    std::array<int, 2> liveAddress{}, replayAddress{};
    const QString names[] = {"Track 0", "Track 1", "Insole_Left", "Insole_Right", "other"};
    int lastReplay = -1;
    for (int i = 0; i < 30000; ++i) {
        const int which = static_cast<int>(rng() % 5);
        const bool isReplay = rng() % 2;
        const bool isAddress = rng() % 3 == 0;
        // Channel 16 marks an address message, so values use channels 1 to 15.
        const int channel = isAddress ? 16 : 1 + static_cast<int>(rng() % 15);
        // Addresses go up to 29 and so pass the last sensor, 26.
        const int first = isAddress ? static_cast<int>(rng() % 30) : static_cast<int>(rng() % 128);
        const int second = static_cast<int>(rng() % 128);
        const auto message = rawMessage({0xB0 | (channel - 1), first, second});
        if (isReplay) {
            cooker.slot_CookSensorCSV(names[which], message, i);
            // Noted before unknown names are skipped, because those add a line too.
            lastReplay = i;
        }
        else {
            cooker.slot_CookSensor(names[which], message);
        }
        if (which == 4)
            continue;
        // The names alternate between left and right, so 0 and 2 are left and 1 and 3 are right.
        const int side = which % 2;
        int &address = (isReplay ? replayAddress : liveAddress)[static_cast<size_t>(side)];
        if (isAddress) {
            address = first;
            continue;
        }
        // With channel 3 and bytes 2 and 5 this is (2 * 128 + 2) * 128 + 5 = 33029, which becomes
        // -32506 and then 0.
        int value = ((channel - 1) * 128 + first) * 128 + second;
        value = value >= 32768 ? value - 65535 : value;
        value = value < 0 ? 0 : value;
        // The model must not run here either: a value for an address out of range does not reach a
        // Modline, and one extra step would put the model's window out of line for the rest of the
        // stream.
        if (address >= n)
            continue;
        (isReplay ? replay : live)[static_cast<size_t>(side)][static_cast<size_t>(address)] =
            static_cast<int>(models[static_cast<size_t>(side * n + address)].process(value));
    }
    for (int sensor = 0; sensor < n; ++sensor) {
        EXPECT_EQ(cooker.left().values[static_cast<size_t>(sensor)], live[0][static_cast<size_t>(sensor)]) << sensor;
        EXPECT_EQ(cooker.right().values[static_cast<size_t>(sensor)], live[1][static_cast<size_t>(sensor)]) << sensor;
        EXPECT_EQ(cooker.leftCSV().values[static_cast<size_t>(sensor)], replay[0][static_cast<size_t>(sensor)]) << sensor;
        EXPECT_EQ(cooker.rightCSV().values[static_cast<size_t>(sensor)], replay[1][static_cast<size_t>(sensor)]) << sensor;
    }
    // The time is the loop's index, below 30000, so it has at most five digits and prints the same
    // in the line's six-digit format.
    QString expected = QString::number(lastReplay);
    for (int v : replay[1])
        expected += "," + QString::number(v);
    EXPECT_EQ(cooker.getCSVLines(1).last().toStdString(), (expected + "\n").toStdString());
}

/* The owner wires a player's replay to a cooker by the signatures the two share; the lines
   come out of that wiring as from direct calls. */
TEST(SensorCookerSides, APlayersReplayReachesTheCookerThroughAConnection)
{
    Fennic_SensorStreamPlayer player;
    Fennic_SensorCooker_Insole cooker;
    // Connections by SIGNAL and SLOT text are matched at run time and return false when a
    // signature differs, so the result has to be asserted.
    ASSERT_TRUE(QObject::connect(&player, SIGNAL(signal_ExportCSVStream(QString, MidiMessage, double)), &cooker,
                                 SLOT(slot_CookSensorCSV(QString, MidiMessage, double))));
    // The same signal drives the live slot too. Qt allows a slot to take fewer arguments, and the
    // time is dropped.
    ASSERT_TRUE(QObject::connect(&player, SIGNAL(signal_ExportCSVStream(QString, MidiMessage, double)), &cooker,
                                 SLOT(slot_CookSensor(QString, MidiMessage))));
    auto &manager = player.getFileManager();
    // The time stamps 0 and 5 come back as the first field of the two lines.
    manager.slot_AppendMidiMessage("Track 0", addressMessage(1).withTimeStamp(0));
    manager.slot_AppendMidiMessage("Track 0", valueMessage(300).withTimeStamp(5));
    // Both objects live on this thread, so the slots have run by the time this returns.
    player.slot_FormatStreamAsCSV();
    const QStringList lines = cooker.getCSVLines(0);
    EXPECT_EQ(std::vector<QString>(lines.begin(), lines.end()),
              (std::vector<QString>{"0" + QString(",0").repeated(20) + "\n",
                                    "5,0,300" + QString(",0").repeated(18) + "\n"}));
    EXPECT_EQ(cooker.left().values[1], 300) << "the live path saw the same messages";
}

// Mixes messages of one to three arbitrary bytes with address messages, and takes the glove
// through the uncalibrated, calibrating and calibrated states in turn.
TEST(SensorCookerFuzz, RandomMessagesCookWithoutFault)
{
    std::mt19937 rng(sensorSeed(132));
    Fennic_SensorCooker_DataGlove glove;
    Fennic_SensorCooker_Upper upper;
    glove.slot_CreateSensorAddressToJointIndexMap();
    const char *names[] = {"Track 0", "Track 1", "Insole_Left", "x"};
    for (int i = 0; i < 20000; ++i) {
        std::vector<int> bytes(1 + rng() % 3);
        for (auto &b : bytes)
            b = static_cast<int>(rng() % 256);
        // Without these, few messages would set an address. They go up to 127, far past both
        // devices' sensors.
        if (i % 3 == 0)
            bytes = {0xBF, static_cast<int>(rng() % 128), static_cast<int>(rng() % 128)};
        const auto message = rawMessage(bytes);
        if (i == 5000)
            glove.slot_CalibrateBegin();
        if (i == 10000)
            glove.slot_CalibrateEnd();
        glove.slot_CookSensor("g", message);
        upper.slot_CookSensor(names[rng() % 4], message);
        upper.slot_CookSensorCSV(names[rng() % 4], message, i);
        if (i % 100 == 0)
            glove.slot_BufferValues();
    }
    // One line for each replayed message, the malformed and unknown ones included.
    EXPECT_EQ(upper.getCSVLines(0).size(), 20000);
    for (int v : upper.left().values)
        EXPECT_GE(v, 0);
}

} // namespace
} // namespace ruvotest

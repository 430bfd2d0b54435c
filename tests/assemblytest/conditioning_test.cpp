/* Modline's conditioning and tables, and the Slewer's two ramps, tick by tick. */
#include "assemblytesting.h"

#include "interpolator.h"
#include "modline.h"
#include "slewer.h"

#include <QSignalSpy>

#include <cmath>

namespace ruvotest {
namespace {

// The readings go through one Modline in order, so each output depends on the readings before it
// through the window and the last output.
std::vector<double> processAll(Modline &modline, const std::vector<double> &readings)
{
    std::vector<double> out;
    for (double reading : readings)
        out.push_back(modline.process(reading));
    return out;
}

TEST(SensorModline, ConditionsReadingsThroughGainClampDeadBandAndWindow)
{
    struct Case {
        const char *what;
        double gain;
        int offset, minimum, maximum;
        double window;
        int smoothing;
        bool normalize;
        std::vector<double> readings, expected;
    };
    // Worked rows: with a smoothing of 4 the first 100 is averaged with three zeros and gives 25.
    // With gain 2 and offset 10, 20 becomes 50, 50 becomes 110 and is cut to 100, and -30 becomes
    // -50 and is raised to 0. Between 100 and 300, 200 normalises to 100 / 200 = 0.5. With a dead
    // band of 10 around 100, 105 and 91 are held, 110 is exactly 10 away and gets through, and 101
    // is then held at 110.
    const Case cases[] = {
        {"the window fills from 0", 1, 0, 0, 1000, 0, 4, false, {100, 100, 100, 100, 100}, {25, 50, 75, 100, 100}},
        {"gain, offset and clamp", 2, 10, 0, 100, 0, 1, false, {20, 50, -30, 45}, {50, 100, 0, 100}},
        {"the minimum comes first, the maximum wins", 1, 0, 50, 40, 0, 1, false, {0, 100}, {40, 40}},
        {"normalised", 1, 0, 100, 300, 0, 1, true, {200, 50, 400}, {0.5, 0, 1}},
        {"an empty range normalises to 0", 1, 0, 5, 5, 0, 1, true, {7}, {0}},
        {"a smoothing below 1 counts as 1", 1, 0, 0, 1000, 0, 0, false, {30, 40}, {30, 40}},
        {"dead band holds the last output", 1, 0, 0, 1000, 10, 1, false, {100, 105, 91, 110, 101}, {100, 100, 100, 110, 110}},
    };
    for (const Case &c : cases) {
        // A new Modline for each row keeps the window and last output of one row out of the next.
        Modline modline;
        modline.slot_SetGain(c.gain);
        modline.slot_SetOffset(c.offset);
        modline.slot_SetMin(c.minimum);
        modline.slot_SetMax(c.maximum);
        modline.slot_SetWindowSize(c.window);
        modline.slot_SetSmoothing(c.smoothing);
        modline.slot_SetNormalize(c.normalize);
        EXPECT_EQ(processAll(modline, c.readings), c.expected) << c.what;
    }
}

TEST(SensorModline, DeadBandAppendsTheLastOutputInsideIt)
{
    Modline modline;
    modline.slot_SetMax(1000);
    modline.slot_SetSmoothing(3);
    modline.slot_SetWindowSize(10);
    for (int i = 0; i < 3; ++i)
        modline.process(100); // the output comes to rest at 100
    modline.slot_SetSmoothing(2);
    // Lowering the smoothing does not shorten the window by itself, so it still holds three values
    // until further readings are processed.
    ASSERT_EQ(modline.getBuffer().size(), 3u);
    modline.process(100);
    ASSERT_EQ(modline.getLastOutput(), 100);
    // The held output of 100 goes into the window in place of 105, so small movements inside the
    // band do not add up to a drift.
    modline.process(105);
    EXPECT_EQ(modline.getBuffer().back(), 100) << "105 lies inside 100 +- 10";
    modline.process(110);
    EXPECT_EQ(modline.getBuffer().back(), 110);
    EXPECT_EQ(modline.getBuffer().size(), 2u) << "a lowered smoothing cut the window back";
    // The window now holds 100 and 110, and their mean is 105.
    EXPECT_EQ(modline.getLastOutput(), 105);
}

TEST(SensorModline, TablesAndTheirSelection)
{
    Modline modline;
    modline.slot_InitTables(4);
    EXPECT_EQ(modline.getLinearTable(), (QList<int>{0, 1, 2, 3}));
    // Entries are i^3 / n^2 cut to whole numbers. For n = 4, entry 2 is 8 / 16 = 0.5 and becomes
    // 0, and entry 3 is 27 / 16 = 1.69 and becomes 1.
    EXPECT_EQ(modline.getExponentialTable(), (QList<int>{0, 0, 0, 1}));
    EXPECT_EQ(modline.getSineTable(), (QList<int>{0, 0, 1, 2}));      // i sin(i pi / 8)
    EXPECT_EQ(modline.getLogarithmicTable(), (QList<int>{0, 0, 1, 2})); // i log2(i+1) / log2(5)
    EXPECT_EQ(modline.getCosineTable(), (QList<int>{0, 0, 1, 1}));    // i cos(i pi / 8)
    // The linear table is in use before any table has been chosen.
    EXPECT_EQ(modline.getTable(), modline.getLinearTable());

    struct Case {
        const char *name;
        QList<int> expected;
    };
    // The rows run in order on the same Modline, so the order matters. The lower-case "linear"
    // matches no table: its name is stored, but the exponential table from the row before stays in
    // use.
    const Case cases[] = {{"Exponential", {0, 0, 0, 1}}, {"linear", {0, 0, 0, 1}}, {"Sine", {0, 0, 1, 2}},
                          {"Cosine", {0, 0, 1, 1}},      {"Linear", {0, 1, 2, 3}}, {"", {0, 1, 2, 3}}};
    for (const Case &c : cases) {
        modline.slot_SetTable(c.name);
        EXPECT_EQ(modline.getTableName(), c.name);
        EXPECT_EQ(modline.getTable(), c.expected) << c.name;
    }
    modline.slot_InitTables(0);
    EXPECT_TRUE(modline.getLinearTable().isEmpty());
    modline.slot_InitTables(1000);
    EXPECT_EQ(modline.getExponentialTable().back(), 997); // 999^3 / 1000^2
    // 999 sin(999 pi / 2000) is just under 999, and cutting it to a whole number gives 998.
    EXPECT_EQ(modline.getSineTable().back(), 998);
}

// Collects what a Slewer reports, the first ramp in first and the second in second. The
// connections hold the address of this record, so it must not be moved or copied, and the slewer
// must not report once the record has gone.
struct SlewRecord {
    explicit SlewRecord(Slewer &slewer)
    {
        QObject::connect(&slewer, &Slewer::signalOutput, [this](int x, int y, double v) {
            first.push_back(v);
            xy = {x, y};
        });
        QObject::connect(&slewer, &Slewer::signal_SlewedValue, [this](double v) { second.push_back(v); });
    }
    std::vector<double> first, second;
    std::pair<int, int> xy;
};

TEST(SensorSlewer, FirstRampReportsWholeStepsAndStopsTheTickAfter)
{
    struct Case {
        const char *what;
        double from, to, time;
        std::vector<double> reports;
        int ticksToStop; // the tick on which the timer stops
    };
    // From 0 to 10 over 4 the step is 2.5, so the fourth tick lands on 10 and the fifth finds the
    // target reached and stops. A time of 0.3 makes the step larger than the distance, so it is
    // cut to the target. From 0 to 0.8 the whole part stays 0, so nothing is reported and the
    // first tick stops the timer.
    const Case cases[] = {
        {"0 to 10 over 4", 0, 10, 4, {2.5, 5, 7.5, 10}, 5},
        {"falling", 10, 0, 4, {7.5, 5, 2.5, 0}, 5},
        {"a big step lands on the target", 0, 10, 0.3, {10}, 2},
        {"steps inside one integer report nothing", 0, 0.8, 4, {}, 1},
    };
    for (const Case &c : cases) {
        Slewer slewer;
        slewer.setXY(3, 4);
        if (c.from != 0) {
            // A time of 0 jumps straight to the starting value. The record is made afterwards so
            // that this jump is not among the reports.
            slewer.slotSlew(c.from, 0);
            ASSERT_EQ(slewer.getCurrent(), c.from);
        }
        SlewRecord record(slewer);
        slewer.slotSlew(c.to, c.time);
        ASSERT_TRUE(slewer.isRampRunning()) << c.what;
        int tick = 0;
        // The ticks are called by hand, so the count does not depend on real time. The limit of
        // 100 ends the loop if the ramp never stops.
        while (slewer.isRampRunning() && tick < 100) {
            slewer.slotUpdate();
            ++tick;
        }
        EXPECT_EQ(tick, c.ticksToStop) << c.what;
        EXPECT_EQ(record.first, c.reports) << c.what;
        if (!c.reports.empty()) {
            EXPECT_EQ(record.xy, (std::pair<int, int>{3, 4}));
        }
    }
}

TEST(SensorSlewer, FirstRampIgnoresTheSameTargetAndBadNumbersAndJumpsOnNoTime)
{
    Slewer slewer;
    SlewRecord record(slewer);
    slewer.slotSlew(0, 4);
    EXPECT_FALSE(slewer.isRampRunning()) << "already the target";
    // A target that is not a number, or an endless time, is ignored and starts no ramp.
    slewer.slotSlew(std::nan(""), 4);
    slewer.slotSlew(5, INFINITY);
    EXPECT_FALSE(slewer.isRampRunning());
    // With no time to ramp over, the value jumps at once and is reported once, and no timer
    // starts.
    slewer.slotSlew(7, 0);
    EXPECT_EQ(slewer.getCurrent(), 7);
    EXPECT_EQ(record.first, (std::vector<double>{7}));
    EXPECT_FALSE(slewer.isRampRunning());
}

TEST(SensorSlewer, SecondRampReportsEveryStepAndStopsOnTheTarget)
{
    Slewer slewer;
    SlewRecord record(slewer);
    slewer.slot_Slew(10, 4);
    EXPECT_EQ(slewer.getDirection(), 1);
    EXPECT_TRUE(slewer.isRamp2Running());
    for (int tick = 0; tick < 4; ++tick) {
        EXPECT_TRUE(slewer.isRamp2Running()) << tick;
        slewer.slot_ClockTick();
    }
    // This ramp stops on the tick that lands on the target, where the first ramp needs one more.
    EXPECT_FALSE(slewer.isRamp2Running()) << "stops on the fourth tick";
    EXPECT_EQ(record.second, (std::vector<double>{2.5, 5, 7.5, 10}));
    // A tick after the ramp has ended reports nothing, so the list keeps its four values.
    slewer.slot_ClockTick();
    EXPECT_EQ(record.second.size(), 4u);

    // The ramp starts from the 10 reached before: 3 down over 2 ticks is 1.5 a tick, giving 8.5
    // and 7.
    slewer.slot_Slew(7, 2);
    EXPECT_EQ(slewer.getDirection(), -1);
    slewer.slot_ClockTick();
    slewer.slot_ClockTick();
    EXPECT_EQ(record.second, (std::vector<double>{2.5, 5, 7.5, 10, 8.5, 7}));
    // The value is already 7, so the direction is 0 and no timer starts, whatever the time.
    slewer.slot_Slew(7, 3);
    EXPECT_EQ(slewer.getDirection(), 0);
    EXPECT_FALSE(slewer.isRamp2Running());
    slewer.slot_Slew(2, 0);
    EXPECT_EQ(slewer.getCurrent2(), 2);
    EXPECT_EQ(record.second.back(), 2) << "no time jumps and reports once";
    EXPECT_FALSE(slewer.isRamp2Running());
}

TEST(SensorSlewer, RampsRunOnTheirOwnTimers)
{
    Slewer slewer;
    SlewRecord record(slewer);
    // Both ramps run at once on one Slewer with separate values. The steps are 20 / 5 = 4 and -3 /
    // 3 = -1, and here the event loop drives the ticks through the timers.
    slewer.slotSlew(20, 5);
    slewer.slot_Slew(-3, 3);
    ASSERT_TRUE(eventuallyWithEvents([&] { return !slewer.isRampRunning() && !slewer.isRamp2Running(); }));
    EXPECT_EQ(record.first, (std::vector<double>{4, 8, 12, 16, 20}));
    EXPECT_EQ(record.second, (std::vector<double>{-1, -2, -3}));
}

TEST(SensorInterpolator, DeclaresItsSignal)
{
    Interpolator interpolator;
    QSignalSpy spy(&interpolator, &Interpolator::signal_ResultReady);
    // The test emits the signal itself, so this shows that it can be connected and emitted, not
    // that any result is worked out.
    emit interpolator.signal_ResultReady();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace ruvotest

/*
 * Builds a fixed table of 128 durations once, on first use, and answers duration lookups from it.
 * Index lookups are clamped first, and the slider form mirrors its value and goes through the same
 * lookup. The label picks its unit by index, so its limits depend on where the table's sections
 * begin.
 */
#include "browserui/categories/durationmap.h"

#include <array>
#include <cstdio>

namespace zov::browserui {

namespace {

/* Entries 0 to 35 are sample counts at 44.1 kHz (5 and 6 are both 60 samples); the rest are
   milliseconds in runs of even steps. */
const int kSamples[36] = {0,    10,   20,   30,   40,   60,   60,   70,   80,   90,   100,  200,
                          300,  400,  500,  600,  700,  800,  900,  1000, 1200, 1400, 1600, 1800,
                          2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000, 8000};

std::array<double, 128> makeMap()
{
    std::array<double, 128> map{};
    size_t i = 0;
    for (int s : kSamples)
        map[i++] = s / 44.1;
    const struct {
        double from, to, step;
    } runs[] = {{200, 600, 25},      {650, 1500, 50},      {1600, 3000, 100},    {3250, 6000, 250},
                {6500, 10000, 500},  {11000, 20000, 1000}, {25000, 40000, 5000}, {50000, 90000, 10000},
                {300000, 300000, 1}, {600000, 600000, 1},  {1200000, 1200000, 1}};
    // The runs fill index 36 to 127 exactly: 17 + 18 + 15 + 12 + 8 + 10 + 4 + 5 + 3 = 92 entries.
    // Adding or dropping a step shifts the later entries and the indexes durationLabel tests.
    for (const auto &run : runs)
        for (double ms = run.from; ms <= run.to && i < map.size(); ms += run.step)
            map[i++] = ms;
    return map;
}

const std::array<double, 128> &durations()
{
    static const std::array<double, 128> map = makeMap();
    return map;
}

} // namespace

double durationAt(long index)
{
    if (index < 0)
        index = 0;
    if (index > 127)
        index = 127;
    return durations()[static_cast<size_t>(index)];
}

double durationForSlider(long value) { return durationAt(127 - value); }

// Index 36 to 59 hold 200 to 950 ms; index 60 is the first at 1000 ms and reads "1.0 seconds".
std::string durationLabel(long index)
{
    const double d = durationAt(index);
    char text[64];
    if (index < 36) /* the sample count itself: d x 44.1 could land a hair below it */
        std::snprintf(text, sizeof text, "%d samples", kSamples[index < 0 ? 0 : index]);
    else if (index < 60)
        std::snprintf(text, sizeof text, "%d ms", static_cast<int>(d));
    else if (d / 1000 > 5)
        std::snprintf(text, sizeof text, "%d seconds", static_cast<int>(d / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f seconds", d / 1000);
    return text;
}

} // namespace zov::browserui

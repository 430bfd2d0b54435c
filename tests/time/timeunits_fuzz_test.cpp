/* Arbitrary atoms and texts through the parser, the formatter and the bars.beats.units
   converters: every result is a value or -1, never a non-finite number, and what the parser
   reads the formatter writes back into something the parser reads again. */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "randomtext.h"
#include "testatoms.h"
#include "timemaptest.h"

namespace {

using zovtest::TimeMapTest;

using TimeUnitsFuzz = TimeMapTest;

// The eight unit names, written as the parser expects them. A random atom list can carry one at
// its end, where it acts as a unit, or anywhere else, where it is just another symbol.
const char *const unitNames[] = {"ms", "hh:mm:ss", "hz", "samples", "ticks", "bars.beats.units", "bbu", "notevalues"};

// Draws one of six kinds with equal chance: an integer from -2^31 to 2^31 - 1, a special float, a
// unit name, a text with a time mark in it, an ordinary float, or a plain random text.
t_atom randomAtom(std::mt19937 &rng)
{
    // Values at the edges of double and integer arithmetic: 1e308 overflows to infinity when
    // multiplied by a tempo or resolution factor, 4.9e-324 is the smallest positive double, and
    // 9.3e18 lies just beyond the largest 64-bit integer, about 9.22e18.
    const double specials[] = {0.0, -0.0, 1e308, -1e308, std::nan(""), std::numeric_limits<double>::infinity(),
                               4.9e-324, 9.3e18, -9.3e18};
    std::uniform_int_distribution<int> kind(0, 5);
    switch (kind(rng)) {
    case 0:
        return zovtest::longAtom(static_cast<t_atom_long>(rng()) - (1L << 31));
    case 1:
        return zovtest::floatAtom(specials[rng() % std::size(specials)]);
    case 2:
        return zovtest::symbolAtom(unitNames[rng() % std::size(unitNames)]);
    case 3: {
        std::string text = zovtest::randomText(rng, 24);
        const char marks[] = {':', 'n', '.'};
        // The marks steer random text towards the clock, note value and bars.beats.units forms.
        // The + 1 allows insertion at the very end and keeps the modulus from being zero when the
        // text is empty.
        text.insert(text.begin() + static_cast<long>(rng() % (text.size() + 1)), marks[rng() % 3]);
        return zovtest::symbolAtom(text.c_str());
    }
    case 4:
        return zovtest::floatAtom(std::uniform_real_distribution<double>(-1e7, 1e7)(rng));
    default:
        return zovtest::symbolAtom(zovtest::randomText(rng, 12).c_str());
    }
}

TEST_F(TimeUnitsFuzz, ParseFormatParseStaysFinite)
{
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(20261214);
    // 0x1000 reaches only itm_format; both parses mask it off.
    const long flagChoices[] = {0, 0x1, 0x2, 0x4, 0x4000, 0x1 | 0x2, 0x1000};
    for (int round = 0; round < 20000; ++round) {
        // Zero to five atoms, so the empty list is covered too.
        std::vector<t_atom> atoms(rng() % 6);
        for (t_atom &a : atoms)
            a = randomAtom(rng);
        long flags = flagChoices[rng() % std::size(flagChoices)];
        double ticks = 0, fixed = 0;
        t_symbol *unit = nullptr;
        t_atom_long bbu[3] = {0, 0, 0};
        char bbuflag = 0;
        t_zov_err err = itm_parse(map, static_cast<long>(atoms.size()), atoms.data(), flags & ~0x1000, &ticks, &fixed,
                                  &unit, bbu, &bbuflag);
        ASSERT_TRUE(err == 0 || err == -1);
        ASSERT_TRUE(std::isfinite(ticks) && std::isfinite(fixed));
        // A parse can succeed without setting a unit, as when a symbol that is no time stands
        // before one. There is then nothing to format with.
        if (err || !unit)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        itm_format(map, flags, unit, &ac, &av, fixed, ticks);
        for (long i = 0; i < ac; ++i) {
            if (av[i].a_type == ATOM_FLOAT) {
                ASSERT_TRUE(std::isfinite(av[i].a_w.w_float));
            }
        }
        double again = 0, againFixed = 0;
        t_symbol *againUnit = nullptr;
        // The second parse may fail or give other values than the first; only its result code and
        // finiteness are checked.
        if (ac > 0) {
            t_zov_err second = itm_parse(map, ac, av, flags & ~0x1000, &again, &againFixed, &againUnit, bbu, &bbuflag);
            ASSERT_TRUE(second == 0 || second == -1);
            ASSERT_TRUE(std::isfinite(again) && std::isfinite(againFixed));
        }
        sysmem_freeptr(av);
    }
}

TEST_F(TimeUnitsFuzz, BarsBeatsAndUnitsConvertersStayFinite)
{
    std::mt19937 rng(7);
    // Zero and negative parts would divide by zero or turn a bar's length around if they were used
    // unchecked.
    const long nums[] = {0, 1, 3, 4, 7, -3, 100000};
    const long dens[] = {0, 1, 2, 4, 8, -4, 100000};
    // 479.5 is half a tick short of a quarter at 480 ticks, and -2883 is one 4/4 bar, two beats
    // and three units before zero.
    const double tickValues[] = {0, 1, -1, 479.5, -2883, 1e308, -1e308, std::nan(""), 9.3e18};
    for (int round = 0; round < 20000; ++round) {
        long n = nums[rng() % std::size(nums)], d = dens[rng() % std::size(dens)];
        double t = tickValues[rng() % std::size(tickValues)];
        t_atom_long bars = 0, beats = 0;
        double units = 0, back = 0;
        itm_tickstobarbeatunits_timesig(n, d, &bars, &beats, &units, static_cast<char>(rng() % 2), t);
        ASSERT_TRUE(std::isfinite(units));
        // Counts go back with a one-based flag drawn anew, so they may be read under the other
        // convention. That is why the result is checked for finiteness and not for equality with
        // t.
        itm_barbeatunitstoticks_timesig(n, d, bars, beats, &back, static_cast<char>(rng() % 2), units);
        ASSERT_TRUE(std::isfinite(back));
        itm_tickstobarbeatunits(map, &bars, &beats, &units, static_cast<char>(rng() % 2), t);
        ASSERT_TRUE(std::isfinite(units));
        itm_barbeatunitstoticks(map, bars, beats, &back, static_cast<char>(rng() % 2), units);
        ASSERT_TRUE(std::isfinite(back));
    }
}

TEST_F(TimeUnitsFuzz, LongAndBrokenTexts)
{
    // With the colon at index 50 the first field has 50 digits and the second 102349, both far
    // beyond a 64-bit integer.
    std::string huge(100 * 1024, '9');
    huge[50] = ':';
    std::string invalid = "\xff\xfe:1.2\xc3";
    for (const std::string &text : {huge, invalid, std::string(".."), std::string("1:2:3:4:5"), std::string("-:-:-"),
                                    std::string("9223372036854775807:9223372036854775807")}) {
        t_atom a = zovtest::symbolAtom(text.c_str());
        double ticks = 0, fixed = 0;
        t_symbol *unit = nullptr;
        t_zov_err err = itm_parse(map, 1, &a, 0, &ticks, &fixed, &unit, nullptr, nullptr);
        EXPECT_TRUE(err == 0 || err == -1);
        EXPECT_TRUE(std::isfinite(ticks) && std::isfinite(fixed));
    }
    std::vector<t_atom> many(100000, zovtest::longAtom(3));
    double ticks = 0, fixed = 0;
    t_symbol *unit = nullptr;
    // A hundred thousand numbers give what three would: three bars, three beats and three units,
    // 7203 ticks.
    EXPECT_EQ(itm_parse(map, static_cast<long>(many.size()), many.data(), 0, &ticks, &fixed, &unit, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(ticks, 3 * 1920 + 3 * 480 + 3);
}

} // namespace

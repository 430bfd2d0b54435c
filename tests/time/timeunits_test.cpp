/*
 * Checks how time values written as atoms turn into ticks and fixed milliseconds, and how those
 * turn back into atoms. Parsing cases go through itm_parse and formatting cases through
 * formatted(), which wraps itm_format, while the remaining tests call the converters directly. The
 * expected numbers rest on the map's starting state: tempo 120, 4/4, 480 ticks to a quarter and
 * 44100 samples a second, so one tick is 1/0.96 ms. Tempo, signature and position are changed
 * through the map. The resolution is set without a map, so the test that changes it must put 480
 * back.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "object/attributeapi.h"
#include "testatoms.h"
#include "timemaptest.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;
using zovtest::TimeMapTest;

using TimeUnits = TimeMapTest;

// One row of the parser table: atoms and flags go in, the other fields are expected back. Rows
// whose result is -1 have only that result compared; their ticks and fixed just have to be finite.
struct ParseCase {
    const char *what;
    std::vector<t_atom> atoms;
    long flags;
    t_zov_err result;
    // Tempo-relative values fill ticks and leave fixed at 0, and fixed units do the reverse,
    // unless a flag converts them. A clock text without flags fills both: "1:30" is 5400000 ms and
    // also 5184000 ticks.
    double ticks;
    double fixed;
    const char *unit; /* null: not checked */
};

TEST_F(TimeUnits, ParsesEveryFormOfTimeValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Some rows worked out: a 128th is 15 ticks, dotted 22.5, cut to 22. "2.1.0" as a duration is
    // 2 * 1920 + 480 = 4320, but as a position it counts from 1 and gives 1920. In "0:0:1.5" the
    // digits after the point are whole milliseconds, so 1005 and not 1500. Two fields in a text
    // are hours and minutes, while two numbers read as clock time are minutes and seconds. 250 ms
    // under ticks only is 250 * 0.96 = 240.
    const std::vector<ParseCase> cases = {
        {"quarter note", {symbolAtom("4n")}, 0, 0, 480, 0, "notevalues"},
        {"dotted whole", {symbolAtom("1nd")}, 0, 0, 2880, 0, "notevalues"},
        {"128th dotted is whole ticks", {symbolAtom("128nd")}, 0, 0, 22, 0, "notevalues"},
        {"unknown note name", {symbolAtom("qn")}, 0, 0, 0, 0, "notevalues"},
        {"not a time", {symbolAtom("4x")}, 0, -1, 0, 0, nullptr},
        {"empty text", {symbolAtom("")}, 0, -1, 0, 0, nullptr},
        {"hours and minutes", {symbolAtom("1:30")}, 0, 0, 5400000.0 * 120 / 60000 * 480, 5400000, "hh:mm:ss"},
        {"milliseconds field", {symbolAtom("0:1:30.500")}, 0, 0, 90500.0 * 120 / 60000 * 480, 90500,
         "hh:mm:ss"},
        {"last field is whole ms", {symbolAtom("0:0:1.5")}, 0, 0, 1005.0 * 120 / 60000 * 480, 1005, "hh:mm:ss"},
        {"extra clock fields are ignored", {symbolAtom("1:2:3:4:5")}, TIME_FLAGS_FIXEDONLY, 0, 0, 3723000,
         "hh:mm:ss"},
        {"clock field out of range", {symbolAtom("99999999999999999999:0")}, 0, -1, 0, 0, nullptr},
        {"bars.beats.units duration", {symbolAtom("2.1.0")}, 0, 0, 4320, 0, "bbu"},
        {"bars.beats.units position", {symbolAtom("2.1.0")}, TIME_FLAGS_LOCATION, 0, 1920, 0, "bbu"},
        {"points only", {symbolAtom("..")}, 0, 0, 0, 0, "bbu"},
        {"note in ms under fixed only", {symbolAtom("4n")}, TIME_FLAGS_FIXEDONLY, 0, 0, 500, "ms"},
        {"clock time in ticks under ticks only", {symbolAtom("0:0:1")}, TIME_FLAGS_TICKSONLY, 0, 960, 0, "ticks"},
        {"a lone number is ms", {floatAtom(1.2)}, 0, 0, 0, 1.2, "ms"},
        {"a lone number is ticks under ticks only", {longAtom(7)}, TIME_FLAGS_TICKSONLY, 0, 7, 0, "ticks"},
        {"ms", {longAtom(250), symbolAtom("ms")}, 0, 0, 0, 250, "ms"},
        {"ms as ticks", {longAtom(250), symbolAtom("ms")}, TIME_FLAGS_TICKSONLY, 0, 240, 0, "ticks"},
        {"hz", {longAtom(2), symbolAtom("hz")}, 0, 0, 0, 500, "hz"},
        {"0 hz has no period", {longAtom(0), symbolAtom("hz")}, TIME_FLAGS_FIXEDONLY, 0, 0, 0, "hz"},
        {"0 hz without flags", {longAtom(0), symbolAtom("hz")}, 0, 0, 0, 0, "hz"},
        {"ticks in ms", {longAtom(480), symbolAtom("ticks")}, TIME_FLAGS_FIXEDONLY, 0, 0, 500, "ms"},
        {"samples", {longAtom(44100), symbolAtom("samples")}, 0, 0, 0, 1000, "samples"},
        {"number bbu without ticks only", {longAtom(5), symbolAtom("bbu")}, 0, 0, 0, 0, "bbu"},
        {"number bbu under ticks only", {longAtom(5), symbolAtom("bbu")}, TIME_FLAGS_TICKSONLY, 0, 5, 0, "bbu"},
        {"number notevalues", {longAtom(5), symbolAtom("notevalues")}, 0, 0, 0, 0, "notevalues"},
        {"number hh:mm:ss", {longAtom(5), symbolAtom("hh:mm:ss")}, 0, 0, 0, 0, "hh:mm:ss"},
        {"symbol before a unit", {symbolAtom("4n"), symbolAtom("ms")}, 0, 0, 0, 500, "ms"},
        {"three numbers", {longAtom(1), longAtom(2), longAtom(3)}, 0, 0, 2883, 0, "bars.beats.units"},
        {"two numbers are beats and units", {longAtom(2), longAtom(10)}, 0, 0, 970, 0, "bars.beats.units"},
        {"minutes and seconds", {longAtom(1), longAtom(30)}, TIME_FLAGS_FIXEDONLY, 0, 0, 90000, "hh:mm:ss"},
        {"four numbers with a fixed unit", {longAtom(1), longAtom(0), longAtom(0), longAtom(5), symbolAtom("ms")},
         0, 0, 0, 3600005, "ms"},
        {"negative made positive", {longAtom(-5), symbolAtom("ms")}, TIME_FLAGS_POSITIVE, 0, 0, 0, "ms"},
        {"not a number", {floatAtom(std::nan(""))}, 0, -1, 0, 0, nullptr},
        {"infinite", {floatAtom(inf), symbolAtom("ticks")}, 0, -1, 0, 0, nullptr},
        {"huge numbers saturate", {floatAtom(1e308), floatAtom(-1e308), floatAtom(1e308)}, 0, 0, 0, 0, nullptr},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<t_atom> atoms = c.atoms;
        // No row expects -99, so an output the parser forgot to write fails the comparisons below.
        double ticks = -99, fixed = -99;
        t_symbol *unit = nullptr;
        t_atom_long bbu[3] = {0, 0, 0};
        char bbuflag = 0;
        t_zov_err err =
            itm_parse(map, static_cast<long>(atoms.size()), atoms.data(), c.flags, &ticks, &fixed, &unit, bbu, &bbuflag);
        EXPECT_EQ(err, c.result);
        // The saturating row succeeds, but its exact numbers are not fixed here; like a failed row
        // it only has to stay finite.
        if (err || std::string(c.what) == "huge numbers saturate") {
            EXPECT_TRUE(std::isfinite(ticks) && std::isfinite(fixed));
            continue;
        }
        EXPECT_DOUBLE_EQ(ticks, c.ticks);
        EXPECT_DOUBLE_EQ(fixed, c.fixed);
        // Stops the test before the next line would read through a null unit.
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->s_name, c.unit);
    }
}

/* A symbol before a unit is read for what it can give; when it is no time text the parse
   still succeeds, with the cleared values and the caller's unit left as it was. */
TEST_F(TimeUnits, SymbolThatIsNoTimeBeforeAUnitStillParses)
{
    const struct {
        const char *what;
        std::vector<t_atom> atoms;
        long flags;
    } cases[] = {
        {"no time text", {symbolAtom("4x"), symbolAtom("ms")}, 0},
        {"under ticks only", {symbolAtom("foo"), symbolAtom("ticks")}, TIME_FLAGS_TICKSONLY},
        {"under fixed only", {symbolAtom("4x"), symbolAtom("hz")}, TIME_FLAGS_FIXEDONLY},
        {"made positive", {symbolAtom("4x"), symbolAtom("bbu")}, TIME_FLAGS_POSITIVE},
        {"numbers between", {symbolAtom("4x"), longAtom(5), symbolAtom("ms")}, 0},
        {"clock field out of range", {symbolAtom("99999999999999999999:0"), symbolAtom("ms")}, 0},
    };
    // Symbols are interned, so comparing pointers at the end shows whether the parser replaced the
    // caller's unit.
    t_symbol *callers = gensym("callers-unit");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<t_atom> atoms = c.atoms;
        // The values and the flag start out non-zero, so the zeros expected below prove that the
        // parser cleared them.
        double ticks = -99, fixed = -99;
        t_symbol *unit = callers;
        char bbuflag = 1;
        EXPECT_EQ(itm_parse(map, static_cast<long>(atoms.size()), atoms.data(), c.flags, &ticks, &fixed, &unit, nullptr,
                            &bbuflag),
                  0);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(fixed, 0);
        EXPECT_EQ(bbuflag, 0);
        EXPECT_EQ(unit, callers);
    }
}

// The counts come back as written, 3, 2 and 100, and are not shifted to a zero base or folded into
// ticks.
TEST_F(TimeUnits, CountsGivenAsBarsBeatsAndUnitsAreReported)
{
    t_atom atoms[] = {symbolAtom("3.2.100")};
    double ticks = 0, fixed = 0;
    t_symbol *unit = nullptr;
    t_atom_long bbu[3] = {0, 0, 0};
    char bbuflag = 0;
    ASSERT_EQ(itm_parse(map, 1, atoms, 0, &ticks, &fixed, &unit, bbu, &bbuflag), 0);
    EXPECT_EQ(bbuflag, 1);
    EXPECT_EQ(bbu[0], 3);
    EXPECT_EQ(bbu[1], 2);
    EXPECT_EQ(bbu[2], 100);
    // Even a failed parse of an empty list must clear the flag, which is still 1 from the call
    // before.
    EXPECT_EQ(itm_parse(map, 0, atoms, 0, &ticks, &fixed, &unit, bbu, &bbuflag), -1);
    EXPECT_EQ(bbuflag, 0);
}

// Turns the formatted atoms into strings that keep their type visible: a float gets an "f" and six
// decimals, so 250 as a float reads "f250.000000" and cannot pass for the integer "250". The array
// comes from itm_format and is freed here.
std::vector<std::string> formatted(t_itm *map, long flags, const char *unit, double ms, double ticks)
{
    long ac = 0;
    t_atom *av = nullptr;
    itm_format(map, flags, gensym(unit), &ac, &av, ms, ticks);
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i) {
        if (av[i].a_type == ATOM_SYMBOL)
            out.push_back(av[i].a_w.w_sym->s_name);
        else if (av[i].a_type == ATOM_LONG)
            out.push_back(std::to_string(av[i].a_w.w_long));
        else
            out.push_back("f" + std::to_string(av[i].a_w.w_float));
    }
    sysmem_freeptr(av);
    return out;
}

TEST_F(TimeUnits, FormatsIntoEachUnit)
{
    using V = std::vector<std::string>;
    // 5400500 ms splits into 1 hour, 30 minutes, 0 seconds and 500 ms.
    EXPECT_EQ(formatted(map, 0, "hh:mm:ss", 5400500, 0), (V{"1", "30", "0", "500", "hh:mm:ss"}));
    EXPECT_EQ(formatted(map, 0, "notevalues", 0, 480), (V{"4n", "notevalues"}));
    // 500 ticks match no note value, and the formatter answers with a float zero instead of the
    // nearest name.
    EXPECT_EQ(formatted(map, 0, "notevalues", 0, 500), (V{"f0.000000", "notevalues"}));
    EXPECT_EQ(formatted(map, 0, "bbu", 0, 4320), (V{"2", "1", "0", "bbu"}));
    // Positions count from 1, so tick 1920, the start of the second bar, reads 2 1 0, the same
    // digits as the duration of 4320 ticks above.
    EXPECT_EQ(formatted(map, TIME_FLAGS_LOCATION, "bars.beats.units", 0, 1920), (V{"2", "1", "0", "bars.beats.units"}));
    EXPECT_EQ(formatted(map, 0, "hz", 500, 0), (V{"f2.000000", "hz"}));
    // A period of 0 ms has no frequency; the result is 0 and not infinity.
    EXPECT_EQ(formatted(map, 0, "hz", 0, 0), (V{"f0.000000", "hz"}));
    EXPECT_EQ(formatted(map, 0, "samples", 1000, 0), (V{"f44100.000000", "samples"}));
    EXPECT_EQ(formatted(map, TIME_FLAGS_NOUNITS, "ms", 250, 0), (V{"f250.000000"}));
    // An unknown unit yields no value, only its own name.
    EXPECT_EQ(formatted(map, 0, "furlongs", 250, 0), (V{"furlongs"}));
}

TEST_F(TimeUnits, ConvertsAtTheMapsTempoAndRate)
{
    // At tempo 120 a quarter lasts 500 ms and holds 480 ticks; the samples follow as 500 ms * 44.1
    // = 22050.
    EXPECT_DOUBLE_EQ(itm_tickstoms(map, 480), 500);
    EXPECT_DOUBLE_EQ(itm_mstoticks(map, 500), 480);
    EXPECT_DOUBLE_EQ(itm_mstosamps(map, 1000), 44100);
    EXPECT_DOUBLE_EQ(itm_sampstoms(map, 22050), 500);
    EXPECT_DOUBLE_EQ(itm_tickstosamps(map, 480), 22050);
    EXPECT_DOUBLE_EQ(itm_tickstosamps(map, 0), 0);
    // Half the tempo doubles the length of the same 480 ticks, so the converters must read the
    // tempo at each call.
    object_attr_setfloat(map, gensym("tempo"), 60.0);
    EXPECT_DOUBLE_EQ(itm_tickstoms(map, 480), 1000);
}

TEST_F(TimeUnits, CountsBarsBeatsAndUnitsInASignature)
{
    struct Case {
        long num, den;
        char onebased;
        double ticks;
        t_atom_long bars, beats;
        double units;
    };
    // In 6/8 a beat is 240 ticks and a bar 1440, so 1700 is one bar, one beat and 20 units. Before
    // zero, beats and units still count forward from the start of a bar: -500 + 1920 = 1420, which
    // is two beats and 460 units, with the bar count at 0.
    const Case cases[] = {
        {4, 4, 0, 4320, 2, 1, 0},  {4, 4, 1, 4320, 3, 2, 0}, {4, 4, 0, 2883, 1, 2, 3},
        {6, 8, 0, 1700, 1, 1, 20}, {4, 4, 0, -480, 0, 3, 0}, {4, 4, 0, -500, 0, 2, 460},
        {4, 100000, 0, 960, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " at " + std::to_string(c.ticks));
        t_atom_long bars = -9, beats = -9;
        double units = -9;
        itm_tickstobarbeatunits_timesig(c.num, c.den, &bars, &beats, &units, c.onebased, c.ticks);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beats);
        EXPECT_DOUBLE_EQ(units, c.units);
        // Negative positions cannot make the way back, since bar 0, beat 3 stands for 1440 as well
        // as for -480. The row with denominator 100000 is left out too, because its counts are all
        // 0.
        if (c.ticks >= 0 && c.den <= 16) {
            double back = 0;
            itm_barbeatunitstoticks_timesig(c.num, c.den, bars, beats, &back, c.onebased, units);
            EXPECT_DOUBLE_EQ(back, c.ticks);
        }
    }
}

TEST_F(TimeUnits, FindsTheNextBeatAndPositionsFromTheOrigin)
{
    itm_settimesignature(map, 6, 8);
    // A beat in 6/8 is 240 ticks, so from tick 100 the next one is 140 away; on tick 240 itself
    // the distance is 0.
    itm_seek(map, 0, 100);
    EXPECT_DOUBLE_EQ(itm_nextbeat(map), 140);
    itm_seek(map, 100, 240);
    EXPECT_DOUBLE_EQ(itm_nextbeat(map), 0);

    // In 2/2 a beat is 960 ticks, so tick 600 is still in the first beat. Under the 6/8 set
    // before, it would be beat 3 with 120 units.
    itm_settimesignature_base(map, 2, 2, 1, 0.0);
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(map, &bars, &beats, &units, 1, 600);
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(beats, 1);
    EXPECT_DOUBLE_EQ(units, 600);
}

TEST_F(TimeUnits, NoteValuesAndBarsFollowTheResolutionButMillisecondsDoNot)
{
    // With 960 ticks to a quarter a 4/4 bar holds 3840, so "2.1.0" becomes 8640.
    itm_setresolution(960);
    double ticks = 0, fixed = 0;
    t_symbol *unit = nullptr;
    t_atom note[] = {symbolAtom("4n")};
    itm_parse(map, 1, note, 0, &ticks, &fixed, &unit, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(ticks, 960);
    t_atom bbu[] = {symbolAtom("2.1.0")};
    itm_parse(map, 1, bbu, 0, &ticks, &fixed, &unit, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(ticks, 2 * 3840 + 960);
    // Milliseconds still convert at 480 ticks to a quarter, and so does the naming of note values
    // below: 480 remains "4n" although the parser now reads "4n" as 960.
    EXPECT_DOUBLE_EQ(itm_mstoticks(map, 500), 480);
    EXPECT_EQ(formatted(map, 0, "notevalues", 0, 480), (std::vector<std::string>{"4n", "notevalues"}));
    // Zero and negative resolutions are refused and the last good value stays.
    itm_setresolution(0);
    itm_setresolution(-3);
    EXPECT_DOUBLE_EQ(itm_getresolution(), 960);
    // The setting is not part of the map and would carry over into later tests.
    itm_setresolution(480);
}

TEST_F(TimeUnits, KnowsTheEightUnits)
{
    // The fixed units last equally long at every tempo; the four in the second loop stretch with
    // it. Both spellings of bars, beats and units count as valid.
    for (const char *u : {"ms", "hh:mm:ss", "hz", "samples"}) {
        EXPECT_TRUE(itm_validunit(gensym(u))) << u;
        EXPECT_TRUE(itm_isunitfixed(gensym(u))) << u;
    }
    for (const char *u : {"ticks", "bars.beats.units", "bbu", "notevalues"}) {
        EXPECT_TRUE(itm_validunit(gensym(u))) << u;
        EXPECT_FALSE(itm_isunitfixed(gensym(u))) << u;
    }
    EXPECT_FALSE(itm_validunit(gensym("seconds")));
}

} // namespace

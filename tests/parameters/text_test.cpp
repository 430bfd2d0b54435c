/* Value text and units: every text of the unit styles, typed text read back, note names, the
   exponent curve and the normalised form, and the custom-unit formatter. */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "object/atomaccessors.h"
#include "object/objects.h"
#include "paramtest.h"

namespace zovtest {
namespace {

// Checks the conversion between numbers and text in both directions, then the curve functions that
// map between real, linear and normalised values. Tests pick a type, style and unit text with use,
// which writes the fields directly and so bypasses the attribute setters; text and value then run
// one direction each. The last tests feed malformed and random input through the same conversions,
// where the concern is termination and bounds more than exact wording.
class ParamText : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        o = owner();
        p = o->param;
        // The range is wide enough to hold all the numbers of the unit style table, so clipping to
        // it couldn't alter an expected text.
        p->mmin = -100000;
        p->mmax = 100000;
    }
    void use(int32_t type, int32_t style, const char *units = "")
    {
        p->type = type;
        p->unitstyle = style;
        // gensym keeps its own copy of the text in the symbol table, so a caller may pass the
        // c_str of a temporary string.
        p->units = gensym(units);
    }
    std::string text(double v)
    {
        char buffer[PARAM_VALUETEXT_SIZE];
        param_object_parameter_valuetostring(p, buffer, sizeof buffer, v);
        return buffer;
    }
    double value(const char *t)
    {
        // The start value appears in none of the expected results, so a call that fails to write
        // its output shows up as 12345.
        double v = 12345;
        param_object_parameter_stringtovalue(p, &v, t);
        return v;
    }
    TestOwner *o = nullptr;
    t_param_object *p = nullptr;
};

TEST_F(ParamText, EveryUnitStyleWritesItsText)
{
    // The raw value picks the unit and the number of decimals, and rounding comes after. So 9.996
    // ms still gets two decimals and prints as 10.00, while 10 gets one. Likewise 9999 Hz is 9.999
    // kHz and prints as 10.00 kHz.
    const struct {
        int32_t type, style;
        double v;
        // Limits and signs also look at the raw value: -69.6 dB is above the -70 cutoff and prints
        // as -70, while -70 itself prints as -inf. In semitones 0.2 keeps its plus as +0, but -0.2
        // prints as a bare 0.
        const char *text;
    } cases[] = {
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, 9.996, "10.00 ms"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, 10, "10.0 ms"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, 99.96, "100.0 ms"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, 1500, "1.50 s"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, 12000, "12.0 s"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, -5, "-5.00 ms"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, 12500, "12.5 kHz"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, 9999, "10.00 kHz"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, 1000, "1.00 kHz"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, 440, "440 Hz"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, -75, "-inf dB"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, -70, "-inf dB"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, -69.6, "-70 dB"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, -12, "-12 dB"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, 3.25, "3.2 dB"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PERCENT, 5, "5.00 %"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PERCENT, 50, "50.0 %"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PERCENT, 150, "150 %"},
        {PARAM_TYPE_INT, PARAM_UNIT_PERCENT, 42.9, "42 %"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, -0.4, "C"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, -30, "30L"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, 25.5, "26R"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, 0, "0 st"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, 3, "+3 st"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, -2.6, "-3 st"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, 0.2, "+0 st"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, -0.2, "0 st"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, 60, "C3"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, 127, "G8"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, 128, "+"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, -1, "-"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, 0, "C-2"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_INT, 2.5, "3"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_FLOAT, 2.5, "2.50"},
        {PARAM_TYPE_INT, PARAM_UNIT_NATIVE, -2.5, "-3"},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_NATIVE, 1.234, "1.23"},
    };
    // Rounding differs by style: an int percentage cuts 42.9 to 42, PARAM_UNIT_INT takes 2.5 to 3,
    // and 3.25 dB is an exact tie that prints as 3.2.
    for (const auto &c : cases) {
        use(c.type, c.style);
        EXPECT_EQ(text(c.v), c.text) << "style " << c.style << " value " << c.v;
    }
}

TEST_F(ParamText, EnumWritesItsItemsWhateverTheStyle)
{
    t_atom items[3] = {zov::symbolAtom(gensym("sine")), zov::symbolAtom(gensym("saw")), zov::symbolAtom(gensym("sq"))};
    object_attr_setvalueof(p, gensym("parameter_enum"), 3, items);
    // The Hz style is set on purpose: for an enum the item list wins, and 1 gives the item at
    // index 1.
    use(PARAM_TYPE_ENUM, PARAM_UNIT_HZ);
    EXPECT_EQ(text(1), "saw");
    EXPECT_EQ(value("sq"), 2);
    // Items are matched with case, and a text that matches none gives -1, which is not a valid
    // index.
    EXPECT_EQ(value("SQ"), -1);
    EXPECT_EQ(value(""), -1);
}

TEST_F(ParamText, NativeTextOfBlobsIsAnError)
{
    use(PARAM_TYPE_BLOB, PARAM_UNIT_NATIVE);
    EXPECT_EQ(text(3), "");
    // Only writing fails for a blob; the same style still reads a number from text.
    EXPECT_EQ(value("4.5"), 4.5);
    bool posted = false;
    // Searches all console lines, since other messages may stand beside the expected one.
    for (const std::string &line : consoleTexts())
        posted = posted || line.find("error in native unit style resolution") != std::string::npos;
    EXPECT_TRUE(posted);
}

TEST_F(ParamText, CustomUnitsAppendOrFormat)
{
    // Units without a conversion are appended after a space; accepted conversions format the
    // number, and repeated ones all receive the same value. Forms outside the accepted set, such
    // as %n, %*d, %lf or a huge width, turn the whole text back into a plain suffix. In printf
    // terms %n writes through an argument and * consumes an extra one, so neither can be passed on
    // with just a number.
    const struct {
        int32_t type;
        const char *units;
        double v;
        const char *text;
    } cases[] = {
        {PARAM_TYPE_FLOAT, "Hz", 440, "440.00 Hz"},
        {PARAM_TYPE_FLOAT, "%.1f Hz", 440, "440.0 Hz"},
        {PARAM_TYPE_INT, "%d steps", 3.5, "4 steps"},
        {PARAM_TYPE_FLOAT, "[%s]", 2, "[2.00]"},
        {PARAM_TYPE_FLOAT, "%5.1f%%", 2, "  2.0%"},
        {PARAM_TYPE_FLOAT, "%s%s%s", 1, "1.001.001.00"},
        {PARAM_TYPE_FLOAT, "%n", 1, "1.00 %n"},
        {PARAM_TYPE_FLOAT, "%*d", 1, "1.00 %*d"},
        {PARAM_TYPE_FLOAT, "%99999.9f", 1, "1.00 %99999.9f"},
        {PARAM_TYPE_FLOAT, "%lf", 1, "1.00 %lf"},
        {PARAM_TYPE_FLOAT, "100%", 1, "1.00 100%"},
    };
    for (const auto &c : cases) {
        use(c.type, PARAM_UNIT_CUSTOM, c.units);
        EXPECT_EQ(text(c.v), c.text) << c.units;
    }
}

TEST_F(ParamText, ManyConversionsGiveNoSlots)
{
    std::string units;
    // Three conversions are accepted in the table above; a thousand are too many, so the 2000
    // characters are treated as a suffix and must still fit the text buffer.
    for (int i = 0; i < 1000; ++i)
        units += "%d";
    use(PARAM_TYPE_FLOAT, PARAM_UNIT_CUSTOM, units.c_str());
    const std::string t = text(1);
    EXPECT_EQ(t.substr(0, 6), "1.00 %");
    EXPECT_LT(t.size(), static_cast<size_t>(PARAM_VALUETEXT_SIZE));
}

TEST_F(ParamText, TypedTextsReadBack)
{
    // Prefixes scale to the base unit, so 3 s reads as 3000 ms, and L makes a pan negative.
    // Reading cuts decimals where writing rounds: 7.9 reads as 7. Text without a number reads as
    // 0. The huge integer stops at 2147483647, well above the fixture's maximum, so reading does
    // not clip to the parameter's range.
    const struct {
        int32_t type, style;
        const char *text;
        double v;
    } cases[] = {
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, "12.5 kHz", 12500},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_HZ, "440 Hz", 440},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, "3 s", 3000},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_TIME, "500 ms", 500},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, "20L", -20},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, "20.4r", 20.4},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_PAN, "C", 0},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_DB, "-inf dB", -std::numeric_limits<double>::infinity()},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_INT, "7.9", 7},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_FLOAT, "  -2.5", -2.5},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_FLOAT, "+.", 0},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_FLOAT, "", 0},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_FLOAT, "volume", 0},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_MIDI, "c#3", 61},
        {PARAM_TYPE_INT, PARAM_UNIT_NATIVE, "-9.9", -9},
        {PARAM_TYPE_INT, PARAM_UNIT_NATIVE, "99999999999", 2147483647},
        {PARAM_TYPE_FLOAT, PARAM_UNIT_SEMITONES, "+3 st", 3},
    };
    for (const auto &c : cases) {
        use(c.type, c.style);
        EXPECT_EQ(value(c.text), c.v) << c.text;
    }
}

TEST_F(ParamText, NoteNamesReadAsNumbers)
{
    // The number is (octave + 2) * 12 plus the note, so A4 is 72 + 9 = 81. A missing octave counts
    // as 0, giving 24 for C. Octaves stop at 9, so C99 gives 132; callers can't assume a result of
    // at most 127. Unknown names give -1.
    const struct {
        const char *text;
        long n;
    } cases[] = {{"C3", 60}, {"c#3", 61}, {"C-2", 0}, {"C", 24}, {"A4", 81}, {"60", 60},
                 {"H", -1}, {"E#", -1}, {"C99", 132}, {"", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(param_object_parameter_note2num(c.text), c.n) << c.text;
}

TEST_F(ParamText, ExponentCurvesBothWays)
{
    p->mmin = 0;
    p->mmax = 100;
    p->exponent = 2;
    // 50 is half of the range, and 0.5 squared is 0.25, hence 25; the inverse takes the square
    // root.
    EXPECT_DOUBLE_EQ(param_object_linear2real(p, 50), 25);
    EXPECT_DOUBLE_EQ(param_object_real2linear(p, 25), 50);
    p->type = PARAM_TYPE_INT;
    p->mmax = 9;
    p->exponent = 1;
    // Halfway through 0..9 is 4.5, which an int rounds to 5. A negative distance is treated as 0.
    EXPECT_EQ(param_object_distance2real(p, 0.5), 5);
    EXPECT_EQ(param_object_distance2real(p, -3), 0);
}

TEST_F(ParamText, CurvesStayInsideTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each range strains a different step: exponents that are zero, negative, NaN or infinite,
    // equal ends that would divide by zero, and ends of 1e308 whose difference overflows a double
    // to infinity.
    const struct {
        double lo, hi, e;
    } ranges[] = {{0, 100, 0}, {0, 100, -2}, {0, 100, nan}, {5, 5, 2}, {-1e308, 1e308, 3}, {0, 1, inf}};
    for (const auto &r : ranges) {
        p->mmin = r.lo;
        p->mmax = r.hi;
        p->exponent = r.e;
        for (double v : {-inf, -1.0, 0.0, 0.5, 50.0, inf, nan}) {
            for (double out : {param_object_linear2real(p, v), param_object_real2linear(p, v),
                               param_object_distance2real(p, v)}) {
                EXPECT_FALSE(std::isnan(out));
                EXPECT_GE(out, r.lo);
                EXPECT_LE(out, r.hi);
            }
            // The distance is only required to be finite here, not to lie within 0..1.
            const double d = param_object_real2distance(p, v);
            EXPECT_TRUE(std::isfinite(d));
        }
    }
    // With equal ends there is one possible value, so a distance is 0 whatever goes in and the way
    // back gives 5.
    p->mmin = p->mmax = 5;
    p->exponent = 2;
    EXPECT_EQ(param_object_real2distance(p, 9), 0);
    EXPECT_EQ(param_object_distance2real(p, 0.3), 5);
}

TEST_F(ParamText, HostileTextsNeverBreakAnyStyle)
{
    // Both digit strings exceed the largest double, about 1.8e308, so they test overflow as well
    // as length. The byte strings among the texts are invalid or cut-off UTF-8.
    const std::string big(100000, '7');
    const std::string digits(400, '9');
    const char *texts[] = {"", "   ", "+.", "-INF", "\xff\xfe\x80", "\xe2\x82", big.c_str(), digits.c_str(), "H",
                           "E#", "C99"};
    // The loops walk from the first to the last enumerator of types and styles; a type or style
    // added outside those ends would not be covered.
    for (int32_t type = PARAM_TYPE_FLOAT; type <= PARAM_TYPE_FILE; ++type) {
        for (int32_t style = 0; style <= PARAM_UNIT_NATIVE; ++style) {
            use(type, style, "%s %d");
            for (const char *t : texts) {
                double v = 0;
                // The call reports 0 even for text that can't be read, so a caller can't tell from
                // the return value that parsing failed.
                EXPECT_EQ(param_object_parameter_stringtovalue(p, &v, t), 0);
                char out[PARAM_VALUETEXT_SIZE];
                // The parsed number goes straight back into the writer, so infinities and -1 from
                // the odd texts are tried in the same style. A length below the buffer size shows
                // that the terminator was written inside it.
                param_object_parameter_valuetostring(p, out, sizeof out, v);
                EXPECT_LT(std::strlen(out), sizeof out);
            }
        }
    }
}

TEST_F(ParamText, ValueTextComesFromTheOwnerOrTheParameter)
{
    use(PARAM_TYPE_FLOAT, PARAM_UNIT_HZ);
    // With a null second argument the text is kept in the parameter's valuetext. Given a pointer,
    // the call allocates a string for it that the caller has to free.
    EXPECT_STREQ(param_object_parameter_string_get(p, nullptr, 440), "440 Hz");
    EXPECT_STREQ(p->valuetext, "440 Hz");
    char *mine = nullptr;
    param_object_parameter_string_get(p, &mine, 12500);
    EXPECT_STREQ(mine, "12.5 kHz");
    sysmem_freeptr(mine);
    EXPECT_EQ(param_object_parameter_value_get(p, "2 kHz"), 2000);
}

} // namespace
} // namespace zovtest

#include "paramexercise.h"
#include "randomtext.h"

namespace zovtest {
namespace {

TEST_F(ParamText, RandomUnitsTextsAndValuesAreHandled)
{
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(83);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int n = static_cast<int>(random() % 64);
        // The alphabet favours format characters, digits and unit letters, plus two bytes of an
        // incomplete UTF-8 sequence. The modulus must equal its 23 characters: a larger one would
        // pick the terminator and end the unit text early.
        for (int i = 0; i < n; ++i)
            bytes += "%dfsn*.l0123 9-+HzkC#\xe2\x80"[random() % 23];
        // The input is laid out as unit text, a zero byte, one character of typed text, another
        // zero byte and eight raw bytes. Appending the zero as a char keeps it in the string,
        // whose length counts embedded zeros.
        bytes += '\0';
        bytes += "12.5 kHz"[random() % 8];
        bytes += '\0';
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>(random());
        parameters::exerciseUnitBytes(bytes);
    }
}

} // namespace
} // namespace zovtest

/* The converters go between ticks, milliseconds, samples, note values and bars, beats and
   units; the note-value table is a constant table here. No number gives infinity or NaN: 0 Hz
   reads as 0 ms, non-finite parse results answer -1, truncations saturate (NaN gives 0), time
   texts are read with range checks (out of range: -1 for a lone time text; before a unit
   the text still parses, as the cleared values). No audio engine answers "getsr" yet, so
   sample rates read as 44,100 Hz. */

#include "time/timeunits.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "time/timemapinternals.h"

namespace {

/* Note values at 480 ticks a quarter note, in the order they are listed. */
struct NoteValue {
    const char *name;
    long ticks;
};
// A name is the note's fraction plus n, with d for dotted (one and a half times) or t for triplet
// (two thirds): 4n is 480, 4nd 720, 4nt 320. Ticks are whole numbers, so 128nd is 22, not 22.5.
// The largest entry, 2880, is also the upper bound that itm_format checks before a lookup.
constexpr std::array<NoteValue, 22> noteValues{{
    {"1nd", 2880}, {"1n", 1920}, {"2nd", 1440}, {"1nt", 1280}, {"2n", 960},  {"4nd", 720},
    {"2nt", 640},  {"4n", 480},  {"8nd", 360},  {"4nt", 320},  {"8n", 240},  {"16nd", 180},
    {"8nt", 160},  {"16n", 120}, {"32nd", 90},  {"16nt", 80},  {"32n", 60},  {"64nd", 45},
    {"32nt", 40},  {"64n", 30},  {"128nd", 22}, {"128n", 15},
}};

/* The fixed ratio between ticks, milliseconds and note values. */
constexpr double fixedResolution = 480.0;

struct Units {
    t_symbol *ms = gensym("ms");
    t_symbol *hms = gensym("hh:mm:ss");
    t_symbol *hz = gensym("hz");
    t_symbol *samples = gensym("samples");
    t_symbol *ticks = gensym("ticks");
    t_symbol *bbuLong = gensym("bars.beats.units");
    t_symbol *bbu = gensym("bbu");
    t_symbol *notevalues = gensym("notevalues");
};

const Units &units()
{
    // Built at the first call, so gensym does not run during static initialisation. Equal names
    // share one symbol, which is why units are compared by pointer everywhere here.
    static const Units u;
    return u;
}

long noteTicks(const char *name)
{
    for (const NoteValue &v : noteValues)
        if (std::strcmp(v.name, name) == 0)
            return v.ticks;
    // 0 stands for an unknown name; no table entry has that value.
    return 0;
}

const char *noteName(long ticks)
{
    for (const NoteValue &v : noteValues)
        if (v.ticks == ticks)
            return v.name;
    return nullptr;
}

/* Reads up to count whole numbers separated by the given characters, the way a scan format
   such as "%ld:%ld:%ld.%ld" does: reading stops at the first field or separator that does not
   match, and fields not reached stay 0. False when a number is out of range. */
bool readFields(const char *text, const char *separators, t_atom_long *fields, int count)
{
    const char *p = text;
    for (int i = 0; i < count; ++i)
        fields[i] = 0;
    for (int i = 0; i < count; ++i) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        bool negative = false;
        // The sign is read by hand because from_chars takes no plus sign. The digit test after it
        // stops a second sign from being accepted, and since the value read is then never
        // negative, negating it cannot overflow.
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return true;
        const char *end = p + std::strlen(p);
        long long value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec == std::errc::result_out_of_range)
            return false;
        if (ec != std::errc())
            return true;
        fields[i] = negative ? -value : value;
        p = next;
        if (i + 1 < count) {
            // A text may stop early: "1:30" read with "::." fills 1 and 30 and leaves the last two
            // fields 0, which still counts as success.
            if (*p != separators[i])
                return true;
            ++p;
        }
    }
    return true;
}

/* Counts that saturate instead of wrapping: bars and beats come from any number a user types. */
t_atom_long plus(t_atom_long a, t_atom_long b)
{
    t_atom_long r = 0;
    // An addition overflows only when both operands have the same sign, so the sign of b tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<t_atom_long>::max() : std::numeric_limits<t_atom_long>::min();
    return r;
}

t_atom_long minus(t_atom_long a, t_atom_long b)
{
    t_atom_long r = 0;
    // Subtracting a negative b can only overflow upwards and a positive b only downwards, so the
    // limits are chosen the opposite way from plus().
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<t_atom_long>::max() : std::numeric_limits<t_atom_long>::min();
    return r;
}

bool contains(const char *text, char c) { return std::strchr(text, c) != nullptr; }

// Tempo is in beats a minute with a beat of 480 ticks: at 120, 500 ms is 500 * 120 / 60000 * 480 =
// 480 ticks, and ticksToMsAt turns 480 ticks back into 500 ms.
double msToTicksAt(double tempo, double ms) { return ms * tempo / 60000.0 * fixedResolution; }
double ticksToMsAt(double tempo, double ticks) { return ticks / fixedResolution * 60000.0 / tempo; }

double bbuToTicks(t_itm *x, const t_atom_long *bbu, long flags)
{
    double ticks = 0.0;
    // With TIME_FLAGS_LOCATION the three numbers name a place on the map, counted from its origin;
    // without it they are a length, where 1 0 0 is one whole bar.
    itm_barbeatunitstoticks(x, bbu[0], bbu[1], &ticks, (flags & TIME_FLAGS_LOCATION) ? 1 : 0,
                            static_cast<double>(bbu[2]));
    return ticks;
}

// ticks holds a tempo-relative value and fixed one in milliseconds; which of them counts follows
// from unit. A unit left null means nothing was recognised, and itm_parse then leaves the caller's
// unit as it was.
struct Parsed {
    double ticks = 0.0;
    double fixed = 0.0;
    t_symbol *unit = nullptr;
};

/* A symbol: a note value, a clock time or bars.beats.units. -1 when it is none of these. */
long parseSymbol(t_itm *x, t_symbol *s, long flags, t_symbol *given, Parsed &out, t_atom_long *bbu,
                 char *bbuflag)
{
    const Units &u = units();
    const char *text = s ? s->s_name : "";
    double value = 0.0;
    t_symbol *kind = nullptr;
    // The test for the letter n comes first, so such a text is looked up as a note value whatever
    // else it holds, and a name outside the table counts as 0 ticks. The table is scaled from 480
    // to the current resolution.
    if (contains(text, 'n')) {
        value = static_cast<double>(noteTicks(text)) * itm_getresolution() / fixedResolution;
        kind = u.notevalues;
    } else if (contains(text, ':')) {
        t_atom_long f[4];
        if (!readFields(text, "::.", f, 4))
            return -1;
        // The last field is a count of milliseconds, not a decimal fraction: "0:1:30.250" gives
        // 60000 + 30000 + 250 = 90250, and "0:0:1.5" gives 1005. Fields fill from the left, so
        // "1:30" is one hour and thirty minutes.
        value = static_cast<double>(f[0]) * 3600000.0 + static_cast<double>(f[1]) * 60000.0 +
                static_cast<double>(f[2]) * 1000.0 + static_cast<double>(f[3]);
        kind = u.hms;
    } else if (contains(text, '.')) {
        t_atom_long f[3];
        if (!readFields(text, "..", f, 3))
            return -1;
        // The fields are handed out as typed, before the finite check below, so bbu and bbuflag
        // can be set even when the parse then fails.
        if (bbu) {
            bbu[0] = f[0];
            bbu[1] = f[1];
            bbu[2] = f[2];
        }
        if (bbuflag)
            *bbuflag = 1;
        value = bbuToTicks(x, f, flags);
        kind = u.bbu;
    } else {
        return -1;
    }
    if (!std::isfinite(value))
        return -1;
    double tempo = zov::time::mapTempo(x);
    bool clockTime = kind == u.hms;
    // From here value is in milliseconds for a clock time and in ticks for the other kinds, so
    // each branch converts just one of the two. TIME_FLAGS_FIXEDONLY is tested first and wins over
    // the other flag and over a given unit.
    if (flags & TIME_FLAGS_FIXEDONLY) {
        out.fixed = clockTime ? value : ticksToMsAt(tempo, value);
        out.unit = clockTime ? u.hms : u.ms;
    } else if (flags & TIME_FLAGS_TICKSONLY) {
        out.ticks = clockTime ? msToTicksAt(tempo, value) : value;
        out.unit = clockTime ? u.ticks : kind;
    } else if (given && itm_isunitfixed(given)) {
        // The value is kept in milliseconds while the unit stays the one the user gave: "4n"
        // followed by hz at tempo 120 gives 500 ms with unit hz, which itm_format writes as 2.
        out.fixed = clockTime ? value : ticksToMsAt(tempo, value);
        out.unit = given;
    } else {
        if (clockTime) {
            // With no restriction a clock time fills both values, the ticks at the map's present
            // tempo; a note value or a position fills only the ticks.
            out.fixed = value;
            out.ticks = msToTicksAt(tempo, value);
        } else {
            out.ticks = value;
        }
        out.unit = given ? given : kind;
    }
    return 0;
}

/* A number followed by its unit. */
void parseTwoAtoms(t_itm *x, double n, t_symbol *unit, long flags, Parsed &out)
{
    const Units &u = units();
    double tempo = zov::time::mapTempo(x);
    bool ticksOnly = flags & TIME_FLAGS_TICKSONLY;
    bool fixedOnly = flags & TIME_FLAGS_FIXEDONLY;
    if (unit == u.ms) {
        if (ticksOnly) {
            out.ticks = msToTicksAt(tempo, n);
            out.unit = u.ticks;
        } else {
            out.fixed = n;
            out.unit = u.ms;
        }
    } else if (unit == u.hz) {
        /* 0 Hz has no period: it reads as 0 ms. */
        double period = n != 0.0 ? 1000.0 / n : 0.0;
        if (ticksOnly) {
            out.ticks = msToTicksAt(tempo, period);
            out.unit = u.ticks;
        } else {
            // The period is stored, but the unit stays hz so that formatting can turn it back: 4
            // Hz is kept as 250 ms and written as 1000 / 250 = 4.
            out.fixed = period;
            out.unit = u.hz;
        }
    } else if (unit == u.ticks) {
        if (fixedOnly) {
            out.fixed = ticksToMsAt(tempo, n);
            out.unit = u.ms;
        } else {
            out.ticks = n;
            out.unit = u.ticks;
        }
    } else if (unit == u.samples) {
        // The rate times 0.001 is the number of samples in a millisecond, so 44100 samples at
        // 44,100 Hz become 1000 ms.
        double ms = n / (zov::time::mapRate(x) * 0.001);
        if (ticksOnly) {
            out.ticks = msToTicksAt(tempo, ms);
            out.unit = u.ticks;
        } else {
            out.fixed = ms;
            out.unit = u.samples;
        }
    } else if (unit == u.hms) {
        if (ticksOnly) {
            out.ticks = n;
            out.unit = u.hms;
        } else {
            out.fixed = 0.0;
            out.unit = fixedOnly ? u.ms : u.hms;
        }
    } else {
        // What is left is bars.beats.units and note values. A single number gives no time in these
        // units, so the value is 0 and the unit alone is kept, unless TIME_FLAGS_TICKSONLY has the
        // number taken as ticks.
        if (ticksOnly) {
            out.ticks = n;
            out.unit = unit;
        } else if (fixedOnly) {
            out.fixed = 0.0;
            out.unit = u.ms;
        } else {
            out.ticks = 0.0;
            out.unit = unit;
        }
    }
}

/* Plain numbers: bars, beats and units, or a clock time for fixed values. */
void parseNumbers(t_itm *x, long ac, t_atom *av, long flags, t_symbol *given, Parsed &out, t_atom_long *bbu,
                  char *bbuflag)
{
    const Units &u = units();
    t_atom_long n[4] = {0, 0, 0, 0};
    // At most four numbers are read and later ones are ignored. Floats go through saturatedLong,
    // so a huge or NaN value cannot make the cast undefined.
    long count = ac < 4 ? ac : 4;
    for (long i = 0; i < count; ++i)
        n[i] = av[i].a_type == ATOM_FLOAT ? zov::time::saturatedLong(av[i].a_w.w_float) : atom_getlong(av + i);
    bool fixedGiven = given && itm_isunitfixed(given);
    if (!(flags & TIME_FLAGS_FIXEDONLY) && !fixedGiven) {
        t_atom_long b[3] = {0, 0, 0};
        // Short lists are aligned to the right, so the smallest parts are always given: 2 240
        // means two beats and 240 units, with no bars. A fourth number plays no part in this
        // branch.
        if (count == 1) {
            b[2] = n[0];
        } else if (count == 2) {
            b[1] = n[0];
            b[2] = n[1];
        } else {
            b[0] = n[0];
            b[1] = n[1];
            b[2] = n[2];
        }
        if (bbu)
            std::memcpy(bbu, b, sizeof(b));
        if (bbuflag)
            *bbuflag = 1;
        out.ticks = bbuToTicks(x, b, flags);
        out.unit = given ? given : u.bbuLong;
        return;
    }
    double h = 0, m = 0, s = 0, ms = 0;
    if (count == 1) {
        s = static_cast<double>(n[0]);
    } else if (count == 2) {
        // Two numbers are minutes and seconds, so 1 30 gives 60000 + 30000 = 90000 ms, unlike the
        // text "1:30", whose fields start at the hours. Three add hours in front and four add
        // milliseconds at the end.
        m = static_cast<double>(n[0]);
        s = static_cast<double>(n[1]);
    } else {
        h = static_cast<double>(n[0]);
        m = static_cast<double>(n[1]);
        s = static_cast<double>(n[2]);
        if (count == 4)
            ms = static_cast<double>(n[3]);
    }
    out.fixed = h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms;
    out.unit = fixedGiven ? given : u.hms;
}

/* A value written as an atom: a result that overflowed to infinity is written as 0. */
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

double atomNumber(const t_atom *a)
{
    // Reads the integer member for anything but a float, so callers must first know that the atom
    // is a number, by isNumber or by its type.
    return a->a_type == ATOM_FLOAT ? a->a_w.w_float : static_cast<double>(a->a_w.w_long);
}

bool isNumber(const t_atom *a) { return a->a_type == ATOM_LONG || a->a_type == ATOM_FLOAT; }

void positionOfTicks(t_itm *x, double ticks, t_atom_long *bars, t_atom_long *beats, double *unitsOut)
{
    zov::time::MapState *m = x ? x->m : nullptr;
    long num = 4, den = 4;
    zov::time::mapSignature(x, &num, &den);
    double originTicks = m ? m->originTicks : 0.0;
    double originUnits = m ? m->originUnits : 0.0;
    t_atom_long originBar = m ? m->originBar : 1;
    t_atom_long originBeat = m ? m->originBeat : 1;
    double beat = itm_getresolution() * 4.0 / static_cast<double>(den == 0 ? 1 : den);
    double d = ticks - originTicks;
    t_atom_long b = 0, bt = 0;
    double un = 0.0;
    itm_tickstobarbeatunits_timesig(num, den, &b, &bt, &un, 0, d);
    // The helper counts whole units only, so the origin's units and the fraction of a tick it
    // dropped are added back here. The sum can reach a full beat, which the next step carries into
    // the beats.
    un = originUnits + un + (std::isfinite(d) ? d - std::trunc(d) : 0.0);
    if (beat >= 1.0 && un >= beat) {
        bt = plus(bt, 1);
        un -= beat;
    }
    t_atom_long beatNumber = plus(bt, originBeat);
    // The origin need not be on beat 1. With an origin of bar 1, beat 3 at tick 0 in 4/4 and 480
    // ticks a beat, tick 960 is two beats on: beat 5 becomes beat 1 of bar 2.
    if (beatNumber > num) {
        b = plus(b, 1);
        beatNumber = minus(beatNumber, num);
    }
    *bars = plus(b, originBar);
    *beats = beatNumber;
    *unitsOut = un;
}

double ticksOfPosition(t_itm *x, t_atom_long bar, t_atom_long beat, double un)
{
    zov::time::MapState *m = x ? x->m : nullptr;
    long num = 4, den = 4;
    zov::time::mapSignature(x, &num, &den);
    double originTicks = m ? m->originTicks : 0.0;
    double originUnits = m ? m->originUnits : 0.0;
    t_atom_long originBar = m ? m->originBar : 1;
    t_atom_long originBeat = m ? m->originBeat : 1;
    double beatTicks = itm_getresolution() * 4.0 / static_cast<double>(den == 0 ? 1 : den);
    double ticks = 0.0;
    t_atom_long db = minus(bar, originBar);
    // Bars before the origin's bar are not measured from the origin: they are counted one-based
    // from tick 0 with the present signature.
    if (db < 0) {
        itm_barbeatunitstoticks_timesig(num, den, bar, beat, &ticks, 1, un);
        return ticks;
    }
    double du = un - originUnits;
    t_atom_long dbt = minus(beat, originBeat);
    // Borrows as in subtraction by hand, units from beats and then beats from bars. With an origin
    // of bar 1, beat 3 in 4/4, position 2 1 0 is 1 bar and -2 beats away, which becomes 0 bars and
    // 2 beats: 960 ticks.
    if (du < 0) {
        dbt = minus(dbt, 1);
        du += beatTicks;
    }
    if (dbt < 0) {
        db = minus(db, 1);
        dbt = plus(dbt, num);
    }
    double t = 0.0;
    itm_barbeatunitstoticks_timesig(num, den, db, dbt, &t, 0, du);
    // Borrowing can end before the origin, in the origin's own bar. The distance is then negative,
    // and the position is counted from tick 0 like the earlier bars.
    if (t >= 0)
        return t + originTicks;
    itm_barbeatunitstoticks_timesig(num, den, bar, beat, &ticks, 1, un);
    return ticks;
}

} // namespace

namespace zov::time {

t_atom_long saturatedLong(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this constant rounds up to 2^63, one more than the largest 64-bit integer. The
    // comparison must therefore include equality, or casting that value would be undefined.
    constexpr double top = 9223372036854775807.0;
    if (value >= top)
        return std::numeric_limits<t_atom_long>::max();
    if (value <= -top)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(value);
}

} // namespace zov::time

extern "C" {

long itm_validunit(t_symbol *unit)
{
    const Units &u = units();
    return unit && (unit == u.ms || unit == u.hms || unit == u.hz || unit == u.samples || unit == u.ticks ||
                    unit == u.bbuLong || unit == u.bbu || unit == u.notevalues);
}

long itm_isunitfixed(t_symbol *unit)
{
    // Fixed units are stored in milliseconds and do not move with the tempo. A null unit is not
    // fixed.
    const Units &u = units();
    return unit && (unit == u.ms || unit == u.hz || unit == u.hms || unit == u.samples);
}

t_zov_err itm_parse(t_itm *x, long ac, t_atom *av, long flags, double *ticks, double *fixed, t_symbol **unit,
                    t_atom_long *bbu, char *bbuflag)
{
    // The outputs are cleared before anything can fail, so a caller that ignores the error reads
    // 0. unit and bbu are not cleared: the caller must set them beforehand if it reads them
    // regardless.
    if (ticks)
        *ticks = 0.0;
    if (fixed)
        *fixed = 0.0;
    if (bbuflag)
        *bbuflag = 0;
    if (ac <= 0 || !av)
        return ZOV_ERR_GENERIC;
    const Units &u = units();
    Parsed out;
    if (ac == 1) {
        if (av->a_type == ATOM_SYMBOL) {
            if (parseSymbol(x, av->a_w.w_sym, flags, nullptr, out, bbu, bbuflag))
                return ZOV_ERR_GENERIC;
        } else if (flags & TIME_FLAGS_TICKSONLY) {
            out.ticks = atomNumber(av);
            out.unit = u.ticks;
        } else {
            // A lone number is milliseconds unless TIME_FLAGS_TICKSONLY is set.
            out.fixed = isNumber(av) ? atomNumber(av) : 0.0;
            out.unit = u.ms;
        }
    } else if (av[ac - 1].a_type == ATOM_SYMBOL && itm_validunit(av[ac - 1].a_w.w_sym)) {
        t_symbol *given = av[ac - 1].a_w.w_sym;
        if (av->a_type == ATOM_SYMBOL) {
            // Read for what it can give: with a unit after it, a symbol that is no time text
            // still parses, as the cleared values.
            parseSymbol(x, av->a_w.w_sym, flags, given, out, bbu, bbuflag);
        } else if (ac == 2) {
            parseTwoAtoms(x, isNumber(av) ? atomNumber(av) : 0.0, given, flags, out);
        } else {
            parseNumbers(x, ac - 1, av, flags, given, out, bbu, bbuflag);
        }
    } else {
        parseNumbers(x, ac, av, flags, nullptr, out, bbu, bbuflag);
    }
    // Catches overflow from any of the conversions: 1e-306 Hz, for one, has an infinite period.
    // The error leaves ticks and fixed at the 0 written at the start.
    if (!std::isfinite(out.ticks) || !std::isfinite(out.fixed))
        return ZOV_ERR_GENERIC;
    // Only the two results are clamped; the numbers in bbu stay as they were typed.
    if (flags & TIME_FLAGS_POSITIVE) {
        out.ticks = out.ticks < 0.0 ? 0.0 : out.ticks;
        out.fixed = out.fixed < 0.0 ? 0.0 : out.fixed;
    }
    if (ticks)
        *ticks = out.ticks;
    if (fixed)
        *fixed = out.fixed;
    if (unit && out.unit)
        *unit = out.unit;
    return ZOV_ERR_NONE;
}

void itm_format(t_itm *x, long flags, t_symbol *unit, long *ac, t_atom **av, double ms, double ticks)
{
    if (!ac || !av || !unit)
        return;
    const Units &u = units();
    bool noUnit = flags & TIME_FLAGS_NOUNITS;
    // Counts the unit as the last atom: four numbers and a unit for a clock time, three and a unit
    // for bars, beats and units, otherwise one and a unit.
    long count = unit == u.hms ? 5 : (unit == u.bbuLong || unit == u.bbu) ? 4 : 2;
    if (noUnit)
        count -= 1;
    char allocated = 0;
    if (atom_alloc_array(count, ac, av, &allocated) != ZOV_ERR_NONE || !*av)
        return;
    *ac = count;
    t_atom *a = *av;
    using zov::time::saturatedLong;
    if (unit == u.hms) {
        // Each part is truncated and taken off before the next: 90250 ms gives 0 hours, 1 minute,
        // 30 seconds and 250 ms. Fractions of a millisecond are dropped, and a negative time gives
        // negative parts, so -1500 is 0 0 -1 -500.
        double hours = std::trunc(ms / 3600000.0);
        double r = ms - hours * 3600000.0;
        double minutes = std::trunc(r / 60000.0);
        double seconds = std::trunc((r - minutes * 60000.0) / 1000.0);
        double millis = std::trunc(r - minutes * 60000.0 - seconds * 1000.0);
        atom_setlong(a, saturatedLong(hours));
        atom_setlong(a + 1, saturatedLong(minutes));
        atom_setlong(a + 2, saturatedLong(seconds));
        atom_setlong(a + 3, saturatedLong(millis));
    } else if (unit == u.bbuLong || unit == u.bbu) {
        t_atom_long bars = 0, beats = 0;
        double un = 0.0;
        itm_tickstobarbeatunits(x, &bars, &beats, &un, (flags & TIME_FLAGS_LOCATION) ? 1 : 0, ticks);
        atom_setlong(a, bars);
        atom_setlong(a + 1, beats);
        atom_setlong(a + 2, saturatedLong(un));
    } else if (unit == u.ms) {
        atom_setfloat(a, finiteOrZero(ms));
    } else if (unit == u.ticks) {
        atom_setfloat(a, finiteOrZero(ticks));
    } else if (unit == u.hz) {
        atom_setfloat(a, ms != 0.0 ? finiteOrZero(1000.0 / ms) : 0.0);
    } else if (unit == u.samples) {
        atom_setfloat(a, finiteOrZero(zov::time::mapRate(x) * ms * 0.001));
    } else if (unit == u.notevalues) {
        t_atom_long whole = saturatedLong(ticks);
        // The range check comes before the cast to long. Ticks that match no table entry exactly,
        // after truncation, are written as 0.
        const char *name = whole >= 0 && whole <= 2880 ? noteName(static_cast<long>(whole)) : nullptr;
        if (name)
            atom_setsym(a, gensym(name));
        else
            atom_setfloat(a, 0.0);
    } else {
        // An unknown unit has no number to write, so the result shrinks to the unit alone, or to
        // nothing with TIME_FLAGS_NOUNITS.
        count = noUnit ? 0 : 1;
        *ac = count;
    }
    if (!noUnit)
        atom_setsym(a + count - 1, unit);
}

double itm_tickstoms(t_itm *x, double ticks) { return ticksToMsAt(zov::time::mapTempo(x), ticks); }

double itm_mstoticks(t_itm *x, double ms) { return msToTicksAt(zov::time::mapTempo(x), ms); }

double itm_sampstoms(t_itm *x, double samples) { return samples / (zov::time::mapRate(x) * 0.001); }

double itm_mstosamps(t_itm *x, double ms) { return zov::time::mapRate(x) * ms * 0.001; }

double itm_tickstosamps(t_itm *x, double ticks)
{
    if (ticks == 0.0)
        return 0.0;
    double rate = std::trunc(zov::time::mapRate(x));
    // The divisor is the number of ticks in a millisecond: at tempo 120 and resolution 480 it is
    // 0.96, so 480 ticks are 500 ms, or 22050 samples at 44,100 Hz.
    return rate * ticks / (zov::time::mapTempo(x) * itm_getresolution() / 60000.0) / 1000.0;
}

void itm_tickstobarbeatunits(t_itm *x, t_atom_long *bars, t_atom_long *beats, double *unitsOut, char position,
                             double ticks)
{
    t_atom_long b = 0, bt = 0;
    double un = 0.0;
    // A position is counted from the map's origin, where bars and beats have their own starting
    // numbers; a length is counted from zero under the map's signature alone.
    if (position) {
        positionOfTicks(x, ticks, &b, &bt, &un);
    } else {
        long num = 4, den = 4;
        zov::time::mapSignature(x, &num, &den);
        itm_tickstobarbeatunits_timesig(num, den, &b, &bt, &un, 0, ticks);
    }
    if (bars)
        *bars = b;
    if (beats)
        *beats = bt;
    if (unitsOut)
        *unitsOut = un;
}

void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double *ticks, char position,
                             double un)
{
    double t = 0.0;
    if (position) {
        t = ticksOfPosition(x, bars, beats, un);
    } else {
        long num = 4, den = 4;
        zov::time::mapSignature(x, &num, &den);
        itm_barbeatunitstoticks_timesig(num, den, bars, beats, &t, 0, un);
    }
    if (ticks)
        *ticks = t;
}

void itm_tickstobarbeatunits_timesig(long num, long den, t_atom_long *bars, t_atom_long *beats, double *unitsOut,
                                     char onebased, double ticks)
{
    using zov::time::saturatedLong;
    t_atom_long b = 0, bt = 0;
    double un = 0.0;
    // A beat is the note named by den: at resolution 480, 6/8 has beats of 240 ticks and bars of
    // 1440. A den of 0 or less gives a beat of 0, which the test below turns into all zeros.
    double beat = den > 0 ? itm_getresolution() * 4.0 / static_cast<double>(den) : 0.0;
    double bar = static_cast<double>(num) * beat;
    /* A beat under one tick (or no bar) has no bars, beats or units to count. */
    if (beat >= 1.0 && bar >= 1.0 && std::isfinite(ticks)) {
        b = saturatedLong(ticks / bar);
        t_atom_long whole = saturatedLong(std::fabs(ticks));
        t_atom_long beatWhole = saturatedLong(beat);
        // beatWhole is at least 1 because beat was checked above, so the remainder never divides
        // by zero.
        double r = static_cast<double>(whole % beatWhole);
        if (ticks >= 0) {
            // In 4/4 with 480 ticks a beat, 2500 ticks are 1 bar, (2500 - 1920) / 480 = 1 beat and
            // 100 units. One-based this is 2 2 100: the units still start at 0.
            bt = saturatedLong((ticks - static_cast<double>(b) * bar) / beat);
            un = r;
            if (onebased) {
                b = plus(b, 1);
                bt = plus(bt, 1);
            }
        } else {
            t_atom_long before = b;
            if (onebased)
                b = minus(b, 1);
            // One-based numbering has no bar 0 on this side: tick -100 in 4/4 is bar -1, beat 4,
            // unit 380, counted back from the end of the bar as 5 - 100 / 480, truncated.
            double n = onebased ? num + 1 : num;
            bt = saturatedLong(n - (std::fabs(ticks) - std::fabs(static_cast<double>(before)) * bar) / beat);
            un = r == 0.0 ? 0.0 : beat - r;
        }
    }
    if (bars)
        *bars = b;
    if (beats)
        *beats = bt;
    if (unitsOut)
        *unitsOut = un;
}

void itm_barbeatunitstoticks_timesig(long num, long den, t_atom_long bars, t_atom_long beats, double *ticks,
                                     char onebased, double un)
{
    double beat = den > 0 ? itm_getresolution() * 4.0 / static_cast<double>(den) : 0.0;
    double result = 0.0;
    if (beat >= 1.0 && num >= 1) {
        double bar = static_cast<double>(num) * beat;
        double b = static_cast<double>(bars);
        double bt = static_cast<double>(beats);
        if (bars >= 0) {
            // A 0 in one-based input is read as the first bar or beat, so 0 0 0 and 1 1 0 are both
            // tick 0. In 4/4 with 480 ticks a beat, 2 2 100 gives 1920 + 480 + 100 = 2500.
            if (onebased) {
                if (bars != 0)
                    b -= 1;
                if (beats != 0)
                    bt -= 1;
            }
            result = b * bar + bt * beat + un;
        } else {
            if (onebased) {
                b += 1;
                if (beats != 0)
                    bt -= 1;
            }
            // left is the number of beats from this one to the end of its bar. One-based -1 4 380
            // in 4/4 leaves 1 beat, so the result is 0 - 480 + 380 = -100. Beats past the end of
            // the bar count as none left.
            double left = static_cast<double>(num) - bt;
            result = -(std::fabs(b) * bar) - beat * (left < 0 ? 0.0 : left) + un;
        }
    }
    if (ticks)
        *ticks = std::isfinite(result) ? result : 0.0;
}

double itm_nextunit(t_itm *x, double unit)
{
    // Written as a negated comparison so that NaN is refused along with 0 and negative units.
    if (!(unit > 0.0) || !std::isfinite(unit))
        return 0.0;
    double position = itm_getticks(x);
    double k = std::trunc(position / unit);
    // Exactly on a multiple the wait is 0, not a whole unit. Otherwise it is the rest of the way:
    // at tick 500 with a unit of 480 it is 480 + 480 - 500 = 460.
    if (k * unit == position)
        return 0.0;
    return k * unit + unit - position;
}

double itm_nextbeat(t_itm *x)
{
    long num = 4, den = 4;
    zov::time::mapSignature(x, &num, &den);
    return itm_nextunit(x, itm_getresolution() * 4.0 / static_cast<double>(den == 0 ? 1 : den));
}

} // extern "C"

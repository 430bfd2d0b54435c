/* A parameter's three value forms: the exponent curve between linear and real values, the
   normalised 0 ... 1 form, the value text of each unit style (custom units through the
   "sprintf" formatter), typed text back to a value, and MIDI note names. Every curve result
   is clamped into the range, so a zero, negative or NaN exponent or a range of zero width
   never hands an infinity or NaN to the owner. */
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/zovpcre.h"
#include "parameters/paraminternal.h"

using namespace zov::parameters;

namespace {

// Turns parameter values into text and back, with two entry points that let the owner's own
// methods take over first. Toward text, param_object_parameter_string_get leads through the
// exponent curve to styleText, and custom units then rework the number already written. Toward a
// value, param_object_parameter_value_get leads to a pattern match that splits number and unit,
// after which the unit style scales the number. Both curve directions take their limits from
// valueRange, so enums share the same arithmetic. The two compiled patterns belong to the thread
// that uses them, which is why no lock appears here.
const char *const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Group 1 is the number and group 2 the unit. Both may be empty, so text without either still
// matches at its start. "ST" stands before "S" because the first alternative that fits wins.
const char *const kUnitPattern = "([-+]?[0-9]*\\.?[0-9]+|-INF|) *(ST|HZ|KHZ|DB|S|MS|%|L|R|)";
const char *const kNotePattern = "([0-9]*[A-G,a-g]?#?) *([\\+|-]?\\d|)";

// The negated comparison also catches NaN, which std::clamp would let through.
double clamped(double v, double lo, double hi) { return !(v > lo) ? lo : std::min(v, hi); }

/* A finite result inside lo ... hi; NaN gives lo. */
double inRange(double v, double lo, double hi)
{
    // Catches limits in the wrong order, as an enum without items has, and NaN limits.
    if (!(hi >= lo))
        return lo;
    return clamped(v, lo, hi);
}

double curve(t_param_object *x, double v, bool toReal)
{
    double lo = 0, hi = 0;
    valueRange(x, &lo, &hi);
    const double c = clamped(v, lo, hi);
    const double e = x->exponent;
    // The straight line skips the power function, so the value comes back without rounding error.
    if (e == 1)
        return c;
    // A range of zero width would divide by zero below.
    if (hi == lo)
        return lo;
    // The position within the range is raised to e toward real and to 1/e toward linear, so each
    // direction undoes the other. With range 0 ... 100 and e = 2, 50 gives 0.5 squared, thus 25;
    // 25 gives the root of 0.25, thus 50.
    const double p = std::pow((c - lo) / (hi - lo), toReal ? e : 1 / e);
    // With e = -1 and c at lo, pow(0, -1) is infinite, and inRange brings the result back to hi.
    return inRange(lo + p * (hi - lo), lo, hi);
}

/* One compiled pattern per thread, freed when the thread ends. */
class ThreadPattern {
public:
    // Only the pointer is kept, so the pattern text must outlive the object; both users pass
    // string constants.
    explicit ThreadPattern(const char *pattern) : pattern_(pattern) {}
    ~ThreadPattern() { release(); }
    t_zovpcre *get()
    {
        // Compiling waits for the first use on the thread, so a thread that handles no text
        // creates no object.
        if (!re_)
            re_ = static_cast<t_zovpcre *>(object_new(names().nobox, names().zovpcre, pattern_, nullptr));
        // The object can exist without a compiled pattern. It is then kept, so later calls return
        // null without compiling again.
        return re_ && re_->re ? re_ : nullptr;
    }
    void release()
    {
        if (re_)
            object_free(re_);
        // Clearing the pointer keeps the destructor from freeing twice and lets a later get()
        // compile anew.
        re_ = nullptr;
    }

private:
    const char *pattern_;
    t_zovpcre *re_ = nullptr;
};

thread_local ThreadPattern t_unitPattern(kUnitPattern);
thread_local ThreadPattern t_notePattern(kNotePattern);

// A view into the matched text: it has no terminating zero and lasts only as long as that text.
struct Group {
    const char *text;
    int length;
};

/* The groups of the first match of subject, at most two. */
int firstMatch(t_zovpcre *re, const char *subject, size_t length, Group *groups)
{
    // Match offsets are ints, so longer text could not be addressed.
    if (length > 0x7fffffff)
        return -1;
    // Three start and end pairs: the whole match, then the two groups. For "10 HZ" they are 0-5,
    // 0-2 and 3-5.
    int ovector[6];
    const int rc = zov::objects::zovpcreFirstMatch(re, subject, static_cast<long>(length), ovector, 3);
    if (rc < 0)
        return -1;
    for (int g = 1; g <= 2; ++g) {
        // A group that took no part in the match becomes empty text, so callers can read both
        // groups after any match.
        if (g < rc && ovector[2 * g] >= 0) {
            groups[g - 1].text = subject + ovector[2 * g];
            groups[g - 1].length = ovector[2 * g + 1] - ovector[2 * g];
        } else {
            groups[g - 1].text = subject;
            groups[g - 1].length = 0;
        }
    }
    return rc;
}

/* A group read as one atom: an integer or a float when the whole text is one number, else
   its text (kind 's'). */
char groupKind(const Group &g, t_atom_long *l, double *d)
{
    // Also protects the call of back() below, which needs at least one character.
    if (g.length == 0)
        return 's';
    std::string text(g.text, static_cast<size_t>(g.length));
    char *end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so an older error would look
    // like one here. An integer too large for it falls through and is read as a float.
    errno = 0;
    const long long li = std::strtoll(text.c_str(), &end, 10);
    if (end && *end == '\0' && errno == 0) {
        *l = li;
        return 'l';
    }
    end = nullptr;
    const double df = std::strtod(text.c_str(), &end);
    // strtod also accepts "-INF". Asking for a digit or point at the end keeps that as text, which
    // param_object_get_value_and_unit then reads itself.
    const bool numeric = std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '.';
    if (end && *end == '\0' && numeric) {
        *d = df;
        return 'f';
    }
    return 's';
}

void nativeError(t_param_object *x)
{
    if (x->owner)
        object_error(x->owner, "error in native unit style resolution");
}

void appendUnits(char *text, long size, const char *units)
{
    const size_t used = std::strlen(text);
    // At least one character and the terminating zero must fit behind the number; otherwise the
    // text stays as it is.
    if (static_cast<long>(used) + 1 >= size)
        return;
    std::string tail = std::string(" ") + units;
    copyText(text + used, static_cast<size_t>(size) - used, tail.c_str());
}

// Expects text to hold the plain number already: a text slot receives that string, and the
// fallback appends the units to it. With r = 3.6, units "%d of 8" give "4 of 8", while "Oct" has
// no slot and gives "3.60 Oct" for a float parameter.
void customUnits(t_param_object *x, char *text, long size, double r)
{
    t_atom arg = zov::symbolAtom(x->units);
    t_object *formatter = static_cast<t_object *>(object_new_typed(names().box, names().sprintf, 1, &arg));
    long count = 0;
    t_atom *slots = nullptr;
    if (formatter)
        object_method(formatter, names().getargs, &count, &slots);
    if (formatter && count > 0 && slots) {
        // The type the formatter gave each slot decides what goes in: the number text, the exact
        // value or the rounded one.
        for (long i = 0; i < count; ++i) {
            if (slots[i].a_type == ATOM_SYMBOL)
                atom_setsym(slots + i, gensym(text));
            else if (slots[i].a_type == ATOM_FLOAT)
                atom_setfloat(slots + i, r);
            else
                atom_setlong(slots + i, roundAway(r));
        }
        // The formatter fills up to 4096 bytes whatever the caller's size is, so it writes here
        // first and copyText trims the result.
        char out[4096] = {0};
        object_method(formatter, names().eval, out, reinterpret_cast<void *>(count), slots);
        copyText(text, static_cast<size_t>(size), out);
    } else {
        appendUnits(text, size, x->units->s_name);
    }
    // The slot atoms belong to this function once "getargs" has handed them over, on the fallback
    // path too.
    sysmem_freeptr(slots);
    if (formatter)
        object_free(formatter);
}

void styleText(t_param_object *x, char *text, long size, double r, int32_t style)
{
    const size_t n = static_cast<size_t>(size);
    switch (style) {
    case PARAM_UNIT_INT: std::snprintf(text, n, "%lld", static_cast<long long>(roundAway(r))); break;
    case PARAM_UNIT_FLOAT: std::snprintf(text, n, "%.2f", r); break;
    // Decimals shrink as the value grows, and from 1000 on the unit changes: 12.34 gives "12.3
    // ms", 1500 gives "1.50 s" and 12000 gives "12.0 s".
    case PARAM_UNIT_TIME:
        if (r < 10)
            std::snprintf(text, n, "%.2f ms", r);
        else if (r < 100)
            std::snprintf(text, n, "%.1f ms", r);
        else if (r < 1000)
            std::snprintf(text, n, "%.0f ms", r);
        else
            std::snprintf(text, n, r < 10000 ? "%.2f s" : "%.1f s", r / 1000);
        break;
    case PARAM_UNIT_HZ:
        if (r < 10)
            std::snprintf(text, n, "%.2f Hz", r);
        else if (r < 100)
            std::snprintf(text, n, "%.1f Hz", r);
        else if (r < 1000)
            std::snprintf(text, n, "%.0f Hz", r);
        else
            std::snprintf(text, n, r < 10000 ? "%.2f kHz" : "%.1f kHz", r / 1000);
        break;
    // Small values are tested by magnitude and keep one decimal; everything at or below -70 reads
    // as "-inf dB".
    case PARAM_UNIT_DB:
        if (std::fabs(r) < 10)
            std::snprintf(text, n, "%.1f dB", r);
        else if (r > -70)
            std::snprintf(text, n, "%.0f dB", r);
        else
            std::snprintf(text, n, "-inf dB");
        break;
    case PARAM_UNIT_PERCENT:
        if (x->type == PARAM_TYPE_INT)
            std::snprintf(text, n, "%lld %%", static_cast<long long>(saturate(r)));
        else if (std::fabs(r) < 10)
            std::snprintf(text, n, "%.2f %%", r);
        else if (std::fabs(r) < 100)
            std::snprintf(text, n, "%.1f %%", r);
        else
            std::snprintf(text, n, "%.0f %%", r);
        break;
    case PARAM_UNIT_PAN: {
        // The side is decided after rounding the magnitude: 0.3 becomes 0 and reads "C", while
        // -30.4 becomes 30 and reads "30L".
        const t_atom_long m = saturate(std::fabs(r) + 0.5);
        if (m == 0)
            std::snprintf(text, n, "C");
        else if (r < 0)
            std::snprintf(text, n, "%lldL", static_cast<long long>(m));
        else
            std::snprintf(text, n, "%lldR", static_cast<long long>(saturate(r + 0.5)));
        break;
    }
    // The half is added away from zero before the fraction is dropped: 2.6 gives "+3 st" and -2.6
    // gives "-3 st".
    case PARAM_UNIT_SEMITONES:
        if (r < 0)
            std::snprintf(text, n, "%lld st", static_cast<long long>(saturate(r - 0.5)));
        else if (r == 0)
            std::snprintf(text, n, "0 st");
        else
            std::snprintf(text, n, "+%lld st", static_cast<long long>(saturate(r + 0.5)));
        break;
    case PARAM_UNIT_MIDI: param_object_parameter_cnote2str(roundAway(r), text, size, 0); break;
    default: break;
    }
}

} // namespace

namespace zov::parameters {

// Reaches the calling thread's patterns only; those of other threads go when their threads end.
// Later use on this thread compiles them again.
void freeUnitPatterns()
{
    t_unitPattern.release();
    t_notePattern.release();
}

} // namespace zov::parameters

extern "C" {

double param_object_linear2real(t_param_object *x, double v) { return curve(x, v, true); }

double param_object_real2linear(t_param_object *x, double v) { return curve(x, v, false); }

double param_object_distance2real(t_param_object *x, double d)
{
    double lo = 0, hi = 0;
    valueRange(x, &lo, &hi);
    if (hi == lo)
        return lo;
    // NaN and negative distances count as 0, and distances above 1 count as 1.
    const double p = !(d > 0) ? 0 : std::min(d, 1.0);
    const double r = param_object_linear2real(x, lo + (hi - lo) * p);
    if (x->type == PARAM_TYPE_FLOAT)
        return r;
    // Types other than float land on whole numbers: range 0 ... 127 with exponent 1 and d = 0.5
    // gives 63.5, then 64. Rounding can leave a fractional limit, as 10.5 becomes 11, so the
    // result is held to the range again.
    return inRange(static_cast<double>(roundAway(r)), lo, hi);
}

double param_object_real2distance(t_param_object *x, double r)
{
    double lo = 0, hi = 0;
    valueRange(x, &lo, &hi);
    // With no width each value sits at the start, and the division below would be 0 / 0.
    if (hi == lo)
        return 0;
    const double d = (param_object_real2linear(x, clamped(r, lo, hi)) - lo) / (hi - lo);
    return std::isfinite(d) ? d : 0;
}

// Takes the linear value and converts it first, so the text shows the real one.
void param_object_parameter_valuetostring(t_param_object *x, char *text, long size, double v)
{
    if (!x || !text || size <= 0)
        return;
    text[0] = '\0';
    const double r = param_object_linear2real(x, v);
    if (x->type == PARAM_TYPE_ENUM) {
        const t_atom_long i = roundAway(r);
        // The check keeps a rounded index inside the item array; for an enum without items the
        // text stays empty.
        if (i >= 0 && i < x->enum_count)
            copyText(text, static_cast<size_t>(size), atom_getsym(x->enum_items + i)->s_name);
        return;
    }
    const bool custom = x->unitstyle == PARAM_UNIT_CUSTOM;
    // Style numbers outside the known range are written as plain numbers, since styleText would
    // leave the text empty for them.
    if (custom || x->unitstyle == PARAM_UNIT_NATIVE || x->unitstyle < 0 || x->unitstyle > PARAM_UNIT_NATIVE) {
        if (x->type == PARAM_TYPE_INT)
            std::snprintf(text, static_cast<size_t>(size), "%lld", static_cast<long long>(roundAway(r)));
        else if (x->type == PARAM_TYPE_FLOAT)
            std::snprintf(text, static_cast<size_t>(size), "%.2f", r);
        else {
            nativeError(x);
            return;
        }
    } else {
        styleText(x, text, size, r, x->unitstyle);
    }
    // Must follow the number formatting above, because customUnits builds on the text it finds.
    if (custom && x->units && *x->units->s_name)
        customUnits(x, text, size, r);
}

char *param_object_parameter_string_get(t_param_object *x, char **text, double v)
{
    // Without a text argument the result lives in the parameter's own buffer and the next such
    // call overwrites it. With one, the caller gets fresh memory and has to free it.
    char *out = x->valuetext;
    if (text) {
        out = static_cast<char *>(sysmem_newptrclear(PARAM_VALUETEXT_SIZE));
        if (!out)
            return nullptr;
        *text = out;
    }
    out[0] = '\0';
    if (!x->owner)
        return out;
    if (method m = zgetfn(x->owner, names().valuetostring))
        asFunction<void (*)(t_object *, char *, long, double)>(m)(x->owner, out, PARAM_VALUETEXT_SIZE, v);
    else
        param_object_parameter_valuetostring(x, out, PARAM_VALUETEXT_SIZE, v);
    // The owner's method may have filled the buffer to its last byte, so the end is set here.
    out[PARAM_VALUETEXT_SIZE - 1] = '\0';
    return out;
}

double param_object_parameter_value_get(t_param_object *x, const char *text)
{
    if (!x || !x->owner || !text)
        return 0;
    // Stays 0 if the owner's method writes nothing.
    double value = 0;
    if (method m = zgetfn(x->owner, names().stringtovalue))
        asFunction<void (*)(t_object *, double *, const char *)>(m)(x->owner, &value, text);
    else
        param_object_parameter_stringtovalue(x, &value, text);
    return value;
}

void param_object_get_value_and_unit(const char *text, double *value, char *unit)
{
    if (!text)
        return;
    // The pattern can match an empty number before leading blanks, so " 5" would read as 0 if they
    // stayed.
    while (*text == ' ' || *text == '\t')
        ++text;
    // The pattern knows capitals only. The groups point into this copy, so it has to live until
    // both are read.
    std::string upper(text);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Group groups[2];
    if (firstMatch(t_unitPattern.get(), upper.c_str(), upper.size(), groups) < 0)
        return;
    t_atom_long l = 0;
    double d = 0;
    if (unit && groupKind(groups[1], &l, &d) == 's') {
        // At most three characters and a zero are written, so unit needs room for four bytes.
        const int n = std::min(groups[1].length, 3);
        std::memcpy(unit, groups[1].text, static_cast<size_t>(n));
        unit[n] = '\0';
    }
    if (!value)
        return;
    switch (groupKind(groups[0], &l, &d)) {
    case 'l': *value = static_cast<double>(static_cast<float>(l)); break;
    case 'f': *value = d; break;
    default: {
        // "-INF" arrives here and becomes minus infinity; an empty group means 0.
        const std::string number(groups[0].text, static_cast<size_t>(groups[0].length));
        *value = number.empty() ? 0 : std::strtod(number.c_str(), nullptr);
        break;
    }
    }
}

long param_object_parameter_stringtovalue(t_param_object *x, double *value, const char *text)
{
    if (!x || !value)
        return 0;
    if (!text)
        text = "";
    // This zero and the empty unit stand when the text does not match.
    double v = 0;
    char u[8] = {0};
    param_object_get_value_and_unit(text, &v, u);
    if (x->type == PARAM_TYPE_ENUM) {
        *value = -1;
        // Names are compared exactly, including case, and the first of equal names wins. An
        // unknown name leaves -1.
        for (long i = 0; i < x->enum_count; ++i) {
            if (std::strcmp(atom_getsym(x->enum_items + i)->s_name, text) == 0) {
                *value = static_cast<double>(i);
                break;
            }
        }
        return 0;
    }
    // Drops the fraction and holds the number to 32 bits: 3.9 gives 3.
    auto int32 = [](double d) {
        const t_atom_long l = saturate(d);
        return static_cast<double>(std::clamp<t_atom_long>(l, INT32_MIN, INT32_MAX));
    };
    switch (x->unitstyle) {
    case PARAM_UNIT_MIDI: *value = static_cast<double>(param_object_parameter_note2num(text)); break;
    case PARAM_UNIT_INT: *value = int32(v); break;
    case PARAM_UNIT_FLOAT:
    case PARAM_UNIT_DB:
    case PARAM_UNIT_PERCENT:
    // The number is not held to the parameter's range here. "-inf dB" gives minus infinity, which
    // the curve later turns into lo.
    case PARAM_UNIT_SEMITONES: *value = v; break;
    // Only seconds need scaling, as values are kept in milliseconds: "1.5 s" gives 1500 and "20
    // ms" stays 20.
    case PARAM_UNIT_TIME: *value = std::strcmp(u, "S") == 0 ? v * 1000 : v; break;
    case PARAM_UNIT_HZ: *value = std::strcmp(u, "KHZ") == 0 ? v * 1000 : v; break;
    // The letter decides the sign, so "30L" and "-30L" both give -30. A number without a letter
    // keeps its own sign.
    case PARAM_UNIT_PAN:
        if (std::strcmp(u, "C") == 0)
            *value = 0;
        else if (std::strcmp(u, "L") == 0)
            *value = -static_cast<double>(saturate(std::fabs(v) + 0.5));
        else if (std::strcmp(u, "R") == 0)
            *value = std::fabs(v);
        else
            *value = v;
        break;
    default:
        if (x->type == PARAM_TYPE_INT)
            *value = int32(v);
        else {
            if (x->type != PARAM_TYPE_FLOAT)
                nativeError(x);
            *value = v;
        }
        break;
    }
    // The result travels through *value; the return is 0 on each path, even for an unknown enum
    // name.
    return 0;
}

long param_object_parameter_note2num(const char *text)
{
    if (!text)
        return -1;
    Group groups[2];
    if (firstMatch(t_notePattern.get(), text, std::strlen(text), groups) < 0)
        return -1;
    // This -1 is what text with neither a number nor a name returns.
    long num = -1, octave = 0;
    std::string name;
    t_atom_long l = 0;
    double d = 0;
    switch (groupKind(groups[0], &l, &d)) {
    // The limit keeps the cast and the sum below far from overflow.
    case 'l': num = static_cast<long>(std::clamp<t_atom_long>(l, -1000000, 1000000)); break;
    case 'f': num = static_cast<long>(saturate(std::clamp(d, -1e6, 1e6))); break;
    default: name.assign(groups[0].text, static_cast<size_t>(groups[0].length)); break;
    }
    switch (groupKind(groups[1], &l, &d)) {
    case 'l': octave = static_cast<long>(l); break;
    case 'f': octave = static_cast<long>(saturate(d)); break;
    default: break;
    }
    // A plain number is already the note: "60" has no octave part and gives 0 * 12 + 60.
    if (name.empty())
        return octave * 12 + num;
    std::string key = name.substr(0, 2);
    for (char &c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < 12; ++i) {
        // Octave -2 starts at note 0, hence the 24: "C3" gives 36 + 24 + 0 = 60, and "A#-1" gives
        // -12 + 24 + 10 = 22.
        if (key == kNoteNames[i])
            return octave * 12 + 24 + i;
    }
    return octave * 12 + num;
}

void param_object_parameter_num2note(long n, char *text, long size)
{
    if (!text || size <= 0)
        return;
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -1 gives 11, a "B".
    const long note = ((n % 12) + 12) % 12;
    // floor keeps negative notes in the octave below, where integer division would round toward
    // zero: -1 gives -1 - 2 = -3. Note 60 gives 5 - 2 = 3, thus "C3".
    const long octave = static_cast<long>(std::floor(static_cast<double>(n) / 12)) - 2;
    const size_t s = static_cast<size_t>(size);
    // The octave is written as one digit, which holds for n from -84 to 143.
    if (octave < 0)
        std::snprintf(text, s, "%s-%c", kNoteNames[note], static_cast<char>('0' - octave));
    else
        std::snprintf(text, s, "%s%c", kNoteNames[note], static_cast<char>('0' + octave));
}

// The limits are tested before the shift, so notes 0 ... 127 get a name and the rest a sign. A
// non-zero shift names the note an octave higher: 60 gives "C4" instead of "C3".
void param_object_parameter_cnote2str(long n, char *text, long size, long shift)
{
    if (!text || size <= 0)
        return;
    if (n < 0)
        copyText(text, static_cast<size_t>(size), "-");
    else if (n >= 128)
        copyText(text, static_cast<size_t>(size), "+");
    else
        param_object_parameter_num2note(shift ? n + 12 : n, text, size);
}

} // extern "C"

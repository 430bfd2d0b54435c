/* Colours: the conversion between four doubles and the toolkit's 8-bit colours (every solid
   colour on screen passes through it), the colour arithmetic external code calls, colour
   attributes, and named interface colours. The arithmetic converts, applies the toolkit's
   operation and converts back, so results lie on the 8-bit grid; amounts that are negative or
   not finite count as 0, since the toolkit turns them into undefined conversions. */

#include "graphics/graphicsinternal.h"

#include <cmath>
#include <map>
#include <mutex>

#include "box/style.h"
#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/interfacecolours.h"

namespace {

// The first test is written as !(c > 0) because NaN fails every comparison and would slip past c
// <= 0. Infinity is caught by the second test, so the rounding sees just values above 0 and up to
// 1: 0.2 gives 51.
juce::uint8 channelByte(double c)
{
    if (!(c > 0))
        return 0; // negative and NaN
    if (c > 1)
        return 255;
    return static_cast<juce::uint8>(jgraphics_round(c * 255.0));
}

float amountOf(double amount) { return std::isfinite(amount) && amount > 0 ? static_cast<float>(amount) : 0.0f; }

double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

juce::uint8 tableByte(double c) { return static_cast<juce::uint8>(juce::jlimit(0, 255, zov::graphics::truncated(c * 255.0))); }

// The alpha goes in as a float from 0 to 1, not as a byte. One that is not finite becomes 0, which
// is fully transparent.
juce::Colour tableColour(const t_jrgba &c)
{
    return juce::Colour(tableByte(c.red), tableByte(c.green), tableByte(c.blue),
                        static_cast<float>(juce::jlimit(0.0, 1.0, finiteOr0(c.alpha))));
}

struct InterfaceColours {
    std::mutex lock; // guards the table; entries are never removed, so found records stay valid
    std::map<t_symbol *, std::unique_ptr<t_jcolor>> table;
};

// Made on first use and never destroyed, so code that still asks for colours while static objects
// are torn down at exit finds a live table.
InterfaceColours &interfaceColours()
{
    static InterfaceColours *const c = new InterfaceColours;
    return *c;
}

/* An attribute-attribute that holds a non-zero number or a non-empty symbol. */
bool attrAttrSet(t_object *attr, t_symbol *name)
{
    // argv starts out null, so the atoms come back in memory that this function has to free once
    // it has read the first one.
    t_atom *argv = nullptr;
    long argc = 0;
    if (object_attr_getvalueof(attr, name, &argc, &argv) != ZOV_ERR_NONE || argc < 1 || !argv)
        return false;
    bool set = false;
    if (atom_gettype(argv) == ATOM_SYMBOL)
        set = atom_getsym(argv) && atom_getsym(argv) != gensym("");
    else
        set = atom_getfloat(argv) != 0;
    sysmem_freeptr(argv);
    return set;
}

// Either mark is enough: a "style" that is set on the attribute, or object_style_getter as its
// getter. The object must really be a t_attr, since the cast is not checked.
bool isStyleAttribute(t_object *attr)
{
    auto *record = reinterpret_cast<t_attr *>(attr);
    return attrAttrSet(attr, gensym("style")) ||
           record->get == zov::asMethod(&object_style_getter);
}

} // namespace

juce::Colour juce_color_from_doubles(double r, double g, double b, double a)
{
    return juce::Colour(channelByte(r), channelByte(g), channelByte(b), channelByte(a));
}

juce::Colour juce_color_from_jrgba(const t_jrgba *c) { return juce_color_from_doubles(c->red, c->green, c->blue, c->alpha); }

// Dividing by 255 undoes channelByte for values on the grid: 51 returns as 0.2. A value between
// two steps, such as 0.5, comes back slightly changed.
t_jrgba jrgba_from_juce_color(const juce::Colour &c)
{
    return {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

// Starts from opaque black, which is the answer when the lookup writes nothing.
juce::Colour object_attr_juce_color(t_object *o, const char *attr)
{
    t_jrgba c{0, 0, 0, 1};
    object_attr_getcolor(o, gensym(attr), &c);
    return juce_color_from_jrgba(&c);
}

// An unknown name leaves out untouched, so callers put their default there first.
void jcolor_getjucecolor(t_symbol *name, juce::Colour &out)
{
    if (t_jcolor *entry = jcolor_lookup(name))
        out = tableColour(entry->on);
}

// For an unknown name both colours keep the caller's values. With bit 0 of flags set, just the
// second does.
void jcolor_getjucecolors(t_symbol *name, juce::Colour &first, juce::Colour &second)
{
    t_jcolor *entry = jcolor_lookup(name);
    if (!entry)
        return;
    first = tableColour(entry->on);
    if (!(entry->flags & 1))
        second = tableColour(entry->off);
}

namespace zov::graphics {

// A name defined again has its record overwritten in place, so pointers that jcolor_lookup gave
// out earlier stay valid and show the new colours.
void jcolor_define(t_symbol *name, const t_jrgba &on, const t_jrgba &off, long flags)
{
    if (!name)
        return;
    InterfaceColours &c = interfaceColours();
    std::lock_guard<std::mutex> hold(c.lock);
    auto &entry = c.table[name];
    if (!entry)
        entry = std::make_unique<t_jcolor>();
    *entry = {name, on, off, flags};
}

// Gives the toolkit two callbacks that reach the table by C string. For an unknown name both
// answer false and leave the output colours alone, so the toolkit can tell a miss from a colour.
void installInterfaceColourLookup()
{
    zov::toolkit::setInterfaceColourLookup([](const char *name, juce::Colour &out) {
        t_jcolor *entry = jcolor_lookup(gensym(name));
        if (!entry)
            return false;
        out = tableColour(entry->on);
        return true;
    });
    zov::toolkit::setInterfaceColourPairLookup([](const char *name, juce::Colour &first, juce::Colour &second) {
        t_jcolor *entry = jcolor_lookup(gensym(name));
        if (!entry)
            return false;
        // jcolor_lookup has let go of the lock by now. That matters because this call looks the
        // name up again, and a std::mutex must not be locked twice by one thread.
        jcolor_getjucecolors(entry->id, first, second);
        return true;
    });
}

} // namespace zov::graphics

extern "C" {

// The record still belongs to the table, so callers must not free it.
t_jcolor *jcolor_lookup(t_symbol *name)
{
    InterfaceColours &c = interfaceColours();
    std::lock_guard<std::mutex> hold(c.lock);
    auto found = c.table.find(name);
    return found == c.table.end() ? nullptr : found->second.get();
}

// Gives -1 for an unknown name and writes nothing. Either output may be null, and off is also left
// alone when bit 0 of flags is set.
long jcolor_getcolor(t_symbol *name, t_jrgba *on, t_jrgba *off)
{
    t_jcolor *entry = jcolor_lookup(name);
    if (!entry)
        return -1;
    if (on)
        *on = entry->on;
    if (off && !(entry->flags & 1))
        *off = entry->off;
    return 0;
}

void jrgba_set(t_jrgba *c, double r, double g, double b, double a) { *c = {r, g, b, a}; }

void jrgba_copy(t_jrgba *dest, const t_jrgba *src)
{
    if (dest && src)
        *dest = *src;
}

// The comparison is exact, so a colour that went through the 8-bit conversion may differ from its
// source. Null equals nothing, not even another null.
long jrgba_compare(const t_jrgba *a, const t_jrgba *b)
{
    if (!a || !b)
        return 0;
    return a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha;
}

void jgraphics_clip_rgba(t_jrgba *c)
{
    for (double *v : {&c->red, &c->green, &c->blue, &c->alpha})
        *v = *v < 0 ? 0 : (*v > 1 ? 1 : *v);
}

// argv must have room for four atoms, in the order red, green, blue, alpha.
t_zov_err jrgba_to_atoms(const t_jrgba *c, t_atom *argv)
{
    atom_setfloat(argv, c->red);
    atom_setfloat(argv + 1, c->green);
    atom_setfloat(argv + 2, c->blue);
    atom_setfloat(argv + 3, c->alpha);
    return ZOV_ERR_NONE;
}

// Needs at least three atoms; a fourth is the alpha, which is otherwise 1. The values are narrowed
// to float and not clamped, so 1.5 stays 1.5 until a conversion to 8 bits limits it.
t_zov_err atoms_to_jrgba(long argc, t_atom *argv, t_jrgba *c)
{
    if (argc < 3 || !argv || !c)
        return ZOV_ERR_GENERIC;
    c->red = static_cast<float>(atom_getfloat(argv));
    c->green = static_cast<float>(atom_getfloat(argv + 1));
    c->blue = static_cast<float>(atom_getfloat(argv + 2));
    c->alpha = argc > 3 ? static_cast<float>(atom_getfloat(argv + 3)) : 1.0;
    return ZOV_ERR_NONE;
}

// The source is read in full before the result is written, so both may be the same colour.
// transformColour relies on this here and in the operations below.
void jgraphics_jrgba_darker(t_jrgba *result, const t_jrgba *c, double amount)
{
    *result = jrgba_from_juce_color(juce_color_from_jrgba(c).darker(amountOf(amount)));
}

void jgraphics_jrgba_brighter(t_jrgba *result, const t_jrgba *c, double amount)
{
    *result = jrgba_from_juce_color(juce_color_from_jrgba(c).brighter(amountOf(amount)));
}

// The sign picks the direction: 0.3 brightens by 0.3 and -0.3 darkens by 0.3. An amount of 0 goes
// to darker and changes nothing beyond the rounding to 8 bits.
void jgraphics_jrgba_set_brightness(t_jrgba *c, double amount)
{
    if (amount > 0)
        jgraphics_jrgba_brighter(c, c, amount);
    else
        jgraphics_jrgba_darker(c, c, -amount);
}

void jgraphics_jrgba_contrasting(t_jrgba *result, const t_jrgba *c, double amount)
{
    // By the channel sum, not the toolkit's perceived brightness.
    const juce::Colour colour = juce_color_from_jrgba(c);
    // The limit is three times 128: a grey of 127 sums to 381 and gets white laid over it, while a
    // grey of 128 sums to 384 and gets black.
    const int sum = colour.getRed() + colour.getGreen() + colour.getBlue();
    // The amount becomes the opacity of the white or black layer: 0.4 gives 102, and 1 or more
    // covers the colour completely.
    const int alpha = juce::jlimit(0, 255, jgraphics_round(juce::jmin(1.0f, amountOf(amount)) * 255.0));
    const juce::Colour over = (sum < 384 ? juce::Colours::white : juce::Colours::black).withAlpha(static_cast<juce::uint8>(alpha));
    *result = jrgba_from_juce_color(colour.overlaidWith(over));
}

void jgraphics_jrgba_contrastwith(t_jrgba *result, const t_jrgba *c1, const t_jrgba *c2)
{
    *result = jrgba_from_juce_color(juce::Colour::contrasting(juce_color_from_jrgba(c1), juce_color_from_jrgba(c2)));
}

void jgraphics_jrgba_overlay(t_jrgba *result, const t_jrgba *bottom, const t_jrgba *top)
{
    *result = jrgba_from_juce_color(juce_color_from_jrgba(bottom).overlaidWith(juce_color_from_jrgba(top)));
}

void jgraphics_jrgba_interpolate(t_jrgba *result, const t_jrgba *c1, const t_jrgba *c2, double proportion)
{
    // 0 gives c1, 1 gives c2, and values outside are clamped. An infinite proportion counts as 0,
    // not as 1, because finiteOr0 runs before the clamp.
    const float p = static_cast<float>(juce::jlimit(0.0, 1.0, finiteOr0(proportion)));
    *result = jrgba_from_juce_color(juce_color_from_jrgba(c1).interpolatedWith(juce_color_from_jrgba(c2), p));
}

// The parts are those of the colour after rounding to 8 bits. Outputs that are not wanted may be
// null.
void jgraphics_jrgba_gethsb(const t_jrgba *c, double *h, double *s, double *b)
{
    float hue = 0, saturation = 0, brightness = 0;
    juce_color_from_jrgba(c).getHSB(hue, saturation, brightness);
    if (h)
        *h = hue;
    if (s)
        *s = saturation;
    if (b)
        *b = brightness;
}

void jgraphics_jrgba_fromhsb(t_jrgba *result, double h, double s, double b, double a)
{
    const double hue = finiteOr0(h);
    // Hue is a circle, so it wraps where the other parts are clamped: 1.25 and -0.75 both become
    // 0.25.
    const float wrapped = static_cast<float>(hue - std::floor(hue));
    *result = jrgba_from_juce_color(juce::Colour::fromHSV(wrapped, static_cast<float>(juce::jlimit(0.0, 1.0, finiteOr0(s))),
                                                          static_cast<float>(juce::jlimit(0.0, 1.0, finiteOr0(b))),
                                                          static_cast<float>(juce::jlimit(0.0, 1.0, finiteOr0(a)))));
}

t_zov_err object_attr_getjrgba(void *o, t_symbol *attr, t_jrgba *c)
{
    if (!o || !attr || !c)
        return ZOV_ERR_GENERIC;
    t_atom values[4];
    // Offers the local array for the values. The call may point argv at memory of its own instead,
    // and comparing the two pointers afterwards tells whether there is something to free.
    t_atom *argv = values;
    long argc = 4;
    const t_zov_err err = object_attr_getvalueof(o, attr, &argc, &argv);
    if (err != ZOV_ERR_NONE)
        return err;
    // Components the attribute did not give are black and opaque.
    double v[4] = {0, 0, 0, 1};
    for (long i = 0; i < argc && i < 4; ++i)
        v[i] = atom_getfloat(argv + i);
    if (argv != values)
        sysmem_freeptr(argv);
    *c = {v[0], v[1], v[2], v[3]};
    return ZOV_ERR_NONE;
}

t_zov_err object_attr_setjrgba(void *o, t_symbol *attr, const t_jrgba *c)
{
    if (!c)
        return ZOV_ERR_GENERIC;
    t_atom values[4];
    jrgba_to_atoms(c, values);
    return object_attr_setvalueof(o, attr, 4, values);
}

// Setter for colour attributes, with two ways out. If "alias" names a style attribute of the
// object, the atoms are passed on to that attribute; otherwise the colour is written straight into
// the object's memory. Missing components become black and opaque.
t_zov_err jgraphics_attr_setrgba(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    if (!attr)
        return ZOV_ERR_NONE;
    t_symbol *alias = object_attr_getsym(attr, gensym("alias"));
    if (o && alias && alias != gensym("")) {
        t_object *target = object_attr_get(o, alias);
        if (target && isStyleAttribute(target))
            return object_attr_setvalueof(o, alias, argc, argv);
    }
    // The offset must be that of a t_jrgba field, since the write below trusts it. Without an
    // object, or with an offset of 0 or less, nothing is stored and the call still reports
    // success.
    const long offset = o ? static_cast<long>(reinterpret_cast<intptr_t>(object_method(attr, gensym("getoffset")))) : 0;
    if (offset <= 0)
        return ZOV_ERR_NONE;
    double v[4] = {0, 0, 0, 1};
    for (long i = 0; i < argc && i < 4 && argv; ++i)
        v[i] = static_cast<float>(atom_getfloat(argv + i));
    auto *field = reinterpret_cast<t_jrgba *>(reinterpret_cast<char *>(o) + offset);
    *field = {v[0], v[1], v[2], v[3]};
    return ZOV_ERR_NONE;
}

// Takes whole numbers from 0 to 255: 51 becomes 0.2, 300 is clamped to 1, and a missing channel is
// 0. The alpha is always 1, as this older form has no place for it.
t_zov_err jgraphics_attr_setrgb_alias(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    double v[3] = {0, 0, 0};
    for (long i = 0; i < argc && i < 3 && argv; ++i)
        v[i] = juce::jlimit(0.0, 1.0, static_cast<double>(atom_getlong(argv + i)) / 255.0);
    t_atom atoms[4];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(atoms + i, v[i]);
    atom_setfloat(atoms + 3, 1.0);
    static t_symbol *const stylealias = gensym("stylealias");
    static t_symbol *const attrname = gensym("attrname");
    // A usable "stylealias" receives the four atoms as an ordinary attribute value. Failing that,
    // jgraphics_attr_setrgba takes them and looks at "alias" in turn.
    t_symbol *target = attr ? object_attr_getsym(attr, stylealias) : nullptr;
    if (o && target && target != gensym("") && target != attrname)
        return object_attr_setvalueof(o, target, 4, atoms);
    return jgraphics_attr_setrgba(o, attr, 4, atoms);
}

} // extern "C"

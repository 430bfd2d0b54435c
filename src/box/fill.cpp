/* Fill attributes: the attributes a fill brings, the object's own fills in its inherited-
   attribute table, their writes on the main thread, and saving them.

   The hidden plain bgcolor of a gradient reads the middle of the two colours at 8-bit
   precision; writing it with fewer than four numbers is refused (-1). */
#include "box/fill.h"

#include <cmath>
#include <string>

#include "box/boxdictionary.h"
#include "box/style.h"
#include "box/styleinternals.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "time/deferred.h"

using zov::asMethod;
using namespace zov::box;

namespace {

// Interns the built name, so callers can compare the result with other symbols by pointer.
t_symbol *joined(const char *name, const char *suffix) { return gensym((std::string(name) + suffix).c_str()); }

// The value goes in as text and is parsed by the given type, so a flag is passed as "1" with type
// "long".
void addAttrAttr(t_class *c, t_symbol *attr, const char *name, const char *type, const char *value)
{
    class_attr_addattr_parse(c, attr->s_name, name, gensym(type), 0, value);
}

/* The box dictionary being read, when an object is made from one. */
t_dictionary *boxDictionaryBeingRead() { return static_cast<t_dictionary *>(styleNames().poundD->s_thing); }

t_symbol *subAttributeSymbol(t_object *attr, t_symbol *which) { return object_attr_getsym(attr, which); }

// Gives one entry of the fill dictionary an attribute of its own, named fill, underscore, key:
// fill "bgfillcolor" with key "angle" becomes "bgfillcolor_angle". A size above 1 makes it an
// array attribute, as for the four numbers of a colour or the two of a point.
void addSubAttribute(t_class *c, t_symbol *fill, const char *key, const char *type, long size)
{
    t_symbol *name = joined(fill->s_name, (std::string("_") + key).c_str());
    t_object *record = size > 1 ? attr_offset_array_new(name->s_name, gensym(type), size, 0,
                                                        asMethod(&fill_dictattr_getter),
                                                        asMethod(&fill_dictattr_setter), 0, 0)
                                : attribute_new(name->s_name, gensym(type), 0, asMethod(&fill_dictattr_getter),
                                                asMethod(&fill_dictattr_setter));
    class_addattr(c, record);
    // One getter and one setter serve all these sub-attributes. They read this pair back from the
    // attribute to learn which entry of which fill they stand for, so both must be set here.
    addAttrAttr(c, name, "fill_dictentryname", "symbol", key);
    addAttrAttr(c, name, "fill_dictattrname", "symbol", fill->s_name);
    addAttrAttr(c, name, "invisible", "long", "1");
    addAttrAttr(c, name, "paint", "long", "1");
}

/* Stores values under key: one value by its type, several as atoms. */
void storeEntryValues(t_dictionary *d, t_symbol *key, long argc, t_atom *argv)
{
    // With no values the dictionary stays as it is, and a single value that is neither symbol,
    // integer nor float is dropped. Several values go in together, without a look at their types.
    if (argc == 1) {
        switch (atom_gettype(argv)) {
        case ATOM_SYMBOL: dictionary_appendsym(d, key, atom_getsym(argv)); break;
        case ATOM_LONG: dictionary_appendlong(d, key, atom_getlong(argv)); break;
        case ATOM_FLOAT: dictionary_appendfloat(d, key, atom_getfloat(argv)); break;
        default: break;
        }
    } else if (argc > 1) {
        dictionary_appendatoms(d, key, argc, argv);
    }
}

/* The fill attr of o as the chain gives it; null when it gives no dictionary. */
t_dictionary *currentFill(t_object *o, t_symbol *attr)
{
    t_atom value;
    t_atom *argv = &value;
    // Room for exactly one atom is offered. Room for four would make fillRead answer with the
    // numbers of the plain colour instead of the dictionary.
    long argc = 1;
    atom_setlong(&value, 0);
    if (object_attr_getvalueof(o, attr, &argc, &argv) != ZOV_ERR_NONE || argc < 1 ||
        atom_gettype(argv) != ATOM_OBJECT)
        return nullptr;
    // The dictionary is borrowed: callers here don't free it, and must clone it before changing it
    // when the value is inherited.
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    return object_classname_compare(d, styleNames().dictionary) ? d : nullptr;
}

/* The deferred half of object_style_setfillattribute: argv holds the entry key, then the
   values. */
void setFillEntryOnMainThread(t_object *o, t_symbol *attr, short argc, t_atom *argv)
{
    if (argc < 1)
        return;
    t_dictionary *fill = currentFill(o, attr);
    if (!fill)
        return;
    // An inherited fill belongs to something further up the chain, so editing it in place would
    // reach beyond this object. The clone takes the edit instead, while a fill of the object's own
    // is edited directly.
    t_dictionary *work = object_attr_getinherited(o, attr) ? dictionary_clone(fill) : fill;
    if (!work)
        return;
    storeEntryValues(work, atom_getsym(argv), argc - 1, argv + 1);
    t_atom a;
    atom_setobj(&a, work);
    // Writing the dictionary back is what gives an object that had inherited its fill one of its
    // own. With a key but no values the entry is unchanged, yet this write still happens.
    fillWrite(o, attr, 1, &a);
    if (work != fill)
        object_free(work);
}

/* argv holds the copy object_attr_setfilldictionary made: it becomes the fill or is freed. */
void setFillDictionaryOnMainThread(t_object *o, t_symbol *colorAttr, short argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT)
        return;
    // Reverse of the test in fillWrite: when the box being read holds both a plain colour and a
    // fill dictionary, the plain colour wins if jpatcher_dictionary_modernui gives 0 or less, and
    // the dictionary wins if it gives more. The copy has no other holder, so refusing it means
    // freeing it.
    t_dictionary *box = boxDictionaryBeingRead();
    if ((box && dictionary_hasentry(box, colorAttr) && jpatcher_dictionary_modernui(nullptr) <= 0) ||
        !inheritabOf(o)) {
        /* an older patcher's saved plain colour wins */
        object_free(atom_getobj(argv));
        return;
    }
    // The last argument 0 goes with handing the copy over, which is why no free follows. fillWrite
    // passes 1 where the dictionary stays with its caller.
    inheritab_setfilldictionary(o, colorAttr, static_cast<t_dictionary *>(atom_getobj(argv)), 0);
    // Marks the value as no longer inherited. fill_jsave skips inherited fills, so without this
    // the new fill would not be saved with the box.
    object_attr_setinherited(o, colorAttr, 0, 1);
}

// Fills the slots the caller already has, *argc of them, with floats. Slots past the end of the
// stored colour become 0.0, and stored numbers past *argc are ignored.
void copyColorEntry(t_dictionary *fill, long *argc, t_atom **argv)
{
    zov::OwnedAtoms color;
    dictionary_copyatoms(fill, styleNames().color, &color.count, &color.atoms);
    for (long i = 0; i < *argc; ++i)
        atom_setfloat(*argv + i, i < color.count ? atom_getfloat(color.atoms + i) : 0.0);
}

// Starts from opaque black, so a null dictionary or a missing entry gives that colour, and an
// entry of three numbers keeps alpha 1.0. Numbers after the fourth are ignored.
void readColor(t_dictionary *d, t_symbol *key, t_jrgba *c)
{
    *c = {0.0, 0.0, 0.0, 1.0};
    zov::OwnedAtoms values;
    if (!d || dictionary_copyatoms(d, key, &values.count, &values.atoms) != ZOV_ERR_NONE)
        return;
    double *fields[4] = {&c->red, &c->green, &c->blue, &c->alpha};
    for (long i = 0; i < values.count && i < 4; ++i)
        *fields[i] = atom_getfloat(values.atoms + i);
}

// Returns false and leaves *p untouched when the entry is missing or empty. A single number is
// taken as x, with y 0.
bool readPoint(t_dictionary *d, t_symbol *key, t_pt *p)
{
    zov::OwnedAtoms values;
    if (dictionary_copyatoms(d, key, &values.count, &values.atoms) != ZOV_ERR_NONE || values.count < 1)
        return false;
    p->x = atom_getfloat(values.atoms);
    p->y = values.count > 1 ? atom_getfloat(values.atoms + 1) : 0.0;
    return true;
}

// Writes red, green, blue, alpha, the order in which readColor takes them back.
void appendColor(t_dictionary *d, const char *key, const t_jrgba &c)
{
    t_atom atoms[4];
    atom_setfloat(atoms, c.red);
    atom_setfloat(atoms + 1, c.green);
    atom_setfloat(atoms + 2, c.blue);
    atom_setfloat(atoms + 3, c.alpha);
    dictionary_appendatoms(d, gensym(key), 4, atoms);
}

void appendPoint(t_dictionary *d, const char *key, const t_pt &p)
{
    t_atom atoms[2];
    atom_setfloat(atoms, p.x);
    atom_setfloat(atoms + 1, p.y);
    dictionary_appendatoms(d, gensym(key), 2, atoms);
}

/* One channel of an 8-bit colour, as the drawing layer rounds it. */
double eightBit(double v)
{
    // Clamping first keeps the result within 0 to 255.
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    // Rounds halves up; the tiny extra term keeps a value that falls a hair below a half from
    // rounding down. 0.5 gives 127.5, then just over 128, so 128.
    return std::floor(v * 255.0 + 0.5 + 1.5e-8);
}

/* The middle of a two-stop gradient from a to b, at 8-bit precision. */
t_jrgba gradientMiddle(const t_jrgba &a, const t_jrgba &b)
{
    // Each channel is rounded to 8 bits before averaging, and a half in the average goes up. For
    // the two default colours of style_setfilldefaults, red 96 and 74 give 85, green 98 and 79
    // give 88.5 and so 89, blue 102 and 77 give 89.5 and so 90, each then divided by 255.
    auto mid = [](double x, double y) { return std::floor((eightBit(x) + eightBit(y)) / 2.0 + 0.5) / 255.0; };
    return {mid(a.red, b.red), mid(a.green, b.green), mid(a.blue, b.blue), mid(a.alpha, b.alpha)};
}

} // namespace

namespace zov::box {

// Answers in one of two forms, chosen by the room the caller brings: exactly four atoms get the
// numbers of the "color" entry, anything else gets the fill dictionary itself as an object.
t_zov_err fillRead(t_object *holder, t_symbol *attr, long *argc, t_atom **argv)
{
    t_dictionary *fill = inheritab_getfilldictionary(holder, attr, nullptr);
    if (!fill) {
        cpost("no fill dictionary\n");
        return ZOV_ERR_GENERIC;
    }
    if (argc && argv && *argc == 4 && *argv) {
        copyColorEntry(fill, argc, argv);
        return ZOV_ERR_NONE;
    }
    return giveObjectAtom(&fill->ob, argc, argv);
}

// Takes three forms of value: two atoms whose second is a symbol name a registered dictionary, a
// single object atom is the dictionary itself, and anything else is stored as a plain colour. An
// unknown name or an object of another class is refused with an error.
t_zov_err fillWrite(t_object *o, t_symbol *attr, long argc, t_atom *argv)
{
    if (!o || !attr || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    inheritab_setflag(o, attr, 1, 0, 0);
    // The first atom is not examined; the second is looked up among the objects registered under
    // the dictionary name space.
    if (argc == 2 && atom_gettype(argv + 1) == ATOM_SYMBOL) {
        auto *named = static_cast<t_dictionary *>(object_findregistered(styleNames().dictionary, atom_getsym(argv + 1)));
        if (named)
            inheritab_setfilldictionary(o, attr, named, 1);
        return named ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
    }
    if (argc == 1 && atom_gettype(argv) == ATOM_OBJECT) {
        auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
        if (!object_classname_compare(d, styleNames().dictionary))
            return ZOV_ERR_GENERIC;
        inheritab_setfilldictionary(o, attr, d, 1);
        return ZOV_ERR_NONE;
    }
    // While a box is being read, its plain colour and its fill dictionary may both be applied.
    // Skipping the colour here, yet reporting success, makes the outcome independent of which
    // comes first.
    t_dictionary *box = boxDictionaryBeingRead();
    if (box && dictionary_hasentry(box, joined(attr->s_name, "_dictionary")) && jpatcher_dictionary_modernui(nullptr) > 0)
        return ZOV_ERR_NONE; /* the saved fill dictionary wins over the plain colour */
    t_dictionary *fill = inheritab_getfilldictionary(o, attr, nullptr);
    if (!fill) {
        t_dictionary *made = dictionary_new();
        if (!made)
            return ZOV_ERR_OUT_OF_MEM;
        // A fill made for a plain colour still gets the full set of defaults, so its gradient
        // colours, angle and proportion have values if the type is later switched to gradient.
        style_setfilldefaults(made);
        inheritab_setfilldictionary(o, attr, made, 0);
        // Reads the fill back from the table, so that the entries below go into the dictionary the
        // table holds.
        fill = inheritab_getfilldictionary(o, attr, nullptr);
        if (!fill)
            return ZOV_ERR_GENERIC;
    }
    // Only the type and the plain colour change. Entries such as "color1" and "angle" stay in the
    // dictionary, but the type makes fillspec_fromdictionary report no gradient.
    dictionary_appendsym(fill, styleNames().type, styleNames().color);
    dictionary_appendatoms(fill, styleNames().color, argc, argv);
    return ZOV_ERR_NONE;
}

} // namespace zov::box

extern "C" {

// Makes the named attribute of a class a fill: marks it, adds a companion attribute for the whole
// dictionary and one for each entry, and with bit 0 of flags takes over the class's saving. The
// attribute should be registered before this call, since the mark is set only on one that exists,
// and object_attr_getfill and fill_jsave depend on the mark.
void class_attr_setfill(t_class *c, const char *name, long flags)
{
    t_symbol *fill = gensym(name);
    if (!c)
        return;
    zov::box::renewSavePlans();
    if (class_attr_get(c, fill)) {
        addAttrAttr(c, fill, "fill", "long", "1");
        if (class_attr_attr_get(c, fill, styleNames().save)) {
            zov::OwnedAtoms save;
            class_attr_attr_getvalueof(c, fill, styleNames().save, &save.count, &save.atoms);
            // An attribute that was saved the ordinary way is switched to "selfsave", because
            // fill_jsave writes a fill entry by entry under names of its own.
            if (save.count > 0 && atom_getlong(save.atoms) != 0) {
                addAttrAttr(c, fill, "save", "long", "0");
                addAttrAttr(c, fill, "selfsave", "long", "1");
            }
        }
    }
    t_symbol *dictionaryAttr = joined(name, "_dictionary");
    if (t_object *existing = class_attr_get(c, dictionaryAttr)) {
        auto *record = reinterpret_cast<t_attr *>(existing);
        // The setter the class had is set aside before it is replaced. One already kept is left
        // alone, so a repeated call can't put object_attr_setfilldictionary in its place.
        if (record->set && !keptAccessor(existing, true))
            keepAccessor(existing, true, record->set);
        record->get = asMethod(&object_attr_getfilldictionary);
        record->set = asMethod(&object_attr_setfilldictionary);
    } else {
        class_addattr(c, attribute_new(dictionaryAttr->s_name, gensym("object"), 0,
                                       asMethod(&object_attr_getfilldictionary),
                                       asMethod(&object_attr_setfilldictionary)));
    }
    addAttrAttr(c, dictionaryAttr, "invisible", "long", "1");
    addAttrAttr(c, dictionaryAttr, "paint", "long", "1");
    addSubAttribute(c, fill, "type", "symbol", 1);
    addSubAttribute(c, fill, "color", "float64", 4);
    addSubAttribute(c, fill, "color1", "float64", 4);
    addSubAttribute(c, fill, "color2", "float64", 4);
    addSubAttribute(c, fill, "angle", "float32", 1);
    addSubAttribute(c, fill, "proportion", "float32", 1);
    addSubAttribute(c, fill, "autogradient", "long", 1);
    addSubAttribute(c, fill, "pt1", "float64", 2);
    addSubAttribute(c, fill, "pt2", "float64", 2);
    // A class with a "bgcolor" of its own keeps it. Otherwise "bgfillcolor" brings a hidden one,
    // so code that reads or writes a plain background colour still works.
    if (fill == styleNames().bgfillcolor && !class_attr_get(c, styleNames().bgcolor)) {
        class_addattr(c, attribute_new("bgcolor", gensym("atom"), 0, asMethod(&fill_attr_getbgcolor),
                                       asMethod(&fill_attr_setbgcolor)));
        addAttrAttr(c, styleNames().bgcolor, "invisible", "long", "1");
    }
    if (flags & 1) {
        // The class's own jsave must be filed as "jsave_internal" before the next statement
        // replaces it, or fill_jsave would have nothing to call for the rest of the box. One call
        // with bit 0 covers the class, as fill_jsave walks the object's attributes itself.
        if (method previous = class_method(c, styleNames().jsave))
            class_addmethod(c, previous, "jsave_internal", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&fill_jsave), "jsave", ATOM_NOTCALLABLE, 0);
    }
}

// Nonzero for an attribute that class_attr_setfill marked; a null object or attribute gives 0.
long object_attr_getfill(t_object *o, t_symbol *attr)
{
    return o && attr ? static_cast<long>(object_attr_attr_getlong(o, attr, styleNames().fill)) : 0;
}

// The type is gradient, and the plain colour equals the gradient's second colour. No points are
// stored, so fillspec_fromdictionary derives them from the angle: 270 runs from (0.5, 0.05) to
// (0.5, 0.95).
void style_setfilldefaults(t_dictionary *d)
{
    if (!d)
        return;
    const t_jrgba element = {96 / 255.0, 98 / 255.0, 102 / 255.0, 1.0};
    const t_jrgba background = {74 / 255.0, 79 / 255.0, 77 / 255.0, 1.0};
    dictionary_appendsym(d, styleNames().type, styleNames().gradient);
    appendColor(d, "color1", element);
    appendColor(d, "color2", background);
    appendColor(d, "color", background);
    dictionary_appendfloat(d, styleNames().angle, 270.0);
    dictionary_appendfloat(d, styleNames().proportion, 0.39);
}

t_zov_err object_style_fill_getvalueof(t_object *o, t_symbol *attr, long *argc, t_atom **argv)
{
    return fillRead(o, attr, argc, argv);
}

t_zov_err object_style_fill_setvalueof(t_object *o, t_symbol *attr, long argc, t_atom *argv)
{
    return fillWrite(o, attr, argc, argv);
}

// Changes one entry of a fill, later and on the main thread. The deferred call carries one symbol,
// used for the attribute, so the key travels as the first atom and the values follow it.
void object_style_setfillattribute(t_object *o, t_symbol *attr, t_symbol *key, long argc, t_atom *argv)
{
    // The count with the key added must fit in a short: 0x7ffe is 32766, and one more is 32767,
    // the largest 16-bit value.
    if (!o || !attr || !key || argc < 0 || (argc > 0 && !argv) || argc > 0x7ffe)
        return;
    auto *list = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(argc + 1)));
    if (!list)
        return;
    atom_setsym(list, key);
    for (long i = 0; i < argc; ++i)
        list[i + 1] = argv[i];
    defer(o, asMethod(&setFillEntryOnMainThread), attr, static_cast<short>(argc + 1), list);
    // The list goes as soon as defer returns, so the deferred half can't rely on this memory.
    sysmem_freeptr(list);
}

t_symbol *style_filldictionary_colorattrname(t_symbol *s)
{
    if (!s)
        return s;
    const std::string name = s->s_name;
    const size_t at = name.find("_dictionary");
    // Cuts out the 11 characters of "_dictionary" and joins what stands on either side:
    // "bgfillcolor_dictionary" gives "bgfillcolor". A name without them comes back unchanged.
    return at == std::string::npos ? s : gensym((name.substr(0, at) + name.substr(at + 11)).c_str());
}

t_zov_err object_attr_getfilldictionary(t_object *o, t_object *attr, long *argc, t_atom **argv)
{
    t_symbol *colorAttr = style_filldictionary_colorattrname(reinterpret_cast<t_attr *>(attr)->name);
    t_dictionary *fill = currentFill(o, colorAttr);
    if (!fill) {
        cpost("couldn't get a fill dictionary\n");
        return ZOV_ERR_GENERIC;
    }
    return giveObjectAtom(&fill->ob, argc, argv);
}

// Success means the copy was made and passed to defer, not that the fill has changed. From then on
// setFillDictionaryOnMainThread owns the copy.
t_zov_err object_attr_setfilldictionary(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    if (!o || argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT)
        return ZOV_ERR_GENERIC;
    t_symbol *colorAttr = style_filldictionary_colorattrname(reinterpret_cast<t_attr *>(attr)->name);
    /* The deferred call holds a copy: the caller's dictionary may be gone when it runs. */
    t_dictionary *copy = dictionary_clone(static_cast<t_dictionary *>(atom_getobj(argv)));
    if (!copy)
        return ZOV_ERR_OUT_OF_MEM;
    t_atom a;
    atom_setobj(&a, copy);
    defer(o, asMethod(&setFillDictionaryOnMainThread), colorAttr, 1, &a);
    return ZOV_ERR_NONE;
}

t_zov_err fill_dictattr_getter(t_object *o, t_object *attr, long *argc, t_atom **argv)
{
    t_symbol *key = subAttributeSymbol(attr, styleNames().fill_dictentryname);
    t_symbol *fillAttr = subAttributeSymbol(attr, styleNames().fill_dictattrname);
    t_dictionary *fill = currentFill(o, fillAttr);
    zov::OwnedAtoms entry;
    // An entry the fill lacks is an error, not an empty result. A fill holding just the defaults
    // has no "pt1", for instance, so reading that sub-attribute fails.
    if (!fill || !key || dictionary_copyatoms(fill, key, &entry.count, &entry.atoms) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    if (t_zov_err e = zov::attr::prepareResult(entry.count, argc, argv))
        return e;
    for (long i = 0; i < *argc; ++i)
        (*argv)[i] = entry.atoms[i];
    return ZOV_ERR_NONE;
}

// The write goes through the deferred path, so the sub-attribute may still read its old value
// right after this returns, and a later failure isn't reported.
t_zov_err fill_dictattr_setter(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    t_symbol *key = subAttributeSymbol(attr, styleNames().fill_dictentryname);
    t_symbol *fillAttr = subAttributeSymbol(attr, styleNames().fill_dictattrname);
    if (!key || !fillAttr)
        return ZOV_ERR_GENERIC;
    object_style_setfillattribute(o, fillAttr, key, argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err fill_attr_getbgcolor(t_object *o, t_object *, long *argc, t_atom **argv)
{
    // Must start zeroed: when the attribute gives no dictionary, fillspec_fromdictionary sets the
    // colours and points but leaves the gradient flag alone. The zero then selects the plain
    // colour, opaque black.
    t_fillspec f{};
    if (object_attr_getfillspec(o, styleNames().bgfillcolor, &f) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    const t_jrgba c = f.gradient ? gradientMiddle(f.color1, f.color2) : f.color;
    if (t_zov_err e = zov::attr::prepareResult(4, argc, argv))
        return e;
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    for (long i = 0; i < *argc; ++i)
        atom_setfloat(*argv + i, v[i]);
    return ZOV_ERR_NONE;
}

t_zov_err fill_attr_setbgcolor(t_object *o, t_object *, long argc, t_atom *argv)
{
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    t_atom plain;
    // The type is stored as the number 0, not as a symbol. fillspec_fromdictionary sees a gradient
    // only in a symbol other than "color", so this reads as a plain colour.
    atom_setlong(&plain, 0);
    object_style_setfillattribute(o, styleNames().bgfillcolor, styleNames().type, 1, &plain);
    object_style_setfillattribute(o, styleNames().bgfillcolor, styleNames().color, 4, argv);
    return ZOV_ERR_NONE;
}

void fill_jsave(t_object *o, t_dictionary *d)
{
    if (!o || !d)
        return;
    // The class's own saving runs first, and the fills are then added to the same dictionary.
    if (method previous = object_getmethod(o, styleNames().jsave_internal))
        previous(o, d);
    long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(o, &count, &names);
    for (long i = 0; i < count; ++i) {
        // Inherited fills are left out, so the box goes on following the style or parent it takes
        // them from when it is loaded again.
        if (!object_attr_getfill(o, names[i]) || object_attr_getinherited(o, names[i]))
            continue;
        if (t_dictionary *fill = inheritab_getfilldictionary(o, names[i], nullptr))
            fill_appendtodictionary(fill, names[i], d);
    }
    // The array of names is freed here, but not the symbols in it.
    sysmem_freeptr(names);
}

// Flattens the fill into entries named like the sub-attributes of addSubAttribute, such as
// "bgfillcolor_angle", so those attributes can take the values back on loading. Entries without
// values are skipped.
void fill_appendtodictionary(t_dictionary *fill, t_symbol *attr, t_dictionary *d)
{
    if (!fill || !attr || !d)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(fill, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        zov::OwnedAtoms values;
        if (dictionary_copyatoms(fill, keys[i], &values.count, &values.atoms) != ZOV_ERR_NONE || values.count < 1)
            continue;
        t_symbol *key = joined(attr->s_name, (std::string("_") + keys[i]->s_name).c_str());
        if (values.count == 1)
            dictionary_appendatom(d, key, values.atoms);
        else
            dictionary_appendatoms(d, key, values.count, values.atoms);
    }
    dictionary_freekeys(fill, count, keys);
}

void fillspec_fromdictionary(t_dictionary *d, t_fillspec *f)
{
    if (!f)
        return;
    const t_jrgba black = {0.0, 0.0, 0.0, 1.0};
    // Sets just the points and colours; the gradient flag, angle, proportion and the rest keep
    // what the caller put there, so *f should be initialised beforehand.
    if (!d) {
        f->pt1 = {0.0, 0.0};
        f->pt2 = {0.0, 0.0};
        f->color = f->color1 = f->color2 = black;
        return;
    }
    t_atom type;
    // A missing type, or one that isn't a symbol, means a plain colour. Any symbol other than
    // "color" counts as a gradient.
    f->gradient = dictionary_getatom(d, styleNames().type, &type) == ZOV_ERR_NONE && atom_gettype(&type) == ATOM_SYMBOL &&
                  atom_getsym(&type) != styleNames().color;
    readColor(d, styleNames().color, &f->color);
    readColor(d, styleNames().color1, &f->color1);
    readColor(d, styleNames().color2, &f->color2);
    // Stored points take precedence over a stored angle, which is then worked out from them.
    if (dictionary_hasentry(d, styleNames().pt1)) {
        readPoint(d, styleNames().pt1, &f->pt1);
        if (readPoint(d, styleNames().pt2, &f->pt2)) {
            // The sign is flipped because y grows downwards while the angle turns
            // counterclockwise. From (0.5, 0.05) to (0.5, 0.95) atan2 gives 90 degrees, which
            // becomes -90 and then 270. Adding 360 before fmod keeps the result from 0 up to but
            // not including 360.
            const double degrees = std::atan2(f->pt2.y - f->pt1.y, f->pt2.x - f->pt1.x) * -180.0 / M_PI;
            f->angle = std::fmod(degrees + 360.0, 360.0);
            f->points = 1;
        }
    } else {
        f->points = 0;
        dictionary_getdeffloat(d, styleNames().angle, &f->angle, 270.0);
        const double a = -f->angle * M_PI / 180.0;
        // The line is centred on (0.5, 0.5) and 0.9 long, in coordinates relative to the box.
        // Angle 0 gives (0.05, 0.5) to (0.95, 0.5), left to right.
        f->pt1 = {0.5 - 0.45 * std::cos(a), 0.5 - 0.45 * std::sin(a)};
        f->pt2 = {0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)};
    }
    dictionary_getdeffloat(d, styleNames().autogradient, &f->autogradient, 0.0);
    // A dictionary without a proportion reads as 0.5, not as the 0.39 that style_setfilldefaults
    // stores.
    dictionary_getdeffloat(d, styleNames().proportion, &f->proportion, 0.5);
}

void fillspec_setdictionary(t_fillspec *f, t_dictionary *d)
{
    if (!f || !d)
        return;
    dictionary_appendsym(d, styleNames().type, f->gradient ? styleNames().gradient : styleNames().color);
    appendColor(d, "color", f->color);
    appendColor(d, "color1", f->color1);
    appendColor(d, "color2", f->color2);
    dictionary_appendfloat(d, styleNames().angle, f->angle);
    dictionary_appendfloat(d, styleNames().proportion, f->proportion);
    // Stored as a whole number with the fraction cut off, so 1.7 becomes 1.
    dictionary_appendlong(d, styleNames().autogradient, static_cast<t_atom_long>(std::trunc(f->autogradient)));
    // Points are written only if they were given as such. Writing derived ones would make them
    // override the angle the next time the dictionary is read.
    if (f->points) {
        appendPoint(d, "pt1", f->pt1);
        appendPoint(d, "pt2", f->pt2);
    }
}

// Reads a fill attribute into a spec. A value that isn't a dictionary still succeeds and gives
// black colours, so success alone doesn't show that a fill was found.
t_zov_err object_attr_getfillspec(t_object *o, t_symbol *attr, t_fillspec *f)
{
    if (!o || !attr || !f)
        return ZOV_ERR_GENERIC;
    t_atom value;
    t_atom *argv = &value;
    // One atom of room, as in currentFill, asks for the dictionary and not for the four colour
    // numbers.
    long argc = 1;
    atom_setlong(&value, 0);
    if (object_attr_getvalueof(o, attr, &argc, &argv) != ZOV_ERR_NONE || argc < 1)
        return ZOV_ERR_GENERIC;
    t_dictionary *d = nullptr;
    if (atom_gettype(argv) == ATOM_OBJECT &&
        object_classname_compare(atom_getobj(argv), styleNames().dictionary))
        d = static_cast<t_dictionary *>(atom_getobj(argv));
    fillspec_fromdictionary(d, f);
    return ZOV_ERR_NONE;
}

} // extern "C"

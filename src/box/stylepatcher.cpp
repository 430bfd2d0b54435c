/* The patcher's style attributes: the colours, justification and fonts a box inherits from
   its patcher, the start of a patcher's inherited-attribute table, and the patcher's own
   style colours in the patcher dictionary. The patcher layer calls jpatcher_class_style_init
   when it registers its class, jpatcher_initstyle for each new patcher, and the two
   dictionary functions when it writes and reads a patcher.

   patcherTextDefaults reads a new box's text defaults through the patcher's style chain once
   and keeps them per thread for the last patcher while its style and font fields and the style
   generation stay the same.

   The patcher layer calls style_initclass() and jpatcher_class_style_init(class) when it
   registers "jpatcher", jpatcher_initstyle(p) after jpatcher_initdefaults,
   jpatcher_definestylesfromdictionary (each element of "styles" through style_mergetopatcher),
   jpatcher_checkstylename per pasted box after a clash and style_clearrename; its writer calls
   jpatcher_boxstyles_appendtodictionary ("styles", each entry
   jpatcher_appendboxstyletodictionary: "name", then style_appendtodictionary) and
   jpatcher_stylecolors_appendtodictionary, its reader jpatcher_stylecolors_fromdictionary.

   A patcher's style colour read from its dictionary is the patcher's own even when it equals
   what the patcher inherits at that step: the writer writes only own colours, and the patcher's
   local styles are defined only later in the load, so comparing then would drop a colour the
   next save ought to write. A patcher's fill keys are read back for every key the writer writes
   ("type", "color", "color1", "color2", "angle", "proportion", "autogradient", "pt1", "pt2"),
   so a saved gradient keeps its end points; style colours of a wrong count are skipped. */
#include "box/stylepatcher.h"

#include <string>
#include <vector>

#include "box/fill.h"
#include "box/style.h"
#include "box/boxinternal.h"
#include "box/styleinternals.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectstore.h"

using zov::asMethod;
using namespace zov::box;

namespace {

struct PatcherColor {
    const char *attr;
    const char *label;
    const char *key; /* in the patcher dictionary; null: not written under its own key */
};

/* In the order the class gets them. */
const PatcherColor COLORS[] = {
    {"bgcolor", "Object Background Color", "default_bgcolor"},
    {"bgfillcolor", "Object Background Gradient", nullptr},
    {"color", "Object Color", "color"},
    {"elementcolor", "Object Element Color", "elementcolor"},
    {"selectioncolor", "Object Selection Color", "selectioncolor"},
    {"accentcolor", "Object Accent Color", "accentcolor"},
    {"textcolor", "Comment Text Color", "textcolor"},
    {"textcolor_inverse", "Object Text Color", "textcolor_inverse"},
    {"patchlinecolor", "Patchline Color", "patchlinecolor"},
    {"clearcolor", "Comment Background Color", "clearcolor"},
};

/* The order in which the writer writes the keys. */
const char *const WRITTEN_ORDER[] = {"default_bgcolor", "color", "elementcolor", "accentcolor", "selectioncolor",
                                     "textcolor", "textcolor_inverse", "patchlinecolor", "clearcolor"};

/* Every entry a fill writer writes: read back whatever the patcher's current fill holds. */
const char *const FILL_KEYS[] = {"type", "color", "color1", "color2", "angle", "proportion", "autogradient",
                                 "pt1", "pt2"};

const char *attrForKey(const char *key)
{
    for (const PatcherColor &c : COLORS)
        if (c.key && std::string(c.key) == key)
            return c.attr;
    return nullptr;
}

/* The patcher's own colour fields live in its store, one dictionary of four numbers each;
   `bgfillcolor` shares the field of `bgcolor`. */
t_symbol *storageKey(t_symbol *attr)
{
    return attr == styleNames().bgfillcolor ? styleNames().bgcolor : attr;
}

t_dictionary *ownColors(t_object *p, bool create)
{
    static t_symbol *const key = gensym("__stylecolors__");
    t_object *found = nullptr;
    if (object_obex_lookup(p, key, &found) == ZOV_ERR_NONE && found)
        return reinterpret_cast<t_dictionary *>(found);
    if (!create)
        return nullptr;
    t_dictionary *made = dictionary_new();
    if (made && object_obex_store(p, key, &made->ob) != ZOV_ERR_NONE) {
        object_free(made);
        return nullptr;
    }
    return made;
}

t_zov_err getOwnColor(t_object *p, t_object *attr, long *argc, t_atom **argv)
{
    t_symbol *name = storageKey(reinterpret_cast<t_attr *>(attr)->name);
    zov::OwnedAtoms stored;
    if (t_dictionary *colors = ownColors(p, false))
        dictionary_copyatoms(colors, name, &stored.count, &stored.atoms);
    if (t_zov_err e = zov::attr::prepareResult(4, argc, argv))
        return e;
    for (long i = 0; i < *argc; ++i)
        atom_setfloat(*argv + i, i < stored.count ? atom_getfloat(stored.atoms + i) : 0.0);
    return ZOV_ERR_NONE;
}

t_zov_err setOwnColor(t_object *p, t_object *attr, long argc, t_atom *argv)
{
    styleChanged();
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    t_dictionary *colors = ownColors(p, true);
    if (!colors)
        return ZOV_ERR_OUT_OF_MEM;
    t_atom values[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(values + i, atom_getfloat(argv + i));
    return dictionary_appendatoms(colors, storageKey(reinterpret_cast<t_attr *>(attr)->name), 4, values);
}

void addColor(t_class *c, const PatcherColor &color)
{
    const bool cords = std::string(color.attr) == "patchlinecolor";
    class_addattr(c, attr_offset_array_new(color.attr, gensym("float64"), 4, 0, asMethod(&getOwnColor),
                                           cords ? asMethod(&jpatcher_attr_setpatchlinecolor) : asMethod(&setOwnColor),
                                           0, 0));
    class_attr_addattr_parse(c, color.attr, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, color.attr, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, color.attr, "label", gensym("symbol"), 0, "s", gensym(color.label));
    class_attr_addattr_parse(c, color.attr, "category", gensym("symbol"), 0, "Color");
    class_attr_setstyle(c, color.attr);
    if (std::string(color.attr) == "bgfillcolor")
        class_attr_setfill(c, color.attr, 0);
}

t_zov_err getJustification(t_object *p, t_object *, long *argc, t_atom **argv)
{
    t_atom_long value = 0;
    if (t_dictionary *colors = ownColors(p, false))
        dictionary_getlong(colors, gensym("textjustification"), &value);
    if (t_zov_err e = zov::attr::prepareResult(1, argc, argv))
        return e;
    atom_setlong(*argv, value);
    return ZOV_ERR_NONE;
}

t_zov_err setJustification(t_object *p, t_object *, long argc, t_atom *argv)
{
    styleChanged();
    t_dictionary *colors = argc > 0 && argv ? ownColors(p, true) : nullptr;
    if (!colors)
        return ZOV_ERR_GENERIC;
    return dictionary_appendlong(colors, gensym("textjustification"), atom_getlong(argv));
}

/* The last patcher's text defaults on this thread, with what they were read under. */
struct KeptTextDefaults {
    const t_jpatcher *patcher = nullptr;
    uint64_t generation = 0;
    t_symbol *style = nullptr;
    t_symbol *fontname = nullptr;
    double fontsize = 0;
    int32_t fontface = 0;
    zov::box::PatcherTextDefaults values{};
};

thread_local KeptTextDefaults t_keptDefaults;

} // namespace

namespace zov::box {

PatcherTextDefaults patcherTextDefaults(t_jpatcher *p)
{
    /* The generation is read first: a change while the values are read leaves it behind. */
    const uint64_t generation = styleGeneration();
    KeptTextDefaults &kept = t_keptDefaults;
    /* The patcher's own fields are compared too: its default setters write them directly. */
    if (kept.patcher == p && kept.generation == generation && kept.style == p->style && kept.fontname == p->fontname &&
        kept.fontsize == p->fontsize && kept.fontface == p->fontface)
        return kept.values;
    static t_symbol *const justification = gensym("textjustification");
    PatcherTextDefaults values{jpatcher_get_default_fontname(p), jpatcher_get_default_fontsize(p),
                               jpatcher_get_default_fontface(p), object_attr_getlong(p, justification)};
    kept = {p, generation, p->style, p->fontname, p->fontsize, p->fontface, values};
    return values;
}

} // namespace zov::box

extern "C" {

void jpatcher_class_style_init(t_class *c)
{
    if (!c)
        return;
    style_initclass();
    for (const PatcherColor &color : COLORS)
        addColor(c, color);
    class_addattr(c, attribute_new("textjustification", gensym("char"), 0, asMethod(&getJustification),
                                   asMethod(&setJustification)));
    class_attr_addattr_parse(c, "textjustification", "style", gensym("symbol"), 0, "enumindex");
    class_attr_addattr_parse(c, "textjustification", "enumvals", gensym("atom"), 0, "left center right");
    class_attr_addattr_format(c, "textjustification", "label", gensym("symbol"), 0, "s", gensym("Text Justification"));
    class_attr_addattr_parse(c, "textjustification", "category", gensym("symbol"), 0, "Font");
    class_attr_setstyle(c, "textjustification");
    class_attr_setstyle(c, "fontname");
    class_attr_setstyle(c, "fontface");
    class_attr_setstyle(c, "fontsize");
}

void jpatcher_initstyle(t_object *p)
{
    styleChanged();
    if (!p)
        return;
    object_attr_setsym(p, styleNames().style, styleNames().empty);
    object_style_init(p);
}

t_zov_err jpatcher_attr_setpatchlinecolor(t_object *p, t_object *attr, long argc, t_atom *argv)
{
    /* Cords read the colour when they are drawn; the model keeps no cord geometry yet. */
    setOwnColor(p, attr, argc, argv);
    return ZOV_ERR_NONE;
}

void object_style_noniherited_jrgba_appendtodictionary(t_object *o, t_symbol *attr, t_symbol *key, t_dictionary *d)
{
    if (!o || !d || object_attr_getinherited(o, attr))
        return;
    double v[4];
    if (object_attr_getdouble_array(o, attr, 4, v) != 4)
        return;
    t_atom atoms[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(atoms + i, v[i]);
    dictionary_appendatoms(d, key, 4, atoms);
}

void jpatcher_stylecolors_appendtodictionary(t_object *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    for (const char *key : WRITTEN_ORDER)
        object_style_noniherited_jrgba_appendtodictionary(p, gensym(attrForKey(key)), gensym(key), d);
    if (!object_attr_getinherited(p, styleNames().bgfillcolor))
        if (t_dictionary *fill = inheritab_getfilldictionary(p, styleNames().bgfillcolor, nullptr))
            fill_appendtodictionary(fill, styleNames().bgfillcolor, d);
}

void jpatcher_stylecolors_fromdictionary(t_object *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    for (const char *key : WRITTEN_ORDER) {
        zov::OwnedAtoms values;
        if (dictionary_copyatoms(d, gensym(key), &values.count, &values.atoms) != ZOV_ERR_NONE || values.count != 4)
            continue; /* a wrong count keeps what the patcher inherits */
        /* The writer writes only the patcher's own colours, so a colour read back is its own
           even when it equals what the patcher inherits now: its local styles are not defined
           yet at this step, and a colour lost here would change the file on the next save. */
        t_symbol *attr = gensym(attrForKey(key));
        object_attr_setinherited(p, attr, 0, 0);
        object_attr_setvalueof(p, attr, values.count, values.atoms);
    }
    for (const char *entry : FILL_KEYS) {
        zov::OwnedAtoms values;
        t_symbol *key = gensym((std::string("bgfillcolor_") + entry).c_str());
        if (dictionary_copyatoms(d, key, &values.count, &values.atoms) != ZOV_ERR_NONE || values.count < 1)
            continue;
        object_style_setfillattribute(p, styleNames().bgfillcolor, gensym(entry), values.count, values.atoms);
    }
}

void jpatcher_boxstyles_appendtodictionary(t_object *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    long count = 0;
    t_symbol **names = nullptr;
    style_getnames(p, &count, &names);
    if (count < 1)
        return;
    t_atomarray *array = atomarray_new(0, nullptr);
    if (array)
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (long i = 0; array && i < count; ++i) {
        t_atom entry;
        if (jpatcher_appendboxstyletodictionary(p, names[i], &entry))
            atomarray_appendatom(array, &entry);
    }
    sysmem_freeptr(names);
    if (array)
        dictionary_appendatomarray(d, styleNames().styles, &array->ob);
}

t_dictionary *jpatcher_appendboxstyletodictionary(t_object *p, t_symbol *name, t_atom *out)
{
    t_style *s = p && name ? style_lookup(p, name) : nullptr;
    t_dictionary *entry = s ? dictionary_new() : nullptr;
    if (!entry)
        return nullptr;
    dictionary_appendsym(entry, styleNames().name, s->name);
    style_appendtodictionary(s, entry);
    if (out)
        atom_setobj(out, entry);
    return entry;
}

void jpatcher_checkstylename(t_object *p, t_object *box)
{
    if (!p || !box || !object_attr_get(box, styleNames().style))
        return;
    t_symbol *current = object_attr_getsym(box, styleNames().style);
    if (!current || current == styleNames().empty)
        return;
    t_symbol *renamed = nullptr;
    style_lookuprename(p, current, &renamed);
    if (!renamed || renamed == current)
        return;
    /* The box was made with its own values over the style it named; naming the same style
       under its new name must not make them inherited. */
    long count = 0;
    t_symbol **names = nullptr;
    object_attr_getstylenames(box, &count, &names);
    std::vector<t_symbol *> own;
    for (long i = 0; i < count; ++i)
        if (!object_attr_getinherited(box, names[i]))
            own.push_back(names[i]);
    if (count > 0)
        sysmem_freeptr(names);
    object_attr_setsym(box, styleNames().style, renamed);
    for (t_symbol *name : own)
        object_attr_setinherited(box, name, 0, 0);
}

} // extern "C"

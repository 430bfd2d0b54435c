/* The palette of parameter colours ("param_global", one instance for the run): 24 named
   colours with built-in defaults, the list of their names, and an object-defaults object of
   its own into which a palette change writes the colours of the class attributes that follow
   a palette colour. The class attributes are those registered with
   class_parameter_register_default_color, walked in registration order. */
#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/dictionary.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paramcolours.h"
#include "parameters/paraminternal.h"
#include "patcher/parametercolours.h"
#include "patcher/patcher.h"
#include "zov/objectdefaults.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

// Plain data with no object header. The table "current" hands these records out as t_object
// pointers, which is why they are cast on the way in and out, and why they are allocated and freed
// by hand.
struct Colour {
    double red, green, blue, alpha;
};

struct Palette {
    const char *name;
    Colour colour;
};

// Row order is index order: index 0 is surface_bg and index 23 is led_bg, so inserting a row
// shifts the index of those behind it. The size is fixed at 24; with fewer rows the remainder
// would carry a null name into strcmp and gensym.
const Palette kPalette[24] = {
    {"surface_bg", {0.552941, 0.552941, 0.552941, 1}},
    {"control_bg", {0.6, 0.6, 0.6, 1}},
    {"control_text_bg", {0.74902, 0.74902, 0.74902, 1}},
    {"control_fg", {0, 0.019608, 0.078431, 1}},
    {"control_fg_on", {0, 0, 0, 1}},
    {"control_fg_off", {0, 0, 0, 1}},
    {"control_selection", {1, 0.788235, 0.027451, 1}},
    {"control_zombie", {0.490196, 0.482353, 0.478431, 1}},
    {"value_arc", {0.94902, 0.376471, 0, 1}},
    {"value_bar", {0.94902, 0.376471, 0, 1}},
    {"active_automation", {1, 0.070588, 0, 1}},
    {"inactive_automation", {0.329412, 0.329412, 0.329412, 1}},
    {"macro_assigned", {0, 0.854902, 0.282353, 1}},
    {"contrast_frame", {0.196078, 0.196078, 0.196078, 1}},
    {"key_assignment", {1, 0.392157, 0, 1}},
    {"midi_assignment", {0.25098, 0.203922, 0.937255, 1}},
    {"macro_assignment", {0, 0.854902, 0.282353, 1}},
    {"assignment_text_bg", {0.709804, 0.698039, 0.694118, 1}},
    {"control_fg_zombie", {0.321569, 0.321569, 0.321569, 1}},
    {"value_arc_zombie", {0.752941, 0.784314, 0.839216, 1}},
    {"numbox_triangle", {1, 0.380392, 0, 1}},
    {"macro_title", {0.709804, 0.698039, 0.694118, 1}},
    {"selection", {0.498039, 1, 1, 1}},
    {"led_bg", {0.4, 0.4, 0.4, 1}},
};

t_class *g_globalClass = nullptr;
t_param_global *g_instance = nullptr;

// gensym returns the same symbol for the same text, so the s_thing set at creation is the very
// slot that the release clears.
t_symbol *currentColorsSym() { return gensym("uvra_current_colors"); }
t_symbol *colorListSym() { return gensym("uvra_color_list"); }

void paletteChanged(t_param_global *x, t_dictionary *d);

// Null for an index outside 0 to size - 1, and also once the release has dropped the list.
t_symbol *indexToColorname(t_param_global *x, long index)
{
    if (!x->colornames || index < 0 || index >= linklist_getsize(x->colornames))
        return nullptr;
    return static_cast<t_symbol *>(linklist_getindex(x->colornames, index));
}

// Compares symbol pointers rather than text, which works because equal names share one symbol. The
// answer is -1 for an unknown name, a null name or a released list.
long colornameToIndex(t_param_global *x, t_symbol *name)
{
    if (!x->colornames || !name)
        return -1;
    const t_atom_long n = linklist_getsize(x->colornames);
    for (t_atom_long i = 0; i < n; ++i) {
        if (linklist_getindex(x->colornames, i) == name)
            return static_cast<long>(i);
    }
    return -1;
}

t_object *getDefaults(t_param_global *x) { return x->defaults; }

// Returns the record held in the table, not a copy: paletteChanged writes through it to change the
// palette. Null means that the name has no record yet or that the table is gone.
Colour *colourOf(t_param_global *x, t_symbol *name)
{
    t_object *found = nullptr;
    if (x->current && hashtab_lookup(x->current, name, &found) == ZOV_ERR_NONE)
        return reinterpret_cast<Colour *>(found);
    return nullptr;
}

// std::clamp gives no usable result for NaN, so paletteChanged drops non-finite components before
// it calls this.
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

struct DefaultsUpdate {
    t_param_global *x;
};

// The walk's callback for one class attribute: it copies the palette colour that the attribute
// follows into x->defaults. The key joins class and attribute, so attribute "needle" of class
// "dial" becomes "dial_needle".
void updateClassDefault(t_class *c, t_symbol *attrname, t_symbol *colorname, void *arg)
{
    auto *x = static_cast<DefaultsUpdate *>(arg)->x;
    // A colour name outside the palette's list is passed over silently; a listed name without a
    // record is reported below.
    if (colornameToIndex(x, colorname) < 0)
        return;
    Colour *colour = colourOf(x, colorname);
    if (!colour) {
        object_post(nullptr, "missing colorname in ColorsChanged(): %s\n", colorname->s_name);
        return;
    }
    char name[512];
    // The separator stays even for a class without a name, and snprintf cuts a key longer than 511
    // characters.
    std::snprintf(name, sizeof name, "%s_%s", c->c_sym ? c->c_sym->s_name : "", attrname->s_name);
    t_symbol *key = gensym(name);
    object_method(x->defaults, gensym("initnameddefault"), key);
    double values[4] = {colour->red, colour->green, colour->blue, colour->alpha};
    object_attr_setdouble_array(x->defaults, key, 4, values);
}

// Works in two steps: the dictionary is merged into the table, then the class defaults are
// rewritten from the table. Names missing from the dictionary keep their former colour, and a null
// dictionary changes nothing.
void paletteChanged(t_param_global *x, t_dictionary *d)
{
    if (!d)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            // Opaque black is both the fallback for the lookup and the starting value of c, so c
            // is never read uninitialised.
            t_jrgba black = {0, 0, 0, 1};
            t_jrgba c = black;
            if (dictionary_getdefjrgba(d, keys[i], &c, &black) != ZOV_ERR_NONE)
                continue;
            if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) || !std::isfinite(c.alpha))
                continue; // not a colour
            // A known colour is overwritten in place, so pointers to its record stay good. A new
            // name gets a zeroed record, even one outside the 24; such a name does not reach the
            // class defaults, because updateClassDefault checks the list.
            Colour *record = colourOf(x, keys[i]);
            if (!record) {
                record = reinterpret_cast<Colour *>(sysmem_newptrclear(sizeof(Colour)));
                if (!record)
                    continue;
                // The flag marks the value as raw memory, not an object, so freeing it remains the
                // task of param_global_release.
                hashtab_storeflags(x->current, keys[i], reinterpret_cast<t_object *>(record), OBJ_FLAG_DATA);
            }
            *record = {unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha)};
        }
        dictionary_freekeys(d, count, keys);
    }
    DefaultsUpdate update{x};
    // Runs after the whole merge, so the attributes are computed from the finished palette and not
    // from a half-changed one.
    class_parameter_default_colors_walk(&updateClassDefault, &update);
}

void globalFree(t_param_global *) {}

} // namespace

namespace zov::parameters {

// Reads the built-in table, so later palette changes do not show here. When the name is null or
// unknown, rgba is left untouched.
bool builtinParameterColour(t_symbol *name, double rgba[4])
{
    for (const Palette &p : kPalette) {
        if (name && std::strcmp(p.name, name->s_name) == 0) {
            rgba[0] = p.colour.red;
            rgba[1] = p.colour.green;
            rgba[2] = p.colour.blue;
            rgba[3] = p.colour.alpha;
            return true;
        }
    }
    return false;
}

void registerParamGlobal()
{
    if (g_globalClass)
        return;
    // There is no constructor: param_global_new allocates the instance itself with object_alloc.
    t_class *c = class_new("param_global", nullptr, asMethod(&globalFree), sizeof(t_param_global), nullptr, 0, 0);
    class_addmethod(c, asMethod(&paletteChanged), "colors_changed", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&indexToColorname), "index_to_colorname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&colornameToIndex), "colorname_to_index", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getDefaults), "getdefaults", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, c);
    g_globalClass = c;
}

} // namespace zov::parameters

extern "C" {

// The class has to come first, since param_global_new returns null while it is unregistered.
void param_global_init(void)
{
    registerParamGlobal();
    param_global_new();
}

// Creates the instance on the first successful call and returns that same one afterwards, so it
// also serves as the accessor.
t_param_global *param_global_new(void)
{
    if (g_instance)
        return g_instance;
    defaults_getinstance(); // the class "defaults" and the global object, before our own instance
    if (!g_globalClass)
        return nullptr;
    auto *x = static_cast<t_param_global *>(object_alloc(g_globalClass));
    if (!x)
        return nullptr;
    x->current = hashtab_new(0);
    hashtab_flags(x->current, OBJ_FLAG_DATA);
    x->classdefaults = linklist_new();
    linklist_flags(x->classdefaults, OBJ_FLAG_MEMORY);
    x->colornames = linklist_new();
    linklist_flags(x->colornames, OBJ_FLAG_DATA);
    // Needs the list created just above; with a null list it would do nothing.
    object_parameter_init_color_list(x);
    // Publishes both containers through their symbols, so other code can find them by name without
    // this header.
    currentColorsSym()->s_thing = reinterpret_cast<t_object *>(x->current);
    colorListSym()->s_thing = reinterpret_cast<t_object *>(x->colornames);
    x->defaults = static_cast<t_object *>(object_new(names().nobox, gensym("defaults")));
    gensym("param_global_instance")->s_thing = reinterpret_cast<t_object *>(x);
    g_instance = x;
    return x;
}

void param_global_free(t_param_global *) {}

// Appends without clearing, so it is meant for an empty list: a second call would leave 48
// entries.
void object_parameter_init_color_list(t_param_global *x)
{
    if (!x || !x->colornames)
        return;
    for (const Palette &p : kPalette)
        linklist_append(x->colornames, gensym(p.name));
}

// Sends the built-in colours through the same "colors_changed" message as a later change, so the
// class defaults are filled as well. Calling it again resets the 24 named colours and leaves other
// names as they are.
void param_global_initializecolors(void)
{
    t_param_global *x = param_global_new();
    if (!x)
        return;
    t_dictionary *d = dictionary_new();
    for (const Palette &p : kPalette) {
        t_atom values[4];
        atom_setfloat(values, p.colour.red);
        atom_setfloat(values + 1, p.colour.green);
        atom_setfloat(values + 2, p.colour.blue);
        atom_setfloat(values + 3, p.colour.alpha);
        dictionary_appendatoms(d, gensym(p.name), 4, values);
    }
    object_method(x, gensym("colors_changed"), d);
    // paletteChanged has copied the numbers into its own records by now, so the dictionary can go.
    object_free(d);
}

// Pointers are set to null after their objects are freed, so a second call frees nothing twice,
// and the index lookups then answer null or -1.
void param_global_release(void)
{
    t_param_global *x = g_instance;
    if (!x)
        return;
    if (x->classdefaults)
        object_free(x->classdefaults);
    x->classdefaults = nullptr;
    if (x->current) {
        long count = 0;
        t_symbol **keys = nullptr;
        if (hashtab_getkeys(x->current, &count, &keys) == ZOV_ERR_NONE) {
            // The records go before the table: it holds them as plain data and does not free them,
            // and the lookup needs it intact.
            for (long i = 0; i < count; ++i) {
                t_object *record = nullptr;
                if (hashtab_lookup(x->current, keys[i], &record) == ZOV_ERR_NONE)
                    sysmem_freeptr(record);
            }
            sysmem_freeptr(keys);
        }
        object_free(x->current);
        x->current = nullptr;
        currentColorsSym()->s_thing = nullptr;
    }
    if (x->colornames)
        object_free(x->colornames);
    x->colornames = nullptr;
    colorListSym()->s_thing = nullptr;
}

} // extern "C"

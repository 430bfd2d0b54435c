/* The exported patcher accessors, which go through the attributes so that their getters and
   setters run, and the colour, rectangle and point values of attributes and dictionaries. */
#include <cmath>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "box/jbox.h"
#include "object/attributes.h"
#include "object/classes.h"

using namespace zov::patcher;

namespace {

/* Only patchers are asked: another object's attribute of the same name means something else. */
bool patcher(void *p) { return jpatcher_is_patcher(p); }
// These three readers stand behind most of the one-line getters below. They answer null or 0 for
// null and for objects of another class, so a caller can't tell "not a patcher" from an attribute
// that holds 0 or nothing.
t_object *objectAttr(void *p, const char *name) { return patcher(p) ? object_attr_getobj(p, gensym(name)) : nullptr; }
// The value is narrowed to a char, so only flags and small numbers belong here; 256 would read as
// 0.
char charAttr(void *p, const char *name) { return patcher(p) ? static_cast<char>(object_attr_getlong(p, gensym(name))) : 0; }
t_symbol *symbolAttr(void *p, const char *name) { return patcher(p) ? object_attr_getsym(p, gensym(name)) : nullptr; }

/* The attribute's values when there are exactly n of them. */
bool exactly(t_object *o, t_symbol *attr, long n, double *out)
{
    zov::OwnedAtoms values;
    // A different count is a failure, not a partial read: a colour attribute holding three values
    // is refused. Nothing is written to out before this check passes, so callers may pass an
    // uninitialised array but must use it only after true.
    if (!o || !attr || object_attr_getvalueof(o, attr, &values.count, &values.atoms) != ZOV_ERR_NONE ||
        values.count != n)
        return false;
    for (long i = 0; i < n; ++i)
        out[i] = atom_getfloat(values.atoms + i);
    return true;
}

// The write side of the attribute helpers. Each double is rounded to single precision before it is
// stored, so a value such as 0.1 does not read back as the identical double.
t_zov_err setSingles(t_object *o, t_symbol *attr, const double *v, long n)
{
    // Room for four values, so n must not exceed 4; the callers pass 2 for a grid size and 4 for a
    // rectangle or colour.
    t_atom atoms[4];
    for (long i = 0; i < n; ++i)
        atom_setfloat(atoms + i, static_cast<float>(v[i]));
    return object_attr_setvalueof(o, attr, n, atoms);
}

// Looser than the attribute reader: at least n entries are needed and extra ones are ignored, so
// five numbers still give a rectangle. A failed lookup hands on the dictionary's own error, a list
// that is too short gives ZOV_ERR_GENERIC, and out is untouched in both cases.
t_zov_err getNumbers(t_dictionary *d, t_symbol *key, long n, double *out)
{
    long argc = 0;
    t_atom *argv = nullptr;
    const t_zov_err e = dictionary_getatoms(d, key, &argc, &argv);
    if (e != ZOV_ERR_NONE)
        return e;
    if (argc < n || !argv)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < n; ++i)
        out[i] = atom_getfloat(argv + i);
    return ZOV_ERR_NONE;
}

// Unlike setSingles, this passes the doubles on without the cast to float. The same limit of four
// values holds.
t_zov_err appendNumbers(t_dictionary *d, t_symbol *key, const double *v, long n)
{
    t_atom atoms[4];
    for (long i = 0; i < n; ++i)
        atom_setfloat(atoms + i, v[i]);
    return dictionary_appendatoms(d, key, n, atoms);
}

} // namespace

extern "C" {

// The gate for everything here that reads the patcher record: asPatcher is used only after this
// test has passed. It compares the class name symbol, and null answers 0.
long jpatcher_is_patcher(void *p) { return p && object_classname(p) == names().jpatcher; }
t_object *jpatcher_get_box(void *p) { return objectAttr(p, "box"); }

t_object *jpatcher_get_box_loadsafe(void *p)
{
    // While an object box builds its subpatcher, the box is known only to the subpatcher's store.
    t_object *box = objectAttr(p, "box");
    // A null box can also mean that p is no patcher, so the class is tested again before its store
    // is searched.
    if (!box && patcher(p))
        object_obex_lookup(p, gensym("###box###"), &box);
    return box;
}
char jpatcher_get_noedit(void *p) { return charAttr(p, "noedit"); }
t_object *jpatcher_get_collective(void *p) { return objectAttr(p, "collective"); }
long jpatcher_get_count(void *p) { return patcher(p) ? static_cast<long>(object_attr_getlong(p, gensym("count"))) : 0; }
char jpatcher_get_locked(void *p) { return charAttr(p, "locked"); }
t_zov_err jpatcher_set_locked(void *p, char c) { return object_attr_setchar(p, gensym("locked"), c); }
char jpatcher_get_presentation(void *p) { return charAttr(p, "presentation"); }
t_zov_err jpatcher_set_presentation(void *p, char c) { return object_attr_setchar(p, gensym("presentation"), c); }
t_object *jpatcher_get_firstobject(void *p) { return objectAttr(p, "firstobject"); }
t_object *jpatcher_get_lastobject(void *p) { return objectAttr(p, "lastobject"); }
t_object *jpatcher_get_firstline(void *p) { return objectAttr(p, "firstline"); }
t_object *jpatcher_get_firstview(void *p) { return objectAttr(p, "firstview"); }
t_symbol *jpatcher_get_title(void *p) { return symbolAttr(p, "title"); }
t_zov_err jpatcher_set_title(void *p, t_symbol *s) { return object_attr_setsym(p, gensym("title"), s); }
t_symbol *jpatcher_get_name(void *p) { return symbolAttr(p, "name"); }
t_symbol *jpatcher_get_filepath(void *p) { return symbolAttr(p, "filepath"); }
t_symbol *jpatcher_get_filename(void *p) { return symbolAttr(p, "filename"); }
char jpatcher_get_dirty(void *p) { return charAttr(p, "dirty"); }
t_zov_err jpatcher_set_dirty(void *p, char c) { return object_attr_setchar(p, gensym("dirty"), c); }
char jpatcher_get_bglocked(void *p) { return charAttr(p, "bglocked"); }
// The plain background colour is the attribute "locked_bgcolor", for reading and for writing; the
// colour of the unlocked patcher is a separate attribute with its own getter below.
t_zov_err jpatcher_get_bgcolor(void *p, t_jrgba *c) { return object_attr_getcolor(static_cast<t_object *>(p), gensym("locked_bgcolor"), c); }
t_zov_err jpatcher_set_bgcolor(void *p, t_jrgba *c) { return object_attr_setcolor(static_cast<t_object *>(p), gensym("locked_bgcolor"), c); }
t_zov_err jpatcher_get_editing_bgcolor(void *p, t_jrgba *c) { return object_attr_getcolor(static_cast<t_object *>(p), gensym("editing_bgcolor"), c); }

// Either output may be null when only one direction is wanted. Both values are read before either
// is written, so on an error x and y keep what they held.
t_zov_err jpatcher_get_gridsize(void *p, double *x, double *y)
{
    double v[2];
    if (!p || !exactly(static_cast<t_object *>(p), gensym("gridsize"), 2, v))
        return ZOV_ERR_GENERIC;
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
    return ZOV_ERR_NONE;
}

/* The nearest multiple of the grid size, a half cell away from zero; a coordinate whose grid
   size is not above 0 stays. */
void jpatcher_snappointtogrid(void *p, double *x, double *y)
{
    double g[2] = {0, 0};
    if (jpatcher_get_gridsize(p, g, g + 1) != ZOV_ERR_NONE)
        return;
    double *v[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        // Each axis stands alone: a null pointer or an unusable grid size skips only that
        // coordinate. The test is written as a negated "above 0" so that a NaN size is skipped
        // too.
        if (!v[i] || !(g[i] > 0))
            continue;
        // The half cell is added away from zero because fmod keeps the sign of its first argument
        // and so cuts towards zero. With a grid of 15, 22 becomes 29.5, loses 14.5 and gives 15;
        // 23 becomes 30.5 and gives 30; -22 mirrors the first case and gives -15.
        const double shifted = *v[i] > 0 ? *v[i] + g[i] / 2 : *v[i] - g[i] / 2;
        *v[i] = shifted - std::fmod(shifted, g[i]);
    }
}

t_zov_err jpatcher_set_gridsize(void *p, double x, double y)
{
    if (!p)
        return ZOV_ERR_GENERIC;
    const double v[2] = {x, y};
    return setSingles(static_cast<t_object *>(p), gensym("gridsize"), v, 2);
}

t_object *jpatcher_get_controller(void *p)
{
    /* asked for every command's state at each toolbar refresh: named once */
    static t_symbol *const controller = gensym("controller");
    return patcher(p) ? object_attr_getobj(p, controller) : nullptr;
}
t_object *jpatcher_get_parentpatcher(void *p) { return jpatcher_getparentpatcher(p); }

// Tries three sources in order: the patcher stored with the holding box, the associated object's
// "parentpatcher" method, then the parent field of the record. A box whose lookup fails falls
// through to the next source.
t_object *jpatcher_getparentpatcher(void *p)
{
    if (!patcher(p))
        return nullptr;
    t_jpatcher *x = asPatcher(p);
    if (x->box) {
        t_object *patcher = nullptr;
        if (object_obex_lookup(x->box, names().poundP, &patcher) == ZOV_ERR_NONE)
            return patcher;
    }
    // An associated object settles the answer: if it lacks the method or leaves the result alone,
    // the answer is null and x->parent is not consulted.
    if (x->assoc) {
        t_object *parent = nullptr;
        if (hasMethod(x->assoc, gensym("parentpatcher")))
            object_method(x->assoc, gensym("parentpatcher"), &parent);
        return parent;
    }
    return x->parent;
}

t_object *jpatcher_get_toppatcher(void *p)
{
    if (!patcher(p))
        return nullptr;
    // Starts from p itself, so a patcher without a parent is its own top. A parent equal to the
    // current patcher also ends the climb.
    t_object *top = static_cast<t_object *>(p);
    for (t_object *up = jpatcher_getparentpatcher(top); up && up != top; up = jpatcher_getparentpatcher(top))
        top = up;
    return top;
}

t_symbol *jpatcher_get_zovclass(void *p) { return symbolAttr(p, "zovclass"); }
t_symbol *jpatcher_get_parentclass(void *p) { return symbolAttr(p, "parentclass"); }

long jpatcher_get_imprint(void *p)
{
    static t_symbol *const imprint = gensym("imprint");
    // The attribute is looked up before it is read, so a patcher that has no "imprint" answers 0.
    return patcher(p) && object_attr_get(static_cast<t_object *>(p), imprint) ? static_cast<long>(object_attr_getlong(p, imprint)) : 0;
}

// Example: T holds A, A holds B, B holds C; A and B carry the same device, T and C none. From C
// the first loop stops at B, the second climbs to A and stops there because T has no device, so A
// is the holder. With no device anywhere the answer is the top patcher, so a result does not prove
// that a device exists.
t_object *jpatcher_get_hubholder(void *p)
{
    if (!patcher(p))
        return nullptr;
    static t_symbol *const plugdevice = gensym("##plugdevice##");
    auto device = [](t_object *x) {
        t_object *d = nullptr;
        return object_obex_lookup(x, plugdevice, &d) == ZOV_ERR_NONE ? d : nullptr;
    };
    // Up to the first patcher of a device, or the top; then up through the same device.
    auto *holder = static_cast<t_object *>(p);
    while (!device(holder)) {
        t_object *up = jpatcher_getparentpatcher(holder);
        if (!up || up == holder)
            return holder;
        holder = up;
    }
    // Never null here, since the first loop ends only on a patcher with a device; a parent without
    // one therefore fails the comparison below and ends the climb.
    t_object *const mine = device(holder);
    for (t_object *up = jpatcher_getparentpatcher(holder); up && up != holder && device(up) == mine;
         up = jpatcher_getparentpatcher(holder))
        holder = up;
    return holder;
}

void jpatcher_getplugdevice(void *p, t_object **device)
{
    static t_symbol *const plugdevice = gensym("##plugdevice##");
    t_object *holder = jpatcher_get_hubholder(p);
    t_object *found = nullptr;
    // The holder may be a top patcher without a device, so the entry is looked up again and
    // checked. Callers should set *device beforehand, as it is left alone when nothing is found.
    if (device && holder && object_obex_lookup(holder, plugdevice, &found) == ZOV_ERR_NONE && found)
        *device = found;
}

t_object *jbox_get_dragtarget(struct _jbox *box, char flag)
{
    if (!box)
        return nullptr;
    static t_symbol *const dragtarget = gensym("dragtarget");
    // The flag is widened to pointer size to travel as an untyped method argument. The method's
    // answer is returned as it is, even null; the box's object is used only when the method is
    // absent.
    if (hasMethod(box, dragtarget))
        return static_cast<t_object *>(object_method(box, dragtarget, reinterpret_cast<void *>(static_cast<t_ptr_int>(flag))));
    return jbox_getobject(box);
}

t_zov_err jpatcher_get_rect(void *p, t_rect *r) { return object_attr_get_rect(static_cast<t_object *>(p), gensym("rect"), r); }
t_zov_err jpatcher_set_rect(void *p, t_rect *r) { return object_attr_set_rect(static_cast<t_object *>(p), gensym("rect"), r); }
t_zov_err jpatcher_get_defrect(void *p, t_rect *r) { return object_attr_get_rect(static_cast<t_object *>(p), gensym("defrect"), r); }
// Every box asks these while it is made: the names are interned once.
t_symbol *jpatcher_get_default_fontname(void *p)
{
    static t_symbol *const name = gensym("fontname");
    return patcher(p) ? object_attr_getsym(p, name) : nullptr;
}
float jpatcher_get_default_fontsize(void *p)
{
    static t_symbol *const name = gensym("fontsize");
    return patcher(p) ? static_cast<float>(object_attr_getfloat(p, name)) : 0;
}
long jpatcher_get_default_fontface(void *p)
{
    static t_symbol *const name = gensym("fontface");
    return patcher(p) ? static_cast<long>(object_attr_getlong(p, name)) : 0;
}
// Cut to a signed byte, so the answer lies between -128 and 127.
long jpatcher_get_fileversion(void *p) { return patcher(p) ? static_cast<signed char>(object_attr_getlong(p, gensym("fileversion"))) : 0; }
long jpatcher_get_currentfileversion(void) { return 1; }

// Reads the record, not an attribute. An unset or empty namespace counts as the box namespace, and
// because anything that is no patcher yields a null symbol, it answers 1 as well.
long jpatcher_is_box_namespace(void *p)
{
    t_symbol *s = patcher(p) ? asPatcher(p)->classnamespace : nullptr;
    return !s || s == names().empty || s == names().box;
}

t_zov_err object_attr_get_rect(t_object *o, t_symbol *attr, t_rect *r)
{
    double v[4];
    if (!o || !attr || !r || !exactly(o, attr, 4, v))
        return ZOV_ERR_GENERIC;
    *r = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
    return ZOV_ERR_NONE;
}

t_zov_err object_attr_set_rect(t_object *o, t_symbol *attr, t_rect *r)
{
    if (!o || !attr || !r)
        return ZOV_ERR_GENERIC;
    // Passes the address of x as an array of four, which relies on the rectangle's fields being
    // consecutive doubles in the order the getter fills them. The colour and point functions below
    // depend on their structs in the same way.
    return setSingles(o, attr, &r->x, 4);
}

// Needs exactly four values, alpha included; on failure c keeps its old colour, so a caller can
// preset a default.
t_zov_err object_attr_getcolor(t_object *o, t_symbol *attr, t_jrgba *c)
{
    double v[4];
    if (!c || !exactly(o, attr, 4, v))
        return ZOV_ERR_GENERIC;
    *c = {v[0], v[1], v[2], v[3]};
    return ZOV_ERR_NONE;
}

t_zov_err object_attr_setcolor(t_object *o, t_symbol *attr, t_jrgba *c)
{
    if (!o || !c)
        return ZOV_ERR_GENERIC;
    return setSingles(o, attr, &c->red, 4);
}

// Alpha must be given: fewer than four atoms is an error that leaves c unchanged, and atoms past
// the fourth are ignored. atomstojrgba below fills gaps instead.
t_zov_err jrgba_attr_set(t_jrgba *c, long argc, t_atom *argv)
{
    if (!c || argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    *c = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    return ZOV_ERR_NONE;
}

// The caller provides room for four atoms; with a null argument nothing is written.
void jrgbatoatoms(t_jrgba *c, t_atom *out)
{
    if (!c || !out)
        return;
    const double *v = &c->red;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, v[i]);
}

void atomstojrgba(long argc, t_atom *argv, t_jrgba *c)
{
    if (!c)
        return;
    // Components that are not supplied stay 0 and alpha stays 1. Atoms 0.2 and 0.5 give 0.2, 0.5,
    // 0, 1, and an empty or null list gives opaque black.
    double v[4] = {0, 0, 0, 1};
    for (long i = 0; i < argc && i < 4 && argv; ++i)
        v[i] = atom_getfloat(argv + i);
    *c = {v[0], v[1], v[2], v[3]};
}

t_zov_err dictionary_appendjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c)
{
    if (!c)
        return ZOV_ERR_GENERIC;
    return appendNumbers(d, key, &c->red, 4);
}

t_zov_err dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c, t_jrgba *def)
{
    long argc = 0;
    t_atom *argv = nullptr;
    const t_zov_err e = dictionary_getatoms(d, key, &argc, &argv);
    // The lookup error is returned even though the default has been copied, so an error here does
    // not mean that c is unset. The default serves only a failed lookup: an entry with three
    // numbers gets alpha 1, not the default's alpha.
    if (e != ZOV_ERR_NONE) {
        if (c && def)
            *c = *def;
        return e;
    }
    atomstojrgba(argc, argv, c);
    return ZOV_ERR_NONE;
}

t_zov_err dictionary_appendtrect(t_dictionary *d, t_symbol *key, t_rect *r)
{
    if (!r)
        return ZOV_ERR_GENERIC;
    return appendNumbers(d, key, &r->x, 4);
}

t_zov_err dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *r)
{
    double v[4];
    const t_zov_err e = getNumbers(d, key, 4, v);
    // A null r is allowed and turns the call into a test of whether the key holds at least four
    // entries. The doubles are kept in full, unlike in object_attr_get_rect, which goes through
    // float.
    if (e == ZOV_ERR_NONE && r)
        *r = {v[0], v[1], v[2], v[3]};
    return e;
}

t_zov_err dictionary_appendtpt(t_dictionary *d, t_symbol *key, t_pt *p)
{
    if (!p)
        return ZOV_ERR_GENERIC;
    return appendNumbers(d, key, &p->x, 2);
}

// Works like dictionary_gettrect with two numbers: p is written only on success and may be null.
t_zov_err dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *p)
{
    double v[2];
    const t_zov_err e = getNumbers(d, key, 2, v);
    if (e == ZOV_ERR_NONE && p)
        *p = {v[0], v[1]};
    return e;
}

} // extern "C"

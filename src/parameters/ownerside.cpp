/* The owner side of a parameter: the saved settings an owner keeps until its parameter object
   exists, the switch of parameter mode, the value attribute `valueof` with one sub-attribute per
   setting, the owner's inspector copies ("_parameter_..."), the parameter path and the colours
   by name. The sub-attributes are one table: each row says how its getter and setter reach the
   parameter object (a field, a forward to the attribute of the same name, or a member of its
   own). */
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "parameters/objectparameter.h"
#include "parameters/paramcolours.h"
#include "parameters/paraminternal.h"
#include "patcher/patcher.h"
#include "patcher/patchernames.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

/* How a sub-attribute's getter and setter reach the parameter object. */
enum class Get { None, FieldLong, FieldFloat, FieldSym, Forward, Special };
// OneLong, OneFloat and OneSym convert the first atom and ignore the rest; Forward passes the
// whole atom list on. Special goes to specialSet, which also runs when there is no parameter
// object.
enum class Set { None, OneLong, OneFloat, OneSym, Forward, Special };
// Names the member of t_param_object that a row reads directly. A row with one of the Get::Field
// kinds needs a value other than None, since the getter dereferences the address that fieldOf
// returns.
enum class Field { None, Order, Index, Mmin, Mmax, Lmin, Lmax, Lval, Modmin, Modmax, InitialEnable, Unitstyle,
                   Exponent, Steps, Speedlim, Defer, Info, Annotation, Invisible, MappingIndex, Type, Linknames };

// addSubAttribute turns these bits into attribute-attributes. Setting neither inspector bit is not
// the same as M_NOINSPECTOR: the latter creates the mark with value 0, and the setter of
// parameter_type_enable tests whether that mark exists.
enum Mark : unsigned {
    M_INVISIBLE = 1u << 0,
    M_INSPECTOR = 1u << 1,   /* "inspector" 1 */
    M_NOINSPECTOR = 1u << 2, /* "inspector" 0 */
    M_BLOB = 1u << 3,
    M_FILE = 1u << 4,
    M_DISABLED = 1u << 5,
    M_ONOFF = 1u << 6,
    M_UVRA = 1u << 7,
    M_BLOBENABLE0 = 1u << 8
};

// One row describes one sub-attribute completely. The table order matters too:
// object_parameter_enable makes the rows in that order and uses the position of parameter_index to
// decide what a read-only parameter locks.
struct SubAttr {
    const char *name;
    const char *type;
    const char *label; /* null: none */
    // Zero is a real order, used by parameter_annotation_name, which is why absence is -1.
    int order;         /* -1: none */
    // A 0 here writes a "save" mark of 0, while -1 writes no mark; object_parameter_add_dummy_attr
    // reads both as not saved.
    int save;          /* -1: none */
    unsigned marks;
    const char *enumvals; /* parsed text, null: none */
    // Parsed by setMarkText, so "127" is stored as a number and not as a symbol.
    const char *def;      /* "default" as text, null: none */
    Field field;
    Get get;
    Set set;
};

/* In the order the value attribute carries them. */
const SubAttr kSubAttrs[] = {
    {"parameter_order", "long", "Order", 2, 1, M_BLOB | M_FILE, nullptr, "0", Field::Order, Get::FieldLong, Set::OneLong},
    {"parameter_linknames", "char", "Link to Scripting Name", 3, 1, M_ONOFF, nullptr, "0", Field::Linknames,
     Get::FieldLong, Set::Special},
    {"parameter_longname", "symbol", "Long Name", 4, 1, M_BLOB | M_FILE, nullptr, nullptr, Field::None, Get::Forward,
     Set::Forward},
    {"parameter_shortname", "symbol", "Short Name", 5, 1, M_BLOB, nullptr, nullptr, Field::None, Get::Forward,
     Set::Forward},
    {"parameter_index", "long", nullptr, -1, -1, 0, nullptr, nullptr, Field::Index, Get::FieldLong, Set::OneLong},
    {"parameter_path", "symbol", nullptr, -1, -1, 0, nullptr, nullptr, Field::None, Get::Special, Set::Special},
    {"parameter_type", "long", "Type", 6, 1, M_INVISIBLE | M_NOINSPECTOR | M_BLOBENABLE0, "Float \"Int (0-255)\" Enum",
     nullptr, Field::Type, Get::FieldLong, Set::Special},
    {"parameter_type_enable", "char", nullptr, -1, -1, M_INVISIBLE, nullptr, nullptr, Field::None, Get::Special,
     Set::Special},
    {"parameter_mmin", "float64", "Min", 7, 1, M_INVISIBLE, nullptr, "0", Field::Mmin, Get::FieldFloat, Set::OneFloat},
    {"parameter_mmax", "float64", "Max", 7, 1, M_INVISIBLE, nullptr, "127", Field::Mmax, Get::FieldFloat,
     Set::OneFloat},
    {"parameter_mval", "atom", nullptr, -1, -1, 0, nullptr, nullptr, Field::None, Get::Special, Set::Special},
    {"parameter_enum", "atom", "Enumeration Values", -1, 1, M_INVISIBLE, nullptr, nullptr, Field::None, Get::Forward,
     Set::Forward},
    {"parameter_range", "atom", "Range/Enum", 9, 0, M_INSPECTOR, nullptr, nullptr, Field::None, Get::Forward,
     Set::Forward},
    {"parameter_lmin", "float64", nullptr, -1, -1, 0, nullptr, nullptr, Field::Lmin, Get::FieldFloat, Set::OneFloat},
    {"parameter_lmax", "float64", nullptr, -1, -1, 0, nullptr, nullptr, Field::Lmax, Get::FieldFloat, Set::OneFloat},
    {"parameter_lval", "float64", nullptr, -1, -1, 0, nullptr, nullptr, Field::Lval, Get::FieldFloat, Set::Special},
    {"parameter_modmode", "long", "Modulation Mode", 10, 1, 0, "None Unipolar Bipolar Additive Absolute", "0",
     Field::None, Get::Forward, Set::Forward},
    {"parameter_modmin", "float64", "Modulation Min", 11, 1, M_INVISIBLE, nullptr, "0", Field::Modmin,
     Get::FieldFloat, Set::OneFloat},
    {"parameter_modmax", "float64", "Modulation Max", 12, 1, M_INVISIBLE, nullptr, "127", Field::Modmax,
     Get::FieldFloat, Set::OneFloat},
    {"parameter_modrange", "atom", "Modulation Range", 13, 0, M_INSPECTOR | M_DISABLED, nullptr, nullptr, Field::None,
     Get::Forward, Set::Forward},
    {"parameter_initial_enable", "char", "Initial Enable", 14, 1, M_ONOFF | M_BLOB | M_FILE, nullptr, "0",
     Field::InitialEnable, Get::FieldLong, Set::OneLong},
    {"parameter_initial", "atom", "Initial Value", 15, 1, M_INSPECTOR | M_BLOB | M_FILE, nullptr, nullptr, Field::None,
     Get::Forward, Set::Forward},
    {"parameter_initial_editable", "char", nullptr, -1, -1, M_INVISIBLE | M_NOINSPECTOR, nullptr, nullptr, Field::None,
     Get::Special, Set::Special},
    {"parameter_unitstyle", "long", "Unit Style", 16, 1, 0,
     "Int Float Time Hertz deciBel % Pan Semitones MIDI Custom Native", "10", Field::Unitstyle, Get::FieldLong,
     Set::OneLong},
    {"parameter_units", "symbol", "Custom Units", 17, 1, 0, nullptr, "", Field::None, Get::Forward, Set::Forward},
    {"parameter_exponent", "float64", "Exponent", 18, 1, 0, nullptr, "1", Field::Exponent, Get::FieldFloat,
     Set::OneFloat},
    {"parameter_steps", "long", "Steps", 19, 1, 0, nullptr, "0", Field::Steps, Get::FieldLong, Set::OneLong},
    {"parameter_speedlim", "float64", "Update Limit (ms)", 20, 1, 0, nullptr, "1", Field::Speedlim, Get::FieldFloat,
     Set::OneFloat},
    {"parameter_defer", "char", "Defer Automation Output", 21, 1, M_ONOFF, nullptr, "0", Field::Defer, Get::FieldLong,
     Set::OneLong},
    {"parameter_info", "symbol", "Info View Text", 22, 1, M_INVISIBLE, nullptr, "", Field::Info, Get::FieldSym,
     Set::OneSym},
    {"parameter_invisible", "char", "Parameter Visibility", 23, 1, M_BLOB,
     "\"Automated and Stored\" \"Stored Only\" Hidden", "0", Field::Invisible, Get::FieldLong, Set::OneLong},
    {"parameter_annotation_name", "symbol", "Annotation Name", 0, 1, M_INVISIBLE, nullptr, "", Field::Annotation,
     Get::FieldSym, Set::OneSym},
    {"parameter_scriptname", "symbol", nullptr, -1, -1, M_INVISIBLE, nullptr, nullptr, Field::None, Get::Special,
     Set::Special},
    {"parameter_mapping_index", "long", "Automapping Index", 24, 1, M_UVRA, nullptr, "0", Field::MappingIndex,
     Get::FieldLong, Set::OneLong},
};

// Symbols are compared by pointer throughout, and on() fills this struct by position, so members
// and initialisers must be kept in the same order. type_enable and type_enable_key hold the same
// symbol.
struct OwnerNames {
    t_symbol *underParameter, *underDictionary, *valueof, *owner, *enable, *paramtype, *annotation_name, *category;
    t_symbol *sticky_attr, *inspector, *showforblob, *showforfile, *blobenable, *save, *invisible, *order, *disabled;
    t_symbol *label, *style, *def, *enumvals, *enumenabled, *showonlyinUvra9, *getname, *type, *type_enable;
    t_symbol *longname, *scriptname, *linknames, *initial, *lval, *mval, *dirty, *index, *path, *speedlim;
    t_symbol *saved_object_attributes, *saved_attribute_attributes, *id, *getassoc, *getindex, *wantsfocus;
    t_symbol *poundB, *poundD, *poundP, *nobox, *box, *empty, *param_object, *mmin, *mmax, *type_enable_key;
};

const OwnerNames &on()
{
    static const OwnerNames n{
        gensym("_parameter"), gensym("_parameter_dictionary"), gensym("valueof"), gensym("parameter_owner"),
        gensym("parameter_enable"), gensym("paramtype"), gensym("annotation_name"), gensym("category"),
        gensym("sticky_attr"), gensym("inspector"), gensym("showforblob"), gensym("showforfile"), gensym("blobenable"),
        gensym("save"), gensym("invisible"), gensym("order"), gensym("disabled"), gensym("label"), gensym("style"),
        gensym("default"), gensym("enumvals"), gensym("enumenabled"), gensym("showonlyinUvra9"), gensym("getname"),
        gensym("parameter_type"), gensym("parameter_type_enable"), gensym("parameter_longname"),
        gensym("parameter_scriptname"), gensym("parameter_linknames"), gensym("parameter_initial"),
        gensym("parameter_lval"), gensym("parameter_mval"), gensym("parameter_dirty"), gensym("parameter_index"),
        gensym("parameter_path"), gensym("parameter_speedlim"), gensym("saved_object_attributes"),
        gensym("saved_attribute_attributes"), gensym("id"), gensym("getassoc"), gensym("getindex"),
        gensym("wantsfocus"), gensym("#B"), gensym("#D"), gensym("#P"), gensym("nobox"), gensym("box"), gensym(""),
        gensym("param_object"), gensym("parameter_mmin"), gensym("parameter_mmax"), gensym("parameter_type_enable")};
    return n;
}

// Maps a symbol to its row, built on first use. It stores pointers into kSubAttrs, which stay
// valid because that array is static.
const std::unordered_map<t_symbol *, const SubAttr *> &rows()
{
    static const std::unordered_map<t_symbol *, const SubAttr *> table = [] {
        std::unordered_map<t_symbol *, const SubAttr *> m;
        for (const SubAttr &row : kSubAttrs)
            m[gensym(row.name)] = &row;
        return m;
    }();
    return table;
}

t_symbol *nameOf(void *attr)
{
    return attr ? static_cast<t_symbol *>(object_method(attr, on().getname)) : nullptr;
}

// Finds the row from the attribute's own name. This lets one getter and one setter serve the whole
// table; an attribute that is not in the table gives null.
const SubAttr *rowOf(void *attr)
{
    t_symbol *name = nameOf(attr);
    auto it = name ? rows().find(name) : rows().end();
    return it == rows().end() ? nullptr : it->second;
}

// The parameter object is kept in the owner's object store under "_parameter". This lookup does
// not create one, unlike object_parameter_lookup.
t_param_object *storedParameter(t_object *owner)
{
    t_object *found = nullptr;
    if (!owner || object_obex_lookup(owner, on().underParameter, &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_param_object *>(found);
}

t_object *valueAttrOf(t_object *owner)
{
    t_param_object *p = storedParameter(owner);
    return p ? p->valueattr : nullptr;
}

// The way back from the value attribute to its owner goes through the "parameter_owner" attribute
// added by object_parameter_enable. Its presence is tested first, since creating it can fail
// there.
t_object *ownerOfValueAttr(t_object *valueattr)
{
    if (!valueattr || !object_attr_get(valueattr, on().owner))
        return nullptr;
    return object_attr_getobj(valueattr, on().owner);
}

// Checks that the class has the attribute before reading it, so objects of classes without
// parameter support count as not enabled.
bool enabled(t_object *x) { return x && object_attr_get(x, on().enable) && object_attr_getchar(x, on().enable); }

/* One atom for the caller: its own when it has room, else a new one. */
bool oneAtom(long *ac, t_atom **av)
{
    if (!ac || !av)
        return false;
    char alloced = 0;
    return atom_alloc(ac, av, &alloced) == ZOV_ERR_NONE;
}

// The address is untyped, and callers cast it by the row's Get kind: FieldFloat needs a double
// member and FieldSym a symbol pointer. A mismatch would not be caught by the compiler.
void *fieldOf(t_param_object *p, Field f)
{
    switch (f) {
    case Field::Order: return &p->order;
    case Field::Index: return &p->index;
    case Field::Mmin: return &p->mmin;
    case Field::Mmax: return &p->mmax;
    case Field::Lmin: return &p->lmin;
    case Field::Lmax: return &p->lmax;
    case Field::Lval: return &p->lval;
    case Field::Modmin: return &p->modmin;
    case Field::Modmax: return &p->modmax;
    case Field::InitialEnable: return &p->initial_enable;
    case Field::Unitstyle: return &p->unitstyle;
    case Field::Exponent: return &p->exponent;
    case Field::Steps: return &p->steps;
    case Field::Speedlim: return &p->speedlim;
    case Field::Defer: return &p->defer;
    case Field::Info: return &p->info;
    case Field::Annotation: return &p->annotation_name;
    case Field::Invisible: return &p->invisible;
    case Field::MappingIndex: return &p->mapping_index;
    case Field::Type: return &p->type;
    case Field::Linknames: return &p->linknames;
    case Field::None: break;
    }
    return nullptr;
}

// Members with a case of their own are read through their declared type and widened. The default
// reads a full t_atom_long, so a new member of another width needs a case here.
t_atom_long fieldLong(t_param_object *p, Field f)
{
    Locked lock(p);
    switch (f) {
    case Field::InitialEnable: return p->initial_enable;
    case Field::Defer: return p->defer;
    case Field::Invisible: return p->invisible;
    case Field::Linknames: return p->linknames;
    case Field::Unitstyle: return p->unitstyle;
    case Field::Type: return p->type;
    default: return *static_cast<t_atom_long *>(fieldOf(p, f));
    }
}


t_zov_err specialGet(t_object *valueattr, t_symbol *name, long *ac, t_atom **av);
t_zov_err specialSet(t_object *valueattr, t_symbol *name, long ac, t_atom *av);

/* The getter and setter of every sub-attribute. */
t_zov_err subAttrGet(t_object *valueattr, t_object *attr, long *ac, t_atom **av)
{
    const SubAttr *row = rowOf(attr);
    if (!row || !ac || !av)
        return ZOV_ERR_GENERIC;
    t_param_object *p = object_parameter_getparameter(valueattr);
    switch (row->get) {
    case Get::FieldLong:
    case Get::FieldFloat:
    case Get::FieldSym: {
        if (!oneAtom(ac, av))
            return ZOV_ERR_GENERIC;
        // Without a parameter object a field reads as the long 0, whatever the row's type, while
        // the forwarded rows below answer with an empty list.
        if (!p) {
            atom_setlong(*av, 0);
            return ZOV_ERR_NONE;
        }
        if (row->get == Get::FieldLong) {
            atom_setlong(*av, fieldLong(p, row->field));
        } else if (row->get == Get::FieldFloat) {
            Locked lock(p);
            atom_setfloat(*av, *static_cast<double *>(fieldOf(p, row->field)));
        } else {
            t_symbol *s = *static_cast<t_symbol **>(fieldOf(p, row->field));
            // A null symbol is turned into the empty one, so callers can read the name without a
            // test.
            atom_setsym(*av, s ? s : on().empty);
        }
        return ZOV_ERR_NONE;
    }
    case Get::Forward:
        if (!p) {
            *ac = 0;
            return ZOV_ERR_NONE;
        }
        // The parameter object has an attribute of the same name, and its getter decides how many
        // atoms come back.
        return object_attr_getvalueof(p, gensym(row->name), ac, av);
    case Get::Special: return specialGet(valueattr, gensym(row->name), ac, av);
    case Get::None: break;
    }
    return ZOV_ERR_GENERIC;
}

// Empty input leaves the setting as it is and still reports success. Field rows are written
// through the parameter object's attribute and not straight into the member, so that attribute's
// setter takes part in the change.
t_zov_err subAttrSet(t_object *valueattr, t_object *attr, long ac, t_atom *av)
{
    const SubAttr *row = rowOf(attr);
    if (!row || ac <= 0 || !av)
        return ZOV_ERR_NONE;
    t_param_object *p = object_parameter_getparameter(valueattr);
    t_symbol *name = gensym(row->name);
    // This comes before the test for a parameter object because specialSet makes that test itself,
    // branch by branch.
    if (row->set == Set::Special)
        return specialSet(valueattr, name, ac, av);
    if (!p)
        return ZOV_ERR_NONE;
    switch (row->set) {
    case Set::OneLong: return object_attr_setlong(p, name, atom_getlong(av));
    case Set::OneFloat: return object_attr_setfloat(p, name, atom_getfloat(av));
    case Set::OneSym: return object_attr_setsym(p, name, atom_getsym(av));
    case Set::Forward: return object_attr_setvalueof(p, name, ac, av);
    case Set::Special: return specialSet(valueattr, name, ac, av);
    case Set::None: break;
    }
    return ZOV_ERR_NONE;
}

/* Sets an attribute-attribute of a sub-attribute, making it when it does not exist. */
void setMark(t_object *valueattr, t_symbol *sub, t_symbol *mark, t_symbol *type, long ac, t_atom *av)
{
    if (object_attr_attr_get(valueattr, sub, mark))
        object_attr_attr_setvalueof(valueattr, sub, mark, ac, av);
    else
        object_attr_addattr_atoms(valueattr, sub->s_name, mark->s_name, type, 0, ac, av);
}

void setMarkLong(t_object *valueattr, t_symbol *sub, t_symbol *mark, t_atom_long v)
{
    t_atom a;
    atom_setlong(&a, v);
    setMark(valueattr, sub, mark, gensym("long"), 1, &a);
}

// `absent` lets the caller tell a missing mark from a stored 0: parameter_initial_editable reads
// as 1 when its mark is missing, most other uses as 0.
t_atom_long markLong(t_object *valueattr, t_symbol *sub, t_symbol *mark, t_atom_long absent)
{
    if (!valueattr || !object_attr_attr_get(valueattr, sub, mark))
        return absent;
    return object_attr_attr_getlong(valueattr, sub, mark);
}

// Quotes keep words together: Float "Int (0-255)" Enum becomes three atoms, which serve as the
// entries of an enumerated setting. Text that yields no atoms is stored as a single symbol
// instead.
void setMarkText(t_object *target, t_symbol *sub, t_symbol *mark, const char *text)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) == ZOV_ERR_NONE && ac > 0)
        setMark(target, sub, mark, gensym("atom"), ac, av);
    else {
        t_atom a;
        atom_setsym(&a, gensym(text));
        setMark(target, sub, mark, gensym("symbol"), 1, &a);
    }
    sysmem_freeptr(av);
}

/* The box of a parameter object's owner. */
t_object *boxOfParameter(t_param_object *p) { return p && p->owner ? ownerBox(p->owner) : nullptr; }

t_zov_err setOneSymbol(long *ac, t_atom **av, t_symbol *s)
{
    if (!oneAtom(ac, av))
        return ZOV_ERR_GENERIC;
    atom_setsym(*av, s ? s : on().empty);
    return ZOV_ERR_NONE;
}

t_zov_err setOneLong(long *ac, t_atom **av, t_atom_long v)
{
    if (!oneAtom(ac, av))
        return ZOV_ERR_GENERIC;
    atom_setlong(*av, v);
    return ZOV_ERR_NONE;
}

// Makes the scripting name and the long name agree. The scripting name leads: if the box is called
// "cutoff", the long name becomes "cutoff". Just when the box has no name does the long name
// supply one.
void linkNames(t_object *valueattr)
{
    t_atom *av = nullptr;
    long ac = 0;
    t_symbol *script = on().empty;
    if (object_attr_getvalueof(valueattr, on().scriptname, &ac, &av) == ZOV_ERR_NONE && ac > 0)
        script = atom_getsym(av);
    sysmem_freeptr(av);
    if (script == on().empty) {
        ac = 0;
        av = nullptr;
        if (object_attr_getvalueof(valueattr, on().longname, &ac, &av) == ZOV_ERR_NONE && ac > 0)
            object_attr_setvalueof(valueattr, on().scriptname, 1, av);
        sysmem_freeptr(av);
    } else {
        t_atom a;
        atom_setsym(&a, script);
        object_attr_setvalueof(valueattr, on().longname, 1, &a);
    }
}

t_zov_err specialGet(t_object *valueattr, t_symbol *name, long *ac, t_atom **av)
{
    const OwnerNames &n = on();
    t_param_object *p = object_parameter_getparameter(valueattr);
    if (name == n.path)
        return object_parameter_path_get(valueattr, nullptr, ac, av);
    if (name == n.mval) {
        t_object *owner = p ? p->owner : nullptr;
        if (!owner) {
            *ac = 0;
            return ZOV_ERR_NONE;
        }
        // parameter_mval has no storage of its own here; reading and writing it both go to the
        // owner's `valueof`.
        return object_attr_getvalueof(owner, n.valueof, ac, av);
    }
    // The two marks on parameter_type add up to the setting: 0 when the type is not offered in the
    // inspector, 1 when it is, 2 when blob is offered as well. specialSet splits the number up
    // again.
    if (name == n.type_enable)
        return setOneLong(ac, av,
                          markLong(valueattr, n.type, n.inspector, 0) + markLong(valueattr, n.type, n.blobenable, 0));
    if (name == n.scriptname) {
        t_object *box = boxOfParameter(p);
        t_symbol *v = box ? jbox_get_varname(box) : nullptr;
        return setOneSymbol(ac, av, v);
    }
    if (name == gensym("parameter_initial_editable"))
        return setOneLong(ac, av, markLong(valueattr, n.initial, n.inspector, 1));
    return ZOV_ERR_GENERIC;
}

// Handles the settings that touch more than the parameter object, such as the box name, marks on
// other sub-attributes or the owner's inspector copies. Requests that cannot be carried out are
// dropped and still answer ZOV_ERR_NONE.
t_zov_err specialSet(t_object *valueattr, t_symbol *name, long ac, t_atom *av)
{
    const OwnerNames &n = on();
    t_param_object *p = object_parameter_getparameter(valueattr);
    t_object *owner = p ? p->owner : nullptr;
    // A path is worked out from the boxes when read, so there is nothing to store.
    if (name == n.path)
        return ZOV_ERR_NONE;
    if (name == n.mval)
        return owner ? object_attr_setvalueof(owner, n.valueof, ac, av) : t_zov_err(ZOV_ERR_NONE);
    if (name == n.lval) {
        if (!p)
            return ZOV_ERR_NONE;
        // The setter is a direct call and not an attribute write, so the notices for
        // parameter_lval and parameter_mval are sent here, after the new value is in place.
        param_object_parameter_lval_setter(p, atom_getfloat(av));
        object_notify(p, gensym("attr_modified"), object_attr_get(reinterpret_cast<t_object *>(p), n.lval));
        object_notify(p, gensym("attr_modified"), object_attr_get(reinterpret_cast<t_object *>(p), n.mval));
        return ZOV_ERR_NONE;
    }
    if (name == n.type) {
        // While the "inspector" mark is 0, a type written through the value attribute is ignored.
        // Types from PARAM_TYPE_BLOB upward also need the "blobenable" mark, which
        // parameter_type_enable sets for 2 and above.
        if (!p || !markLong(valueattr, n.type, n.inspector, 0))
            return ZOV_ERR_NONE;
        const t_atom_long t = atom_getlong(av);
        if (t >= PARAM_TYPE_BLOB && !markLong(valueattr, n.type, n.blobenable, 0))
            return ZOV_ERR_NONE;
        return object_attr_setlong(p, n.type, t);
    }
    if (name == n.type_enable) {
        if (!owner)
            return ZOV_ERR_NONE;
        const t_atom_long v = atom_getlong(av);
        // For example 0 gives neither, 1 gives inspect alone, and 2 gives both.
        const bool inspect = v != 0, blob = v >= 2;
        // Nothing is rebuilt when both marks already have the wanted state. The marks are compared
        // as booleans, so stored values other than 0 and 1 also match.
        if (object_attr_attr_get(valueattr, n.type, n.inspector) &&
            (markLong(valueattr, n.type, n.inspector, 0) != 0) == inspect &&
            (markLong(valueattr, n.type, n.blobenable, 0) != 0) == blob)
            return ZOV_ERR_NONE;
        // The marks and the enumeration text must be written before the inspector copy is made:
        // object_parameter_add_dummy_attr uses "inspector" to admit this otherwise invisible
        // setting, and copies "enumvals" at that moment.
        setMarkLong(valueattr, n.type, n.inspector, inspect);
        setMarkLong(valueattr, n.type, n.blobenable, blob);
        if (inspect) {
            setMarkText(valueattr, n.type, n.enumvals,
                        blob ? "Float \"Int (0-255)\" Enum Blob" : "Float \"Int (0-255)\" Enum");
            object_parameter_add_dummy_attr(owner, valueattr, n.type);
        } else if (object_attr_get(owner, gensym("_parameter_type"))) {
            object_deleteattr(owner, gensym("_parameter_type"));
        }
        return ZOV_ERR_NONE;
    }
    if (name == n.linknames) {
        if (!p)
            return ZOV_ERR_NONE;
        const char on_ = atom_getlong(av) != 0;
        // The flag is stored first, because linkNames can write the scripting name, whose branch
        // below reads p->linknames.
        object_attr_setchar(p, n.linknames, on_);
        if (on_)
            linkNames(valueattr);
        return ZOV_ERR_NONE;
    }
    if (name == n.scriptname) {
        if (!owner)
            return ZOV_ERR_NONE;
        t_object *box = ownerBox(owner);
        if (!box)
            return ZOV_ERR_NONE;
        t_symbol *current = jbox_get_varname(box);
        if (ac > 0 && av) {
            t_symbol *s = atom_getsym(av);
            // Setting the name the box already has ends here, which also stops the linked-name
            // updates from renaming the box again.
            if (s == current)
                return ZOV_ERR_NONE;
            // The guard is raised just around the rename, so code that looks at it can tell this
            // change from one made elsewhere.
            p->varname_guard = 1;
            jbox_set_varname(box, s);
            p->varname_guard = 0;
        } else if (!current || current == n.empty) {
            t_object *patcher = ownerPatcher(owner);
            t_symbol *cls = jbox_get_zovclass(box);
            char *text = cls ? cls->s_name : object_classname(owner)->s_name;
            t_symbol *made = patcher ? jpatcher_uniqueboxname(reinterpret_cast<t_jpatcher *>(patcher), &text) : nullptr;
            if (made && *made->s_name) {
                p->varname_guard = 1;
                jbox_set_varname(box, made);
                p->varname_guard = 0;
            }
        }
        // Runs the parameter_linknames branch again with 1, which calls linkNames and carries the
        // new box name over to the long name.
        if (p->linknames) {
            t_atom a;
            atom_setlong(&a, 1);
            object_attr_setvalueof(valueattr, n.linknames, 1, &a);
        }
        return ZOV_ERR_NONE;
    }
    if (name == gensym("parameter_initial_editable")) {
        if (!owner || !object_attr_get(valueattr, n.initial))
            return ZOV_ERR_NONE;
        const t_atom_long v = atom_getlong(av);
        // Unlike parameter_type, parameter_initial is saved and visible, so clearing "inspector"
        // alone would not hide it. The owner's copy is therefore deleted below, or added back if
        // it is missing.
        setMarkLong(valueattr, n.initial, n.inspector, v);
        t_symbol *copy = gensym("_parameter_initial");
        if (v && !object_attr_get(owner, copy))
            object_parameter_add_dummy_attr(owner, valueattr, n.initial);
        else if (!v && object_attr_get(owner, copy))
            object_deleteattr(owner, copy);
        return ZOV_ERR_NONE;
    }
    return ZOV_ERR_NONE;
}

t_zov_err annotationGet(t_object *x, void *, long *ac, t_atom **av)
{
    t_param_object *p = storedParameter(x);
    return setOneSymbol(ac, av, p ? p->annotation_name : on().empty);
}

// Writes the same member that the sub-attribute parameter_annotation_name reaches, so the owner's
// attribute and that setting show one value. Empty input clears the name, in contrast to
// subAttrSet, which ignores it.
t_zov_err annotationSet(t_object *x, void *, long ac, t_atom *av)
{
    t_param_object *p = storedParameter(x);
    if (!p)
        return ZOV_ERR_NONE;
    p->annotation_name = ac > 0 && av ? atom_getsym(av) : on().empty;
    return ZOV_ERR_NONE;
}

void addSubAttribute(t_object *valueattr, const SubAttr &row, bool readonly)
{
    const OwnerNames &n = on();
    t_object *attr = attribute_new(row.name, gensym(row.type), readonly ? ATTR_SET_OPAQUE_USER : 0,
                                   asMethod(&subAttrGet), asMethod(&subAttrSet));
    if (!attr)
        return;
    // The attribute must be attached before the marks are written, since setMark addresses it by
    // name through the value attribute.
    object_addattr(valueattr, attr);
    t_symbol *sub = gensym(row.name);
    t_atom a;
    if (row.label) {
        atom_setsym(&a, gensym_tr(row.label));
        setMark(valueattr, sub, n.label, gensym("symbol"), 1, &a);
    }
    if (row.order >= 0)
        setMarkLong(valueattr, sub, n.order, row.order);
    if (row.save >= 0)
        setMarkLong(valueattr, sub, n.save, row.save);
    if (row.marks & M_ONOFF) {
        atom_setsym(&a, gensym("onoff"));
        setMark(valueattr, sub, n.style, gensym("symbol"), 1, &a);
    }
    // The texts are the labels and the stored value is the index into them: with "None Unipolar
    // Bipolar Additive Absolute", 2 stands for Bipolar.
    if (row.enumvals) {
        atom_setsym(&a, gensym("enumindex"));
        setMark(valueattr, sub, n.style, gensym("symbol"), 1, &a);
        setMarkText(valueattr, sub, n.enumvals, row.enumvals);
    }
    const struct {
        unsigned mark;
        t_symbol *name;
        long value;
    } flags[] = {{M_INVISIBLE, n.invisible, 1},  {M_INSPECTOR, n.inspector, 1},      {M_NOINSPECTOR, n.inspector, 0},
                 {M_BLOB, n.showforblob, 1},     {M_FILE, n.showforfile, 1},       {M_DISABLED, n.disabled, 1},
                 {M_UVRA, n.showonlyinUvra9, 1}, {M_BLOBENABLE0, n.blobenable, 0}};
    for (const auto &f : flags) {
        if (row.marks & f.mark)
            setMarkLong(valueattr, sub, f.name, f.value);
    }
}

// The copy is created with type "atom", so marks of different types and lengths, such as a label
// and an enumeration list, pass through the same code. A mark without atoms is left out.
void copyMark(t_object *x, t_symbol *copy, t_object *valueattr, t_symbol *sub, t_symbol *mark)
{
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(valueattr, sub, mark, &ac, &av) == ZOV_ERR_NONE && ac > 0)
        object_attr_addattr_atoms(x, copy->s_name, mark->s_name, gensym("atom"), 0, ac, av);
    sysmem_freeptr(av);
}

/* Reads "paramtype" of the class as the int32 it refers to. */
long classParameterType(t_class *c)
{
    auto *type = c ? static_cast<int32_t *>(class_extra_lookup(c, on().paramtype)) : nullptr;
    return type ? *type : PARAM_TYPE_BLOB;
}

// The entry is deleted even if it could not be read as a number. object_parameter_lookup relies on
// this: settings applied here first are not applied a second time by its loop over the remaining
// keys.
void applyLong(t_param_object *p, t_dictionary *d, t_symbol *key)
{
    t_atom_long v = 0;
    if (dictionary_getlong(d, key, &v) == ZOV_ERR_NONE)
        object_attr_setlong(p, key, v);
    dictionary_deleteentry(d, key);
}

void applyFloat(t_param_object *p, t_dictionary *d, t_symbol *key)
{
    double v = 0;
    if (dictionary_getfloat(d, key, &v) == ZOV_ERR_NONE)
        object_attr_setfloat(p, key, v);
    dictionary_deleteentry(d, key);
}

} // namespace

namespace zov::parameters {

void objectParameterAlloc(t_object *x) { object_parameter_init(x, classParameterType(object_class(x))); }

} // namespace zov::parameters

extern "C" {

// Prepares the saved settings while the owner is being made and leaves the parameter object itself
// to object_parameter_lookup. The owner's store then holds the dictionary under
// "_parameter_dictionary" until that call consumes it. Returns -1 for a null owner or one without
// an object store, and 0 otherwise.
long object_parameter_init(t_object *x, long type)
{
    const OwnerNames &n = on();
    if (!x || !object_obex_enforce(x))
        return -1;
    t_object *existing = nullptr;
    // An owner that already has its parameter object no longer needs pending settings.
    if (object_obex_lookup(x, n.underParameter, &existing) == ZOV_ERR_NONE && existing)
        return 0;
    // "#D" carries the dictionary to read from, if one is bound at this moment; without it the
    // owner starts from an empty dictionary.
    auto *boxDictionary = reinterpret_cast<t_dictionary *>(n.poundD->s_thing);
    t_dictionary *d = boxDictionary ? object_parameter_do_dictionary_process(x, boxDictionary) : nullptr;
    if (!d)
        d = dictionary_new();
    if (!d) {
        object_obex_store(x, n.underDictionary, nullptr);
        return 0;
    }
    // A saved type takes precedence over the type passed in by the class.
    if (!dictionary_hasentry(d, n.type))
        dictionary_appendlong(d, n.type, type);
    t_class *c = object_class(x);
    // For classes flagged as parameter classes, 2 makes the type visible in the inspector with
    // blob among the choices, unless the saved settings say otherwise.
    if (c && (c->c_flags & CLASS_FLAG_PARAMETER) && !dictionary_hasentry(d, n.type_enable_key))
        dictionary_appendlong(d, n.type_enable_key, 2);
    object_obex_store(x, n.underDictionary, reinterpret_cast<t_object *>(d));
    return 0;
}

// Takes the parameter settings out of a box's saved dictionary and returns them as a new
// dictionary that belongs to the caller. Null means that no settings were saved. The caller's
// dictionary is changed too: a saved `valueof` is removed, whether it sits among the saved object
// attributes or at the top level.
t_dictionary *object_parameter_do_dictionary_process(t_object *x, t_dictionary *d)
{
    const OwnerNames &n = on();
    if (!x || !d)
        return nullptr;
    t_object *saved = nullptr;
    if (dictionary_getdictionary(d, n.saved_object_attributes, &saved) == ZOV_ERR_NONE && saved)
        dictionary_deleteentry(reinterpret_cast<t_dictionary *>(saved), n.valueof);
    else
        dictionary_deleteentry(d, n.valueof);
    t_object *attrs = nullptr, *valueof = nullptr;
    // The settings are stored two levels down, as attribute-attributes of `valueof`, which matches
    // the way object_parameter_enable marks that attribute for saving.
    if (dictionary_getdictionary(d, n.saved_attribute_attributes, &attrs) != ZOV_ERR_NONE || !attrs)
        return nullptr;
    auto *attrDict = reinterpret_cast<t_dictionary *>(attrs);
    if (dictionary_getdictionary(attrDict, n.valueof, &valueof) != ZOV_ERR_NONE || !valueof)
        return nullptr;
    auto *source = reinterpret_cast<t_dictionary *>(valueof);
    t_dictionary *copy = dictionary_clone(source);
    /* Older files saved an update limit of 0 as an integer, which readers took for "none". */
    t_atom_long speed = 1;
    long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(source, n.speedlim, &ac, &av) == ZOV_ERR_NONE && ac > 0 && atom_gettype(av) == ATOM_LONG &&
        dictionary_getlong(source, n.speedlim, &speed) == ZOV_ERR_NONE && speed == 0) {
        dictionary_deleteentry(source, n.speedlim);
        dictionary_appendfloat(source, n.speedlim, 1.0);
    }
    return copy;
}

long object_parameter_dictionary_process(t_object *x, t_dictionary *d)
{
    if (x && d)
        attr_dictionary_process(x, d);
    return 0;
}

// Returns the owner's parameter object; with `create` nonzero it makes a missing one from the
// pending settings. Null means there is none, or that creation failed, in which case an error has
// been posted on the owner.
t_param_object *object_parameter_lookup(t_object *x, long create)
{
    const OwnerNames &n = on();
    if (!x)
        return nullptr;
    if (t_param_object *p = storedParameter(x))
        return p;
    if (!create)
        return nullptr;
    t_param_object *p = param_object_new(x);
    if (!p) {
        object_error(x, "%s: could not create parameter object", object_classname(x)->s_name);
        return nullptr;
    }
    t_object *stored = nullptr;
    if (object_obex_lookup(x, n.underDictionary, &stored) == ZOV_ERR_NONE && stored) {
        auto *d = reinterpret_cast<t_dictionary *>(stored);
        // Link flag, type and range go in ahead of the other settings, so that setters running
        // later already find them. The remaining entries follow in the dictionary's order, with
        // the key serving as attribute name.
        applyLong(p, d, n.linknames);
        applyLong(p, d, n.type);
        applyFloat(p, d, n.mmin);
        applyFloat(p, d, n.mmax);
        long count = 0;
        t_symbol **keys = nullptr;
        if (dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE) {
            for (long i = 0; i < count; ++i)
                dictionary_getattribute(d, keys[i], keys[i], reinterpret_cast<t_object *>(p));
            dictionary_freekeys(d, count, keys);
        }
        // The entry is taken out of the store before the dictionary is freed, so no pointer to it
        // remains there. The settings are thus used once.
        object_obex_chuck(x, n.underDictionary);
        object_free(d);
    } else {
        object_obex_chuck(x, n.underDictionary);
        // With no pending dictionary, as when allocating it failed in object_parameter_init, the
        // parameter starts as a blob.
        object_attr_setlong(p, n.type, PARAM_TYPE_BLOB);
    }
    // Stored last, so until here a lookup through the owner finds no parameter object, and code
    // run by the setters above cannot reach it that way.
    object_obex_storeflags(x, n.underParameter, reinterpret_cast<t_object *>(p), OBJ_FLAG_DATA);
    return p;
}

t_zov_err object_parameter_enable_get(t_object *x, void *, long *count, t_atom **atoms)
{
    if (!oneAtom(count, atoms))
        return ZOV_ERR_GENERIC;
    t_param_object *p = storedParameter(x);
    atom_setlong(*atoms, p ? p->enabled : 0);
    return ZOV_ERR_NONE;
}

// Switching on finds or creates the parameter object, builds `valueof` if it is missing and adds
// the inspector copies. Switching off undoes the owner's side but keeps the parameter object, so
// its settings are there when the mode is switched on again.
t_zov_err object_parameter_enable_set(t_object *x, void *, long count, t_atom *atoms)
{
    const OwnerNames &n = on();
    if (!x || count <= 0 || !atoms)
        return ZOV_ERR_NONE;
    const t_atom_long mode = atom_getlong(atoms);
    // Mode 0 does not create anything: an owner without a parameter object is already off.
    t_param_object *p = object_parameter_lookup(x, mode != 0);
    if (!p)
        return ZOV_ERR_NONE;
    p->enabled = static_cast<char>(mode & 0xff);
    if (mode) {
        {
            Locked lock(p);
            p->owner = x;
        }
        // After an earlier switch-off the parameter object still exists but its valueattr is null,
        // so the value attribute is built again.
        if (!object_attr_get(x, n.valueof) || !p->valueattr) {
            object_parameter_enable(x, p);
            // If building failed, the copies below would have no source, so the call stops with an
            // error.
            if (!object_attr_get(x, n.valueof))
                return ZOV_ERR_GENERIC;
        }
        // Switching off raised this flag and detached the parameter object from its owner in
        // object_parameter_free. The connection has to be made again before the flag is cleared.
        if (p->bogus == 1) {
            object_attach_byptr_register(p, x, n.box);
            object_attr_setlong(p, gensym("parameter_bogus"), 0);
        }
        if (!p->ready) {
            t_object *va = p->valueattr;
            object_attr_setvalueof(va, n.scriptname, 0, nullptr);
            t_atom a;
            atom_setsym(&a, p->longname ? p->longname : n.empty);
            object_attr_setvalueof(va, n.longname, 1, &a);
            // Writing the type back to itself looks idle, but it goes through the attribute, so
            // its setter runs with the current type.
            object_attr_setlong(p, n.type, p->type);
        }
        object_parameter_add_dummy_attrs(x);
    } else {
        // The copies go first because they read and write through `valueof`, which
        // object_parameter_free removes. The flag set in between tells the next switch-on to
        // attach again.
        object_parameter_remove_dummy_attrs(x);
        object_attr_setlong(p, gensym("parameter_bogus"), 1);
        object_parameter_free(x);
    }
    return ZOV_ERR_NONE;
}

// Builds `valueof` with its sub-attributes on the owner. The order counts: the sub-attributes find
// their parameter object through "parameter_owner", so that link must exist before settings are
// written through them. Returns -1 on null input or if the value attribute cannot be made.
long object_parameter_enable(t_object *x, t_param_object *p)
{
    const OwnerNames &n = on();
    if (!x || !p)
        return -1;
    t_object *va = attribute_new("valueof", gensym("float64"), 0, asMethod(&object_valueof_get),
                                 asMethod(&object_valueof_set));
    if (!va)
        return -1;
    object_addattr(x, va);
    object_attach_byptr_register(x, va, n.nobox);
    {
        // The lock covers just this pointer; the attribute calls around it run without it.
        Locked lock(p);
        p->valueattr = va;
    }
    t_atom a;
    object_attr_addattr_parse(x, "valueof", "invisible", gensym("long"), 0, "1");
    atom_setsym(&a, gensym_tr("Parameter Value"));
    object_attr_addattr_atoms(x, "valueof", "label", gensym("symbol"), 0, 1, &a);
    // The value itself is not saved, whereas "attr_attr_save" below asks for its sub-attributes to
    // be saved. Those are the settings that object_parameter_do_dictionary_process reads back.
    object_attr_addattr_parse(x, "valueof", "save", gensym("long"), 0, "0");
    object_attr_addattr_parse(x, "valueof", "default", gensym("float64"), 0, "0.");
    atom_setsym(&a, gensym_tr("Parameter"));
    object_attr_addattr_atoms(x, "valueof", "category", gensym("symbol"), 0, 1, &a);
    object_attr_addattr_parse(x, "valueof", "attr_attr_save", gensym("long"), 0, "1");

    t_object *ownerAttr = attribute_new("parameter_owner", gensym("object"), 0, nullptr, nullptr);
    if (ownerAttr) {
        object_addattr(va, ownerAttr);
        object_attr_setobj(va, n.owner, x);
    }
    const bool readonly = p->readonly != 0;
    bool fromIndex = false;
    for (const SubAttr &row : kSubAttrs) {
        if (gensym(row.name) == n.index)
            fromIndex = true;
        // For a read-only parameter the lock starts at the row parameter_index. The order, link,
        // long name and short name rows come earlier in the table and stay writable;
        // parameter_type and parameter_mmin come later and are locked. Moving a row can therefore
        // change whether users may edit it.
        const bool locked = readonly && fromIndex && gensym(row.name) != n.linknames &&
                            gensym(row.name) != n.longname && gensym(row.name) != gensym("parameter_order") &&
                            gensym(row.name) != gensym("parameter_shortname");
        addSubAttribute(va, row, locked);
    }
    // Needs the finished parameter_type row, whose marks it rewrites. With 2, for instance, the
    // type gains blob in its list and an inspector copy on the owner.
    atom_setlong(&a, p->type_enabled);
    object_attr_setvalueof(va, n.type_enable, 1, &a);
    atom_setlong(&a, 1);
    // Also makes the owner's "_parameter_initial" copy if that does not exist yet.
    object_attr_setvalueof(va, gensym("parameter_initial_editable"), 1, &a);
    for (const SubAttr &row : kSubAttrs) {
        if (row.def)
            setMarkText(va, gensym(row.name), n.def, row.def);
    }

    // This one sits on the owner itself and not on `valueof`, so it is listed and saved with the
    // owner's own attributes.
    t_object *ann = attribute_new("annotation_name", gensym("symbol"), readonly ? ATTR_SET_OPAQUE_USER : 0,
                                  asMethod(&annotationGet), asMethod(&annotationSet));
    if (ann) {
        object_addattr(x, ann);
        const char *label = str_tr("Annotation Name");
        atom_setsym(&a, gensym(mayquote(label)));
        object_attr_addattr_atoms(x, "annotation_name", "label", gensym("symbol"), 0, 1, &a);
        atom_setsym(&a, gensym_tr("Description"));
        object_attr_addattr_atoms(x, "annotation_name", "category", gensym("symbol"), 0, 1, &a);
        object_attr_addattr_parse(x, "annotation_name", "save", gensym("long"), 0, "1");
    }
    return 0;
}

// Gives the owner one inspector copy for each setting that suits the parameter's type. The
// category is made sticky for the length of the loop and cleared afterwards, so attributes added
// to the owner later are not affected.
void object_parameter_add_dummy_attrs(t_object *x)
{
    const OwnerNames &n = on();
    t_object *va = valueAttrOf(x);
    if (!va)
        return;
    t_param_object *p = object_parameter_getparameter(va);
    t_atom cat;
    atom_setsym(&cat, gensym_tr("Parameter"));
    t_object *catAttr = attribute_new_atoms("category", gensym("symbol"), 0, 1, &cat);
    const bool sticky = catAttr && object_sticky(x, n.sticky_attr, n.category, catAttr) == ZOV_ERR_NONE;
    if (catAttr && !sticky)
        object_free(catAttr);
    if (p) {
        const bool inUvra = object_parameter_is_in_Uvra(x) != 0;
        for (const SubAttr &row : kSubAttrs) {
            t_symbol *sub = gensym(row.name);
            if (!object_attr_get(va, sub))
                continue;
            bool candidate = false;
            // Numeric and enumerated parameters may show the whole table. Blob and file parameters
            // show marked rows: parameter_longname carries both marks, parameter_shortname just
            // the blob mark, and parameter_steps neither. An unknown type gets no copies.
            switch (p->type) {
            case PARAM_TYPE_FLOAT:
            case PARAM_TYPE_INT:
            case PARAM_TYPE_ENUM: candidate = true; break;
            case PARAM_TYPE_BLOB: candidate = markLong(va, sub, n.showforblob, 0) != 0; break;
            case PARAM_TYPE_FILE: candidate = markLong(va, sub, n.showforfile, 0) != 0; break;
            default: break;
            }
            if (!candidate)
                continue;
            if (markLong(va, sub, n.showonlyinUvra9, 0) && !inUvra)
                continue;
            object_parameter_add_dummy_attr(x, va, sub);
        }
    }
    if (sticky)
        object_sticky_clear(x, n.sticky_attr, n.category);
}

// Adds "_" plus the setting's name to the owner as an attribute that holds no value. Its getter
// and setter pass on to the setting, while label, style and similar marks are copied once, now;
// later changes to those marks do not reach an existing copy.
void object_parameter_add_dummy_attr(t_object *x, t_object *valueattr, t_symbol *name)
{
    const OwnerNames &n = on();
    if (!x || !valueattr || !name || !object_attr_get(valueattr, name))
        return;
    // A setting is copied if it is saved and visible, or if "inspector" is set. parameter_longname
    // passes by the first rule; parameter_range, with save 0, by the second; parameter_mmin is
    // saved but invisible and gets no copy.
    const bool shown = markLong(valueattr, name, n.save, 0) != 0 && markLong(valueattr, name, n.invisible, 0) == 0;
    if (!shown && !markLong(valueattr, name, n.inspector, 0))
        return;
    const std::string copyName = std::string("_") + name->s_name;
    t_symbol *copy = gensym(copyName.c_str());
    t_object *attr = attribute_new(copyName.c_str(), gensym("atom"), 0, asMethod(&object_parameter_dummy_attr_get),
                                   asMethod(&object_parameter_dummy_attr_set));
    if (!attr)
        return;
    object_addattr(x, attr);
    if (object_attr_attr_get(valueattr, name, n.order)) {
        char text[32];
        // The owner's "order" mark is a symbol, so the number is turned into text: 4 becomes the
        // symbol 4.
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(markLong(valueattr, name, n.order, 0)));
        t_atom a;
        atom_setsym(&a, gensym(text));
        object_attr_addattr_atoms(x, copy->s_name, "order", gensym("symbol"), 0, 1, &a);
    }
    if (object_attr_attr_get(valueattr, name, n.disabled))
        object_attr_setdisabled(x, copy, markLong(valueattr, name, n.disabled, 0));
    for (t_symbol *mark : {n.label, n.style, n.def, n.enumvals, n.enumenabled}) {
        if (object_attr_attr_get(valueattr, name, mark))
            copyMark(x, copy, valueattr, name, mark);
    }
    t_atom a;
    atom_setsym(&a, gensym_tr("Parameter"));
    object_attr_addattr_atoms(x, copy->s_name, "category", gensym("symbol"), 0, 1, &a);
    object_attr_addattr_parse(x, copy->s_name, "hidefromquickref", gensym("long"), 0, "1");
    object_attr_addattr_parse(x, copy->s_name, "nofreeze", gensym("long"), 0, "1");
    object_attr_addattr_parse(x, copy->s_name, "dragdisabled", gensym("long"), 0, "1");
}

// Works from the names and not from the table, so it also finds copies added singly by the
// setters. The list of names is fetched before the loop, so deleting attributes does not disturb
// the iteration.
void object_parameter_remove_dummy_attrs(t_object *x)
{
    if (!x)
        return;
    long count = 0;
    t_symbol **attrnames = nullptr;
    if (object_attr_getnames(x, &count, &attrnames) != ZOV_ERR_NONE || !attrnames)
        return;
    for (long i = 0; i < count; ++i) {
        // The prefix is 11 characters long. "_parameter_type" matches, while "parameter_enable"
        // and "annotation_name" are kept.
        if (attrnames[i] && std::strncmp(attrnames[i]->s_name, "_parameter_", 11) == 0)
            object_deleteattr(x, attrnames[i]);
    }
    sysmem_freeptr(attrnames);
}

t_zov_err object_parameter_dummy_attr_get(t_object *x, t_object *attr, long *count, t_atom **atoms)
{
    t_symbol *name = nameOf(attr);
    t_object *va = valueAttrOf(x);
    if (!name || std::strncmp(name->s_name, "_parameter_", 11) != 0 || !va || !count || !atoms)
        return ZOV_ERR_GENERIC;
    // Skipping the underscore gives the name of the setting: "_parameter_mmax" reads
    // "parameter_mmax". The prefix test above guarantees that the character skipped is that
    // underscore.
    return object_attr_getvalueof(va, gensym(name->s_name + 1), count, atoms);
}

t_zov_err object_parameter_dummy_attr_set(t_object *x, t_object *attr, long count, t_atom *atoms)
{
    t_symbol *name = nameOf(attr);
    t_object *va = valueAttrOf(x);
    if (!name || std::strncmp(name->s_name, "_parameter_", 11) != 0 || !va)
        return ZOV_ERR_GENERIC;
    t_param_object *p = object_parameter_getparameter(va);
    // An edit made through the inspector copy marks the parameter dirty before the value is
    // written, so code reacting to the write already sees the mark. A negative index leaves it
    // unset.
    if (p && p->index >= 0)
        object_attr_setchar(p, on().dirty, 1);
    return object_attr_setvalueof(va, gensym(name->s_name + 1), count, atoms);
}

// Removes `valueof` and the connection between owner and parameter object. Despite the name, the
// parameter object is not freed here and stays in the owner's store, where the next
// object_parameter_lookup finds it.
long object_parameter_free(t_object *x)
{
    const OwnerNames &n = on();
    if (!x)
        return 0;
    t_param_object *p = storedParameter(x);
    t_object *va = nullptr;
    if (p) {
        object_detach_byptr(p, x);
        // valueattr is cleared under the lock before the attribute is deleted, so readers that
        // take the lock do not pick up a pointer about to become invalid. The deletion itself
        // happens after the lock is released.
        Locked lock(p);
        va = p->valueattr;
        p->valueattr = nullptr;
    }
    if (va || object_attr_get(x, n.valueof)) {
        // If the parameter object is missing or has no pointer, the attribute is found by name, so
        // a leftover `valueof` is removed as well.
        t_object *own = va ? va : object_attr_get(x, n.valueof);
        object_detach_byptr(x, own);
        object_deleteattr(x, n.valueof);
    }
    return 0;
}

t_param_object *object_parameter_getparameter(t_object *attr)
{
    return storedParameter(ownerOfValueAttr(attr));
}

long object_parameter_is_parameter(t_object *x)
{
    return enabled(x) && storedParameter(x) ? 1 : 0;
}

// Stricter than object_parameter_is_parameter: the parameter object must also have its `ready`
// member set.
long object_parameter_is_initialized(t_object *x)
{
    t_param_object *p = enabled(x) ? storedParameter(x) : nullptr;
    return p && p->ready ? 1 : 0;
}

t_atom_long object_parameter_get_order(t_object *x)
{
    t_param_object *p = enabled(x) ? storedParameter(x) : nullptr;
    // The 0 for an object that is not a parameter cannot be told from a real order of 0.
    return p ? p->order : 0;
}

long object_parameter_wants_focus(t_object *x)
{
    if (!enabled(x))
        return -1;
    t_object *hub = object_parameter_get_hub(x);
    t_param_object *p = storedParameter(x);
    if (!hub || !p)
        return -1;
    object_method(hub, on().wantsfocus, p);
    return 0;
}

// Finds the box that contains a patcher. If the patcher has none directly, the object it names
// through "getassoc" is asked for its "#B" entry. `viaassoc` is set to 1 in that case and
// otherwise left untouched, so callers must clear it beforehand.
t_object *parameter_jpatcher_get_box(t_object *patcher, long *viaassoc)
{
    if (!patcher)
        return nullptr;
    if (t_object *box = jpatcher_get_box(patcher))
        return box;
    t_object *assoc = nullptr;
    object_method(patcher, on().getassoc, &assoc);
    t_object *box = nullptr;
    if (assoc && object_obex_lookup(assoc, on().poundB, &box) == ZOV_ERR_NONE && box) {
        if (viaassoc)
            *viaassoc = 1;
        return box;
    }
    return nullptr;
}

// Builds the path from the owner outward, putting one box id in front per level. An owner "obj-3"
// in a patcher held by box "obj-7" gives "obj-7::obj-3"; if that box is reached by association and
// reports index 2, the result is "obj-7.2::obj-3".
t_zov_err object_parameter_path_get(t_object *valueattr, void *, long *count, t_atom **atoms)
{
    const OwnerNames &n = on();
    if (!oneAtom(count, atoms))
        return ZOV_ERR_GENERIC;
    t_param_object *p = object_parameter_getparameter(valueattr);
    if (!p) {
        // No parameter object gives an empty path and success, while a parameter object without an
        // owner counts as an error below.
        atom_setsym(*atoms, n.empty);
        return ZOV_ERR_NONE;
    }
    t_object *owner = p->owner;
    if (!owner)
        return ZOV_ERR_GENERIC;
    enum { kPathSize = 2048 };
    std::string path;
    t_object *ownbox = ownerBox(owner);
    t_symbol *id = ownbox ? jbox_get_id(ownbox) : nullptr;
    path = id ? id->s_name : "";
    long viaassoc = 0;
    t_object *patcher = ownerPatcher(owner);
    t_object *box = parameter_jpatcher_get_box(patcher, &viaassoc);
    while (box) {
        t_symbol *boxid = jbox_get_id(box);
        char text[kPathSize];
        text[0] = 0;
        if (boxid && *boxid->s_name) {
            t_object *inner = viaassoc ? jbox_get_object(box) : nullptr;
            method getindex = inner ? zgetfn(inner, n.getindex) : nullptr;
            if (viaassoc && !inner) {
                text[0] = 0;
            } else if (getindex) {
                const t_atom_long index = asFunction<t_atom_long (*)(t_object *, t_object *)>(getindex)(inner, patcher);
                // Indices count from 1; a smaller answer means that no index is written into the
                // path.
                if (index >= 1)
                    std::snprintf(text, sizeof text, "%s.%lld::%s", boxid->s_name, static_cast<long long>(index),
                                  path.c_str());
                else
                    std::snprintf(text, sizeof text, "%s::%s", boxid->s_name, path.c_str());
            } else {
                std::snprintf(text, sizeof text, "%s::%s", boxid->s_name, path.c_str());
            }
        }
        const size_t made = std::strlen(text);
        /* A path that no longer fits the buffer is as unusable as a box without an id. */
        if (!made || made >= kPathSize - 1) {
            object_error(owner, "error constructing path for parameter object");
            // Leaving the loop still returns success, with the path as far as it was built. The
            // owner's console message is the sign that outer levels are missing.
            break;
        }
        path = text;
        // The flag must be cleared before each step outward, or a level found directly would be
        // treated as found by association.
        viaassoc = 0;
        patcher = jpatcher_get_parentpatcher(patcher);
        box = parameter_jpatcher_get_box(patcher, &viaassoc);
    }
    atom_setsym(*atoms, gensym(path.c_str()));
    return ZOV_ERR_NONE;
}

// The path follows from where the boxes are, so writes are accepted and have no effect.
t_zov_err object_parameter_path_set(t_object *, void *, long, t_atom *) { return ZOV_ERR_NONE; }

// Colours in the table bound to "uvra_current_colors" take precedence over the built-in ones. An
// entry points at four doubles in the order red, green, blue, alpha.
long object_parameter_color_get(t_object *, t_symbol *name, t_jrgba *colour)
{
    if (!colour || !name)
        return -1;
    auto *table = reinterpret_cast<t_hashtab *>(gensym("uvra_current_colors")->s_thing);
    t_object *found = nullptr;
    if (table && hashtab_lookup(table, name, &found) == ZOV_ERR_NONE && found) {
        const auto *v = reinterpret_cast<const double *>(found);
        *colour = {v[0], v[1], v[2], v[3]};
        return 0;
    }
    // For an unknown name the caller gets -1 and alpha 1, while red, green and blue keep what they
    // held before.
    colour->alpha = 1;
    double rgba[4];
    if (!builtinParameterColour(name, rgba))
        return -1;
    *colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
    return 0;
}

} // extern "C"

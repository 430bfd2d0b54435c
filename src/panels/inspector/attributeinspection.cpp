/*
 * Answers questions about one attribute of one object by reading the attribute's own attributes,
 * such as its category, style or label, and turns its value into text. Nothing is remembered
 * between calls, so each answer reflects the object's present state. The tests check the object,
 * the name and the attribute first, then read through attributeSymbol and hasFlag. Text requests
 * meet in object_attr_gettext_frozen, which asks the object or the attribute for the text where it
 * can and otherwise writes out the atoms.
 */
#include "panels/inspector/attributeinspection.h"

#include <cstring>
#include <string>

#include "box/jbox.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/atomtext.h"

namespace zov::inspector {

// A value that is empty or starts with something other than a symbol counts as absent, so callers
// need only one null test. The symbol stays valid after the local atoms are gone, because symbols
// are interned.
t_symbol *attributeSymbol(t_object *x, t_symbol *attrname, const char *which)
{
    OwnedAtoms value;
    if (object_attr_attr_getvalueof(x, attrname, gensym(which), &value.count, &value.atoms) != ZOV_ERR_NONE ||
        value.count < 1 || atom_gettype(value.atoms) != ATOM_SYMBOL)
        return nullptr;
    return atom_getsym(value.atoms);
}

t_symbol *shownLabel(t_symbol *label)
{
    if (!label)
        return nullptr;
    const size_t n = std::strlen(label->s_name);
    // The length test comes first: an empty label has no last character to look at, and a lone
    // quote would be both first and last and make n - 2 wrap around.
    if (n < 2 || label->s_name[0] != '"' || label->s_name[n - 1] != '"')
        return label;
    // With its quotes "Font Size" has n = 11, so 9 characters are copied from the second one on. A
    // label of just two quotes gives the empty symbol, which object_attr_getlabel replaces with
    // the attribute's name.
    return gensym(std::string(label->s_name + 1, n - 2).c_str());
}

} // namespace zov::inspector

namespace {

using zov::inspector::attributeSymbol;

bool hasFlag(t_object *x, t_symbol *attrname, const char *which)
{
    return object_attr_attr_getlong(x, attrname, gensym(which)) != 0;
}

bool nonEmpty(const t_symbol *s) { return s && s->s_name[0]; }

t_symbol *attributeType(t_object *attr) { return static_cast<t_symbol *>(object_method(attr, gensym("gettype"))); }

long attributeSize(t_object *attr) { return reinterpret_cast<long>(object_method(attr, gensym("getsize"))); }

// The comparison is exact, capital included, so the category has to be spelled just so.
bool isParameterCategory(t_object *x, t_symbol *attrname)
{
    t_symbol *category = attributeSymbol(x, attrname, "category");
    return category && !std::strcmp(category->s_name, "Parameter");
}

// The single zeroed byte is the terminator, and the size counts it, as atomsText's does. If the
// allocation fails the caller gets null and size 0.
char *emptyText(long *textsize)
{
    auto *text = static_cast<char *>(sysmem_newptrclear(1));
    *textsize = text ? 1 : 0;
    return text;
}

/* The atoms as text in a buffer of sysmem_newptr's, so that every text handed out is freed the
   same way. */
bool atomsText(long argc, t_atom *argv, long flags, long *textsize, char **text)
{
    long size = 0;
    char *made = nullptr;
    // Success without a buffer is treated as failure too, so that callers fall back to emptyText.
    // The size handed out is counted from the text itself: "abc" gives 4.
    if (atom_gettext(argc, argv, &size, &made, flags) != ZOV_ERR_NONE || !made)
        return false;
    *text = made;
    *textsize = static_cast<long>(std::strlen(made)) + 1;
    return true;
}

} // namespace

extern "C" {

// An attribute is inspectable when it can be read by the user, has no alias entry and is neither
// invisible nor dynamicattr.
long object_attr_inspectable(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname || !object_attr_get(x, attrname) || !object_attr_usercanget(x, attrname))
        return 0;
    if (nonEmpty(attributeSymbol(x, attrname, "alias")))
        return 0;
    return hasFlag(x, attrname, "invisible") || hasFlag(x, attrname, "dynamicattr") ? 0 : 1;
}

long object_attr_unique(t_object *x, t_symbol *attrname)
{
    return x && attrname && object_attr_get(x, attrname) && hasFlag(x, attrname, "unique") ? 1 : 0;
}

// One of the three flags is enough.
long object_attr_saveable(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname || !object_attr_get(x, attrname))
        return 0;
    return hasFlag(x, attrname, "save") || hasFlag(x, attrname, "jboxattr") || hasFlag(x, attrname, "selfsave") ? 1 : 0;
}

t_symbol *object_attr_getlabel(t_object *x, t_symbol *attrname)
{
    t_symbol *label = x && attrname ? zov::inspector::shownLabel(attributeSymbol(x, attrname, "label")) : nullptr;
    return nonEmpty(label) ? label : attrname;
}

// The category alone does not decide: the object must also have a parameter_enable attribute.
long object_attr_isparam(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname || !object_attr_get(x, attrname) || !object_attr_get(x, gensym("parameter_enable")))
        return 0;
    return isParameterCategory(x, attrname) ? 1 : 0;
}

// Answers 1 only while parameter_enable is 0. That switch itself is ruled out whatever its
// category, so it is never counted among the settings it governs.
long object_attr_params_purgeable(t_object *x, t_symbol *attrname)
{
    t_symbol *enable = gensym("parameter_enable");
    if (!x || !attrname || attrname == enable || !object_attr_get(x, attrname) || !object_attr_get(x, enable))
        return 0;
    return object_attr_getlong(x, enable) == 0 && isParameterCategory(x, attrname) ? 1 : 0;
}

long object_attr_numeric(t_object *x, t_symbol *attrname)
{
    t_object *attr = x && attrname ? object_attr_get(x, attrname) : nullptr;
    // An array is not numeric whatever its element type: four float64 values answer 0, a single
    // one answers 2.
    if (!attr || attributeSize(attr) > 1)
        return 0;
    const char *type = attributeType(attr) ? attributeType(attr)->s_name : "";
    for (const char *name : {"float64", "float32", "atom_float"})
        if (!std::strcmp(type, name))
            return 2;
    for (const char *name : {"char", "long", "atom_long"})
        if (!std::strcmp(type, name))
            return 1;
    return 0;
}

// A style set on the attribute decides; without one the editor follows from type and size. A
// single float64 gets "flonum", while an array of four gets "text".
t_symbol *object_attr_geteditortype(t_object *x, t_symbol *attrname)
{
    t_object *attr = x && attrname ? object_attr_get(x, attrname) : nullptr;
    t_symbol *style = attr ? attributeSymbol(x, attrname, "style") : nullptr;
    if (!nonEmpty(style)) {
        const char *type = attr && attributeType(attr) ? attributeType(attr)->s_name : "";
        if (attr && attributeSize(attr) < 2 && std::strcmp(type, "atom") && std::strcmp(type, "symbol")) {
            if (!std::strcmp(type, "float32") || !std::strcmp(type, "float64"))
                return gensym("flonum");
            if (!std::strcmp(type, "char") || !std::strcmp(type, "long"))
                return gensym("number");
            if (!std::strcmp(type, "text_onesymbol"))
                return gensym("text_onesymbol");
        }
        return gensym("text");
    }
    // An enum style is kept except for the two font size attributes, which have an editor of their
    // own.
    if (!std::strcmp(style->s_name, "enum"))
        return !std::strcmp(attrname->s_name, "fontsize") || !std::strcmp(attrname->s_name, "default_fontsize")
                   ? gensym("fontsize")
                   : style;
    return style;
}

t_zov_err object_attr_gettext(t_object *x, t_symbol *attrname, long *textsize, char **text)
{
    return object_attr_gettext_frozen(x, attrname, 0, textsize, text);
}

// Only missing output pointers are an error. A null object, a failed read or an empty value still
// succeeds with an empty text, so the caller always frees the buffer in the same way.
t_zov_err object_attr_gettext_frozen(t_object *x, t_symbol *attrname, long frozen, long *textsize, char **text)
{
    if (!textsize || !text)
        return ZOV_ERR_GENERIC;
    *text = nullptr;
    *textsize = 0;
    zov::OwnedAtoms value;
    t_zov_err read = ZOV_ERR_GENERIC;
    if (x && attrname)
        read = frozen ? object_attr_getvalueof_frozen(x, attrname, 1, &value.count, &value.atoms)
                      : object_attr_getvalueof(x, attrname, &value.count, &value.atoms);
    if (read != ZOV_ERR_NONE || value.count < 1 || !value.atoms) {
        *text = emptyText(textsize);
        return ZOV_ERR_NONE;
    }
    // The frozen text is made from the atoms just read, since the attribute's gettext below is
    // given the object and not these atoms.
    if (frozen) {
        if (!atomsText(value.count, value.atoms, 1 | ATOM_GETTEXT_TWO_DECIMALS, textsize, text))
            *text = emptyText(textsize);
        return ZOV_ERR_NONE;
    }
    // For an object value the inspected object is asked for the text; failing that, only the first
    // atom is written out.
    if (atom_gettype(value.atoms) == ATOM_OBJECT) {
        if (object_getmethod(x, gensym("getattrtext"))) {
            object_method(x, gensym("getattrtext"), attrname, value.count, value.atoms, textsize, text);
        } else if (!atomsText(1, value.atoms, 0, textsize, text)) {
            *text = nullptr;
        }
        if (!*text)
            *text = emptyText(textsize);
        return ZOV_ERR_NONE;
    }
    // The same flags serve the attribute's gettext and the fallback below, which runs when the
    // attribute left no text.
    const long flags = object_attr_geteditortype(x, attrname) == gensym("text_onesymbol") ? 3 : 1;
    if (t_object *attr = object_attr_get(x, attrname))
        object_method(attr, gensym("gettext"), x, textsize, text, 0L, 0L, flags);
    if (!*text && !atomsText(value.count, value.atoms, flags, textsize, text))
        *text = emptyText(textsize);
    return ZOV_ERR_NONE;
}

long frozen_comparevalue(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return 0;
    zov::OwnedAtoms frozenValue, current;
    if (object_attr_getvalueof_frozen(x, attrname, 1, &frozenValue.count, &frozenValue.atoms) != ZOV_ERR_NONE ||
        object_attr_getvalueof(x, attrname, &current.count, &current.atoms) != ZOV_ERR_NONE)
        return 0;
    // Different lengths settle it before any atom is compared. Two successful reads of no atoms
    // count as equal.
    if (frozenValue.count != current.count)
        return 0;
    for (long i = 0; i < current.count; i++)
        if (!atom_equal(frozenValue.atoms + i, current.atoms + i))
            return 0;
    return 1;
}

t_symbol *jinspector_classname(t_object *x) { return x ? object_classname(x) : gensym(""); }

t_symbol *jinspector_objectname(t_object *x, long innerobject)
{
    if (!x)
        return gensym("");
    t_object *asked = x;
    // The box itself is asked when it has no inner object or its b_flag17 is set.
    if (innerobject && class_is_box(object_class(x))) {
        t_object *inner = jbox_get_object(x);
        if (inner && !reinterpret_cast<t_jbox *>(x)->b_flag17)
            asked = inner;
    }
    if (object_getmethod(asked, gensym("helpname"))) {
        char name[512] = "";
        object_method(asked, gensym("helpname"), name);
        name[sizeof name - 1] = 0;
        if (name[0])
            return gensym(name);
    }
    // An empty helpname answer also ends here, and the class is that of the object asked, which
    // may be the inner one.
    return jinspector_classname(asked);
}

} // extern "C"

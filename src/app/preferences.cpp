/* Defining preferences and reading and writing them by name.

   preferences_define and its family, the getters and setters by name, and the font names. */
#include "app/preferences.h"

#include <cstring>
#include <string>

#include "app/interfacetranslation.h"
#include "app/zovobject.h"
#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/objects.h"

namespace zov::app {

namespace {

using zov::sym;

using OptionNotifier = void (*)(t_object *attr, t_atom_long value);

/* A label holding blanks is quoted, so the Preferences window shows it as one text. */
t_symbol *quotedWhenBlank(t_symbol *label)
{
    if (!label || !std::strpbrk(label->s_name, " \t"))
        return label;
    // For example, Audio Status becomes "Audio Status" with the quotes inside the symbol, while
    // Audio stays as it is.
    return gensym(("\"" + std::string(label->s_name) + "\"").c_str());
}

void setAttrAttr(t_class *c, t_symbol *name, const char *which, const char *type, const t_atom &value)
{
    // The call takes a non-const atom pointer, so it gets a local copy rather than the caller's
    // value.
    t_atom copy = value;
    class_attr_addattr_atoms(c, name->s_name, which, sym(type), 0, 1, &copy);
}

void setSymbolAttrAttr(t_class *c, t_symbol *name, const char *which, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    setAttrAttr(c, name, which, "symbol", a);
}

void setLongAttrAttr(t_class *c, t_symbol *name, const char *which, t_atom_long value)
{
    t_atom a;
    atom_setlong(&a, value);
    setAttrAttr(c, name, which, "long", a);
}

// The address travels as an object atom, which pointerAttrAttr reads back with atom_getobj.
// Nothing here copies what it points to, so an option's byte must live as long as its attribute.
void setPointerAttrAttr(t_class *c, t_symbol *name, const char *which, void *value)
{
    t_atom a;
    atom_setobj(&a, value);
    setAttrAttr(c, name, which, "pointer", a);
}

/* A pointer attribute-attribute of the attribute itself. */
void *pointerAttrAttr(t_object *attr, const char *which)
{
    zov::OwnedAtoms value;
    // A null attribute, a failed read and an empty value all end as null, so callers need to test
    // just the pointer.
    if (!attr || object_attr_getvalueof(attr, sym(which), &value.count, &value.atoms) != ZOV_ERR_NONE ||
        value.count < 1)
        return nullptr;
    return atom_getobj(value.atoms);
}

/* The getter and setter of an on/off option: the value lives in a byte of its owner. */
t_zov_err optionGet(t_object *, t_object *attr, long *argc, t_atom **argv)
{
    auto *byte = static_cast<char *>(pointerAttrAttr(attr, "optionpointer"));
    char allocated = 0;
    // The byte is tested first, so nothing is allocated when there is no value to return.
    if (!byte || atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, *byte);
    return ZOV_ERR_NONE;
}

// Keeps the first atom narrowed to a char and ignores the rest; values must fit a char, as 256
// would be stored as 0.
t_zov_err optionSet(t_object *, t_object *attr, long argc, t_atom *argv)
{
    auto *byte = static_cast<char *>(pointerAttrAttr(attr, "optionpointer"));
    if (!byte || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    *byte = static_cast<char>(atom_getlong(argv));
    // The notifier runs after the byte is written, so code it calls already sees the new value. It
    // is handed the attribute, not the owner, and the narrowed value.
    if (void *notifier = pointerAttrAttr(attr, "notifier"))
        reinterpret_cast<OptionNotifier>(notifier)(attr, *byte);
    return ZOV_ERR_NONE;
}

using Setter = t_zov_err (*)(t_object *x, t_object *attr, long argc, t_atom *argv);

/* An attribute's "set" method, called with its own type. */
Setter asSetter(method m) { return reinterpret_cast<Setter>(reinterpret_cast<void (*)()>(m)); }

/* The object whose value a redefined preference pushes through its new setter: the "zov"
   object for its class; other classes have no one instance to ask. */
t_object *instanceOf(t_class *c)
{
    return c && c == zovClass() ? zovObject() : nullptr;
}

// Creates the attribute, or redefines in place one the class already has, such as the hidden
// attribute the restore makes for an undefined key. On redefinition type and attrflags are not
// applied, and a null get or set leaves the present method alone. Returns null for a missing class
// or name, or when creation fails.
t_object *define(t_class *c, const char *name, const char *type, const char *label, const char *style,
                 const char *category, long attrflags, method get, method set, t_atom_long flags, char *ptr,
                 method notify)
{
    if (!c || !name || !*name)
        return nullptr;
    t_symbol *s = sym(name);
    t_object *attr = class_attr_get(c, s);
    if (attr) {
        // This must precede the push below: optionSet finds its byte and notifier through these
        // attribute-attributes and fails without the byte.
        preferences_addattrattrs(c, s, label, category, style, ptr, notify, flags);
        if (set) {
            if (t_object *x = instanceOf(c)) {
                zov::OwnedAtoms value;
                // The value is read while the old getter is still in place. Say the file restored
                // 1 before an option was defined: that 1 is read here and optionSet writes it to
                // the new byte. With the new getter installed first, the byte's own content would
                // be read and the restored 1 lost.
                if (object_attr_getvalueof(x, s, &value.count, &value.atoms) == ZOV_ERR_NONE && value.count > 0)
                    asSetter(set)(x, attr, value.count, value.atoms);
            }
            attr_setmethod(reinterpret_cast<t_attr *>(attr), sym("set"), set);
        }
        if (get)
            attr_setmethod(reinterpret_cast<t_attr *>(attr), sym("get"), get);
        return attr;
    }
    attr = attribute_new(name, sym(type ? type : ""), attrflags, get, set);
    if (!attr || class_addattr(c, attr) != ZOV_ERR_NONE)
        return nullptr;
    // Has to follow class_addattr, since preferences_addattrattrs returns early for a name the
    // class does not know.
    preferences_addattrattrs(c, s, label, category, style, ptr, notify, flags);
    return attr;
}

t_object *defineOption(t_class *c, const char *name, const char *label, const char *category, char *ptr,
                       method notify, t_atom_long flags)
{
    // Without a byte there is nothing for these two to work on, so define gets null methods;
    // notify is then still recorded, but optionSet, which would call it, is not installed.
    method get = ptr ? zov::asMethod(&optionGet) : nullptr;
    method set = ptr ? zov::asMethod(&optionSet) : nullptr;
    return define(c, name, "char", label, "onoff", category, 0, get, set, flags, ptr, notify);
}

t_object *zovInstance() { return zovObject(); }

} // namespace

} // namespace zov::app

using namespace zov::app;

extern "C" {

// Null or empty texts and null pointers are skipped, so a redefinition that omits them leaves the
// earlier entries alone.
void preferences_addattrattrs(t_class *c, t_symbol *name, const char *label, const char *category, const char *style,
                              char *ptr, method notify, t_atom_long flags)
{
    if (!c || !name || !class_attr_get(c, name))
        return;
    if (category && *category)
        setSymbolAttrAttr(c, name, "category", translated(category));
    // Translation comes first, because a label of one word may become several and then need the
    // quotes.
    if (label && *label)
        setSymbolAttrAttr(c, name, "label", quotedWhenBlank(translated(label)));
    if (style && *style)
        setSymbolAttrAttr(c, name, "style", sym(style));
    if (ptr)
        setPointerAttrAttr(c, name, "optionpointer", ptr);
    // optionSet casts this back to OptionNotifier, so notify must take the attribute and a
    // t_atom_long.
    if (notify)
        setPointerAttrAttr(c, name, "notifier", reinterpret_cast<void *>(notify));
    // Unlike the entries above, these two are written on each call: flags of 0 make a preference
    // that the restore had hidden visible again.
    setLongAttrAttr(c, name, "invisible", (flags & PREFERENCES_FLAGS_INVISIBLE) ? 1 : 0);
    // The flag is inverted here: "save" is what the preferences file's watcher and writer test
    // before they act on an attribute.
    setLongAttrAttr(c, name, "save", (flags & PREFERENCES_FLAGS_DONTSAVE) ? 0 : 1);
}

t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                             const char *category, long attrflags, method get, method set, t_atom_long flags)
{
    return define(zovClass(), name, type, label, style, category, attrflags, get, set, flags, nullptr, nullptr);
}

t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *ptr,
                                   method notify, t_atom_long flags)
{
    return defineOption(zovClass(), name, label, category, ptr, notify, flags);
}

t_object *preferences_class_define(t_class *c, const char *name, const char *type, const char *label,
                                   const char *style, const char *category, long, method get, method set,
                                   t_atom_long flags)
{
    return define(c, name, type, label, style, category, static_cast<long>(flags), get, set, flags, nullptr, nullptr);
}

t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label, const char *category,
                                         char *ptr, method notify, t_atom_long flags)
{
    return defineOption(c, name, label, category, ptr, notify, flags);
}

t_class *preferences_class(void) { return zovClass(); }

t_symbol *preferences_getsym(const char *name)
{
    // The "zov" object must exist before access by name. Until then, or for a null name, the
    // getters give null or 0, the plain setters do nothing and the atom versions return
    // ZOV_ERR_GENERIC.
    return zovInstance() && name ? object_attr_getsym(zovInstance(), sym(name)) : nullptr;
}

t_atom_long preferences_getlong(const char *name)
{
    return zovInstance() && name ? object_attr_getlong(zovInstance(), sym(name)) : 0;
}

char preferences_getchar(const char *name)
{
    return zovInstance() && name ? static_cast<signed char>(object_attr_getchar(zovInstance(), sym(name))) : 0;
}

void preferences_setsym(const char *name, t_symbol *value)
{
    if (zovInstance() && name)
        object_attr_setsym(zovInstance(), sym(name), value);
}

void preferences_setlong(const char *name, t_atom_long value)
{
    if (zovInstance() && name)
        object_attr_setlong(zovInstance(), sym(name), value);
}

void preferences_setchar(const char *name, char value)
{
    if (zovInstance() && name)
        object_attr_setchar(zovInstance(), sym(name), value);
}

t_zov_err preferences_getatoms(const char *name, long *argc, t_atom **argv)
{
    // On this early return argc and argv are left untouched.
    if (!zovInstance() || !name)
        return ZOV_ERR_GENERIC;
    return object_attr_getvalueof(zovInstance(), sym(name), argc, argv);
}

t_zov_err preferences_setatoms(const char *name, long argc, t_atom *argv)
{
    if (!zovInstance() || !name)
        return ZOV_ERR_GENERIC;
    return object_attr_setvalueof(zovInstance(), sym(name), argc, argv);
}

t_symbol *preferences_getdefaultfontname(void)
{
    // Being local to the function, the symbol is made at the first call rather than during static
    // initialisation.
    static t_symbol *const name = gensym("Arial");
    return name;
}

double preferences_getdefaultfontsize(void) { return 12.0; }

t_symbol *preferences_getsystemfontname_style(long weight, long slant)
{
    static t_symbol *const regular = gensym("Lato Regular");
    static t_symbol *const heavy = gensym("Lato Heavy");
    static t_symbol *const italic = gensym("Lato Italic");
    static t_symbol *const heavyItalic = gensym("Lato Heavy Italic");
    // The combined case is tested first, or slant alone would win. Just the value 1 counts: weight
    // 2 with slant 1 gives "Lato Italic", and weight 2 with slant 0 gives "Lato Regular".
    if (weight == 1 && slant == 1)
        return heavyItalic;
    if (slant == 1)
        return italic;
    if (weight == 1)
        return heavy;
    return regular;
}

t_symbol *preferences_getsystemfontname(void) { return preferences_getsystemfontname_style(0, 0); }

} // extern "C"

/*
 * Builds attribute records that start with a value and hangs them on classes, objects or other
 * attributes; freezing and hiding use the same steps. The constructors end in attribute_new_atoms,
 * and the adding forms that make their own record pass it through adopt, which settles who owns
 * it. Adding, freezing and hiding on an object first go through object_attr_enforcelocal, so a
 * record shared through the class is cloned before it changes. Disabling keeps its state in a
 * table of the object instead. The object system reaches the three seam functions here once
 * installAttributeAttributes has run.
 */
#include "object/attributeattributes.h"

#include <cstdarg>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classinternals.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"

namespace {

using zov::OwnedAtoms;

using zov::sym;

// Null for a null object or one without such a table; callers treat both as having no attributes
// of its own.
t_hashtab *ownAttributeTable(t_object *x)
{
    t_object *table = nullptr;
    if (!x || object_obex_lookup(x, sym("attributes"), &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

// Unlike object_attr_get this does not fall back on the class, so null means that the attribute is
// still shared or does not exist.
t_object *ownAttribute(t_object *x, t_symbol *name)
{
    t_object *attr = nullptr;
    if (t_hashtab *own = ownAttributeTable(x))
        hashtab_lookup(own, name, &attr);
    return attr;
}

// Text, format, binbuf, attribute-value and object-value forms all end here, so the special case
// for a symbol attribute without atoms in attribute_new_atoms holds for them too.
t_object *newAttributeFromList(const char *attrname, t_symbol *type, long flags, OwnedAtoms &list)
{
    return attribute_new_atoms(attrname, type, flags, list.count, list.atoms);
}

t_object *newAttributeFromFormat(const char *attrname, t_symbol *type, long flags, const char *fmt,
                                 va_list args)
{
    OwnedAtoms list;
    atom_setformat_va(&list.count, &list.atoms, fmt, args);
    return newAttributeFromList(attrname, type, flags, list);
}

t_object *newAttributeFromText(const char *attrname, t_symbol *type, long flags, const char *parsestr)
{
    OwnedAtoms list;
    atom_setparse(&list.count, &list.atoms, parsestr);
    return newAttributeFromList(attrname, type, flags, list);
}

/* Hands a newly made record to its holder; a record that could not be added is freed. */
template <typename Add>
t_zov_err adopt(t_object *attr, Add add)
{
    if (!attr)
        return ZOV_ERR_GENERIC;
    t_zov_err result = add(attr);
    if (result != ZOV_ERR_NONE)
        object_free(attr);
    return result;
}

t_zov_err addToClass(t_class *c, t_object *attr)
{
    return adopt(attr, [c](t_object *a) { return class_addattr(c, a); });
}

t_zov_err addToObject(t_object *x, t_object *attr)
{
    return adopt(attr, [x](t_object *a) { return object_addattr(x, a); });
}

t_zov_err addToClassAttribute(t_class *c, const char *attrname, t_object *attr)
{
    return adopt(attr, [c, attrname](t_object *a) { return class_attr_addattr(c, sym(attrname), a); });
}

t_zov_err addToObjectAttribute(t_object *x, const char *attrname, t_object *attr)
{
    return adopt(attr, [x, attrname](t_object *a) { return object_attr_addattr(x, sym(attrname), a); });
}

/* The object's own copy of an attribute, made when it has none; null when there is no such
   attribute (the error is posted by object_attr_enforcelocal). */
t_object *localAttribute(t_object *x, t_symbol *attrname)
{
    if (object_attr_enforcelocal(x, attrname) != ZOV_ERR_NONE)
        return nullptr;
    return ownAttribute(x, attrname);
}

/* Sets a one-atom attribute-attribute of the object's own copy of the attribute, adding it
   when the copy has none. */
t_zov_err setLocalAttributeAttribute(t_object *x, t_symbol *attrname, const char *attrname2, t_symbol *type,
                                     long count, t_atom *atoms)
{
    t_object *local = localAttribute(x, attrname);
    if (!local)
        return ZOV_ERR_GENERIC;
    // The type matters only when a record has to be made; an existing one just takes the new
    // atoms.
    if (object_attr_get(local, sym(attrname2)))
        return object_attr_setvalueof(local, sym(attrname2), count, atoms);
    return addToObject(local, attribute_new_atoms(attrname2, type, 0, count, atoms));
}

/* The sticky tables and replaced method objects of the class records. */
void applySticky(t_hashtab *sticky, t_object *target) { object_attrhash_apply(target, sticky); }

// Carries the attributes attached to the old method object over to the new one, then adds
// "overridden" with the value 1. An old method without a table of its own contributes nothing, but
// the mark is added all the same.
void markOverridden(t_object *newMethod, t_object *oldMethod)
{
    if (t_hashtab *earlier = ownAttributeTable(oldMethod))
        object_attrhash_apply(newMethod, earlier);
    t_atom one;
    atom_setlong(&one, 1);
    addToObject(newMethod, attribute_new_atoms("overridden", sym("long"), 0, 1, &one));
}

t_symbol *attributeStyle(t_object *attr)
{
    if (!object_attr_get(attr, sym("style")))
        return nullptr;
    t_symbol *style = object_attr_getsym(attr, sym("style"));
    return style && style != sym("") ? style : nullptr;
}

} // namespace

namespace zov::attributes {

// Reads the current seams, replaces three of them and writes the whole set back, so the seams
// installed by others are kept.
void installAttributeAttributes()
{
    ObjectSeams seams = objectSeams();
    seams.applySticky = &applySticky;
    seams.markOverridden = &markOverridden;
    seams.attributeStyle = &attributeStyle;
    setObjectSeams(seams);
}

} // namespace zov::attributes

extern "C" {

// Makes a record without accessors of its own, then sends it "set" with the atoms. A positive
// count with a null av is sent as count 0. The answer of "set" is not looked at, so null means
// only that attribute_new failed.
t_object *attribute_new_atoms(const char *attrname, t_symbol *type, long flags, long ac, t_atom *av)
{
    t_object *attr = attribute_new(attrname, type, flags, nullptr, nullptr);
    if (!attr)
        return nullptr;
    t_atom empty;
    // A symbol record created without atoms is given one symbol, so it starts with one atom
    // instead of none; for other types the count stays 0. The atom is declared outside this block
    // because av still points at it in the call below.
    if (ac <= 0 && type == sym("symbol")) {
        atom_setsym(&empty, sym(""));
        ac = 1;
        av = &empty;
    }
    object_method(attr, sym("set"), nullptr, reinterpret_cast<void *>(ac > 0 && av ? ac : 0), av);
    return attr;
}

t_object *attribute_new_parse(const char *attrname, t_symbol *type, long flags, const char *parsestr)
{
    return newAttributeFromText(attrname, type, flags, parsestr);
}

t_object *attribute_new_binbuf(const char *attrname, t_symbol *type, long flags, void *binbuf)
{
    OwnedAtoms list;
    atom_setbinbuf(&list.count, &list.atoms, binbuf);
    return newAttributeFromList(attrname, type, flags, list);
}

t_object *attribute_new_attrval(const char *attrname, t_symbol *type, long flags, t_symbol *fromname,
                                t_object *from)
{
    OwnedAtoms list;
    atom_setattrval(&list.count, &list.atoms, fromname, from);
    return newAttributeFromList(attrname, type, flags, list);
}

t_object *attribute_new_objval(const char *attrname, t_symbol *type, long flags, t_object *from)
{
    OwnedAtoms list;
    atom_setobjval(&list.count, &list.atoms, from);
    return newAttributeFromList(attrname, type, flags, list);
}

t_object *attribute_new_format(const char *attrname, t_symbol *type, long flags, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_object *attr = newAttributeFromFormat(attrname, type, flags, fmt, args);
    va_end(args);
    return attr;
}

t_zov_err class_addattr_atoms(t_class *c, const char *attrname, t_symbol *type, long flags, long ac,
                              t_atom *av)
{
    return addToClass(c, attribute_new_atoms(attrname, type, flags, ac, av));
}

t_zov_err class_addattr_parse(t_class *c, const char *attrname, t_symbol *type, long flags,
                              const char *parsestr)
{
    return addToClass(c, newAttributeFromText(attrname, type, flags, parsestr));
}

/* The format forms pass the caller's argument list on whole, so floating-point values reach
   the format's "f" and "d" letters too. */
t_zov_err class_addattr_format(t_class *c, const char *attrname, t_symbol *type, long flags,
                               const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The record is finished before va_end because the format reads args; adding it needs only the
    // record, and adopt turns a null one into ZOV_ERR_GENERIC.
    t_object *attr = newAttributeFromFormat(attrname, type, flags, fmt, args);
    va_end(args);
    return addToClass(c, attr);
}

t_zov_err object_addattr_atoms(t_object *x, const char *attrname, t_symbol *type, long flags, long ac,
                               t_atom *av)
{
    return addToObject(x, attribute_new_atoms(attrname, type, flags, ac, av));
}

t_zov_err object_addattr_parse(t_object *x, const char *attrname, t_symbol *type, long flags,
                               const char *parsestr)
{
    return addToObject(x, newAttributeFromText(attrname, type, flags, parsestr));
}

t_zov_err object_addattr_format(t_object *x, const char *attrname, t_symbol *type, long flags,
                                const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_object *attr = newAttributeFromFormat(attrname, type, flags, fmt, args);
    va_end(args);
    return addToObject(x, attr);
}

// Adds to the class's shared record, so instances without a copy of their own see the addition. A
// refused attr is not freed here; the _atoms, _parse and _format forms free it through adopt.
t_zov_err class_attr_addattr(t_class *c, t_symbol *attrname, t_object *attr)
{
    t_object *target = class_attr_get(c, attrname);
    if (!target || !attr)
        return ZOV_ERR_GENERIC;
    return object_addattr(target, attr);
}

t_zov_err class_attr_addattr_atoms(t_class *c, const char *attrname, const char *attrname2, t_symbol *type,
                                   long flags, long ac, t_atom *av)
{
    return addToClassAttribute(c, attrname, attribute_new_atoms(attrname2, type, flags, ac, av));
}

t_zov_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrname2, t_symbol *type,
                                   long flags, const char *parsestr)
{
    return addToClassAttribute(c, attrname, newAttributeFromText(attrname2, type, flags, parsestr));
}

t_zov_err class_attr_addattr_format(t_class *c, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_object *attr = newAttributeFromFormat(attrname2, type, flags, fmt, args);
    va_end(args);
    return addToClassAttribute(c, attrname, attr);
}

// Adds to x's own copy, cloning the shared record if x has none yet. The null test on attr comes
// first, so a failed constructor does not cause a needless clone.
t_zov_err object_attr_addattr(t_object *x, t_symbol *attrname, t_object *attr)
{
    if (!attr)
        return ZOV_ERR_GENERIC;
    t_object *local = localAttribute(x, attrname);
    if (!local)
        return ZOV_ERR_GENERIC;
    return object_addattr(local, attr);
}

t_zov_err object_attr_addattr_atoms(t_object *x, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, long ac, t_atom *av)
{
    // Tested before the record is made: a missing attribute fails quietly here, whereas
    // object_attr_enforcelocal would post an error.
    if (!object_attr_get(x, sym(attrname)))
        return ZOV_ERR_GENERIC;
    return addToObjectAttribute(x, attrname, attribute_new_atoms(attrname2, type, flags, ac, av));
}

t_zov_err object_attr_addattr_parse(t_object *x, const char *attrname, const char *attrname2,
                                    t_symbol *type, long flags, const char *parsestr)
{
    if (!object_attr_get(x, sym(attrname)))
        return ZOV_ERR_GENERIC;
    return addToObjectAttribute(x, attrname, newAttributeFromText(attrname2, type, flags, parsestr));
}

t_zov_err object_attr_addattr_format(t_object *x, const char *attrname, const char *attrname2,
                                     t_symbol *type, long flags, const char *fmt, ...)
{
    // Returning before va_start means that no va_end is owed on this path.
    if (!object_attr_get(x, sym(attrname)))
        return ZOV_ERR_GENERIC;
    va_list args;
    va_start(args, fmt);
    t_object *attr = newAttributeFromFormat(attrname2, type, flags, fmt, args);
    va_end(args);
    return addToObjectAttribute(x, attrname, attr);
}

/* The object-side attribute calls answer "not found" for a null object, so a missing attribute
   needs no check of its own here. */
t_object *object_attr_attr_get(t_object *x, t_symbol *attrname, t_symbol *attrname2)
{
    return object_attr_get(object_attr_get(x, attrname), attrname2);
}

t_zov_err object_attr_attr_getvalueof(t_object *x, t_symbol *attrname, t_symbol *attrname2, long *argc,
                                      t_atom **argv)
{
    return object_attr_getvalueof(object_attr_get(x, attrname), attrname2, argc, argv);
}

// Writes to the record that object_attr_get finds and makes no local copy. If x has none of its
// own, that is the class's record and the change reaches the other instances sharing it; call
// object_attr_enforcelocal first to keep the change to x.
t_zov_err object_attr_attr_setvalueof(t_object *x, t_symbol *attrname, t_symbol *attrname2, long argc,
                                      t_atom *argv)
{
    return object_attr_setvalueof(object_attr_get(x, attrname), attrname2, argc, argv);
}

t_atom_long object_attr_attr_getlong(t_object *x, t_symbol *attrname, t_symbol *attrname2)
{
    return object_attr_getlong(object_attr_get(x, attrname), attrname2);
}

t_object *class_attr_attr_get(t_class *c, t_symbol *attrname, t_symbol *attrname2)
{
    return object_attr_get(class_attr_get(c, attrname), attrname2);
}

t_zov_err class_attr_attr_getvalueof(t_class *c, t_symbol *attrname, t_symbol *attrname2, long *argc,
                                     t_atom **argv)
{
    return object_attr_getvalueof(class_attr_get(c, attrname), attrname2, argc, argv);
}

t_zov_err class_attr_attr_setvalueof(t_class *c, t_symbol *attrname, t_symbol *attrname2, long argc,
                                     t_atom *argv)
{
    return object_attr_setvalueof(class_attr_get(c, attrname), attrname2, argc, argv);
}

// Gives x its own record of attrname by cloning the one object_attr_get finds; if x already has
// one, nothing changes. Null arguments fail without a message, while a missing attribute, a failed
// clone or a refused add posts an error on x.
t_zov_err object_attr_enforcelocal(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return ZOV_ERR_GENERIC;
    if (ownAttribute(x, attrname))
        return ZOV_ERR_NONE;
    t_object *attr = object_attr_get(x, attrname);
    auto *clone = static_cast<t_object *>(attr ? object_clone(attr) : nullptr);
    if (clone && object_addattr(x, clone) == ZOV_ERR_NONE)
        return ZOV_ERR_NONE;
    // The clone was made but x did not take it, so it still belongs to this function.
    if (clone)
        object_free(clone);
    object_error(x, "object_attr_enforcelocal: could not enforce %s in %s", attrname->s_name,
                 object_classname(x)->s_name);
    return ZOV_ERR_GENERIC;
}

/* Freezing changes only this object: the attribute is made local first (a class attribute's
   attribute-attributes are shared by every instance). */
t_zov_err object_attr_freeze(t_object *x, t_symbol *attrname, long freeze)
{
    t_object *attr = object_attr_get(x, attrname);
    if (!attr)
        return ZOV_ERR_GENERIC;
    const bool hasFrozen = object_attr_get(attr, sym("frozen")) != nullptr;
    // Unfreezing needs an existing "frozen" record; if that record already holds 0, the call still
    // goes through and succeeds.
    if (!freeze && !hasFrozen)
        return ZOV_ERR_GENERIC;
    // Read before either setter runs, so "freezevalue" receives the value the attribute had at the
    // time of the call.
    OwnedAtoms current;
    object_attr_getvalueof(x, attrname, &current.count, &current.atoms);
    t_atom state;
    atom_setlong(&state, freeze ? 1 : 0);
    auto setState = [&] { return setLocalAttributeAttribute(x, attrname, "frozen", sym("char"), 1, &state); };
    auto setValue = [&] {
        return setLocalAttributeAttribute(x, attrname, "freezevalue", sym("atom"), current.count, current.atoms);
    };
    /* An attribute frozen before changes its state first; a new freeze records the value first. */
    t_zov_err result = ZOV_ERR_NONE;
    // Example: a first freeze at value 5 sets "freezevalue" to 5 and then "frozen" to 1, so a
    // failure on the value leaves no frozen mark behind. Unfreezing sets "frozen" to 0 and leaves
    // the 5, which object_attr_getvalueof_frozen then ignores. Freezing again at 8 sets "frozen"
    // to 1 and then "freezevalue" to 8.
    if (hasFrozen) {
        result = setState();
        if (result == ZOV_ERR_NONE && freeze)
            result = setValue();
    } else {
        result = setValue();
        if (result == ZOV_ERR_NONE)
            result = setState();
    }
    if (result != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // The setters have made the attribute local by now, so listeners are handed x's own record.
    object_notify(x, sym("attr_freeze"), ownAttribute(x, attrname));
    return ZOV_ERR_NONE;
}

// Answers the value stored by object_attr_freeze while "frozen" is non-zero. Otherwise it answers
// the live value, or ZOV_ERR_GENERIC when onlyfrozen is set. A missing attribute reads as not
// frozen, because object_attr_getlong then answers 0.
t_zov_err object_attr_getvalueof_frozen(t_object *x, t_symbol *attrname, long onlyfrozen, long *argc,
                                        t_atom **argv)
{
    if (object_attr_attr_getlong(x, attrname, sym("frozen")))
        return object_attr_attr_getvalueof(x, attrname, sym("freezevalue"), argc, argv);
    if (onlyfrozen)
        return ZOV_ERR_GENERIC;
    return object_attr_getvalueof(x, attrname, argc, argv);
}

// Keeps the state in a table stored in the object under "disabledattrs", so the attribute needs no
// local copy. The table is made at the first call, even when way is 0, and from then on
// object_attr_getdisabled answers from it.
t_zov_err object_attr_setdisabled(t_object *x, t_symbol *attrname, long way)
{
    t_object *attr = object_attr_get(x, attrname);
    if (!attr)
        return ZOV_ERR_GENERIC;
    t_object *found = nullptr;
    t_hashtab *table = nullptr;
    if (object_obex_lookup(x, sym("disabledattrs"), &found) == ZOV_ERR_NONE) {
        table = reinterpret_cast<t_hashtab *>(found);
    } else {
        table = hashtab_new(3);
        if (!table)
            return ZOV_ERR_GENERIC;
        hashtab_flags(table, 2);
        if (object_obex_store(x, sym("disabledattrs"), reinterpret_cast<t_object *>(table)) != ZOV_ERR_NONE) {
            // Until the store succeeds nothing else owns the table.
            object_free(table);
            return ZOV_ERR_GENERIC;
        }
    }
    // Enabling writes 0 instead of removing the entry, and any non-zero way is stored as 1.
    hashtab_storelong(table, attrname, way ? 1 : 0);
    object_notify(x, sym("attr_setdisabled"), attr);
    return ZOV_ERR_NONE;
}

// Looks first for the object's own table, then, for a UI object without one, for the table of the
// object inside its box. Only if neither exists does it read the "disabled" attribute-attribute; a
// table that is found decides alone.
long object_attr_getdisabled(t_object *x, t_symbol *attrname)
{
    t_object *found = nullptr;
    bool hasTable = object_obex_lookup(x, sym("disabledattrs"), &found) == ZOV_ERR_NONE;
    if (!hasTable && class_is_ui(object_class(x))) {
        if (t_object *inside = zov::objectSeams().objectInBox(x))
            hasTable = object_obex_lookup(inside, sym("disabledattrs"), &found) == ZOV_ERR_NONE;
    }
    if (hasTable) {
        t_atom_long way = 0;
        hashtab_lookuplong(reinterpret_cast<t_hashtab *>(found), attrname, &way);
        return way ? 1 : 0;
    }
    return object_attr_attr_getlong(x, attrname, sym("disabled")) ? 1 : 0;
}

// Unlike disabling, this stores the state on the attribute itself, so x gets its own copy and
// other instances keep theirs. The lookup first keeps a missing attribute from posting the error
// of object_attr_enforcelocal.
t_zov_err object_attr_setinvisible(t_object *x, t_symbol *attrname, long way)
{
    if (!object_attr_get(x, attrname))
        return ZOV_ERR_GENERIC;
    t_atom state;
    atom_setlong(&state, way ? 1 : 0);
    if (setLocalAttributeAttribute(x, attrname, "invisible", sym("char"), 1, &state) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    object_notify(x, sym("attr_setinvisible"), ownAttribute(x, attrname));
    return ZOV_ERR_NONE;
}

// Reports success with an empty value. Both outputs are cleared so that the caller does not go on
// with stale atoms; either pointer may be null.
t_zov_err object_attr_obsolete_getter(t_object *, t_object *, long *argc, t_atom **argv)
{
    if (argc)
        *argc = 0;
    if (argv)
        *argv = nullptr;
    return ZOV_ERR_NONE;
}

// Takes any value and drops it, so setting an obsolete attribute reports success and changes
// nothing.
t_zov_err object_attr_obsolete_setter(t_object *, t_object *, long, t_atom *) { return ZOV_ERR_NONE; }

void object_method_obsolete(t_object *, t_symbol *, long, t_atom *) {}

// Rewrites argv in place, using the "arguments" attribute of the patcher that x keeps under "#P".
// It fails when x is null or has no patcher; a null argv counts as nothing to replace.
t_zov_err object_replaceargs(t_object *x, long argc, t_atom *argv, char prefix, char keep)
{
    t_object *patcher = nullptr;
    if (!x || object_obex_lookup(x, sym("#P"), &patcher) != ZOV_ERR_NONE || !patcher)
        return ZOV_ERR_GENERIC;
    OwnedAtoms arguments;
    object_attr_getvalueof(patcher, sym("arguments"), &arguments.count, &arguments.atoms);
    for (long i = 0; argv && i < argc; ++i)
        atom_replacearg(argv + i, arguments.count, arguments.atoms, prefix, 0, keep);
    return ZOV_ERR_NONE;
}

} // extern "C"

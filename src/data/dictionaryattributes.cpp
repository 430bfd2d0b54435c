/* Dictionaries meeting attributes: attribute values stored in and set from dictionaries,
   "@" arguments, box dictionaries applied to objects, class prototypes and the constructor
   dictionary of classes made from a dictionary.

   Here: attr_args_dictionary, attr_dictionary_process, attr_dictionary_check, class prototypes,
   and the constructor dictionary of classes made from a dictionary. */
#include "data/dictionaryattributes.h"

#include <algorithm>
#include <array>

#include "data/dataseams.h"
#include "data/dictionaryinternals.h"
#include "data/stringobject.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"

using namespace zov::data;

namespace {

using zov::sym;

t_atom_long attributeFlags(t_object *attr) { return reinterpret_cast<t_atom_long>(object_method(attr, sym("getflags"))); }

/* The attribute a dictionary key may restore: present and not marked "not restored". */
t_object *restorableAttribute(t_object *x, t_symbol *key)
{
    t_object *attr = object_attr_get(x, key);
    if (!attr || (attributeFlags(attr) & ATTR_NOT_RESTORED))
        return nullptr;
    return attr;
}

/* A copy of one value atom as an attribute receives it: texts as symbols, a null symbol as
   the empty one. */
t_atom attributeValueOf(const t_atom &value)
{
    t_atom a = value;
    if (t_string *s = zov::data::stringInAtom(&value))
        atom_setsym(&a, gensym(s->s_text ? s->s_text : ""));
    else if (a.a_type == ATOM_SYMBOL && !a.a_w.w_sym)
        atom_setsym(&a, zov::data::dictionaryNames().empty);
    return a;
}

/* The clone of an object value, or null with a line naming the caller on the debug output. */
t_object *cloneValue(t_object *source, t_symbol *key, const char *caller)
{
    auto *clone = source ? static_cast<t_object *>(object_clone(source)) : nullptr;
    if (!clone) {
        t_symbol *classname = source ? object_classname(source) : nullptr;
        cpost("%s: non-clonable entity for key %s; class is %s", caller, key->s_name,
              classname && classname->s_name ? classname->s_name : "<NULL>");
    }
    return clone;
}

/* The value a class default takes: the legacy default when asked for and present (one atom,
   or several in a new atom array handed to `made`), else the source's atom. */
t_atom defaultValue(t_class *c, const t_dictionary_entry *e, bool legacy, t_atomarray **made)
{
    if (!legacy)
        return e->value;
    static t_symbol *const legacydefault = sym("legacydefault"); // asked for every default of every new box
    zov::OwnedAtoms values;
    if (class_attr_attr_getvalueof(c, e->key, legacydefault, &values.count, &values.atoms) != ZOV_ERR_NONE ||
        values.count < 1)
        return e->value;
    if (values.count == 1)
        return values.atoms[0];
    *made = atomarray_new(values.count, values.atoms);
    return *made ? zov::objectAtom(*made) : e->value;
}

/* Where class defaults come from: the loading patcher's "defaults" object may override the
   class prototype; that dictionary is the caller's to free (*owned set). */
t_dictionary *defaultsSource(t_class *c, bool *owned)
{
    *owned = false;
    static t_symbol *const poundP = sym("#P"), *const defaultsKey = sym("defaults"); // asked for every box
    auto *patcher = static_cast<t_object *>(poundP->s_thing);
    t_object *defaults = nullptr;
    t_dictionary *source = nullptr;
    if (patcher && object_obex_lookup(patcher, defaultsKey, &defaults) == ZOV_ERR_NONE && defaults) {
        auto *overridden = static_cast<t_object *>(object_method(defaults, sym("createoverridenprototype"), c));
        t_atom a = zov::objectAtom(overridden);
        if (zov::data::objectOfClass(&a, zov::data::dictionaryNames().dictionary)) {
            source = reinterpret_cast<t_dictionary *>(overridden);
            *owned = true;
        }
    }
    zov::data::dataSeams().makeDefaultsInstance();
    return source ? source : dictionary_prototypefromclass(c);
}

/* The keys a dictionary holds, read in one walk of its list: a box dictionary is asked for
   every class default, and most are there already once it has been loaded before. A
   dictionary of more keys than are kept here is asked key by key. */
class KeysHeld {
public:
    explicit KeysHeld(t_dictionary *d) : d_(d), count_(zov::data::readKeys(d, keys_.data(), kMost)) {}
    bool has(t_symbol *key) const
    {
        if (count_ < 0)
            return dictionary_hasentry(d_, key) != 0;
        return std::find(keys_.begin(), keys_.begin() + count_, key) != keys_.begin() + count_;
    }
    /* Whether every key of source is held; false when source has too many keys to read at
       once, for the caller to walk it. */
    bool holdsAllOf(t_dictionary *source) const
    {
        std::array<t_symbol *, kMost> wanted;
        const long count = zov::data::readKeys(source, wanted.data(), kMost);
        if (count < 0)
            return false;
        return std::all_of(wanted.begin(), wanted.begin() + count, [this](t_symbol *key) { return has(key); });
    }

private:
    static constexpr long kMost = 48;
    t_dictionary *d_;
    std::array<t_symbol *, kMost> keys_;
    long count_;
};

/* The class prototype, or a new empty read-only dictionary when the class has none. */
t_dictionary *clonePrototype(t_class *c)
{
    auto *prototype = static_cast<t_dictionary *>(class_extra_lookup(c, zov::data::dictionaryNames().prototype));
    if (prototype)
        return static_cast<t_dictionary *>(object_method(prototype, sym("object_clone")));
    t_dictionary *d = dictionary_new();
    if (d)
        dictionary_readonly(d, 1);
    return d;
}

/* A class's "prototype" dictionary receives each attribute's default under its name. */
void prototypeStep(t_class *c, t_object *attr)
{
    if (!c || !attr)
        return;
    auto *name = static_cast<t_symbol *>(object_method(attr, sym("getname")));
    if (!name)
        return;
    t_symbol *source = nullptr;
    if (object_attr_get(attr, sym("default")))
        source = sym("default");
    else if (object_attr_get(attr, sym("defaultname")))
        source = sym("defaultname");
    else
        return;
    dictionary_appendattribute(dictionary_prototypefromclass(c), name, source, attr);
    if (source == sym("defaultname"))
        zov::data::dataSeams().registerDefault(c, name, object_attr_getsym(attr, source));
}

/* Fills a constructor dictionary from the creation arguments that follow it. */
void addCreationArguments(t_dictionary *d, t_class *c, long argc, t_atom *argv, long flags)
{
    if (argc < 1 || !argv)
        return;
    if (method stdargs = class_method(c, sym("stdargs"))) {
        bool all = (flags & 0x1) || (c->c_flags & CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS);
        long n = all ? argc : attr_args_offset(static_cast<short>(argc), argv);
        stdargs(d, c->c_sym, n, argv);
    }
    attr_args_dictionary(d, static_cast<short>(argc), argv);
}

t_dictionary *constructorDictionary(t_object *patcher, t_class *c, long argc, t_atom *argv, long flags, long *made)
{
    if (made)
        *made = 0;
    if (!c)
        return nullptr;
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (d) {
        dictionary_copyunique_defaults(d, c);
        --argc;
        ++argv;
    } else {
        if (patcher) {
            auto *overridden = static_cast<t_object *>(object_method(patcher, sym("getoverriddenprototype"), c));
            t_atom a = zov::objectAtom(overridden);
            if (zov::data::objectOfClass(&a, zov::data::dictionaryNames().dictionary)) {
                d = static_cast<t_dictionary *>(object_method(overridden, sym("object_clone")));
            } else if ((d = clonePrototype(c))) {
                dictionary_appendobject_flags(d, sym("#P"), patcher, DICTIONARY_ENTRY_REFERENCE);
            }
        } else {
            d = clonePrototype(c);
        }
        if (!d)
            return nullptr;
        if (made)
            *made = 1;
    }
    addCreationArguments(d, c, argc, argv, flags);
    return d;
}

} // namespace

namespace zov::data {

void installObjectSeams()
{
    ObjectSeams seams = objectSeams();
    seams.constructorDictionary = &constructorDictionary;
    seams.clonePrototype = &clonePrototype;
    seams.prototypeStep = &prototypeStep;
    seams.applyDictionaryAttributes = [](t_object *x, struct dictionary *d) { attr_dictionary_process(x, d); };
    setObjectSeams(seams);
}

} // namespace zov::data

extern "C" {

t_zov_err dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj)
{
    return dictionary_appendattribute_frozen(d, key, attrname, 0, obj);
}

t_zov_err dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, long frozen,
                                            t_object *obj)
{
    if (!d || !key || !attrname || !obj)
        return ZOV_ERR_GENERIC;
    t_object *attr = object_attr_get(obj, attrname);
    if (!attr)
        return ZOV_ERR_GENERIC;
    zov::OwnedAtoms value;
    t_zov_err err = frozen ? object_attr_getvalueof_frozen(obj, attrname, 0, &value.count, &value.atoms)
                           : object_attr_getvalueof(obj, attrname, &value.count, &value.atoms);
    if (err != ZOV_ERR_NONE || value.count < 1)
        return err;
    if (value.count > 1 || object_classname(attr) == dictionaryNames().attr_offset_array) {
        t_atomarray *array = atomarray_new(value.count, value.atoms);
        if (!array)
            return ZOV_ERR_OUT_OF_MEM;
        t_zov_err stored = dictionary_appendobject(d, key, reinterpret_cast<t_object *>(array));
        if (stored != ZOV_ERR_NONE)
            object_free(array);
        return stored;
    }
    return dictionary_appendatom_flags(d, key, value.atoms, DICTIONARY_ENTRY_REFERENCE);
}

t_zov_err dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj)
{
    if (!obj)
        return ZOV_ERR_GENERIC;
    auto *prototype = static_cast<t_dictionary *>(class_extra_lookup(object_class(obj), dictionaryNames().prototype));
    if (!d && !(d = prototype))
        return ZOV_ERR_GENERIC;
    long argc = 0;
    t_atom *argv = nullptr;
    t_zov_err err = dictionary_getatoms(d, key, &argc, &argv);
    if (err != ZOV_ERR_NONE && prototype && d != prototype)
        err = dictionary_getatoms(prototype, key, &argc, &argv);
    if (err != ZOV_ERR_NONE)
        return err;
    return object_attr_setvalueof(obj, attrname, argc, argv);
}

t_zov_err dictionary_copyunique_defaults(t_dictionary *d, t_class *c)
{
    if (!d || !c)
        return ZOV_ERR_NONE;
    bool owned = false;
    t_dictionary *source = defaultsSource(c, &owned);
    // Taken before the walk: it appends only keys of the source, each once, none of them held.
    const KeysHeld held(d);
    /* A box dictionary loaded before holds every default already: the walk, which lets go of
       the source's list around each entry, would add nothing. */
    if (!held.holdsAllOf(source)) {
        const bool legacy = dataSeams().dictionaryIsModern(d) == 0;
        forEachEntry(source, [&](t_dictionary_entry *e) {
            if (held.has(e->key))
                return;
            t_atomarray *made = nullptr;
            t_atom value = defaultValue(c, e, legacy, &made);
            if (value.a_type == ATOM_OBJECT)
                value.a_w.w_obj = cloneValue(value.a_w.w_obj, e->key, "dictionary_copyunique_defaults_cb");
            if (dictionary_appendatom(d, e->key, &value) != ZOV_ERR_NONE && value.a_type == ATOM_OBJECT &&
                value.a_w.w_obj)
                object_free(value.a_w.w_obj);
            if (made)
                object_free(made);
        });
    }
    if (owned)
        object_free(source);
    return ZOV_ERR_NONE;
}

void attr_args_dictionary(t_dictionary *x, short ac, t_atom *av)
{
    if (!x || !av || ac < 1)
        return;
    auto nextAt = [&](long from) { return from + attr_args_offset(static_cast<short>(ac - from), av + from); };
    long at = nextAt(0);
    while (at < ac) {
        t_symbol *name = gensym(av[at].a_w.w_sym->s_name + 1);
        long next = nextAt(at + 1);
        long count = next - at - 1;
        if (count == 1)
            dictionary_appendatom(x, name, av + at + 1);
        else if (count > 1)
            dictionary_appendatoms(x, name, count, av + at + 1);
        at = next;
    }
}

void attr_dictionary_process_cb(t_dictionary_entry *entry, void *x)
{
    auto *o = static_cast<t_object *>(x);
    if (!entry || !o || entry->key == sym("style") || !restorableAttribute(o, entry->key))
        return;
    if (t_object *array = objectOfClass(&entry->value, dictionaryNames().atomarray)) {
        if (object_attr_attr_getlong(o, entry->key, sym("atomarray"))) {
            object_attr_setvalueof(o, entry->key, 1, &entry->value);
            return;
        }
        auto *aa = reinterpret_cast<t_atomarray *>(array);
        for (t_atom_long i = 0; i < aa->ac; ++i)
            string_toatom(aa->av + i);
        object_attr_setvalueof(o, entry->key, static_cast<long>(aa->ac), aa->av);
        return;
    }
    t_atom value = attributeValueOf(entry->value);
    object_attr_setvalueof(o, entry->key, 1, &value);
}

void attr_dictionary_process(void *x, t_dictionary *d)
{
    auto *o = static_cast<t_object *>(x);
    if (!o || !d)
        return;
    if (object_attr_get(o, sym("style")))
        dataSeams().applyStyle(o, d);
    dictionary_funall(d, zov::asMethod(&attr_dictionary_process_cb), x);
    object_attr_cleanall(o);
}

void attr_dictionary_check_cb(t_dictionary_entry *entry, void *x)
{
    auto *o = static_cast<t_object *>(x);
    if (!entry || !o || entry->key == sym("#P"))
        return;
    if (!restorableAttribute(o, entry->key))
        object_error(o, "invalid attribute %s", entry->key->s_name);
}

t_zov_err attr_dictionary_check(void *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    dictionary_funall(d, zov::asMethod(&attr_dictionary_check_cb), x);
    return ZOV_ERR_NONE;
}

} // extern "C"

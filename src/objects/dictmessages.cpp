/* The messages of the "dict" box and the steps it shares with "dictwrap": querying, changing
   and copying the held dictionary, and the registration of the class. */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/dictionaryinternals.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/atomtext.h"
#include "messaging/classicports.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/objectkit.h"

namespace zov::objects {

namespace {

using zov::sym;

/* A key atom's text as the messages show it. */
std::string keyShown(const t_atom *a)
{
    // The text serves for more than display: dictGet looks the value up by it, and dictGetsize and
    // dictGettype send it as the selector of their answer. An integer key 5 therefore becomes "5";
    // atom types not handled here give an empty text.
    if (a->a_type == ATOM_LONG)
        return std::to_string(static_cast<long long>(a->a_w.w_long));
    if (a->a_type == ATOM_SYMBOL && a->a_w.w_sym)
        return a->a_w.w_sym->s_name;
    if (t_string *s = zov::data::stringInAtom(a))
        return string_getptr(s) ? string_getptr(s) : "";
    if (a->a_type == ATOM_FLOAT)
        return atom_string(a);
    return "";
}

// Guards the single-value case of dictobjSet; null atoms and the remaining atom types are refused
// there with an error.
bool storable(const t_atom &a)
{
    return a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_SYMBOL || a.a_type == ATOM_OBJECT;
}

/* Frees what a conversion made that was not stored. */
void freeConverted(const t_atom *before, const t_atom *after, long n)
{
    // Both arrays must have n atoms in the same order. An object counts as made by the conversion
    // when the atom before it was no object or a different one; an object that passed through
    // unchanged still belongs to the caller and is left alone.
    for (long i = 0; i < n; ++i)
        if (after[i].a_type == ATOM_OBJECT && (before[i].a_type != ATOM_OBJECT || before[i].a_w.w_obj != after[i].a_w.w_obj))
            object_free(after[i].a_w.w_obj);
}

/* Overwrites element index of the key's stored atoms with a converted value; false when the
   key holds fewer atoms. */
bool storeElement(t_dictionary *d, t_symbol *key, int32_t index, const t_atom &value)
{
    // The index must not be negative: just the upper end is checked here. On false nothing was
    // stored, and the converted value is still the caller's to free.
    t_object *array = nullptr;
    if (dictionary_entryisatomarray(d, key) && dictionary_getatomarray(d, key, &array) == ZOV_ERR_NONE && array) {
        auto *a = reinterpret_cast<t_atomarray *>(array);
        if (index >= a->ac)
            return false;
        // The new value is in place before the old one is freed, so the array does not point at a
        // freed object meanwhile. The old object is freed just when the array's flag says that it
        // owns its children.
        t_atom old = a->av[index];
        a->av[index] = value;
        if (old.a_type == ATOM_OBJECT && (a->flags & ATOMARRAY_FLAG_FREECHILDREN) && old.a_w.w_obj)
            object_free(old.a_w.w_obj);
        return true;
    }
    // An entry that is no atom array behaves as a list of one: index 0 writes the whole entry, any
    // other index fails.
    if (index != 0)
        return false;
    dictionary_appendatom(d, key, &value);
    return true;
}

t_symbol *typeName(const t_atom *a)
{
    if (!a)
        return sym("");
    switch (a->a_type) {
    case ATOM_NONE: return sym("null");
    case ATOM_LONG: return sym("int");
    case ATOM_FLOAT: return sym("float");
    case ATOM_SYMBOL: return sym("symbol");
    // An object answers its class name, except that "atomarray" is shown as "array", the same word
    // dictobjType uses for several atoms. A null object or an unknown class gives the empty
    // symbol.
    case ATOM_OBJECT: {
        t_symbol *cls = a->a_w.w_obj ? object_classname(a->a_w.w_obj) : nullptr;
        if (!cls)
            return sym("");
        return cls == sym("atomarray") ? sym("array") : cls;
    }
    default: return sym("");
    }
}

// Valid because a t_dictobj begins with its object header.
t_dictobj *self(t_object *x) { return reinterpret_cast<t_dictobj *>(x); }

void sendName(t_dictobj *x)
{
    // Dictionaries travel between objects by name: the message is the word "dictionary" followed
    // by the name, not the content.
    if (!x->outlets[0])
        return;
    t_atom name = zov::symbolAtom(x->name);
    outlet_anything(x->outlets[0], sym("dictionary"), 1, &name);
}

/* The symbols as one message: the first is the selector. */
void sendSymbols(t_outlet *out, long count, t_symbol **names)
{
    // The array is made for this one message and freed once the outlet call is back.
    if (t_atomarray *a = symbolArray(count, names)) {
        outlet_atomarray(out, a);
        object_free(a);
    }
}

} // namespace

t_atomarray *symbolArray(long count, t_symbol **names)
{
    std::vector<t_atom> atoms;
    // The count must not be negative, since the cast would turn it into a huge size. The callers
    // here test it first; zero gives an empty array.
    atoms.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
        atoms.push_back(zov::symbolAtom(names[i]));
    return atomarray_new(count, atoms.data());
}

void dictobjClear(t_dictobj *x)
{
    if (!x->dictionary)
        return;
    // Empties the dictionary in place, so the object keeps the same dictionary and name.
    dictionary_clear(x->dictionary);
    dictobj_modify(&x->ob, nullptr);
}

void dictobjClone(t_dictobj *x, t_symbol *name)
{
    if (!name || !x->dictionary)
        return;
    // Compared by symbol before the lookup, so that the user gets a warning. The pointer test
    // further down also covers a different name that leads to the same dictionary, where copying
    // would have one dictionary as both source and target.
    if (name == x->name) {
        object_warn(&x->ob, "cannot clone dictionary '%s' to itself.", name->s_name);
        return;
    }
    // The lookup retains the dictionary, so from here on it has to be released on the way out. An
    // unknown name changes nothing.
    t_dictionary *source = dictobj_findregistered_retain(name);
    if (!source)
        return;
    if (source != x->dictionary)
        dictionary_clone_to_existing(source, x->dictionary);
    dictobj_release(source);
    dictobj_modify(&x->ob, nullptr);
}

// Serves both "set" and "replace", which differ in the create flag handed to the key parser. The
// parser turns the first atom into the dictionary that holds the key, the key itself and an
// element index, where -1 means the whole entry. An error is answered just when there is no
// dictionary; an unusable key or value still answers ZOV_ERR_NONE.
t_zov_err dictobjSet(t_dictobj *x, long argc, t_atom *argv, bool create)
{
    if (!x->dictionary)
        return ZOV_ERR_GENERIC;
    if (argc < 1 || !argv)
        return ZOV_ERR_NONE;
    t_dictionary *target = nullptr;
    t_symbol *key = nullptr;
    int32_t index = -1;
    if (dictobj_key_parse(&x->ob, x->dictionary, argv, create, &target, &key, &index) != ZOV_ERR_NONE)
        return ZOV_ERR_NONE;
    const long n = argc - 1;
    t_atom *values = argv + 1;
    // An element takes exactly one value: two values for one element, or none, are refused before
    // anything changes.
    if (index >= 0 && n != 1) {
        object_error(&x->ob, "wrong number of values for setting array member %s", keyShown(argv).c_str());
        return ZOV_ERR_NONE;
    }
    if (n == 1) {
        // Converted in a copy, so the caller's atom stays as it was and freeConverted can compare
        // the two.
        t_atom value = values[0];
        if (!storable(value)) {
            object_error(&x->ob, "can't set key with this data type");
        } else if (index < 0) {
            dictobj_convertatoms(1, &value);
            dictionary_appendatom(target, key, &value);
        } else {
            long count = 0;
            t_atom *stored = nullptr;
            dictionary_getatoms_ext(target, key, 0, &count, &stored);
            if (count > 0) {
                // Elements are replaced, not added: with three atoms stored, index 2 is the last
                // one accepted and index 3 is an error. The early return also skips the
                // modification notice.
                if (index >= count) {
                    if (!x->quiet)
                        object_error(&x->ob, "index out of range for key %s", keyShown(argv).c_str());
                    return ZOV_ERR_NONE;
                }
                dictobj_convertatoms(1, &value);
                if (!storeElement(target, key, index, value))
                    freeConverted(values, &value, 1);
            }
        }
    } else if (n == 0) {
        dictionary_appendsym(target, key, sym(""));
    } else {
        t_dictionary *copy = nullptr;
        // The pair "dictionary" and a name stores a copy of that registered dictionary, so later
        // changes to the original do not show here. At least two values exist in this branch, so
        // values[1] can be read. If no copy can be had, the atoms are stored as an ordinary list.
        if (values[0].a_type == ATOM_SYMBOL && values[0].a_w.w_sym == sym("dictionary") &&
            values[1].a_type == ATOM_SYMBOL)
            copy = dictobj_findregistered_clone(values[1].a_w.w_sym);
        if (copy) {
            dictionary_appenddictionary(target, key, reinterpret_cast<t_object *>(copy));
        } else {
            std::vector<t_atom> converted(values, values + n);
            dictobj_convertatoms(n, converted.data());
            dictionary_appendatoms(target, key, n, converted.data());
        }
    }
    // Passes the dictionary that really changed, which may be one nested inside the held one.
    dictobj_modify(&x->ob, target);
    return ZOV_ERR_NONE;
}

t_zov_err dictobjAppend(t_dictobj *x, long argc, t_atom *argv)
{
    if (!x->dictionary)
        return ZOV_ERR_GENERIC;
    // The key must be a symbol or a string object; a message that starts with a number is ignored
    // without a console line.
    if (argc < 1 || !argv || (argv[0].a_type != ATOM_SYMBOL && !zov::data::stringInAtom(argv)))
        return ZOV_ERR_NONE;
    t_dictionary *target = nullptr;
    t_symbol *key = nullptr;
    int32_t index = -1;
    if (dictobj_key_parse(&x->ob, x->dictionary, argv, 1, &target, &key, &index) != ZOV_ERR_NONE)
        return ZOV_ERR_NONE;
    const long n = argc - 1;
    std::vector<t_atom> converted(argv + 1, argv + argc);
    dictobj_convertatoms(n, converted.data());
    t_object *array = nullptr;
    // An existing list grows in place. With 1 2 stored, appending 3 leaves 1 2 3 under the key.
    if (dictionary_entryisatomarray(target, key) && dictionary_getatomarray(target, key, &array) == ZOV_ERR_NONE &&
        array) {
        atomarray_appendatoms(reinterpret_cast<t_atomarray *>(array), n, converted.data());
        dictobj_modify(&x->ob, target);
        return ZOV_ERR_NONE;
    }
    t_atom single{};
    // A single value becomes the head of a new list: 1 with 2 3 appended gives 1 2 3. It has to be
    // read before the entry is removed.
    if (dictionary_getatom(target, key, &single) == ZOV_ERR_NONE) {
        // The new array takes the single value over: the old entry lets go of it unfreed.
        std::vector<t_atom> joined{single};
        joined.insert(joined.end(), converted.begin(), converted.end());
        dictionary_chuckentry(target, key);
        dictionary_appendatoms(target, key, static_cast<long>(joined.size()), joined.data());
        dictobj_modify(&x->ob, target);
        return ZOV_ERR_NONE;
    }
    // Nothing is stored under the key yet, so this becomes a plain set. dictobjSet converts the
    // original atoms itself, so the conversion made above is dropped first or its objects would
    // leak.
    freeConverted(argv + 1, converted.data(), n);
    return dictobjSet(x, argc, argv, false);
}

void dictobjParse(t_dictobj *x, long argc, t_atom *argv)
{
    t_dictionary *made = nullptr;
    // The text is parsed into a dictionary of its own first, so a parse that fails returns with
    // the held content unchanged and no notice sent.
    if (dictobj_dictionaryfromatoms_extended(&made, sym("parse"), argc, argv) != ZOV_ERR_NONE)
        return;
    // The parsed dictionary is nobody else's: its entries move over rather than being copied.
    if (made && x->dictionary)
        zov::data::moveEntriesInto(made, x->dictionary);
    dictobj_modify(&x->ob, nullptr);
    if (made)
        object_free(made);
}

void dictobjSetparse(t_dictobj *x, long argc, t_atom *argv)
{
    // The first atom is the key and the rest is the text to parse, so at least two are needed.
    if (argc < 2 || !argv)
        return;
    t_dictionary *made = nullptr;
    dictobj_dictionaryfromatoms_extended(&made, sym("setparse"), argc - 1, argv + 1);
    if (!made)
        return;
    // The parsed dictionary goes in as the one value of an ordinary set, which leaves nested keys
    // and array elements to dictobjSet.
    t_atom pair[2] = {argv[0], zov::objectAtom(made)};
    dictobjSet(x, 2, pair, false);
    dictobj_modify(&x->ob, nullptr);
    object_free(made);
}

void dictobjRemove(t_dictobj *x, t_atom *key)
{
    t_dictionary *target = nullptr;
    t_symbol *k = nullptr;
    // No index is asked for: removal works on whole entries.
    if (!x->dictionary || !key || dictobj_key_parse(&x->ob, x->dictionary, key, 0, &target, &k, nullptr) != 0)
        return;
    if (dictionary_deleteentry(target, k) != ZOV_ERR_NONE) {
        if (!x->quiet) {
            object_error(&x->ob, "failed to remove key named '%s'", keyShown(key).c_str());
            return;
        }
    }
    dictobj_modify(&x->ob, target);
}

long dictobjContains(t_dictobj *x, t_atom *key)
{
    if (!x->dictionary || !key)
        return 0;
    t_dictionary *target = nullptr;
    t_symbol *k = nullptr;
    // A key that is absent is an ordinary answer here, so console lines are held back during the
    // parse. The earlier setting is put back at once and not simply switched off, which keeps an
    // outer silence in force.
    const bool was = setDictSilent(true);
    const t_zov_err err = dictobj_key_parse(&x->ob, x->dictionary, key, 0, &target, &k, nullptr);
    setDictSilent(was);
    t_atom value{};
    // The key is looked up just when the parse succeeded, as target and k are not set otherwise.
    return err == ZOV_ERR_NONE && dictionary_getatom(target, k, &value) == ZOV_ERR_NONE ? 1 : 0;
}

// The flag resolved separates a key that could not be parsed from one whose size is 0. Without an
// index the size is the number of atoms, so 4 5 6 gives 3. With an index it is the number of
// entries of the dictionary at that element, and 0 for another kind of value or an index past the
// end.
t_atom_long dictobjSize(t_dictobj *x, t_atom *key, bool *resolved)
{
    t_dictionary *target = nullptr;
    t_symbol *k = nullptr;
    int32_t index = -1;
    *resolved = x->dictionary && key && dictobj_key_parse(&x->ob, x->dictionary, key, 0, &target, &k, &index) == 0;
    if (!*resolved)
        return 0;
    long count = 0;
    t_atom *atoms = nullptr;
    dictionary_getatoms_ext(target, k, 0, &count, &atoms);
    if (index < 0)
        return count;
    if (index >= count || !atoms)
        return 0;
    t_dictionary *inner = dictionaryOf(atoms[index]);
    return inner ? dictionary_getentrycount(inner) : 0;
}

t_symbol *dictobjType(t_dictobj *x, t_atom *key, bool *resolved)
{
    t_dictionary *target = nullptr;
    t_symbol *k = nullptr;
    int32_t index = -1;
    *resolved = x->dictionary && key && dictobj_key_parse(&x->ob, x->dictionary, key, 0, &target, &k, &index) == 0;
    if (!*resolved)
        return nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    dictionary_getatoms(target, k, &count, &atoms);
    // With an index the element's own type is answered, or the empty symbol past the end. Without
    // one the number of atoms decides: two or more are "array", while a list of one answers the
    // type of its atom.
    if (index >= 0)
        return index < count && atoms ? typeName(atoms + index) : sym("");
    if (count >= 2)
        return sym("array");
    return count == 1 && atoms ? typeName(atoms) : sym("");
}

// Answers how many names were kept, or -1 when none are registered or the query fails. Zero is
// possible too, when each name found is a unique one and all is false. After any answer but -1 the
// caller frees the array with sysmem_freeptr.
long dictobjNames(bool all, t_symbol ***out)
{
    long count = 0;
    t_symbol **names = nullptr;
    *out = nullptr;
    if (object_register_getnames(sym("dictionary"), &count, &names) != ZOV_ERR_NONE || count <= 0 || !names) {
        if (names)
            sysmem_freeptr(names);
        return -1;
    }
    // Sorted before the filter, which keeps the order.
    symbolarray_sort(count, names);
    long kept = 0;
    // Packs the kept names to the front of the same array. If the first and third of four names
    // are unique, the second and fourth move to places 0 and 1 and the answer is 2; what lies
    // behind them is left over and must not be read.
    for (long i = 0; i < count; ++i)
        if (all || !symbol_is_unique(names[i]))
            names[kept++] = names[i];
    *out = names;
    return kept;
}

// The caller gives a non-null key array back with dictionary_freekeys and the count answered here.
// Unsorted keys keep the order dictionary_getkeys_ordered gives them.
long dictobjKeys(t_dictobj *x, bool sorted, t_symbol ***keys)
{
    long count = 0;
    *keys = nullptr;
    if (!x->dictionary || dictionary_getkeys_ordered(x->dictionary, &count, keys) != ZOV_ERR_NONE)
        return 0;
    if (sorted && count > 1)
        symbolarray_sort(count, *keys);
    return count;
}

namespace {

// The thin functions in this part give the shared steps the signature their message is registered
// with; the work itself is in the functions that dictwrap can call as well.
void dictBang(t_object *x) { sendName(self(x)); }
void dictClear(t_object *x) { dictobjClear(self(x)); }
void dictClone(t_object *x, t_symbol *name) { dictobjClone(self(x), name); }

void dictDictionary(t_object *ox, t_symbol *name)
{
    t_dictobj *x = self(ox);
    // Taken before anything else runs, because it belongs to the message being handled. The left
    // inlet copies and then sends the name on, even if the copy did not take place; the other
    // inlet just copies.
    const long inlet = proxy_getinlet(ox);
    dictobjClone(x, name);
    if (inlet == 0)
        sendName(x);
    dictobj_modify(ox, nullptr);
}

void dictGet(t_object *ox, t_symbol *, long argc, t_atom *argv)
{
    t_dictobj *x = self(ox);
    if (argc < 1 || !argv || !x->dictionary)
        return;
    const std::string shown = keyShown(argv);
    // The key's text is used as a path, so a nested value can be reached with one symbol. The same
    // symbol heads the answer on the second outlet.
    t_symbol *path = gensym(shown.c_str());
    char failure[512] = "";
    long count = 0;
    t_atom *atoms = nullptr;
    dictionary_get_ex(x->dictionary, path, &count, &atoms, failure);
    // A lookup failure is reported even with quiet on; quiet holds back just the index message
    // further down.
    if (failure[0])
        object_error(ox, "%s", failure);
    if (count >= 1 && atoms) {
        // Null atoms go out as 0; the stored value keeps its nulls.
        std::vector<t_atom> sent(atoms, atoms + count);
        for (t_atom &a : sent)
            if (a.a_type == ATOM_NONE)
                a = zov::longAtom(0);
        dictobj_outlet_atoms_prefix(x->outlets[1], path, count, sent.data());
    } else if (!x->quiet) {
        object_error(ox, "index out of range for key %s", shown.c_str());
    }
}

// The last argument is the whole difference between "set" and "replace": it becomes the create
// flag of the key parser.
void dictSet(t_object *x, t_symbol *, long argc, t_atom *argv) { dictobjSet(self(x), argc, argv, false); }
void dictReplace(t_object *x, t_symbol *, long argc, t_atom *argv) { dictobjSet(self(x), argc, argv, true); }
void dictAppend(t_object *x, t_symbol *, long argc, t_atom *argv) { dictobjAppend(self(x), argc, argv); }
void dictParse(t_object *x, t_symbol *, long argc, t_atom *argv) { dictobjParse(self(x), argc, argv); }
void dictSetparse(t_object *x, t_symbol *, long argc, t_atom *argv) { dictobjSetparse(self(x), argc, argv); }

void dictRemove(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc >= 1 && argv)
        dictobjRemove(self(x), argv);
}

void dictContains(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    outlet_int(self(x)->outlets[2], dictobjContains(self(x), argv));
}

void dictGetkeys(t_object *ox, t_atom_long sorted)
{
    t_dictobj *x = self(ox);
    t_symbol **keys = nullptr;
    const long count = dictobjKeys(x, sorted != 0, &keys);
    // An empty dictionary sends nothing. The array is given back even then, since it may exist
    // with a count of 0.
    if (count > 0)
        sendSymbols(x->outlets[2], count, keys);
    if (keys)
        dictionary_freekeys(x->dictionary, count, keys);
}

void dictGetnames(t_object *ox, t_atom_long all)
{
    t_dictobj *x = self(ox);
    t_symbol **names = nullptr;
    const long count = dictobjNames(all != 0, &names);
    // A count of 0 still goes out as an empty list, unlike in dictGetkeys; -1 sends nothing.
    if (count >= 0)
        sendSymbols(x->outlets[3], count, names);
    if (names)
        sysmem_freeptr(names);
}

void dictGetsize(t_object *ox, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    t_dictobj *x = self(ox);
    bool resolved = false;
    const t_atom_long size = dictobjSize(x, argv, &resolved);
    // A key that cannot be resolved gets no answer at all, whereas a size of 0 is sent. For key a
    // with three atoms the message is a 3.
    if (!resolved)
        return;
    t_atom a = zov::longAtom(size);
    outlet_anything(x->outlets[1], gensym(keyShown(argv).c_str()), 1, &a);
}

void dictGettype(t_object *ox, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    t_dictobj *x = self(ox);
    bool resolved = false;
    t_symbol *type = dictobjType(x, argv, &resolved);
    if (!resolved)
        return;
    t_atom a = zov::symbolAtom(type);
    outlet_anything(x->outlets[1], gensym(keyShown(argv).c_str()), 1, &a);
}

void dictRead(t_object *x, t_symbol *s, long argc, t_atom *argv) { dictobjDeferRead(self(x), s, argc, argv); }

void dictWrite(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    // An argument that is not a symbol counts as no file name.
    dictobjDeferWrite(self(x), argc >= 1 && argv && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym : sym(""));
}

// The path is taken when the message arrives, not when the deferred export runs. Without an
// earlier successful export this is the same as "write" without a name.
void dictWriteagain(t_object *x) { dictobjDeferWrite(self(x), self(x)->lastfile ? self(x)->lastfile : sym("")); }

void dictColl(t_object *x, t_symbol *s, long argc, t_atom *argv) { dictobjDeferColl(self(x), s, argc, argv); }

void dictEdit(t_object *x) { dictobjEdit(self(x)); }
void dictWclose(t_object *x) { dictobjWclose(self(x)); }
void dictEdclose(t_object *x) { dictobjEdclose(self(x)); }
void dictOkclose(t_object *x, char *text, short *code) { dictobjOkclose(self(x), text, code); }

void dictGetsyntax(t_object *, t_symbol **syntax)
{
    if (syntax)
        *syntax = sym(".js");
}

// Called while the box is being saved: with embed on, the content goes into the saved box under
// "data". A copy is handed over because the receiving dictionary takes charge of what is appended
// to it, while the held one must live on.
void dictAppendtodictionary(t_object *ox, t_dictionary *d)
{
    t_dictobj *x = self(ox);
    if (!x->embed || !d || !x->dictionary)
        return;
    if (t_dictionary *copy = dictionary_clone(x->dictionary))
        dictionary_appenddictionary(d, sym("data"), reinterpret_cast<t_object *>(copy));
}

t_zov_err dictGetvalueof(t_object *ox, long *ac, t_atom **av)
{
    char allocated = 0;
    if (!ac || !av || atom_alloc(ac, av, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Hands out the held dictionary itself, not a copy, so the atom is of use just as long as this
    // object keeps that dictionary.
    atom_setobj(*av, self(ox)->dictionary);
    *ac = 1;
    return ZOV_ERR_NONE;
}

t_zov_err dictSetvalueof(t_object *ox, long ac, t_atom *av)
{
    t_dictobj *x = self(ox);
    t_dictionary *d = ac >= 1 && av ? dictionaryOf(av[0]) : nullptr;
    if (!d || !x->dictionary)
        return ZOV_ERR_NONE;
    // The value may be this very dictionary, as dictGetvalueof hands it out; then there is nothing
    // to copy. The name is sent either way.
    if (d != x->dictionary)
        dictionary_clone_to_existing(d, x->dictionary);
    sendName(x);
    return ZOV_ERR_NONE;
}

void dictAssist(t_object *, void *, long m, long a, char *s)
{
    static const char *const inlets[] = {"dictionary input clones and sends, bang sends",
                                         "dictionary input clones but does not send"};
    static const char *const outlets[] = {"dictionary", "value for an invidual key in response to the 'get' message",
                                          "list of keys in response to 'getkeys' message",
                                          "list of dictionaries in response to 'getnames' message"};
    // The bounds match the two inlets and four outlets described above; for another index the text
    // buffer is left untouched.
    if (m == ASSIST_INLET && a >= 0 && a < 2)
        assistText(s, "%s", inlets[a]);
    else if (m == ASSIST_OUTLET && a >= 0 && a < 4)
        assistText(s, "%s", outlets[a]);
}

t_zov_err dictSetName(t_object *x, void *, long argc, t_atom *argv)
{
    // Anything but a symbol counts as no name. The field is not written here: dictobjBind makes
    // the change, so that the name and the dictionary behind it stay together.
    t_symbol *name = argc >= 1 && argv && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym : nullptr;
    dictobjBind(self(x), name);
    return ZOV_ERR_NONE;
}

void attrAtom(t_class *c, const char *attr, const char *what, t_symbol *value)
{
    t_atom a = zov::symbolAtom(value);
    class_attr_addattr_atoms(c, attr, what, sym("symbol"), 0, 1, &a);
}

} // namespace

// Opens the setter, which is local to this file, to the other dictionary object's class.
t_zov_err dictobjNameSetter(t_object *x, void *attr, long argc, t_atom *argv) { return dictSetName(x, attr, argc, argv); }

} // namespace zov::objects

extern "C" void dictobj_initclass(void)
{
    using namespace zov::objects;
    using zov::asMethod;
    // Makes a second call harmless. It also skips dictwrap_initclass at the end, which the first
    // call has already run.
    if (class_findbyname(gensym("box"), gensym("dict")))
        return;
    t_class *c = class_new("dict", asMethod(&dictobj_new), asMethod(&dictobj_free), sizeof(t_dictobj), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictBang), "bang", 0);
    class_addmethod(c, asMethod(&dictClear), "clear", 0);
    class_addmethod(c, asMethod(&dictClone), "clone", ATOM_SYMBOL, 0);
    class_addmethod(c, asMethod(&dictDictionary), "dictionary", ATOM_SYMBOL, 0);
    class_addmethod(c, asMethod(&dictGet), "get", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictSet), "set", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictReplace), "replace", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictAppend), "append", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictParse), "parse", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictSetparse), "setparse", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictRemove), "remove", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictContains), "contains", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictGetkeys), "getkeys", ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&dictGetnames), "getnames", ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&dictGetsize), "getsize", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictGettype), "gettype", ATOM_VARLIST, 0);
    // Three selectors share one function. The selector is passed on to dictobj_doimport, where
    // "readany" takes the name as given and the other two see to the file suffix.
    for (const char *m : {"read", "readany", "import"})
        class_addmethod(c, asMethod(&dictRead), m, ATOM_VARLIST, 0);
    for (const char *m : {"write", "export"})
        class_addmethod(c, asMethod(&dictWrite), m, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictWriteagain), "writeagain", 0);
    // Both directions share one function too; deferredColl tells them apart by the selector.
    class_addmethod(c, asMethod(&dictColl), "pull_from_coll", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictColl), "push_to_coll", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&dictEdit), "edit", 0);
    class_addmethod(c, asMethod(&dictWclose), "wclose", 0);
    // Entries marked ATOM_NOTCALLABLE are reached from C code with untyped arguments, so their
    // signatures must match what the callers pass; no argument check stands in between.
    class_addmethod(c, asMethod(&dictEdit), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictEdclose), "edclose", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictOkclose), "okclose", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictGetsyntax), "getsyntax", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictAppendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictGetvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictSetvalueof), "setvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dictAssist), "assist", ATOM_NOTCALLABLE, 0);

    // Reading uses the field's offset, while writing goes through dictSetName, so that a new name
    // also rebinds the dictionary.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, asMethod(&dictSetName),
                                     static_cast<long>(offsetof(t_dictobj, name))));
    // Labels and categories are translated once, here, so the translation table has to be
    // published before this runs for them to appear in the user's language.
    attrAtom(c, "name", "label", gensym_tr("Name"));
    attrAtom(c, "name", "category", gensym(str_tr("Dictionary")));
    class_attr_addattr_parse(c, "name", "basic", gensym("long"), 0, "1");
    // No accessors are given: the attribute is read and written straight at the offset, so its
    // declared type must agree with the size of the field.
    class_addattr(c, attr_offset_new("embed", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_dictobj, embed))));
    class_attr_addattr_parse(c, "embed", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "embed", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "default", gensym("char"), 0, "0");
    attrAtom(c, "embed", "label", gensym_tr("Embed"));
    attrAtom(c, "embed", "category", gensym(str_tr("Storage")));
    class_addattr(c, attr_offset_new("quiet", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_dictobj, quiet))));
    class_attr_addattr_parse(c, "quiet", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "quiet", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "quiet", "introduced", gensym("symbol"), 0, "7.0.0");
    attrAtom(c, "quiet", "label", gensym_tr("Quiet"));
    registerBoxClass(c);
    for (const char *m : {"gettype", "parse", "readany", "setparse", "wclose"})
        markMethod(c, m, "introduced", gensym("symbol"), zov::symbolAtom(gensym("7.0.0")));
    // The companion class is made in the same step, so start-up needs just this one call for both.
    dictwrap_initclass();
}

/* "dictwrap": the dict object's record for code rather than patch cords. Every message is a
   typed call that answers an error code and, where it has one, an answer atom. */
#include <vector>

#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// Fits the shared dictionary steps to one call shape (object, message symbol, arguments, answer
// atom), so that dictwrap_initclass can list the handlers in a table and add them in one loop. A
// handler casts the object to the shared record, calls a step on it and turns the result into an
// error code, with a value in rv where the message has one. wrapGet resolves its key path and
// builds its answer here. File and coll messages are handed to deferred steps, so their code says
// nothing of the outcome. Several handlers answer ZOV_ERR_GENERIC while the record holds no
// dictionary.
t_dictobj *self(t_object *x) { return reinterpret_cast<t_dictobj *>(x); }

// Answers the empty symbol without arguments, so callers can build a key or file name atom from
// the result with no test of their own.
t_symbol *wrapFirstSymbol(long argc, t_atom *argv)
{
    return argc >= 1 && argv ? atom_getsym(argv) : gensym("");
}

t_zov_err wrapClear(t_object *x, t_symbol *, long, t_atom *, t_atom *)
{
    dictobjClear(self(x));
    return ZOV_ERR_NONE;
}

// Without a key nothing is removed and the call still succeeds. The key is rebuilt as a symbol
// atom, unlike in wrapGet, which passes the caller's atom on as it came.
t_zov_err wrapRemove(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    if (argc >= 1 && argv) {
        t_atom key = zov::symbolAtom(atom_getsym(argv));
        dictobjRemove(self(x), &key);
    }
    return ZOV_ERR_NONE;
}

t_zov_err wrapClone(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    if (argc >= 1 && argv)
        dictobjClone(self(x), atom_getsym(argv));
    return ZOV_ERR_NONE;
}

// The key atom goes to the parser unchanged, so the integer 5 finds the key "5". Create is 0: a
// missing dictionary on the path is an error, and none is made.
t_zov_err wrapGet(t_object *ox, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_dictobj *x = self(ox);
    if (argc < 1 || !argv || !x->dictionary)
        return ZOV_ERR_GENERIC;
    t_dictionary *target = nullptr;
    t_symbol *key = nullptr;
    // -1 stands for no index. The parser also stores -1 for a negative index, so "a[-1]" answers
    // the whole value of a.
    int32_t index = -1;
    if (dictobj_key_parse(ox, x->dictionary, argv, 0, &target, &key, &index) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms_ext(target, key, 0, &count, &atoms) != ZOV_ERR_NONE || count < 1 || !atoms)
        return ZOV_ERR_GENERIC;
    // With a holding 10 20 30, "a[1]" moves atoms to 20 and sets count to 1, so the single-value
    // steps below answer it; "a[3]" is an error.
    if (index >= 0) {
        if (index >= count)
            return ZOV_ERR_GENERIC;
        atoms += index;
        count = 1;
    }
    if (count > 1) {
        t_atomarray *array = atomarray_new(count, atoms);
        if (!array)
            return ZOV_ERR_GENERIC;
        atom_setobj(rv, array);
        return ZOV_ERR_NONE;
    }
    // A nested dictionary is answered as a new dictwrap filled with a clone, so later changes to
    // the answer's entries do not reach the dictionary it was read from.
    if (t_dictionary *inner = dictionaryOf(atoms[0])) {
        auto *wrap = static_cast<t_dictobj *>(dictobj_new(gensym("dictwrap"), 0, nullptr));
        if (!wrap)
            return ZOV_ERR_GENERIC;
        dictionary_clone_to_existing(inner, wrap->dictionary);
        atom_setobj(rv, wrap);
        return ZOV_ERR_NONE;
    }
    *rv = atoms[0];
    return ZOV_ERR_NONE;
}

t_zov_err wrapSet(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    return dictobjSet(self(x), argc, argv, false);
}

// Differs from wrapSet in the create flag alone.
t_zov_err wrapReplace(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    return dictobjSet(self(x), argc, argv, true);
}

t_zov_err wrapAppend(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    return dictobjAppend(self(x), argc, argv);
}

// dictobjParse returns nothing, so a missing dictionary has to be caught here for the caller to
// get an error code.
t_zov_err wrapParse(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    if (!self(x)->dictionary)
        return ZOV_ERR_GENERIC;
    dictobjParse(self(x), argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err wrapSetparse(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    if (!self(x)->dictionary)
        return ZOV_ERR_GENERIC;
    dictobjSetparse(self(x), argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err wrapGetkeys(t_object *ox, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_dictobj *x = self(ox);
    if (!x->dictionary)
        return ZOV_ERR_GENERIC;
    const bool sorted = argc >= 1 && argv && atom_getlong(argv) != 0;
    t_symbol **keys = nullptr;
    const long count = dictobjKeys(x, sorted, &keys);
    // The error stands unless an array is made, so an empty dictionary answers ZOV_ERR_GENERIC,
    // not an empty array.
    t_zov_err err = ZOV_ERR_GENERIC;
    if (count > 0) {
        if (t_atomarray *a = symbolArray(count, keys)) {
            atom_setobj(rv, a);
            err = ZOV_ERR_NONE;
        }
    }
    // Runs on failure too, and needs the same dictionary and count that the keys were fetched
    // with.
    if (keys)
        dictionary_freekeys(x->dictionary, count, keys);
    return err;
}

t_zov_err wrapContains(t_object *ox, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_dictobj *x = self(ox);
    if (!x->dictionary)
        return ZOV_ERR_GENERIC;
    atom_setlong(rv, argc >= 1 && argv ? dictobjContains(x, argv) : 0);
    return ZOV_ERR_NONE;
}

t_zov_err wrapGetnames(t_object *ox, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    if (!self(ox)->dictionary)
        return ZOV_ERR_GENERIC;
    t_symbol **names = nullptr;
    const long count = dictobjNames(argc >= 1 && argv && atom_getlong(argv) != 0, &names);
    // A count of 0 still goes to symbolArray; at -1, when the registry lists no names, rv keeps
    // what the caller put there.
    if (count >= 0) {
        if (t_atomarray *a = symbolArray(count, names))
            atom_setobj(rv, a);
    }
    if (names)
        sysmem_freeptr(names);
    return ZOV_ERR_NONE;
}

t_zov_err wrapGetsize(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    bool resolved = false;
    t_atom key = zov::symbolAtom(wrapFirstSymbol(argc, argv));
    atom_setlong(rv, dictobjSize(self(x), &key, &resolved));
    return ZOV_ERR_NONE;
}

t_zov_err wrapGettype(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    bool resolved = false;
    t_atom key = zov::symbolAtom(wrapFirstSymbol(argc, argv));
    // An unresolved key answers the integer 0 instead of a symbol, so the caller can tell the
    // cases apart by the atom's type.
    t_symbol *type = dictobjType(self(x), &key, &resolved);
    if (resolved)
        atom_setsym(rv, type);
    else
        atom_setlong(rv, 0);
    return ZOV_ERR_NONE;
}

t_zov_err wrapStringify(t_object *ox, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_dictobj *x = self(ox);
    char *text = dictobjJsonText(x->dictionary);
    // The record keeps one string object and reuses it. A caller still holding an earlier answer
    // sees its text change at the next call.
    if (x->text)
        string_replace(x->text, text ? text : "");
    else
        x->text = string_new(text ? text : "");
    if (text)
        sysmem_freeptr(text);
    if (x->text)
        atom_setobj(rv, x->text);
    return ZOV_ERR_NONE;
}

// Three messages share this handler, so s is passed on with the arguments.
t_zov_err wrapImport(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *)
{
    dictobjDeferRead(self(x), s, argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err wrapExport(t_object *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    dictobjDeferWrite(self(x), wrapFirstSymbol(argc, argv));
    return ZOV_ERR_NONE;
}

t_zov_err wrapWriteagain(t_object *x, t_symbol *, long, t_atom *, t_atom *)
{
    // Before the first write lastfile is null, and the empty symbol is passed, as wrapExport does
    // without an argument.
    dictobjDeferWrite(self(x), self(x)->lastfile ? self(x)->lastfile : gensym(""));
    return ZOV_ERR_NONE;
}

t_zov_err wrapColl(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *)
{
    t_atom name = zov::symbolAtom(wrapFirstSymbol(argc, argv));
    dictobjDeferColl(self(x), s, 1, &name);
    return ZOV_ERR_NONE;
}

} // namespace

extern "C" void dictwrap_initclass(void)
{
    using zov::asMethod;
    // Makes a second call harmless. The lookup must use the same "nobox" symbol as class_register
    // below, or the class would be built again.
    if (class_findbyname(gensym("nobox"), gensym("dictwrap")))
        return;
    t_class *c = class_new("dictwrap", asMethod(&dictobj_new), asMethod(&dictobj_free), sizeof(t_dictobj), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= 0x2;
    struct Entry {
        const char *name;
        t_zov_err (*fn)(t_object *, t_symbol *, long, t_atom *, t_atom *);
    };
    // Each function must have exactly the signature of Entry::fn, because asMethod drops the type
    // and the compiler can no longer check it.
    const Entry entries[] = {
        {"clear", &wrapClear},         {"remove", &wrapRemove},       {"clone", &wrapClone},
        {"get", &wrapGet},             {"set", &wrapSet},             {"replace", &wrapReplace},
        {"append", &wrapAppend},       {"parse", &wrapParse},         {"setparse", &wrapSetparse},
        {"getkeys", &wrapGetkeys},     {"contains", &wrapContains},   {"getnames", &wrapGetnames},
        {"getsize", &wrapGetsize},     {"gettype", &wrapGettype},     {"stringify", &wrapStringify},
        {"import_json", &wrapImport},  {"import_yaml", &wrapImport},  {"readany", &wrapImport},
        {"export_json", &wrapExport},  {"export_yaml", &wrapExport},  {"writeagain", &wrapWriteagain},
        {"pull_from_coll", &wrapColl}, {"push_to_coll", &wrapColl},
    };
    for (const Entry &e : entries)
        class_addmethod(c, asMethod(e.fn), e.name, ATOM_VARLIST_RESULT, 0);
    // The name goes through a setter because changing it must also bind the record to another
    // dictionary; quiet has no accessors of its own and is reached by its offset.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, asMethod(&zov::objects::dictobjNameSetter),
                                     static_cast<long>(offsetof(t_dictobj, name))));
    class_addattr(c, attr_offset_new("quiet", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_dictobj, quiet))));
    class_register(gensym("nobox"), c);
    // These names must match entries in the table above, since the mark is put on methods already
    // added to the class.
    for (const char *m : {"set", "replace", "append", "parse", "setparse"})
        zov::objects::markMethod(c, m, "atomex", gensym("long"), zov::longAtom(1));
}

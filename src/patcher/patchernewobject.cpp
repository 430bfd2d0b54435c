/* Making one box from a box dictionary ("newobject") and the placeholder that stands for an
   object that could not be made.

   "newobject" in the atom form calls only the old box words (none registered yet): -1. */
#include "data/dictionary.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/workspace.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"

using namespace zov::patcher;

namespace {

// Gives null for an atom that isn't an object, holds a null one, or holds an object of another
// class, which lets "newobject" go on to try the old word form. The type is tested first, so the
// object is read only from an atom that holds one.
t_dictionary *dictionaryIn(const t_atom *a)
{
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != names().dictionary)
        return nullptr;
    return static_cast<t_dictionary *>(atom_getobj(a));
}

/* Puts back the entries whose "#N" arguments box construction expanded, so the caller's
   dictionary keeps its own values; on every path out of "newobject". */
void restoreReplacedArgs(t_dictionary *boxdict)
{
    // With no such entry, no argument was replaced and the dictionary stays untouched.
    t_object *replaced = nullptr;
    if (!dictionary_entryisdictionary(boxdict, names().replaced_args) ||
        dictionary_getdictionary(boxdict, names().replaced_args, &replaced) != ZOV_ERR_NONE || !replaced)
        return;
    auto *r = reinterpret_cast<t_dictionary *>(replaced);
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(r, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long argc = 0;
        t_atom *argv = nullptr;
        if (dictionary_getatoms(r, keys[i], &argc, &argv) != ZOV_ERR_NONE)
            continue;
        // The expanded value goes before the kept one is appended, so the key ends up with the
        // original atoms alone.
        dictionary_deleteentry(boxdict, keys[i]);
        dictionary_appendatoms(boxdict, keys[i], argc, argv);
    }
    // The keys are given back through r while it is still there: deleting the entry below can free
    // r along with it.
    dictionary_freekeys(r, count, keys);
    dictionary_deleteentry(boxdict, names().replaced_args);
}

// Tries the registered class first and falls back to a placeholder, both when the class is unknown
// and when its constructor returns null. Either way the box goes through offsetObject once.
t_object *makeFromDictionary(t_jpatcher *x, t_dictionary *boxdict, t_symbol *classname)
{
    // The look-up ignores case but construction goes by the registered name, so a class written
    // with other capitals is still made.
    t_class *c = class_findbyname_casefree(x->classnamespace, classname);
    t_symbol *registered = c ? class_nameget(c) : classname;
    t_object *made = nullptr;
    if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY)) {
        t_atom arg = zov::objectAtom(boxdict);
        // The patcher is lent to the constructor through the dictionary: the entry doesn't own it,
        // and it is chucked right after the call, so the caller's dictionary doesn't keep a
        // pointer to x.
        zov::data::appendObjectUsuallyAbsent(boxdict, names().poundP, &x->ob, DICTIONARY_ENTRY_NOT_OWNED);
        made = static_cast<t_object *>(object_new_typed(x->classnamespace, registered, 1, &arg));
        dictionary_chuckentry(boxdict, names().poundP);
        restoreReplacedArgs(boxdict);
    } else if (c) {
        // Classes without the dictionary flag get the patcher as their first argument instead of
        // as an entry.
        t_atom args[2] = {zov::objectAtom(x), zov::objectAtom(boxdict)};
        made = static_cast<t_object *>(object_new_typed(x->classnamespace, registered, 2, args));
    }
    if (made) {
        boxSeams().offsetObject(x, made);
        return made;
    }
    // A placeholder needs a rectangle, so a bare position gets a default size: position 30 40
    // becomes rectangle 30 40 100 20. It is written to boxdict itself, before the placeholder
    // copies it.
    if (!dictionary_hasentry(boxdict, gensym("patching_rect"))) {
        long argc = 0;
        t_atom *argv = nullptr;
        if (dictionary_getatoms(boxdict, gensym("patching_position"), &argc, &argv) == ZOV_ERR_NONE && argc >= 2) {
            t_atom rect[4] = {zov::floatAtom(atom_getfloat(argv)), zov::floatAtom(atom_getfloat(argv + 1)),
                              zov::floatAtom(100.0), zov::floatAtom(20.0)};
            dictionary_appendatoms(boxdict, gensym("patching_rect"), 4, rect);
        }
    }
    t_object *bogus = jpatcher_makejuibogus(x, classname, boxdict);
    if (bogus)
        boxSeams().offsetObject(x, bogus);
    return bogus;
}

/* Only the old box words are called: any other selector would reach a method with other
   argument kinds. */
bool isOldBoxWord(t_symbol *s) { return isBoxWord(s); }

} // namespace

extern "C" {

t_zov_err jpatcher_newobject(t_jpatcher *x, t_symbol *, long argc, t_atom *argv, t_atom *result)
{
    if (!x || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // These three hold until the function returns, on each path, so code run while the box is made
    // finds x bound to the symbol and the patcher's path as the default.
    ConstructionLock hold;
    ScopedBinding patcher(names().poundP, x);
    ScopedDefaultPath path(constructionPath(x));
    t_zov_err code = ZOV_ERR_GENERIC;
    t_object *box = nullptr;
    if (t_dictionary *d = dictionaryIn(argv)) {
        t_object *inner = nullptr;
        // The dictionary may wrap the box under a "box" entry or be the box dictionary itself;
        // both forms are taken.
        t_dictionary *boxdict = dictionary_entryisdictionary(d, names().box) &&
                                        dictionary_getdictionary(d, names().box, &inner) == ZOV_ERR_NONE && inner
                                    ? reinterpret_cast<t_dictionary *>(inner)
                                    : d;
        /* Making the box reads most of its dictionary's keys, one look-up at a time. */
        zov::data::prefetchDictionary(boxdict);
        t_symbol *classname = nullptr;
        code = dictionary_getsym(boxdict, names().zovclass, &classname);
        if (code == ZOV_ERR_NONE && classname) {
            box = makeFromDictionary(x, boxdict, classname);
            // A placeholder counts as success here; the caller gets an error only when the class
            // name can't be read.
            code = ZOV_ERR_NONE;
        } else if (code == ZOV_ERR_NONE) {
            code = ZOV_ERR_GENERIC;
        }
    } else if (atom_gettype(argv) == ATOM_SYMBOL && isOldBoxWord(atom_getsym(argv))) {
        // The word's method gets the whole list, with the word itself still as the first atom.
        box = static_cast<t_object *>(
            object_method(x, atom_getsym(argv), atom_getsym(argv), reinterpret_cast<void *>(argc), argv));
        code = box ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
    }
    if (box)
        restoreSubpatchersOfNewBox(box);
    // Only a caller that asks for the result updates lastbox and the new-object log; a failed box
    // sets lastbox to null.
    if (result) {
        atom_setobj(result, box);
        x->lastbox = box;
        if (box) {
            jpatcher_appendnewobject(x, box);
            if (x->hidenext)
                boxSeams().setHidden(box, 1);
        }
    }
    return code;
}

t_object *jpatcher_makejuibogus(t_jpatcher *x, t_symbol *classname, t_dictionary *boxdict)
{
    if (!x)
        return nullptr;
    // Works on a clone, so the entries added below don't reach the caller's dictionary.
    t_dictionary *copy = boxdict ? static_cast<t_dictionary *>(object_clone(boxdict)) : dictionary_new();
    if (!copy)
        return nullptr;
    dictionary_readonly(copy, 1);
    // Not owned, so freeing the copy below leaves the patcher alone.
    dictionary_appendobject_flags(copy, names().poundP, &x->ob, DICTIONARY_ENTRY_NOT_OWNED);
    dictionary_appendsym(copy, gensym("realclass"), classname ? classname : names().empty);
    t_atom arg = zov::objectAtom(copy);
    t_object *box = nullptr;
    // If the placeholder class isn't registered, box stays null and nothing is posted.
    if (class_findbyname(names().box, gensym("juibogus")))
        box = static_cast<t_object *>(object_new_typed(names().box, gensym("juibogus"), 1, &arg));
    object_free(copy);
    if (box) {
        boxSeams().markPlaceholder(box);
        object_error(box, "%s: no such object", classname ? classname->s_name : "");
    }
    return box;
}

// Compares with the last entry only: a box just logged isn't logged twice in a row, but an earlier
// entry isn't looked for.
void jpatcher_appendnewobject(t_jpatcher *x, t_object *box)
{
    if (!x || !box || !x->newboxes)
        return;
    void *last = nullptr;
    linklist_last(x->newboxes, &last);
    if (last != box)
        linklist_append(x->newboxes, box);
}

// The old entry is dropped first, so the latest change wins: obj-1 to obj-5, then obj-1 to obj-9,
// leaves obj-9. A missing argument or table records nothing and is no error.
t_zov_err jpatcher_appendnamechange(t_jpatcher *x, t_symbol *oldid, t_symbol *newid)
{
    if (!x || !x->renames || !oldid || !newid)
        return ZOV_ERR_NONE;
    dictionary_deleteentry(x->renames, oldid);
    return dictionary_appendsym(x->renames, oldid, newid);
}

// Looks one step only: with obj-1 to obj-5 and obj-5 to obj-7 recorded, obj-1 gives obj-5. An id
// with no entry comes back as it is.
t_symbol *jpatcher_getnamechange(t_jpatcher *x, t_symbol *id)
{
    t_symbol *renamed = nullptr;
    if (x && x->renames && id && dictionary_getsym(x->renames, id, &renamed) == ZOV_ERR_NONE && renamed)
        return renamed;
    return id;
}

} // extern "C"

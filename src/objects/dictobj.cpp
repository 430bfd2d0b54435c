/* Registered dictionaries: the registry calls for external code, dictionary values sent out of
   outlets, and the record that the "dict" box and "dictwrap" share (naming, creation,
   modification notices, freeing).

   The instances are indexed by name, so that a change reaches the holders of one name without
   a walk of every instance. Notices go out from a snapshot taken under the index's lock; each
   holder is looked up again just before its notice, as a "modified" client may free other dict
   objects on the way. */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/classicports.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

namespace {

using namespace zov::objects;

using zov::sym;

// Symbols are interned, so comparing pointers with these fields is enough to compare names
// throughout the code below.
struct Names {
    t_symbol *dictionary = sym("dictionary");
    t_symbol *empty = sym("");
    t_symbol *dict = sym("dict");
    t_symbol *dictwrap = sym("dictwrap");
    t_symbol *modified = sym("modified");
    t_symbol *poundD = sym("#D");
    t_symbol *poundP = sym("#P");
    t_symbol *data = sym("data");
    t_symbol *dirty = sym("dirty");
    t_symbol *read = sym("read");
};

// Built on the first call rather than at load time, so no symbol is looked up before something
// here is actually used. C++ makes that first initialisation safe when several threads arrive
// together.
const Names &names()
{
    static const Names n;
    return n;
}

/* Every dict and dictwrap object, by the name it holds. */
struct Instances {
    // Not recursive: calls that can run client code, such as notices and releases, are made after
    // it is dropped, since a client that came back to the index on the same thread would deadlock.
    std::mutex lock; /* guards byName and live */
    std::unordered_map<t_symbol *, std::vector<t_dictobj *>> byName;
    // Answers whether a pointer taken earlier still belongs to an existing object. An object joins
    // at the end of dictobj_new and leaves at the start of dictobj_free.
    std::unordered_set<t_dictobj *> live;
};

Instances &instances()
{
    static auto *i = new Instances; // used by objects freed at exit
    return *i;
}

// The caller must hold in.lock. A name whose last holder goes is dropped from the map, so the many
// one-off names from symbol_unique do not pile up. An unknown name or an absent x is no error.
void indexRemove(Instances &in, t_dictobj *x, t_symbol *name)
{
    auto found = in.byName.find(name);
    if (found == in.byName.end())
        return;
    auto &v = found->second;
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
    if (v.empty())
        in.byName.erase(found);
}

// Only compares the pointer and never reads through it, so x may already be freed. The answer
// holds for the moment of the call, as the lock is dropped on return.
bool isLive(t_dictobj *x)
{
    Instances &in = instances();
    std::lock_guard<std::mutex> guard(in.lock);
    return in.live.count(x) != 0;
}

/* A patcher's "dirty" setter records nothing: it reads dirty from its undo history, which does
   not hold a dictionary's contents. So a patcher is also told it changed outside that history;
   the attribute is still set, for the clients that watch it. Patchers are changed on the main
   thread: a change made elsewhere finds the patcher by its id there, or not at all if it went. */
void markChanged(t_jpatcher *p)
{
    zov::patcher::markChanged(p);
    object_attr_setlong(p, names().dirty, 1);
}

// Deferred half of markPatcherDirty. The id travels in the symbol argument in place of a pointer,
// as the patcher may be gone by the time this runs.
void markPatcherById(void *, t_symbol *id, long, t_atom *)
{
    if (t_jpatcher *p = jpatcher_frompatcherid(id))
        markChanged(p);
}

void markPatcherDirty(t_dictobj *x)
{
    // An object made outside a patcher has nothing under #P, and then there is nothing to mark.
    t_object *patcher = nullptr;
    if (object_obex_lookup(x, names().poundP, &patcher) != ZOV_ERR_NONE || !patcher)
        return;
    if (!jpatcher_is_patcher(patcher)) {
        object_attr_setlong(patcher, names().dirty, 1);
        return;
    }
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    // A patcher without an id cannot be found again later, so off the main thread its change goes
    // unmarked.
    t_symbol *id = p->patcherid;
    if (systhread_ismainthread())
        markChanged(p);
    else if (id)
        defer(nullptr, zov::asMethod(&markPatcherById), id, 0, nullptr);
}

// Returns a borrowed pointer: no reference is taken, so a caller that keeps the dictionary or runs
// other code meanwhile must retain it. Null stands for both an unused name and a name held by
// another class.
t_dictionary *registeredDictionary(t_symbol *name)
{
    if (!name)
        return nullptr;
    auto *o = static_cast<t_object *>(object_findregistered(names().dictionary, name));
    // External code may register anything under this namespace.
    if (!o || object_classname(o) != names().dictionary)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// Gives one symbol that stands for the registered object, so that it can travel where an object
// atom should not. For a dictionary named foo the fallback spells it obj:dictionary:foo, and
// dictobj_convertatoms turns such symbols back into dictionaries.
t_symbol *safeSymbolFor(t_symbol *name)
{
    if (t_symbol *s = reg_object_singlesym(names().dictionary, name))
        return s;
    error("could not create registered object single symbol for %s", name->s_name);
    return gensym(("obj:dictionary:" + std::string(name->s_name)).c_str());
}

/* Creation step 7: the saved contents of the box being made from a document. */
void restoreEmbedded(t_dictobj *x)
{
    auto *box = reinterpret_cast<t_object *>(names().poundD->s_thing);
    if (!box || !x->dictionary || object_classname(box) != names().dictionary)
        return;
    t_object *data = nullptr;
    // Cloning into the existing dictionary fills it in place, so x keeps the same pointer and the
    // registered name stays valid for its other holders.
    auto *boxDict = reinterpret_cast<t_dictionary *>(box);
    if (dictionary_entryisdictionary(boxDict, names().data) &&
        dictionary_getdictionary(boxDict, names().data, &data) == ZOV_ERR_NONE && data)
        dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(data), x->dictionary);
}

} // namespace

namespace zov::objects {

bool isDictwrap(const t_object *x) { return x && object_classname(const_cast<t_object *>(x)) == names().dictwrap; }

// Moves x to the dictionary registered under name, making one if there is none. A null or empty
// name gets a fresh unique one. On success x owns one reference to the new dictionary and has
// given up the one it held before; if no dictionary can be made, x keeps its old name and
// contents.
void dictobjBind(t_dictobj *x, t_symbol *name)
{
    if (!name || name == names().empty)
        name = symbol_unique();
    if (name == x->name)
        return;
    t_dictionary *held = dictobj_findregistered_retain(name);
    if (!held) {
        t_dictionary *made = dictionary_new();
        if (!made)
            return;
        // The registry frees what it does not keep: a dictionary registered meanwhile comes back
        // retained, a name held by an object of another class comes back null.
        held = static_cast<t_dictionary *>(object_register(names().dictionary, name, made));
        if (!held) {
            object_error(&x->ob, "%s is registered to something that is not a dictionary", name->s_name);
            // A fresh unique name should not collide, so this recursion is expected to end after
            // one step.
            dictobjBind(x, symbol_unique());
            return;
        }
    }
    t_dictionary *before = x->dictionary;
    t_symbol *old = x->name;
    {
        // Name, dictionary and index entry change under one lock, so a snapshot taken in
        // dictobj_modify finds x under either the old name or the new one, never both.
        Instances &in = instances();
        std::lock_guard<std::mutex> guard(in.lock);
        x->name = name;
        x->dictionary = held;
        // During creation x is not live yet, so only its fields are set here; dictobj_new adds the
        // index entry itself. Adding it here too would list x twice and notify it twice.
        if (in.live.count(x)) {
            if (old)
                indexRemove(in, x, old);
            in.byName[name].push_back(x);
        }
    }
    // Released last and outside the lock, because dropping the final reference may free the
    // dictionary and run other code.
    if (before)
        object_release(reinterpret_cast<t_object *>(before));
}

} // namespace zov::objects

extern "C" {

// The name is passed both ways: a null or empty one is replaced by a unique symbol, written back
// before registering. Use the returned pointer rather than d, since a name already taken can yield
// the dictionary registered earlier, or null.
t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name)
{
    if (!d)
        return nullptr;
    t_symbol *n = name && *name && *name != names().empty ? *name : symbol_unique();
    if (name)
        *name = n;
    return static_cast<t_dictionary *>(object_register(names().dictionary, n, d));
}

t_zov_err dictobj_unregister(t_dictionary *d) { return object_unregister(d); }

// The caller owns the reference this takes and gives it back with dictobj_release.
t_dictionary *dictobj_findregistered_retain(t_symbol *name)
{
    t_dictionary *d = registeredDictionary(name);
    if (d)
        object_retain(reinterpret_cast<t_object *>(d));
    return d;
}

t_dictionary *dictobj_findregistered_clone(t_symbol *name)
{
    // The reference is held while cloning, so the source cannot vanish halfway if its other
    // holders let go. The copy is a separate object that belongs to the caller.
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d)
        return nullptr;
    auto *copy = static_cast<t_dictionary *>(object_clone(d));
    dictobj_release(d);
    return copy;
}

t_zov_err dictobj_release(t_dictionary *d)
{
    if (!d)
        return ZOV_ERR_GENERIC;
    return object_release(reinterpret_cast<t_object *>(d));
}

// Null also covers a dictionary registered under a different namespace, so callers can treat it as
// having no usable name.
t_symbol *dictobj_namefromptr(t_dictionary *d)
{
    t_symbol *ns = nullptr, *name = nullptr;
    if (!d || object_findregisteredbyptr(&ns, &name, d) != ZOV_ERR_NONE || ns != names().dictionary)
        return nullptr;
    return name;
}

// Replaces an object atom in place with a symbol and returns 1, or leaves any other atom alone and
// returns 0. With retain set, an unnamed dictionary is registered so that the receiver can find
// it; without it, the atom becomes a mere placeholder text that cannot be turned back into the
// object.
long dictobj_atom_safety_flags(t_atom *a, long retain)
{
    if (!a || a->a_type != ATOM_OBJECT || !a->a_w.w_obj)
        return 0;
    t_object *o = a->a_w.w_obj;
    t_symbol *cls = object_classname(o);
    if (cls == names().dictionary) {
        auto *d = reinterpret_cast<t_dictionary *>(o);
        t_symbol *name = dictobj_namefromptr(d);
        if (name && name != names().empty) {
            // Keeps the dictionary alive for the caller, who must release it; the atom no longer
            // points to it afterwards, so the caller has to save the pointer first.
            if (retain)
                object_retain(o);
            atom_setsym(a, safeSymbolFor(name));
        } else if (!retain) {
            atom_setsym(a, sym("<dictionary-object>"));
        } else {
            t_symbol *made = nullptr;
            dictobj_register(d, &made);
            atom_setsym(a, safeSymbolFor(made));
        }
        return 1;
    }
    if (cls == sym("atomarray"))
        atom_setsym(a, sym("<atomarray-object>"));
    else if (cls == sym("string"))
        atom_setsym(a, sym("<string-object>"));
    else
        atom_setsym(a, sym("<other-object>"));
    return 1;
}

long dictobj_atom_safety(t_atom *a) { return dictobj_atom_safety_flags(a, 0); }

// Sends atoms in a form that receivers can use without holding object pointers. A lone dictionary
// named foo goes out as the pair "dictionary foo"; a longer list that starts with an object is
// sent as a copy with its objects replaced by symbols; everything else passes through unchanged.
// The caller's atoms are not altered.
void dictobj_outlet_atoms_prefix(t_outlet *out, t_symbol *prefix, long argc, t_atom *argv)
{
    if (!out || argc <= 0 || !argv)
        return;
    if (argc == 1 && argv[0].a_type == ATOM_OBJECT) {
        t_dictionary *d = dictionaryOf(argv[0]);
        if (!d) {
            t_atom safe = argv[0];
            dictobj_atom_safety(&safe);
            outlet_atoms_prefix(out, prefix, 1, &safe);
            return;
        }
        t_symbol *name = dictobj_namefromptr(d);
        if (!name || name == names().empty)
            dictobj_register(d, &name);
        // A receiver may drop other references during the send, so one is held until it returns.
        object_retain(reinterpret_cast<t_object *>(d));
        t_atom pair[2] = {zov::symbolAtom(names().dictionary), zov::symbolAtom(name)};
        outlet_atoms_prefix(out, prefix, 2, pair);
        object_release(reinterpret_cast<t_object *>(d));
        return;
    }
    if (argc > 1 && argv[0].a_type == ATOM_OBJECT) {
        // The references taken for the send are given back once it returns: a receiver that
        // keeps a dictionary retains it itself.
        std::vector<t_atom> copy(argv, argv + argc);
        std::vector<t_object *> taken;
        for (t_atom &a : copy) {
            // Read before the conversion below, which overwrites the atom with a symbol.
            t_object *o = a.a_type == ATOM_OBJECT ? a.a_w.w_obj : nullptr;
            if (dictobj_atom_safety_flags(&a, 1) && o && object_classname(o) == names().dictionary)
                taken.push_back(o);
        }
        outlet_atoms_prefix(out, prefix, static_cast<long>(copy.size()), copy.data());
        for (t_object *o : taken)
            object_release(o);
        return;
    }
    outlet_atoms_prefix(out, prefix, argc, argv);
}

void dictobj_outlet_atoms(t_outlet *out, long argc, t_atom *argv)
{
    dictobj_outlet_atoms_prefix(out, nullptr, argc, argv);
}

// Works in place and gives the caller copies of its own: dictionaries, strings and the contents of
// a dictwrap are cloned, and so is a dictionary named by an obj: symbol. Objects of other classes
// stay as they are, as does an atom whose clone fails.
void dictobj_convertatoms(long argc, t_atom *argv)
{
    if (argc <= 0 || !argv)
        return;
    for (long i = 0; i < argc; ++i) {
        t_atom &a = argv[i];
        t_object *o = a.a_type == ATOM_OBJECT ? a.a_w.w_obj : nullptr;
        if (a.a_type == ATOM_SYMBOL && a.a_w.w_sym) {
            t_symbol *ns = nullptr, *name = nullptr;
            // The cheap prefix test spares ordinary symbols the split and the registry lookup.
            if (std::strncmp(a.a_w.w_sym->s_name, "obj:", 4) == 0 &&
                reg_object_singlesym_split(a.a_w.w_sym, &ns, &name) == ZOV_ERR_NONE && ns == names().dictionary)
                o = reinterpret_cast<t_object *>(registeredDictionary(name));
        }
        if (!o)
            continue;
        t_symbol *cls = object_classname(o);
        t_object *copy = o;
        if (cls == names().dictwrap) {
            t_dictionary *held = reinterpret_cast<t_dictobj *>(o)->dictionary;
            copy = held ? static_cast<t_object *>(object_clone(held)) : nullptr;
        } else if (cls == names().dictionary || cls == sym("string")) {
            copy = static_cast<t_object *>(object_clone(o));
        }
        if (copy)
            atom_setobj(&a, copy);
    }
}

// Announces a change in two rounds: first to clients of the dictionary itself, then to every
// object holding the same name as x. A null changed means the dictionary x holds; if another one
// is passed, both are notified.
void dictobj_modify(t_object *ox, t_dictionary *changed)
{
    auto *x = reinterpret_cast<t_dictobj *>(ox);
    if (!x)
        return;
    t_dictionary *held = x->dictionary;
    if (!changed)
        changed = held;
    if (changed)
        object_notify(changed, names().modified, nullptr);
    if (held && changed != held)
        object_notify(held, names().modified, nullptr);
    std::vector<t_dictobj *> holders;
    {
        Instances &in = instances();
        std::lock_guard<std::mutex> guard(in.lock);
        auto found = in.byName.find(x->name);
        if (found != in.byName.end())
            holders = found->second;
    }
    for (t_dictobj *h : holders) {
        if (!isLive(h))
            continue;
        // Read before the notice, since h may be gone after it.
        const bool embed = h->embed;
        object_notify(h, names().modified, nullptr);
        // A client told "modified" may have freed h.
        if (embed && isLive(h))
            markPatcherDirty(h);
    }
}

// Builds either class from one routine, chosen by the creation symbol. The object enters the index
// only at the very end, so no notice reaches it half built.
void *dictobj_new(t_symbol *s, long argc, t_atom *argv)
{
    const bool wrap = s == names().dictwrap;
    t_class *c = class_findbyname(sym(wrap ? "nobox" : "box"), wrap ? names().dictwrap : names().dict);
    if (!c)
        return nullptr;
    if (!argv)
        argc = 0;
    // The attribute calls take a short, so a list of 40000 atoms is cut to 32767 instead of
    // wrapping to a negative count.
    const short count = argc > 32767 ? 32767 : static_cast<short>(argc);
    // Counts the plain arguments before the first attribute: in "foo bar.json @embed 1" it is 2,
    // giving foo as the name and bar.json as the file.
    const long leading = attr_args_offset(count, argv);
    t_symbol *chosen = symbol_unique();
    auto *x = static_cast<t_dictobj *>(object_alloc(c));
    if (!x)
        return nullptr;
    if (!wrap) {
        for (int i = 3; i >= 1; --i)
            x->outlets[i] = outlet_new(x, nullptr);
        x->outlets[0] = outlet_new(x, "dictionary");
        x->proxy = proxy_new(x, 1, &x->inletnum);
    }
    bool fromDictionary = false;
    t_symbol *file = nullptr;
    auto textOf = [](const t_atom &a) -> t_symbol * {
        if (a.a_type == ATOM_SYMBOL)
            return a.a_w.w_sym;
        if (t_string *str = zov::data::stringInAtom(&a))
            return gensym(string_getptr(str) ? string_getptr(str) : "");
        return nullptr;
    };
    if (leading >= 1) {
        if (t_dictionary *d = dictionaryOf(argv[0])) {
            fromDictionary = true;
            // An unregistered dictionary gives null here, which dictobjBind later turns into a
            // unique name.
            chosen = dictobj_namefromptr(d);
        } else if (t_symbol *first = textOf(argv[0])) {
            chosen = first;
            if (leading >= 2)
                file = textOf(argv[1]);
        }
    }
    attr_args_process(x, count, argv);
    // An attribute among the arguments may already have set a name, and that one wins over the
    // plain argument.
    if (!x->name)
        dictobjBind(x, chosen);
    if (!x->dictionary) {
        object_free(x);
        return nullptr;
    }
    // An object made from a passed dictionary shares that content, which saved box data must not
    // overwrite.
    if (!fromDictionary)
        restoreEmbedded(x);
    if (file) {
        t_atom a = zov::symbolAtom(file);
        dictobjDeferRead(x, names().read, 1, &a);
    }
    Instances &in = instances();
    std::lock_guard<std::mutex> guard(in.lock);
    in.live.insert(x);
    in.byName[x->name].push_back(x);
    return x;
}

// Leaves the index before anything is torn down, so that isLive turns false and a running
// dictobj_modify skips x instead of touching a dying object.
void dictobj_free(t_object *ox)
{
    auto *x = reinterpret_cast<t_dictobj *>(ox);
    {
        Instances &in = instances();
        std::lock_guard<std::mutex> guard(in.lock);
        in.live.erase(x);
        if (x->name)
            indexRemove(in, x, x->name);
    }
    if (x->text) {
        object_free(x->text);
        x->text = nullptr;
    }
    if (x->dictionary) {
        t_dictionary *d = x->dictionary;
        // Each field is cleared before its object goes, so code run by the release that looks at x
        // finds null rather than a stale pointer. The registered dictionary itself survives while
        // others still hold references.
        x->dictionary = nullptr;
        object_release(reinterpret_cast<t_object *>(d));
    }
    if (x->editor) {
        t_object *editor = x->editor;
        x->editor = nullptr;
        object_free(editor);
    }
    if (x->proxy) {
        object_free(x->proxy);
        x->proxy = nullptr;
    }
}

} // extern "C"

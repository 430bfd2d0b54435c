/* Attributes seen from classes and objects: finding an attribute, reaching it as a message,
   reading and writing it through the attribute's own get and set methods, and attributes of
   one object only. Attribute records are objects that answer "getname", "getmethod",
   "usercanget", "usercanset", "getflags" and "setflags". */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeorder.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/classinternals.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectseams.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

// Set by markDirty after each write made through setFoundAttribute; the other flag bits are kept.
enum : t_atom_long { ATTR_FLAG_DIRTY = 0x20000000 };

using AttrGetMethod = t_zov_err (*)(void *, t_object *, long *, t_atom **);
using AttrSetMethod = t_zov_err (*)(void *, t_object *, long, t_atom *);
using AttrGetHook = t_object *(*)(t_object *, t_symbol *);
using AttrTargetHook = void *(*)(t_object *, t_symbol *);
using AttrNamesHook = t_zov_err (*)(t_object *, long *, t_symbol ***);
using DumpoutMethod = void *(*)(t_object *, t_symbol *, long, t_atom *);

t_object *lookupAttribute(t_hashtab *table, t_symbol *name)
{
    t_object *attr = nullptr;
    if (table && name)
        hashtab_lookup(table, name, &attr);
    return attr;
}

t_hashtab *ownAttributes(t_object *x)
{
    // The object's own attributes live in a table in its store, under "attributes". An object that
    // was never given one has no table, and the null answered here means just that.
    t_object *table = nullptr;
    if (zov::objectSeams().storeLookup(x, names().attributes, &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

/* A hook method of the class, looked up once and remembered in the class record. Threads may
   look it up at once; each stores the same answer, so the cache needs atomicity only. The
   selector's name is read only for that first look-up. */
method cachedHook(t_object *x, method t_class::*cache, t_symbol *zov::object::Names::*selector)
{
    t_class *c = zov::classOfObject(x);
    if (!c)
        return nullptr;
    // The cache has three states: null for not looked up yet, CLASS_HOOK_NONE for looked up and
    // absent, anything else for the hook. Without the middle state, a class lacking the hook would
    // be searched again on every attribute access. The answer found for one object serves its
    // whole class, so a hook method added after the first look-up is not noticed.
    std::atomic_ref<method> cached(c->*cache);
    method hook = cached.load(std::memory_order_relaxed);
    if (!hook) {
        hook = zov::objectSeams().functionOf(x, names().*selector);
        cached.store(hook ? hook : CLASS_HOOK_NONE, std::memory_order_relaxed);
    }
    return hook == CLASS_HOOK_NONE ? nullptr : hook;
}

t_symbol *attributeName(t_object *attr)
{
    // A missing and an empty name both become null, which makes object_addattr refuse the
    // attribute and class_dumpout_wrap pass over it.
    auto *name = static_cast<t_symbol *>(object_method(attr, names().getname));
    return name && name != names().empty ? name : nullptr;
}

/* True when the attribute answers selector with the given function of this system's
   attribute classes, which can then be called without the dispatch around it. */
bool answersWith(t_object *attr, t_symbol *selector, method function)
{
    t_class *c = zov::classOfObject(attr);
    // Classes flagged CLASS_FLAG_OBJECT_METHOD are left to the full dispatch, whatever their
    // record says.
    if (!c || (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD))
        return false;
    // Compares function pointers, so an attribute class with a method of its own for the selector
    // fails the test and goes through object_method.
    t_messlist *m = zov::classRecord(c, selector);
    return m && m->m_fun == function;
}

/* The names are handed in by callers that ask for them once for several uses: each set of an
   attribute comes through here. */
method accessorOf(t_object *attr, bool get, const zov::object::Names &n = names())
{
    // The selector chosen here is the argument to "getmethod": the attribute is asked which
    // function reads or writes it, and the caller then invokes that function directly.
    t_symbol *which = get ? n.get : n.set;
    if (answersWith(attr, n.getmethod, function_cast<method>(&attr_getmethod)))
        return attr_getmethod(reinterpret_cast<t_attr *>(attr), which);
    return function_cast<method>(object_method(attr, n.getmethod, which));
}

void markDirty(t_object *attr, const zov::object::Names &n)
{
    // The short way needs both functions to be the known ones, because the flags are read by one
    // and written by the other. Otherwise both go through dispatch, where the flags travel as a
    // pointer-sized value.
    if (answersWith(attr, n.getflags, function_cast<method>(&attr_getflags)) &&
        answersWith(attr, n.setflags, function_cast<method>(&attr_setflags))) {
        auto *a = reinterpret_cast<t_attr *>(attr);
        attr_setflags(a, attr_getflags(a) | ATTR_FLAG_DIRTY);
        return;
    }
    auto flags = reinterpret_cast<t_atom_long>(object_method(attr, n.getflags));
    object_method(attr, n.setflags, reinterpret_cast<void *>(flags | ATTR_FLAG_DIRTY));
}

/* The attribute an object (or the object inside it, when it is an object box) has; *owner is
   the object that has it. */
t_object *findAttribute(t_object *x, t_symbol *name, t_object **owner, bool *throughBox)
{
    *owner = x;
    *throughBox = false;
    if (!x)
        return nullptr;
    // An attribute of the box itself hides one of the same name on the object inside.
    if (t_object *attr = object_attr_get(x, name))
        return attr;
    t_object *inside = zov::objectSeams().objectInBox(x);
    if (!inside || inside == x)
        return nullptr;
    *owner = inside;
    *throughBox = true;
    // owner and throughBox already point to the inner object here, even if this look-up finds
    // nothing, so callers must test the answer before they use them.
    return object_attr_get(inside, name);
}

void appendKeys(t_hashtab *table, std::vector<t_symbol *> &names)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return;
    // Names already listed are skipped. If the class gives a and b and the object's own table
    // holds b and c, the list becomes a, b, c. The key array is a copy that has to be freed here.
    for (long i = 0; i < count; ++i)
        if (std::find(names.begin(), names.end(), keys[i]) == names.end())
            names.push_back(keys[i]);
    sysmem_freeptr(keys);
}

t_zov_err readAttribute(t_object *x, t_symbol *name, long *argc, t_atom **argv)
{
    t_object *owner = nullptr;
    bool throughBox = false;
    t_object *attr = findAttribute(x, name, &owner, &throughBox);
    if (!attr)
        return ZOV_ERR_GENERIC;
    method get = accessorOf(attr, true);
    if (!get)
        return ZOV_ERR_GENERIC;
    // The getter works on the target, not necessarily on the owner: a class with an
    // "attr_gettarget" hook can keep the value in another object. A count of 0 with a null array
    // asks the getter to allocate, and the caller then frees the atoms.
    return function_cast<AttrGetMethod>(get)(object_attr_gettarget(owner, name), attr, argc, argv);
}

/* The set and its notifications once the attribute is found, on owner, through o. */
t_zov_err setFoundAttribute(t_object *o, t_object *owner, bool throughBox, t_symbol *attrname, t_object *attr,
                            long argc, t_atom *argv)
{
    const zov::object::Names &n = names();
    method set = accessorOf(attr, false, n);
    if (!set)
        return ZOV_ERR_GENERIC;
    // Found before the setter runs, since the same target decides below who is notified.
    void *target = object_attr_gettarget(owner, attrname);
    // The setter's result is only handed back; the dirty mark and the notifications follow
    // whatever it is.
    t_zov_err result = function_cast<AttrSetMethod>(set)(target, attr, argc, argv);
    markDirty(attr, n);
    /* Found through an object box, the box is told; found on the object itself, the object
       and the object that holds the storage. */
    object_notify(o, n.attr_modified, attr);
    // A plain object whose storage is its own is told once; one that redirects to another target
    // gets one message itself and a second goes to the target; behind a box only the box is told.
    if (!throughBox && target != o)
        object_notify(target, n.attr_modified, attr);
    return result;
}

} // namespace

extern "C" {

t_object *class_attr_get(t_class *c, t_symbol *attrname)
{
    return c ? lookupAttribute(c->c_attributes, attrname) : nullptr;
}

method class_attr_method(t_class *c, t_symbol *s, void **attr, long *get)
{
    if (!c || !s || (zov::classFlags(c) & CLASS_FLAG_NOATTRIBUTES))
        return nullptr;
    // The prefix alone decides the direction: "getattrint" looks up attrint and yields its getter,
    // "attrint" yields its setter. When no attribute is found, attr and get are left untouched, so
    // callers should test the returned method first.
    bool isGet = std::strncmp(s->s_name, "get", 3) == 0;
    t_object *found = class_attr_get(c, isGet ? gensym(s->s_name + 3) : s);
    if (!found)
        return nullptr;
    if (attr)
        *attr = found;
    if (get)
        *get = isGet;
    return accessorOf(found, isGet);
}

method object_attr_method(t_object *x, t_symbol *methodname, void **attr, long *get)
{
    t_class *c = object_class(x);
    if (!c || !methodname || (zov::classFlags(c) & CLASS_FLAG_NOATTRIBUTES))
        return nullptr;
    // The class's attributes come first, and only if they give no method is the object's own table
    // searched by the same prefix rule. The "attr_get" hook takes no part in finding a method.
    if (method m = class_attr_method(c, methodname, attr, get))
        return m;
    t_hashtab *own = ownAttributes(x);
    if (!own)
        return nullptr;
    bool isGet = std::strncmp(methodname->s_name, "get", 3) == 0;
    t_object *found = lookupAttribute(own, isGet ? gensym(methodname->s_name + 3) : methodname);
    if (!found)
        return nullptr;
    if (attr)
        *attr = found;
    if (get)
        *get = isGet;
    return accessorOf(found, isGet);
}

t_object *object_attr_get(t_object *x, t_symbol *attrname)
{
    t_class *c = zov::classOfObject(x);
    if (!c || !attrname)
        return nullptr;
    // Three sources in order: the object's own table, so an attribute added to one object hides
    // the class's of that name; then the class; and last the class's "attr_get" hook, which can
    // supply attributes that are in neither table.
    if (t_object *attr = lookupAttribute(ownAttributes(x), attrname))
        return attr;
    if (t_object *attr = class_attr_get(c, attrname))
        return attr;
    if (method hook = cachedHook(x, &t_class::c_attr_gethook, &zov::object::Names::attr_get))
        return function_cast<AttrGetHook>(hook)(x, attrname);
    return nullptr;
}

void *object_attr_gettarget(t_object *x, t_symbol *attrname)
{
    if (method hook = cachedHook(x, &t_class::c_attr_gettargethook, &zov::object::Names::attr_gettarget)) {
        // A hook may answer null for names it does not redirect; the object itself is then the
        // target.
        if (void *target = function_cast<AttrTargetHook>(hook)(x, attrname))
            return target;
    }
    return x;
}

t_zov_err object_attr_getnames(void *x, long *argc, t_symbol ***argv)
{
    auto *o = static_cast<t_object *>(x);
    t_class *c = object_class(o);
    if (!c || !argc || !argv)
        return ZOV_ERR_INVALID_PTR;
    // Success with argc and argv left as they were, so a caller has to set them to 0 and null
    // beforehand.
    if (zov::classFlags(c) & CLASS_FLAG_NOATTRIBUTES)
        return ZOV_ERR_NONE;
    // A hook replaces the whole list, including the names from the object's own table.
    if (method hook = cachedHook(o, &t_class::c_attr_getnameshook, &zov::object::Names::attr_getnames))
        return function_cast<AttrNamesHook>(hook)(o, argc, argv);
    return zov::object::listAttributeNames(o, argc, argv);
}

} // extern "C"

namespace zov::object {

t_zov_err listAttributeNames(t_object *o, long *argc, t_symbol ***argv)
{
    // The object must have a class, as its record is read without a check. Class names keep the
    // order attributeNamesInOrder gives them, and the object's own are appended.
    std::vector<t_symbol *> found = attributeNamesInOrder(object_class(o)->c_attributes);
    appendKeys(ownAttributes(o), found);
    *argc = 0;
    *argv = nullptr;
    if (found.empty())
        return ZOV_ERR_NONE;
    *argv = reinterpret_cast<t_symbol **>(sysmem_newptr(found.size() * sizeof(t_symbol *)));
    // The count is still 0 at this point, so a caller that ignores the error sees an empty list.
    // On success the array belongs to the caller, who frees it with sysmem_freeptr.
    if (!*argv)
        return ZOV_ERR_OUT_OF_MEM;
    std::copy(found.begin(), found.end(), *argv);
    *argc = static_cast<long>(found.size());
    return ZOV_ERR_NONE;
}

} // namespace zov::object

t_zov_err zov::setAttributeOfItsOwn(t_object *x, t_symbol *attrname, t_object *attr, long argc, t_atom *argv)
{
    // For callers that already hold the attribute: there is no look-up and no search inside a box,
    // and x is both the owner and the first to be notified.
    return setFoundAttribute(x, x, false, attrname, attr, argc, argv);
}

extern "C" {

long object_attr_usercanset(t_object *x, t_symbol *attrname)
{
    t_object *attr = object_attr_get(x, attrname);
    // A missing attribute answers 0, the same as one that may not be set. The search does not go
    // into a box, unlike that of object_attr_setvalueof.
    return attr ? reinterpret_cast<long>(object_method(attr, names().usercanset)) : 0;
}

long object_attr_usercanget(t_object *x, t_symbol *attrname)
{
    t_object *attr = object_attr_get(x, attrname);
    return attr ? reinterpret_cast<long>(object_method(attr, names().usercanget)) : 0;
}

t_zov_err object_attr_getvalueof(void *x, t_symbol *attrname, long *argc, t_atom **argv)
{
    return readAttribute(static_cast<t_object *>(x), attrname, argc, argv);
}

t_zov_err object_attr_setvalueof(void *x, t_symbol *attrname, long argc, t_atom *argv)
{
    auto *o = static_cast<t_object *>(x);
    t_object *owner = nullptr;
    bool throughBox = false;
    t_object *attr = findAttribute(o, attrname, &owner, &throughBox);
    if (!attr)
        return ZOV_ERR_GENERIC;
    return setFoundAttribute(o, owner, throughBox, attrname, attr, argc, argv);
}

t_zov_err object_addattr(t_object *x, t_object *attr)
{
    if (!x || !attr)
        return ZOV_ERR_INVALID_PTR;
    t_symbol *name = attributeName(attr);
    if (!name)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *own = ownAttributes(x);
    // The table is made with the first attribute, so objects without attributes of their own carry
    // none.
    if (!own) {
        own = hashtab_new(3);
        if (!own)
            return ZOV_ERR_GENERIC;
        if (zov::objectSeams().storeValue(x, names().attributes, reinterpret_cast<t_object *>(own)) !=
            ZOV_ERR_NONE) {
            // The store did not take the table, so it is freed here. The attribute has not been
            // entered anywhere yet and remains the caller's.
            object_free(own);
            return ZOV_ERR_GENERIC;
        }
    }
    hashtab_store(own, name, attr);
    object_notify(x, names().attr_added, attr);
    return ZOV_ERR_NONE;
}

t_zov_err object_deleteattr(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *own = ownAttributes(x);
    if (!own)
        return ZOV_ERR_GENERIC;
    if (t_object *attr = lookupAttribute(own, attrname)) {
        // Sent while the attribute is still in the table, so that receivers can look it up and
        // read it.
        object_notify(x, names().attr_deleted, attr);
        hashtab_delete(own, attrname);
    }
    // An unknown name counts as success as long as the object has a table; only an object without
    // one gives an error.
    return ZOV_ERR_NONE;
}

t_zov_err object_chuckattr(t_object *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *own = ownAttributes(x);
    if (!own)
        return ZOV_ERR_GENERIC;
    // Takes the entry out by hashtab_chuckkey and, unlike object_deleteattr, sends no
    // notification.
    hashtab_chuckkey(own, attrname);
    return ZOV_ERR_NONE;
}

t_zov_err object_attrhash_apply(t_object *x, t_hashtab *table)
{
    if (!x || !table)
        return ZOV_ERR_INVALID_PTR;
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < count; ++i) {
        t_object *attr = lookupAttribute(table, keys[i]);
        // The object gets clones, so the attributes in the given table stay there and one table
        // can be applied to many objects. An attribute that yields no clone is passed over without
        // failing the call.
        if (auto *clone = static_cast<t_object *>(attr ? object_method(attr, names().object_clone) : nullptr))
            object_addattr(x, clone);
    }
    sysmem_freeptr(keys);
    return ZOV_ERR_NONE;
}

t_zov_err class_dumpout_wrap(t_class *c)
{
    if (!c || !c->c_attributes)
        return ZOV_ERR_GENERIC;
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(c->c_attributes, &count, &keys) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < count; ++i) {
        t_object *attr = class_attr_get(c, keys[i]);
        t_symbol *name = attr ? attributeName(attr) : nullptr;
        // Attributes that users may not read get no "get" message.
        if (!name || !object_method(attr, names().usercanget))
            continue;
        // An attribute called attrint gives the class a method "getattrint"; object_attr_dumpout
        // later cuts the prefix off again to find the attribute, so both must keep to the same
        // three letters.
        t_symbol *selector = zov::object::symbolFromFormat("get%s", name->s_name);
        class_addmethod(c, function_cast<method>(&object_attr_dumpout), selector->s_name, ATOM_VARLIST, 0);
    }
    sysmem_freeptr(keys);
    return ZOV_ERR_NONE;
}

t_zov_err object_attr_dumpout(t_object *x, t_symbol *s)
{
    // At least four characters are needed, since "get" alone names no attribute.
    if (!s || std::strlen(s->s_name) < 4 || std::strncmp(s->s_name, "get", 3) != 0)
        return ZOV_ERR_GENERIC;
    t_symbol *name = gensym(s->s_name + 3);
    long count = 0;
    t_atom *atoms = nullptr;
    if (object_attr_getvalueof(x, name, &count, &atoms) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // The count is widened to pointer size for the untyped call. The atoms are freed right
    // afterwards, so a "dumpout" method has to copy whatever it wants to keep.
    object_method(x, names().dumpout, name, reinterpret_cast<void *>(count), atoms);
    sysmem_freeptr(atoms);
    return ZOV_ERR_NONE;
}

void object_attr_getdump(t_object *x, t_symbol *s, long, t_atom *)
{
    // Looked up first, so that no value is read or allocated for an object that has nowhere to
    // send it.
    method dumpout = zov::objectSeams().functionOf(x, names().dumpout);
    // Three characters are enough to keep the step past the prefix within the string.
    if (!dumpout || !s || std::strlen(s->s_name) < 3)
        return;
    t_symbol *name = gensym(s->s_name + 3);
    long count = 0;
    t_atom *atoms = nullptr;
    if (object_attr_getvalueof(x, name, &count, &atoms) != ZOV_ERR_NONE)
        return;
    // Called directly with typed arguments, as the method is already in hand. The atoms live only
    // until it returns.
    function_cast<DumpoutMethod>(dumpout)(x, name, count, atoms);
    sysmem_freeptr(atoms);
}

} // extern "C"

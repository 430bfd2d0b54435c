/* Making and filling class records: the message list, the constructor record, methods,
   typed wrappers, and the attribute and extra tables. */
#include "object/classes.h"

#include <cstdarg>
#include <cstring>

#include "kernel/console.h"
#include "kernel/dispatchcache.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeorder.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/objects.h"
#include "object/objectseams.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

// Limits on the type codes kept in a record. Seven codes still leave a zero byte after them in the
// type array, whose first 8 bytes newMessageList fills with the class tag.
enum { MAX_METHOD_TYPES = 7, MAX_CONSTRUCTOR_TYPES = 6 };

// Kept per thread, so a value set on one thread is not seen by another.
thread_local t_class *inheritanceStack = nullptr;

/* Up to max codes of a variadic type list ended by 0; answers how many were taken. */
int readTypes(va_list args, char *types, int max)
{
    int count = 0;
    // Stops at max without looking at what follows, so a full list and a longer one give the same
    // count.
    while (count < max) {
        int code = va_arg(args, int);
        if (!code)
            break;
        types[count++] = static_cast<char>(code);
    }
    return count;
}

// The first code is the named parameter of class_new and the rest come from its variable
// arguments. No end mark is written; the record must arrive zeroed.
void fillConstructorTypes(char *types, short first, va_list args)
{
    int count = 0;
    int code = first;
    while (code && count < MAX_CONSTRUCTOR_TYPES) {
        types[count++] = static_cast<char>(code);
        /* A variable list, a not-callable code or a variable list with a result ends the
           list and stays in it. */
        if (code == ATOM_VARLIST || code == ATOM_NOTCALLABLE || code == ATOM_VARLIST_RESULT)
            break;
        // Fetched before the loop tests the count again, so a list of six codes still needs its
        // closing 0. After one of the ending codes above nothing more is read.
        code = va_arg(args, int);
    }
}

// Makes the smallest valid list: slot 0 identifies the class, slot 1 answers "classname", and slot
// 2 stays zero as the end mark that walks stop at.
t_messlist *newMessageList(t_class *c)
{
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear(3 * sizeof(t_messlist)));
    if (!list)
        return nullptr;
    // Slot 0 holds the class pointer where other slots hold a name, which is why searches begin at
    // slot 1.
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    uint64_t tag = OBJECT_CLASS_TAG;
    std::memcpy(list[0].m_type, &tag, sizeof tag);
    list[1].m_sym = names().classname;
    list[1].m_fun = function_cast<method>(&object_classname);
    list[1].m_type[0] = ATOM_NOTCALLABLE;
    return list;
}

/* Inside a MethodsChange, where the list does not change under the walk. */
t_messlist *firstRecordNamed(t_class *c, t_symbol *s)
{
    for (t_messlist *m = c->c_messlist + 1; m->m_sym; ++m) {
        if (m->m_sym == s)
            return m;
    }
    return nullptr;
}

// Null both when the class has no extra table yet and when nothing is stored under the name.
t_hashtab *extraTable(t_class *c, t_symbol *name)
{
    return static_cast<t_hashtab *>(class_extra_lookup(c, name));
}

/* The named table of the extra table, made on first use. */
t_hashtab *stickyTable(t_class *c, t_symbol *stickyname)
{
    if (t_hashtab *table = extraTable(c, stickyname))
        return table;
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return nullptr;
    // The table belongs to the class only once it is stored; if that fails, it has to be freed
    // here.
    if (class_extra_store(c, stickyname, reinterpret_cast<t_object *>(table)) != ZOV_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

// Makes the extra table on first use; false only when it cannot be made.
bool ensureExtraTable(t_class *c)
{
    if (!c->c_extra)
        c->c_extra = hashtab_new(0);
    return c->c_extra != nullptr;
}

// The pointer is looked up among the live objects first, so a table that is already gone is not
// freed again.
void freeIfLiveObject(void *table)
{
    if (zov::live_object_contains(table))
        object_free(table);
}

/* The record of c for s without the dispatch cache: small lists are scanned, large ones
   found through the method table. A change of methods may run meanwhile (see putRecord):
   the list is read as it was published, each name before the rest of its record. */
t_messlist *recordOf(t_class *c, t_symbol *s)
{
    t_messlist *list = zov::messageListOf(c);
    // The count includes slot 0, "classname" and the end mark, so it is higher than the number of
    // added methods. It only chooses the way of searching.
    if (c->c_methods && __atomic_load_n(&c->c_messcount, __ATOMIC_RELAXED) >= 21) {
        if (t_object *mo = class_getmethod_object(c, s))
            return method_object_getmesslist(reinterpret_cast<t_method_object *>(mo));
        /* "classname" is made with the list, not by class_addmethod, so the table lacks it. */
        return s == list[1].m_sym ? &list[1] : nullptr;
    }
    for (t_messlist *m = list + 1;; ++m) {
        t_symbol *name = __atomic_load_n(&m->m_sym, __ATOMIC_ACQUIRE);
        if (!name)
            return nullptr;
        if (name == s)
            return m;
    }
}

/* Whether a change to the extra table under name changes what the class answers. */
bool holdsMethods(t_symbol *name)
{
    return name == names().methods;
}

} // namespace

namespace zov::object {

// Makes the method object for a record and puts it in the class's "methods" table, in place of an
// earlier one of the same name. If the object cannot be made, the table stays as it was.
void storeMethodObject(t_class *c, const t_messlist *record)
{
    t_method_object *mo = method_object_new_messlist(const_cast<t_messlist *>(record));
    if (!mo)
        return;
    const ObjectSeams &seams = objectSeams();
    // Done before the object is stored, so that whoever finds it in the table sees it with its
    // sticky attributes.
    if (t_hashtab *sticky = extraTable(c, names().sticky_method))
        seams.applySticky(sticky, &mo->ob);
    t_object *earlier = nullptr;
    t_hashtab *methods = extraTable(c, names().methods);
    if (methods)
        hashtab_lookup(methods, record->m_sym, &earlier);
    // An earlier entry counts as overridden only in a class with a superclass; in other classes it
    // is merely replaced.
    if (earlier && c->c_superclass)
        seams.markOverridden(&mo->ob, earlier);
    if (earlier) {
        /* Dispatch on another thread may have just found the one replaced and still be
           reading its record: it is kept, not freed. */
        hashtab_store_safe(methods, record->m_sym, &mo->ob);
        retireMethodObject(c, earlier);
        return;
    }
    /* Until the table class exists (early start-up) there is nowhere to keep it. */
    if (class_sticky(c, names().methods, record->m_sym, &mo->ob) != ZOV_ERR_NONE)
        object_free(mo);
}

// Gives a method object to each listed record that lacks one and leaves existing ones alone, so it
// can run again without harm.
void fillMissingMethodObjects(t_class *c)
{
    t_hashtab *methods = extraTable(c, names().methods);
    // Starts at slot 2, past the class slot and "classname", which has no method object.
    for (t_messlist *m = c->c_messlist + 2; m->m_sym; ++m) {
        t_object *existing = nullptr;
        if (!methods || hashtab_lookup(methods, m->m_sym, &existing) != ZOV_ERR_NONE)
            storeMethodObject(c, m);
        // Fetched again because storing the first method object may just have created the table.
        methods = extraTable(c, names().methods);
    }
}

} // namespace zov::object

extern "C" {

// Answers null whatever the object. class_method hands it out for messages a class lacks, so its
// result can be called without a test.
void *method_false(void *) { return nullptr; }

void *method_true(void *) { return reinterpret_cast<void *>(1); }

// Makes an unregistered class with a constructor record and a list that answers "classname". The
// types after the size describe the constructor's arguments. Null when memory runs out.
t_class *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...)
{
    auto *c = reinterpret_cast<t_class *>(sysmem_newptrclear(sizeof(t_class)));
    if (!c)
        return nullptr;
    c->c_sym = gensym(name ? name : "");
    c->c_freefun = mfree;
    c->c_size = size;
    c->c_filename = c->c_sym;
    c->c_menufun = mmenu;
    c->c_newmess = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    // Skipped when the constructor record is missing, so that the single test below covers both
    // allocations.
    c->c_messlist = c->c_newmess ? newMessageList(c) : nullptr;
    if (!c->c_messlist) {
        post("class_new: could not allocate messlist handle");
        sysmem_freeptr(c->c_newmess);
        sysmem_freeptr(c);
        return nullptr;
    }
    // The three slots newMessageList filled, end mark included.
    c->c_messcount = 3;
    c->c_newmess->m_sym = c->c_sym;
    c->c_newmess->m_fun = mnew;
    va_list args;
    va_start(args, type);
    fillConstructorTypes(c->c_newmess->m_type, type, args);
    va_end(args);
    // Starts the share group that class_free later leaves to learn whether the list and tables may
    // go.
    zov::object::shareGroupStart(c);
    return c;
}

// Adds a method or replaces the one of the same name: first the record in the list, then its
// method object, then the cached answers are dropped. The types must end with 0.
t_zov_err class_addmethod(t_class *c, method m, const char *name, ...)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    // Zeroed, so the codes read into it are followed by an end mark.
    t_messlist record{};
    record.m_sym = gensym(name ? name : "");
    record.m_fun = m;
    va_list args;
    va_start(args, name);
    int taken = readTypes(args, record.m_type, MAX_METHOD_TYPES);
    va_end(args);
    if (taken == MAX_METHOD_TYPES)
        bug("class_addmethod: too many args!");

    // Lives until the return, so list, table and cache change as one step with respect to other
    // changes of methods.
    zov::object::MethodsChange change;
    // The list of a class with this flag is left as it is; a method added later is reachable
    // through the method object alone.
    if (!(c->c_flags & CLASS_FLAG_REGISTERED_FIXED)) {
        t_hashtab *methods = extraTable(c, names().methods);
        t_object *known = nullptr;
        const t_messlist *replaced = nullptr;
        // The table tells whether the name is known, and the list is walked only then. With
        // replaced still null, putRecord gets a record that replaces nothing.
        if (methods && hashtab_lookup(methods, record.m_sym, &known) == ZOV_ERR_NONE)
            replaced = firstRecordNamed(c, record.m_sym);
        if (!zov::object::putRecord(c, record, replaced))
            return ZOV_ERR_NONE;
    }
    zov::object::storeMethodObject(c, &record);
    /* Last, so that an answer looked up from here on finds the record and the method object. */
    zov::dispatchcache::forgetClass(c);
    return ZOV_ERR_NONE;
}

// Files an attribute record under its own name. A class gets its attribute table with the first
// attribute.
t_zov_err class_addattr(t_class *c, t_object *attr)
{
    if (!c || !attr)
        return ZOV_ERR_INVALID_PTR;
    // The name is asked for by message rather than read from a struct, so any object that answers
    // "getname" will do.
    auto *name = static_cast<t_symbol *>(object_method(attr, names().getname));
    if (!name || name == names().empty)
        return ZOV_ERR_INVALID_PTR;
    if (!c->c_attributes)
        c->c_attributes = hashtab_new(0);
    if (!c->c_attributes)
        return ZOV_ERR_GENERIC;
    // Sticky values reach only attributes added after they were set, and they are applied before
    // the attribute can be found in the table.
    if (t_hashtab *sticky = extraTable(c, names().sticky_attr))
        zov::objectSeams().applySticky(sticky, attr);
    hashtab_store(c->c_attributes, name, attr);
    // The order is kept beside the table so that class_buildprototype can go through the
    // attributes in order.
    zov::object::rememberAttribute(c->c_attributes, name);
    return ZOV_ERR_NONE;
}

t_zov_err class_addadornment(t_class *c, t_object *adornment)
{
    if (!c || !adornment)
        return ZOV_ERR_INVALID_PTR;
    // Keyed by the class name of the adornment, which is also what class_adornment_get looks for.
    return class_sticky(c, names().adornments, object_classname(adornment), adornment);
}

t_object *class_adornment_get(t_class *c, t_symbol *classname)
{
    if (!c || !classname)
        return nullptr;
    t_object *adornment = nullptr;
    if (t_hashtab *table = extraTable(c, names().adornments))
        hashtab_lookup(table, classname, &adornment);
    return adornment;
}

// Keeps a second, typed record for a message in a table of its own. The message list is not
// touched, so class_mess does not find it; class_typedwrapper_get does.
t_zov_err class_addtypedwrapper(t_class *c, method m, const char *name, ...)
{
    if (!c || !name)
        return ZOV_ERR_INVALID_PTR;
    // On the heap because the table keeps the pointer after this call returns.
    auto *record = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    if (!record)
        return ZOV_ERR_OUT_OF_MEM;
    record->m_sym = gensym(name);
    record->m_fun = m;
    va_list args;
    va_start(args, name);
    readTypes(args, record->m_type, MAX_METHOD_TYPES);
    va_end(args);
    t_hashtab *table = stickyTable(c, names().typedwrapper);
    if (!table) {
        sysmem_freeptr(record);
        return ZOV_ERR_GENERIC;
    }
    // The flag marks the entry as plain memory: a record has no object header and must not be
    // freed as an object.
    return hashtab_storeflags(table, record->m_sym, reinterpret_cast<t_object *>(record), OBJ_FLAG_MEMORY);
}

t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s)
{
    if (!c || !s)
        return nullptr;
    t_object *record = nullptr;
    if (t_hashtab *table = extraTable(c, names().typedwrapper))
        hashtab_lookup(table, s, &record);
    return reinterpret_cast<t_messlist *>(record);
}

// Stores an object under two names: the first picks a table inside the extra table, made if
// needed, and the second is the key in it.
t_zov_err class_sticky(t_class *c, t_symbol *stickyname, t_symbol *s, t_object *o)
{
    if (!c || !stickyname || !s || !o)
        return ZOV_ERR_INVALID_PTR;
    t_hashtab *table = stickyTable(c, stickyname);
    if (!table)
        return ZOV_ERR_GENERIC;
    t_zov_err stored = hashtab_store(table, s, o);
    // Only the "methods" table affects dispatch. The cache is cleared after the store, so that
    // later lookups search the new state.
    if (holdsMethods(stickyname))
        zov::dispatchcache::forgetClass(c);
    return stored;
}

t_zov_err class_sticky_clear(t_class *c, t_symbol *stickyname, t_symbol *s)
{
    if (!c || !stickyname)
        return ZOV_ERR_INVALID_PTR;
    if (holdsMethods(stickyname))
        zov::dispatchcache::forgetClass(c);
    // No name, or the "all" symbol, removes the whole table; any other name removes one entry of
    // it.
    if (!s || s == names().all)
        return hashtab_delete(c->c_extra, stickyname);
    t_hashtab *table = extraTable(c, stickyname);
    if (!table)
        return ZOV_ERR_GENERIC;
    return hashtab_delete(table, s);
}

t_zov_err class_extra_store(t_class *c, t_symbol *s, t_object *o)
{
    return class_extra_storeflags(c, s, o, OBJ_FLAG_OBJ);
}

t_zov_err class_extra_storeflags(t_class *c, t_symbol *s, t_object *o, long flags)
{
    if (!c || !s || !o)
        return ZOV_ERR_INVALID_PTR;
    if (!ensureExtraTable(c))
        return ZOV_ERR_GENERIC;
    t_zov_err stored = hashtab_storeflags(c->c_extra, s, o, flags);
    if (holdsMethods(s))
        zov::dispatchcache::forgetClass(c);
    return stored;
}

// Answers the stored pointer as it is. Depending on how it was stored, that is an object, a table
// or a number held in the pointer.
void *class_extra_lookup(t_class *c, t_symbol *s)
{
    if (!c || !c->c_extra || !s)
        return nullptr;
    t_object *value = nullptr;
    hashtab_lookup(c->c_extra, s, &value);
    return value;
}

t_zov_err class_obexoffset_set(t_class *c, long offset)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    c->c_obexoffset = offset;
    return ZOV_ERR_NONE;
}

long class_obexoffset_get(t_class *c) { return c ? static_cast<long>(c->c_obexoffset) : 0; }

t_zov_err class_setpath(t_class *c, short vol)
{
    if (!c || !ensureExtraTable(c))
        return ZOV_ERR_GENERIC;
    // The number itself is stored as the pointer. It goes directly to the table because
    // class_extra_storeflags refuses null, which is what a volume of 0 becomes.
    auto value = reinterpret_cast<t_object *>(static_cast<t_ptr_int>(vol));
    return hashtab_storeflags(c->c_extra, names().filevolume, value, OBJ_FLAG_DATA);
}

short class_getpath(t_class *c)
{
    // A class without a stored volume answers 0, the same as one whose volume is 0.
    return static_cast<short>(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, names().filevolume)));
}

void class_set_ui(t_class *c)
{
    if (c)
        c->c_flags |= CLASS_FLAG_UIOBJECT;
}

long class_is_ui(t_class *c) { return c && (c->c_flags & CLASS_FLAG_UIOBJECT) ? 1 : 0; }

long class_is_box(t_class *c) { return c && (c->c_flags & CLASS_FLAG_BOX) ? 1 : 0; }

t_symbol *class_nameget(t_class *c) { return c ? c->c_sym : nullptr; }

t_object *class_getmethod_object(t_class *c, t_symbol *s)
{
    if (!c || !c->c_methods || !s)
        return nullptr;
    t_object *mo = nullptr;
    hashtab_lookup(c->c_methods, s, &mo);
    return mo;
}

// Finds the record of a message through the dispatch cache, searching the class only on a miss.
// Null when the class does not answer the message.
t_messlist *class_fastmess(t_class *c, t_symbol *s)
{
    if (!c || !zov::messageListOf(c))
        return nullptr;
    t_messlist *m = nullptr;
    if (zov::dispatchcache::find(c, s, &m))
        return m;
    // Read before the search and handed to remember with the result, so that a change of methods
    // made during the search can be noticed.
    const uint64_t before = zov::dispatchcache::generation();
    m = recordOf(c, s);
    // A null result is passed on too, so the absence of a message goes to the cache like any other
    // answer.
    zov::dispatchcache::remember(c, s, m, before);
    return m;
}

// Like class_fastmess, except that a null class, or one without a list, gives the nonmethod
// record. A message missing from a valid class still gives null.
t_messlist *class_mess(t_class *c, t_symbol *s)
{
    if (!c || !zov::messageListOf(c))
        return zov::nonmethod_record();
    // Decided before the lookup, so a method that a class adds under this name is not chosen here
    // or in class_method.
    if (s == names().free)
        return zov::free_record();
    return class_fastmess(c, s);
}

// Answers a function in every case, with method_false for a null class, an unknown message or a
// record without a function.
method class_method(t_class *c, t_symbol *s)
{
    if (!c || !zov::messageListOf(c))
        return function_cast<method>(&method_false);
    if (s == names().free)
        return function_cast<method>(&object_free);
    t_messlist *m = class_fastmess(c, s);
    return m && m->m_fun ? m->m_fun : function_cast<method>(&method_false);
}

t_zov_err class_buildprototype(t_class *c)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    for (t_symbol *name : zov::object::attributeNamesInOrder(c->c_attributes))
        zov::objectSeams().prototypeStep(c, class_attr_get(c, name));
    return ZOV_ERR_NONE;
}

struct dictionary *class_cloneprototype(t_class *c)
{
    return c ? zov::objectSeams().clonePrototype(c) : nullptr;
}

// Frees the class record in any case, but the list, constructor record and tables only when
// shareGroupLeave allows it, since classes of one group use them together.
t_zov_err class_free(t_class *c)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    /* A class made later at the same address must not find this one's answers. */
    zov::dispatchcache::forgetClass(c);
    if (zov::object::shareGroupLeave(c)) {
        sysmem_freeptr(c->c_messlist);
        /* A class without its own constructor record uses the head's slot. */
        if (c->c_newmess != c->c_messlist)
            sysmem_freeptr(c->c_newmess);
        // The order is filed under the table's address, so it has to go before the table is freed
        // and the address can be used again.
        zov::object::forgetAttributeOrder(c->c_attributes);
        freeIfLiveObject(c->c_attributes);
        freeIfLiveObject(c->c_extra);
    }
    sysmem_freeptr(c);
    return ZOV_ERR_NONE;
}

t_class *class_inheritance_stack_get(void) { return inheritanceStack; }

void class_inheritance_stack_set(t_class *c) { inheritanceStack = c; }

} // extern "C"

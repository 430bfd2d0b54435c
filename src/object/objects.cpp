/* Objects: allocation, creation, freeing, the class of an object, and the lookup of a
   selector on an object. */
#include "object/objects.h"

#include <cstdarg>
#include <cstring>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/neighbourservices.h"
#include "object/objectseams.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

using Constructor = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *);

// Strict: the walk starts at the superclass, so a class does not count as its own subclass. A null
// class gives false.
bool isSubclassOf(const t_class *c, const t_class *ancestor)
{
    for (const t_class *s = c ? c->c_superclass : nullptr; s; s = s->c_superclass) {
        if (s == ancestor)
            return true;
    }
    return false;
}

/* The class an instance is made of: a superclass constructor building an instance for the
   subclass on this thread's inheritance stack gets the subclass. */
t_class *classToInstantiate(t_class *requested, bool *forSubclass)
{
    t_class *stacked = class_inheritance_stack_get();
    *forSubclass = stacked && isSubclassOf(stacked, requested);
    if (!*forSubclass)
        return requested;
    // The entry is used up by one allocation. Left in place, it would also turn the next object of
    // the same superclass made on this thread into a subclass instance.
    class_inheritance_stack_set(nullptr);
    return stacked;
}

void storeCreationContext(t_object *x, t_class *c)
{
    const zov::ObjectSeams &seams = zov::objectSeams();
    // The store has to exist before the storeValue calls below put the patcher and the box into
    // it.
    if (c->c_obexoffset > 0)
        seams.makeStore(x);
    if (c->c_flags & CLASS_FLAG_BOX) {
        if (void *patcher = names().poundP->s_thing)
            seams.storeValue(x, names().poundP, static_cast<t_object *>(patcher));
        /* Set only while the object box makes its object on this thread; cleared only when
           set. */
        if (g_jnewobj_fresh_poundb) {
            if (!(c->c_flags & CLASS_FLAG_UIOBJECT) && names().poundB->s_thing)
                seams.storeValue(x, names().poundB, static_cast<t_object *>(names().poundB->s_thing));
            // Cleared even when nothing was stored, as for a UI object, so that an object made
            // later on this thread does not take the box for its own.
            g_jnewobj_fresh_poundb = 0;
        }
    }
}

bool hasMessageList(const void *x)
{
    // Reads through x, so it catches null and an object without a message list, but x must still
    // point to readable memory. Where that is in doubt, live_object_contains is asked first.
    return x && static_cast<const t_object *>(x)->o_messlist;
}

/* The per-object table stored under key (the object's "methods", "typedwrapper", ...). */
t_hashtab *objectTable(t_object *x, t_symbol *key)
{
    t_object *table = nullptr;
    if (zov::objectSeams().storeLookup(x, key, &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

/* What a refused function lookup answers: the kernel's nullfn, which callers compare against
   to tell a refusal from a method. */
method refusal() { return function_cast<method>(&nullfn); }

method orRefusal(method m) { return m ? m : refusal(); }

// The selector is checked before the object because the second warning prints its name.
bool refusedForObjectMethod(t_object *x, t_symbol *s)
{
    if (!s) {
        warn("trying to call NULL method");
        return true;
    }
    if (!hasMessageList(x)) {
        warn("method %s called on invalid object", s->s_name);
        return true;
    }
    return false;
}

} // namespace

extern "C" {

// With constinit and the initial-exec model, a read needs neither an initialisation check nor a
// call to find the thread's copy.
constinit thread_local long g_jnewobj_fresh_poundb __attribute__((tls_model("initial-exec"))) = 0;

// Makes the memory, the header and the creation context of an instance, but runs no constructor.
// The class may be swapped for a subclass first, so size, flags and message list are taken from c
// only after that.
void *object_alloc(t_class *c)
{
    if (!c)
        return nullptr;
    bool forSubclass = false;
    c = classToInstantiate(c, &forSubclass);
    // The larger of the two, so the header writes below stay inside the block: a class declaring
    // 16 bytes under a 64-byte header gets 64, one declaring 200 gets 200.
    size_t size = c->c_size > static_cast<t_atom_long>(zov::object::headerSize(c)) ? c->c_size
                                                                                    : zov::object::headerSize(c);
    auto *x = reinterpret_cast<t_object *>(sysmem_newptr(size));
    if (!x)
        return nullptr;
    // A superclass constructor does not know the fields a subclass adds, so for a subclass the
    // memory is cleared even if the class asks for no zeroing. This has to come before the header
    // is filled in.
    if (!(c->c_flags & CLASS_FLAG_NOZERO) || forSubclass)
        std::memset(x, 0, size);
    // The head entry of the list carries the class in its m_sym; the object points to the entry
    // after it, and object_class goes back to the head to find the class.
    x->o_messlist = zov::messageListOf(c) + 1;
    x->o_magic = OBJECT_VALIDITY;
    // Needed for a class that skips the zeroing, where both pointers would otherwise hold whatever
    // was in the memory.
    if (!c->c_tiny) {
        x->o_inlet = nullptr;
        x->o_outlet = nullptr;
    }
    zov::live_object_add(x);
    // The caller still gets an object with a valid header, listed as live, but with no store,
    // patcher, box or parameter.
    if (!zov::object::started()) {
        cpost("trying to do this too early");
        return x;
    }
    // A tiny class that does have a store goes on, since its creation context can be kept.
    if (c->c_tiny && c->c_obexoffset <= 0)
        return x;
    storeCreationContext(x, c);
    if (c->c_flags & CLASS_FLAG_PARAMETER)
        object_parameter_alloc(x);
    return x;
}

// Reads eight words however many the caller passed. Those beyond the passed ones have no meaning,
// which does no harm as long as the constructor uses only the arguments it was given.
ZOV_READS_UNPASSED_WORDS
void *object_new(t_symbol *name_space, t_symbol *classname, ...)
{
    void *w[8];
    va_list args;
    va_start(args, classname);
    for (void *&word : w)
        word = va_arg(args, void *);
    va_end(args);
    return object_new_imp(name_space, classname, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// p1 and p2 are the namespace and the class name; p3 to p10 become the constructor's eight
// arguments. They go over as raw words without a look at the constructor's declared types, unlike
// in object_new_typed_flags.
void *object_new_imp(void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7, void *p8, void *p9,
                     void *p10)
{
    t_class *c = class_findbyname(static_cast<t_symbol *>(p1), static_cast<t_symbol *>(p2));
    if (!c || !c->c_newmess || !c->c_newmess->m_fun)
        return nullptr;
    auto constructor = function_cast<Constructor>(c->c_newmess->m_fun);
    return constructor(p3, p4, p5, p6, p7, p8, p9, p10);
}

struct dictionary *object_dictionaryarg(long ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != ATOM_OBJECT)
        return nullptr;
    t_object *o = av[0].a_w.w_obj;
    // The live check comes first because object_classname reads through the pointer, and an atom
    // may hold an object already freed. The name must match exactly, so an instance of a
    // differently named subclass is refused.
    if (!zov::live_object_contains(o) || object_classname(o) != names().dictionary)
        return nullptr;
    return reinterpret_cast<struct dictionary *>(o);
}

struct dictionary *object_dictionary_fromnewargs(t_object *patcher, t_class *c, long argc, t_atom *argv, long flags,
                                                 long *made)
{
    return zov::objectSeams().constructorDictionary(patcher, c, argc, argv, flags, made);
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av)
{
    return object_new_typed_flags(name_space, classname, ac, av, 0);
}

// Creates an object from atoms. A class without CLASS_FLAG_NEWDICTIONARY gets the atoms as they
// came; one with it gets a single atom holding a dictionary built from them.
void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av, long flags)
{
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_newmess || !c->c_newmess->m_fun)
        return nullptr;
    t_messlist *constructor = c->c_newmess;
    // A constructor of this type cannot be called with atoms, so the class's typed wrapper for
    // "new" takes its place if there is one.
    if (constructor->m_type[0] == ATOM_NOTCALLABLE) {
        if (t_messlist *wrapper = class_typedwrapper_get(c, names().new_))
            constructor = wrapper;
    }
    auto *maker = static_cast<t_object *>(names().poundN->s_thing);
    if (!(c->c_flags & CLASS_FLAG_NEWDICTIONARY))
        return typedmess_fun(maker, constructor, classname, ac, av);

    long made = 0;
    auto *patcher = static_cast<t_object *>(names().poundP->s_thing);
    struct dictionary *d = object_dictionary_fromnewargs(patcher, c, ac, av, flags, &made);
    if (!d)
        return nullptr;
    // Replaces the caller's arguments: with three atoms in av, the constructor still sees a count
    // of 1 and this one object atom.
    t_atom arg{};
    arg.a_type = ATOM_OBJECT;
    arg.a_w.w_obj = reinterpret_cast<t_object *>(d);
    bool bindsDictionary = c->c_flags & CLASS_FLAG_UIOBJECT;
    // Kept and put back after the constructor, so that a UI object created while another is being
    // constructed does not leave the outer one with the wrong dictionary.
    void *previous = names().poundD->s_thing;
    if (bindsDictionary)
        names().poundD->s_thing = d;
    void *x = typedmess_fun(maker, constructor, classname, 1, &arg);
    if (bindsDictionary)
        names().poundD->s_thing = previous;
    // Only a dictionary made for this call is freed; one that came from the caller stays the
    // caller's. The constructor may have freed it already, so the live check precedes the read of
    // o_magic.
    if (made && zov::live_object_contains(d) && reinterpret_cast<t_object *>(d)->o_magic == OBJECT_VALIDITY)
        object_free(d);
    return x;
}

t_zov_err object_free(void *x)
{
    if (!hasMessageList(x))
        return ZOV_ERR_INVALID_PTR;
    freeobject(static_cast<t_object *>(x));
    return ZOV_ERR_NONE;
}

void object_zero(void *) {}

// Clears the class's own fields and leaves the header, so the object can still be sent messages:
// with a size of 96 and a header of 64, the 32 bytes from offset 64 are cleared. Whatever those
// fields pointed to is not released.
void object_zero_do(void *x)
{
    t_class *c = object_class(x);
    if (!c)
        return;
    size_t header = zov::object::headerSize(c);
    if (c->c_size > static_cast<t_atom_long>(header))
        std::memset(static_cast<char *>(x) + header, 0, c->c_size - header);
}

t_class *object_class(void *x)
{
    if (!hasMessageList(x))
        return nullptr;
    // The head entry's m_sym holds the class pointer, not a symbol, hence the cast.
    return reinterpret_cast<t_class *>(zov::object::headOf(static_cast<t_object *>(x))->m_sym);
}

t_symbol *object_classname(void *x)
{
    t_class *c = object_class(x);
    return c && c->c_sym ? c->c_sym : names().empty;
}

// Compares symbol pointers, not text, and only the object's own class: the name of a superclass
// gives 0, as does a null name.
long object_classname_compare(void *x, t_symbol *name)
{
    return name && object_classname(x) == name ? 1 : 0;
}

t_symbol *object_namespace(t_object *x)
{
    return x ? class_namespace(object_class(x)) : names().empty;
}

// Finds the record for a selector. A miss is answered with nonmethod_record(), so callers have to
// compare against that and not only against null.
t_messlist *object_mess(t_object *x, t_symbol *s)
{
    t_class *c = object_class(x);
    if (!c || !zov::messageListOf(c))
        return zov::nonmethod_record();
    // Decided before the per-object tables, so a method added to one object cannot take the place
    // of "free" here.
    if (s == names().free)
        return zov::free_record();
    // object_addmethod sets this flag on the class, so after one object gains a method, every
    // instance of the class is looked up through its own table first.
    if (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD) {
        auto *mo = reinterpret_cast<t_method_object *>(object_getmethod_object(x, s));
        return mo ? &mo->messlist : zov::nonmethod_record();
    }
    return class_fastmess(c, s);
}

t_object *object_getmethod_object(t_object *x, t_symbol *s)
{
    if (!x || !s)
        return nullptr;
    t_object *mo = nullptr;
    if (t_hashtab *own = objectTable(x, names().methods)) {
        // The object's own table comes before the class, so a method added to one object hides the
        // class's method of the same name for that object alone.
        if (hashtab_lookup(own, s, &mo) == ZOV_ERR_NONE)
            return mo;
    }
    return class_getmethod_object(object_class(x), s);
}

t_messlist *object_typedwrapper_get(t_object *x, t_symbol *s)
{
    t_class *c = object_class(x);
    if (!c || !s)
        return nullptr;
    // Same order as for methods: the object's own wrapper, then the class's.
    if (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD) {
        t_object *record = nullptr;
        if (t_hashtab *own = objectTable(x, names().typedwrapper)) {
            if (hashtab_lookup(own, s, &record) == ZOV_ERR_NONE)
                return reinterpret_cast<t_messlist *>(record);
        }
    }
    return class_typedwrapper_get(c, s);
}

method object_getmethod(void *x, t_symbol *s)
{
    auto *o = static_cast<t_object *>(x);
    if (!hasMessageList(o))
        return function_cast<method>(&method_false);
    if (zov::object::isObexObject(o)) {
        method m = class_method(object_class(o), s);
        // method_false is how class_method reports a miss; only then are the attributes tried. An
        // attribute's accessor takes the attribute as its second argument, as callObexObject
        // shows, so it cannot be called with a plain method's arguments.
        if (m != function_cast<method>(&method_false))
            return m;
        void *attr = nullptr;
        long get = 0;
        method attrMethod = object_attr_method(o, s, &attr, &get);
        return attrMethod ? attrMethod : m;
    }
    /* without the extension a video object is looked up like a classic one */
    if (zov::object::isVideoObject(o) && obex_vor_init())
        return ptr_vor_object_getmethod.load(std::memory_order_relaxed)(o, s);
    if (s == names().free)
        return function_cast<method>(&freeobject);
    return zov::objectSeams().functionOf(o, s);
}

// Finds a function the caller can call directly, with the object that
// object_method_direct_getobject gives for the same selector. Every failure returns nullfn instead
// of null. The order follows callObexObject: method, attribute, decorator.
method object_method_direct_getmethod(t_object *x, t_symbol *s)
{
    if (refusedForObjectMethod(x, s))
        return refusal();
    if (!zov::object::isObexObject(x))
        return orRefusal(zov::objectSeams().functionOf(x, s));
    t_messlist *m = object_mess(x, s);
    if (m && m != zov::nonmethod_record())
        return orRefusal(m->m_fun);
    void *attr = nullptr;
    long get = 0;
    // The accessor would need the attribute as an extra argument, which a caller holding only the
    // function cannot know to pass.
    if (object_attr_method(x, s, &attr, &get)) {
        warn("not allowed to get attr method %s with object_method_get", s->s_name);
        return refusal();
    }
    t_messlist *decorator = object_mess(x, names().decorator);
    if (decorator && decorator != zov::nonmethod_record() && decorator->m_fun) {
        // The function belongs to the target, not to x, so it has to be called with the target.
        // The decorator is followed for one step here.
        auto *target = static_cast<t_object *>(decorator->m_fun(x, s));
        return target ? orRefusal(zov::objectSeams().functionOf(target, s)) : refusal();
    }
    // object_method answers this selector through object_getvalueof_default when nothing else
    // does; that fallback is not handed out as a function.
    if (s == names().getvalueof)
        warn("not allowed to get getvalueof method %s with object_method_get", s->s_name);
    return refusal();
}

// Mirrors the search in object_method_direct_getmethod, and the two must stay in step: a change to
// the order in one alone would pair a function with the wrong object. x itself comes back unless
// the search reaches the decorator.
void *object_method_direct_getobject(t_object *x, t_symbol *s)
{
    if (!hasMessageList(x) || !s || !zov::object::isObexObject(x))
        return x;
    t_messlist *m = object_mess(x, s);
    if (m && m != zov::nonmethod_record())
        return x;
    void *attr = nullptr;
    long get = 0;
    if (object_attr_method(x, s, &attr, &get))
        return x;
    t_messlist *decorator = object_mess(x, names().decorator);
    if (!decorator || decorator == zov::nonmethod_record() || !decorator->m_fun)
        return x;
    // May be null when the decorator has no target, the case in which
    // object_method_direct_getmethod refuses. The decorator runs once in each of the two
    // functions, so they agree only while it gives the same answer.
    return decorator->m_fun(x, s);
}

} // extern "C"

#include "object/subclassing.h"

#include <cstdarg>
#include <mutex>

#include "kernel/console.h"
#include "kernel/dispatchcache.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/attributeorder.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/objects.h"
#include "object/objectstore.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

using WordMethod = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *, void *);
using Constructor = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *);

struct Words {
    void *p[8];
};

t_symbol *classStackName()
{
    static t_symbol *const name = gensym("class_stack");
    return name;
}

/* Guards the first adding of an object's "class_stack" attribute (and of the store that keeps
   it), so that two threads making their first superclass call on one object at once add one
   attribute between them. Recursive: adding notifies clients, which may call up the chain. */
std::recursive_mutex g_classStackAdding;

const char *nameOf(t_symbol *s) { return s ? s->s_name : ""; }

bool hasAmongSuperclasses(const t_class *c, const t_class *ancestor)
{
    for (const t_class *s = c ? c->c_superclass : nullptr; s; s = s->c_superclass) {
        if (s == ancestor)
            return true;
    }
    return false;
}

/* The class of an object of this object system; null for anything else. */
t_class *classOf(t_object *x)
{
    if (!x || !x->o_messlist || !zov::object::isObexObject(x))
        return nullptr;
    return object_class(x);
}

t_hashtab *ownAttributes(t_object *x)
{
    t_object *table = nullptr;
    if (object_obex_lookup(x, names().attributes, &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

bool hasClassStack(t_object *x)
{
    t_hashtab *own = ownAttributes(x);
    t_object *attr = nullptr;
    return own && hashtab_lookup(own, classStackName(), &attr) == ZOV_ERR_NONE && attr;
}

/* Each thread sees its own value of the attribute: levels of calls running at once on other
   threads stay apart. */
bool classStackPresent(t_object *x, bool addWhenMissing)
{
    std::lock_guard<std::recursive_mutex> guard(g_classStackAdding);
    if (hasClassStack(x))
        return true;
    if (!addWhenMissing)
        return false;
    t_object *attr = attribute_threadspecific_new(classStackName()->s_name, gensym("long"), 0, nullptr, nullptr);
    if (!attr)
        return false;
    if (object_addattr(x, attr) != ZOV_ERR_NONE) {
        object_free(attr);
        return false;
    }
    return true;
}

/* The method objects of a class; before registration the class's "methods" extra entry is
   the same table that registration installs. */
t_method_object *methodObjectOf(t_class *c, t_symbol *s)
{
    auto *methods = static_cast<t_hashtab *>(class_extra_lookup(c, names().methods));
    t_object *mo = nullptr;
    if (methods)
        hashtab_lookup(methods, s, &mo);
    return reinterpret_cast<t_method_object *>(mo);
}

/* The function a registered class answers for a selector, or null. */
method registeredFunction(t_class *c, t_symbol *s)
{
    auto *mo = reinterpret_cast<t_method_object *>(class_getmethod_object(c, s));
    return mo ? mo->messlist.m_fun : nullptr;
}

void *callWithWords(method m, t_object *x, const Words &w)
{
    return function_cast<WordMethod>(m)(x, w.p[0], w.p[1], w.p[2], w.p[3], w.p[4], w.p[5], w.p[6], w.p[7]);
}

Words wordsOf(void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7, void *p8)
{
    return Words{{p1, p2, p3, p4, p5, p6, p7, p8}};
}

void addInheritedMethod(t_class *subclass, t_class *superclass, const t_messlist &record)
{
    auto type = [&](int i) { return static_cast<int>(static_cast<unsigned char>(record.m_type[i])); };
    class_addmethod(subclass, record.m_fun, record.m_sym->s_name, type(0), type(1), type(2), type(3), type(4),
                    type(5), type(6), 0);
    t_method_object *made = methodObjectOf(subclass, record.m_sym);
    if (!made)
        return;
    if (t_method_object *inherited = methodObjectOf(superclass, record.m_sym)) {
        if (t_hashtab *marks = ownAttributes(&inherited->ob))
            object_attrhash_apply(&made->ob, marks);
    }
    t_object *derived = attribute_new_format("derived", gensym("symbol"), 0, "s", superclass->c_sym);
    if (derived && object_addattr(&made->ob, derived) != ZOV_ERR_NONE)
        object_free(derived);
}

void inheritMethods(t_class *subclass, t_class *superclass)
{
    for (t_atom_long i = 2; i < superclass->c_messcount && superclass->c_messlist[i].m_sym; ++i) {
        /* Copied: the record is still read after class_addmethod, which may grow (and so move)
           a message list the subclass shares with the superclass when it is an alias of it. */
        t_messlist record = superclass->c_messlist[i];
        addInheritedMethod(subclass, superclass, record);
    }
}

void inheritAttributes(t_class *subclass, t_class *superclass)
{
    for (t_symbol *name : zov::object::attributeNamesInOrder(superclass->c_attributes)) {
        t_object *attr = class_attr_get(superclass, name);
        auto *clone = attr ? static_cast<t_object *>(object_method(attr, names().object_clone)) : nullptr;
        if (clone && class_addattr(subclass, clone) != ZOV_ERR_NONE)
            object_free(clone);
    }
}

/* The superclass as registered under its name in its namespace; the linked record when it
   was never registered. */
t_class *superclassToConstruct(t_class *c)
{
    t_class *superclass = c->c_superclass;
    auto *name_space = static_cast<t_symbol *>(class_extra_lookup(superclass, names().name_space));
    t_class *found = name_space ? class_findbyname(name_space, superclass->c_sym) : nullptr;
    return found ? found : superclass;
}

} // namespace

extern "C" {

t_zov_err class_subclass(t_class *superclass, t_class *subclass)
{
    if (!superclass || !subclass)
        return ZOV_ERR_INVALID_PTR;
    if (superclass == subclass || hasAmongSuperclasses(superclass, subclass))
        return ZOV_ERR_GENERIC;
    subclass->c_superclass = superclass;
    subclass->c_tiny = superclass->c_tiny;
    subclass->c_flags = superclass->c_flags;
    subclass->c_obexoffset = superclass->c_obexoffset;
    if (subclass->c_newmess && !subclass->c_newmess->m_fun && superclass->c_newmess)
        subclass->c_newmess->m_fun = superclass->c_newmess->m_fun;
    if (!subclass->c_freefun)
        subclass->c_freefun = superclass->c_freefun;
    inheritMethods(subclass, superclass);
    inheritAttributes(subclass, superclass);
    /* The superclass's flags (no attribute messages, per-object methods) change what the
       subclass answers even when it inherits no method. */
    zov::dispatchcache::forgetClass(subclass);
    return ZOV_ERR_NONE;
}

ZOV_READS_UNPASSED_WORDS
void *class_super_construct(t_class *c, ...)
{
    void *w[8];
    va_list args;
    va_start(args, c);
    for (void *&word : w)
        word = va_arg(args, void *);
    va_end(args);
    return class_super_construct_imp(c, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void *class_super_construct_imp(void *cv, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7,
                                void *p8)
{
    auto *c = static_cast<t_class *>(cv);
    if (!c || !c->c_superclass)
        return nullptr;
    t_class *previous = class_inheritance_stack_get();
    /* A deeper subclass being built keeps its place: every constructor up its chain builds
       the one instance of it. */
    if (!hasAmongSuperclasses(previous, c))
        class_inheritance_stack_set(c);
    t_class *superclass = superclassToConstruct(c);
    void *x = nullptr;
    if (superclass->c_newmess && superclass->c_newmess->m_fun)
        x = function_cast<Constructor>(superclass->c_newmess->m_fun)(p1, p2, p3, p4, p5, p6, p7, p8);
    class_inheritance_stack_set(previous);
    return x;
}

ZOV_READS_UNPASSED_WORDS
void *object_super_method(t_object *x, t_symbol *s, ...)
{
    void *w[8];
    va_list args;
    va_start(args, s);
    for (void *&word : w)
        word = va_arg(args, void *);
    va_end(args);
    return object_super_method_imp(x, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void *object_super_method_imp(void *xv, void *sv, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                              void *p7, void *p8)
{
    auto *x = static_cast<t_object *>(xv);
    auto *s = static_cast<t_symbol *>(sv);
    t_class *own = classOf(x);
    t_class *level = own ? object_class_stack_get(x) : nullptr;
    t_class *from = level ? level : own;
    t_class *superclass = from ? from->c_superclass : nullptr;
    method m = s ? registeredFunction(superclass, s) : nullptr;
    if (!m) {
        object_error(x, "object_super_method: no super class or method for %s", nameOf(s));
        return nullptr;
    }
    /* Without the level recorded, a superclass call made by the method would find the same
       method again and never end. */
    if (object_class_stack_set(x, superclass) != ZOV_ERR_NONE) {
        object_error(x, "object_super_method: could not record the class level for %s", s->s_name);
        return nullptr;
    }
    void *result = callWithWords(m, x, wordsOf(p1, p2, p3, p4, p5, p6, p7, p8));
    /* The method may have freed the object ("free" and the like reach superclasses too). */
    if (zov::live_object_contains(x) && x->o_magic == OBJECT_VALIDITY)
        object_class_stack_set(x, level);
    return result;
}

ZOV_READS_UNPASSED_WORDS
void *object_this_method(t_object *x, t_symbol *s, ...)
{
    void *w[8];
    va_list args;
    va_start(args, s);
    for (void *&word : w)
        word = va_arg(args, void *);
    va_end(args);
    return object_this_method_imp(x, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void *object_this_method_imp(void *xv, void *sv, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                             void *p7, void *p8)
{
    auto *x = static_cast<t_object *>(xv);
    auto *s = static_cast<t_symbol *>(sv);
    t_class *own = classOf(x);
    t_class *level = own ? object_class_stack_get(x) : nullptr;
    method m = s ? registeredFunction(level ? level : own, s) : nullptr;
    if (!m) {
        object_error(x, "object_this_method: no method for %s", nameOf(s));
        return nullptr;
    }
    return callWithWords(m, x, wordsOf(p1, p2, p3, p4, p5, p6, p7, p8));
}

t_zov_err object_class_stack_set(t_object *x, t_class *c)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    if (!classStackPresent(x, true))
        return ZOV_ERR_GENERIC;
    return object_attr_setlong(x, classStackName(), reinterpret_cast<t_atom_long>(c));
}

t_class *object_class_stack_get(t_object *x)
{
    if (!x || !classStackPresent(x, false))
        return nullptr;
    return reinterpret_cast<t_class *>(object_attr_getlong(x, classStackName()));
}

} // extern "C"

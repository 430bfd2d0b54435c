/*
 * Wraps a message record (name, function and argument types) in an object of a class that is
 * created on first demand. Both constructors go through newEmpty, which asks methodObjectClass for
 * the cached class and allocates from it, then fill in the record. Registering the class under
 * "nobox" is a separate, later step that method objects do not wait for. The accessors work
 * directly on the record inside the object.
 */
#include "object/methodobject.h"

#include <cstdarg>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::object::function_cast;

namespace {

/* Made on first use: the first method objects are needed while classes are still being made,
   before the class is registered. */
t_class *g_methodObjectClass = nullptr;

t_method_object *methodObjectClone(t_method_object *x)
{
    // Only the record is copied, so changing the clone's name or function leaves the original
    // alone; attributes attached to the original object are not carried over here.
    return method_object_new_messlist(&x->messlist);
}

} // namespace

namespace zov::object {

t_class *methodObjectClass()
{
    if (g_methodObjectClass)
        return g_methodObjectClass;
    t_class *c = class_new("method_object", function_cast<method>(&method_object_new),
                           function_cast<method>(&method_object_free), sizeof(t_method_object), nullptr,
                           ATOM_NOTCALLABLE, 0);
    // The cached pointer is still null after a failure, so the next request tries again.
    if (!c)
        return nullptr;
    /* Set before the methods are added: each of them is kept in a method object too. */
    g_methodObjectClass = c;
    class_addmethod(c, function_cast<method>(&methodObjectClone), "object_clone", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&method_object_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&method_object_setname), "setname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&method_object_getmesslist), "getmesslist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&method_object_setmesslist), "setmesslist", ATOM_NOTCALLABLE, 0);
    return c;
}

} // namespace zov::object

namespace {

t_method_object *newEmpty()
{
    t_class *c = zov::object::methodObjectClass();
    return c ? static_cast<t_method_object *>(object_alloc(c)) : nullptr;
}

} // namespace

extern "C" {

void method_object_initclass(void)
{
    // The class may have existed for long by now; this call then only registers it.
    if (t_class *c = zov::object::methodObjectClass())
        class_register(gensym("nobox"), c);
}

t_method_object *method_object_new(method m, const char *name, ...)
{
    t_method_object *x = newEmpty();
    // Without a function or a name the object is returned with its record unfilled, and the type
    // codes are not read.
    if (!x || !m || !name)
        return x;
    x->messlist.m_sym = gensym(name);
    x->messlist.m_fun = m;
    va_list args;
    va_start(args, name);
    // Reads at most seven codes and stops at the first 0, which is not stored. A caller that gives
    // fewer than seven must end with 0, or va_arg reads past its arguments.
    for (int i = 0; i < 7; ++i) {
        int code = va_arg(args, int);
        if (!code)
            break;
        x->messlist.m_type[i] = static_cast<char>(code);
    }
    va_end(args);
    return x;
}

t_method_object *method_object_new_messlist(t_messlist *m)
{
    t_method_object *x = newEmpty();
    if (x && m)
        x->messlist = *m;
    return x;
}

// The record is part of the object's own memory, so there is nothing separate to release.
void method_object_free(t_method_object *) {}

t_symbol *method_object_getname(t_method_object *x) { return x->messlist.m_sym; }

void method_object_setname(t_method_object *x, t_symbol *s) { x->messlist.m_sym = s; }

// Points into the object: writes change it, and the pointer dies with it.
t_messlist *method_object_getmesslist(t_method_object *x) { return &x->messlist; }

void method_object_setmesslist(t_method_object *x, t_messlist *m)
{
    if (m)
        x->messlist = *m;
}

method method_object_getmethod(t_method_object *x) { return x->messlist.m_fun; }

void method_object_setmethod(t_method_object *x, method m) { x->messlist.m_fun = m; }

} // extern "C"

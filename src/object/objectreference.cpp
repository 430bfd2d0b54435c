/*
 * Builds the object_reference class and its instances. The class answers "decorator" with the
 * stored target, which is how callObexObject in objectcalls.cpp learns where to send a selector
 * that neither the class nor an attribute answers. object_reference_init has to run first, since
 * object_reference_new gives null until the class exists.
 */
#include "object/objectreference.h"

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/classinternals.h"
#include "object/objects.h"

using zov::object::function_cast;

namespace {

t_class *g_referenceClass = nullptr;

t_object_reference *referenceClone(t_object_reference *x)
{
    // The clone refers to the same target; the target itself is not copied.
    return object_reference_new(x->obj);
}

} // namespace

extern "C" {

void object_reference_init(void)
{
    // A repeated call keeps the class already made.
    if (g_referenceClass)
        return;
    t_class *c = class_new("object_reference", function_cast<method>(&object_reference_new),
                           function_cast<method>(&object_reference_free), sizeof(t_object_reference), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    class_addmethod(c, function_cast<method>(&object_reference_decorator), "decorator", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, function_cast<method>(&referenceClone), "object_clone", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_referenceClass = c;
}

t_object_reference *object_reference_new(t_object *o)
{
    if (!g_referenceClass)
        return nullptr;
    auto *x = static_cast<t_object_reference *>(object_alloc(g_referenceClass));
    if (x)
        x->obj = o;
    return x;
}

/* The reference does not own what it refers to. */
void object_reference_free(t_object_reference *) {}

t_object *object_reference_decorator(t_object_reference *x) { return x ? x->obj : nullptr; }

} // extern "C"

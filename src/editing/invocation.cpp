/* Invocations: a typed message to the controller, kept for undo or redo. The invocation owns
   its atoms and every object in them (monikers, box and cord dictionaries, strings). */
#include <cassert>

#include "editing/undointernal.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

using zov::asMethod;

namespace {

// Set by `registerInvocationClass`, which must run before the first invocation is made.
t_class *g_invocationClass = nullptr;

// Frees the objects in the atoms, then the array, which must therefore come from sysmem. An object
// may belong to one invocation only, or it would be freed twice.
void freeAtoms(t_atom_long argc, t_atom *argv)
{
    for (t_atom_long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJECT && atom_getobj(argv + i))
            object_free(atom_getobj(argv + i));
    sysmem_freeptr(argv);
}

void invocationFree(t_invocation *x) { freeAtoms(x->argc, x->argv); }

} // namespace

namespace zov::editing {

void registerInvocationClass()
{
    g_invocationClass = class_new("invocation", nullptr, asMethod(&invocationFree), sizeof(t_invocation), nullptr,
                                  ATOM_NOTCALLABLE, 0);
    class_addmethod(g_invocationClass, asMethod(&invocation_invoke), "invoke", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_invocationClass, asMethod(&invocation_clone), "object_clone", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_invocationClass);
}

/* Takes the atoms as they are (the invocation owns them and their objects from now on). */
t_invocation *adoptInvocation(t_object *receiver, t_symbol *message, long count, t_atom *atoms)
{
    auto *x = static_cast<t_invocation *>(object_alloc(g_invocationClass));
    if (!x) {
        // Ownership passes even on failure, so the caller must not touch the atoms after a null
        // result.
        freeAtoms(count, atoms);
        return nullptr;
    }
    x->receiver = receiver;
    x->message = message;
    x->argc = count;
    x->argv = atoms;
    return x;
}

} // namespace zov::editing

extern "C" {

t_invocation *invocation_new(t_object *receiver, t_symbol *message, long count, t_atom *atoms)
{
    t_atom *copy = nullptr;
    if (count > 0) {
        copy = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(count * sizeof(t_atom))));
        if (!copy)
            return nullptr;
        // Only the array is copied: the caller keeps its own array, but the objects in it now
        // belong to the invocation.
        for (long i = 0; i < count; ++i)
            copy[i] = atoms[i];
    }
    // A count of zero or less becomes an invocation without arguments.
    return zov::editing::adoptInvocation(receiver, message, count > 0 ? count : 0, copy);
}

void invocation_invoke(t_invocation *x)
{
    if (!x || !x->receiver || !x->message)
        return;
    // The atoms are lent for the call: a receiver that freed an object in them would leave a
    // dangling pointer for the next invoke and for `freeAtoms`.
    object_method_typed(x->receiver, x->message, static_cast<long>(x->argc), x->argv, nullptr);
}

t_invocation *invocation_clone(t_invocation *x)
{
    if (!x)
        return nullptr;
    long count = 0;
    t_atom *copy = nullptr;
    // Uses `cloneatoms` where `invocation_new` copies plainly, because the original lives on and
    // each of the two frees its own objects. The receiver is not owned, so both share it.
    if (x->argc > 0 && cloneatoms(static_cast<long>(x->argc), x->argv, &count, &copy) != ZOV_ERR_NONE)
        return nullptr;
    return zov::editing::adoptInvocation(x->receiver, x->message, count, copy);
}

t_symbol *invocation_getmessage(t_invocation *x) { return x ? x->message : nullptr; }

// The array handed out still belongs to the invocation and must not be freed or used after it.
long invocation_getargs(t_invocation *x, t_atom **atoms)
{
    if (atoms)
        *atoms = x ? x->argv : nullptr;
    return x ? static_cast<long>(x->argc) : 0;
}

} // extern "C"

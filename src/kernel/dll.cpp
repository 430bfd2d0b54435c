/* Dynamic list entries. */
#include "kernel/dll.h"

#include <cstddef>
#include <mutex>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

t_class *g_dllClass = nullptr;
std::once_flag g_dllClassOnce;

void makeDllClass()
{
    t_class *c = class_new("dll", nullptr, zov::asMethod(&dll_free), sizeof(t_dll), nullptr, 0);
    if (!c)
        return;
    // Ties the object_obex calls made on an entry to its own d_obex field.
    class_obexoffset_set(c, offsetof(t_dll, d_obex));
    g_dllClass = c;
}

} // namespace

void dll_initclass(void)
{
    std::call_once(g_dllClassOnce, makeDllClass);
}

t_dll *dll_new(t_dll *next)
{
    dll_initclass();
    auto *x = static_cast<t_dll *>(object_alloc(g_dllClass));
    if (!x)
        return nullptr;
    x->d_next = next;
    x->d_prev = nullptr;
    x->d_x1 = nullptr;
    x->d_x2 = nullptr;
    x->d_flags = 0;
    // Only next's back link changes, so next should be the head of its chain: an entry already
    // before it would still point to next, not to x.
    if (next)
        next->d_prev = x;
    return x;
}

// Joins the neighbours: freeing B in A-B-C leaves A-C. A head pointer held elsewhere is not moved,
// and d_x1 and d_x2 are left alone.
void dll_free(t_dll *x)
{
    if (!x)
        return;
    if (x->d_next)
        x->d_next->d_prev = x->d_prev;
    if (x->d_prev)
        x->d_prev->d_next = x->d_next;
    x->d_next = nullptr;
    x->d_prev = nullptr;
}

void dll_addentry(t_dll *x, t_atom_long flags, t_symbol *key, t_object *value)
{
    if (!x)
        return;
    // Replaces the whole flag word, while dll_removeentry clears only the given bits: 0x3 less 0x1
    // leaves 0x2.
    x->d_flags = flags;
    object_obex_chuck(x, key);
    object_obex_storeflags(x, key, value, 1);
}

void dll_removeentry(t_dll *x, t_atom_long flags, t_symbol *key)
{
    if (!x)
        return;
    x->d_flags &= ~flags;
    object_obex_chuck(x, key);
}

void dll_notify(t_dll *x, t_symbol *key, t_symbol *selector, long argc, t_atom *argv)
{
    t_object *target = nullptr;
    if (!x || object_obex_lookup(x, key, &target) != ZOV_ERR_NONE || !target)
        return;
    // key is both the store key and the message sent; selector, argc and argv travel as its
    // arguments, argc widened to a pointer-sized word.
    object_method_imp(target, key, selector, reinterpret_cast<void *>(argc), argv, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
}

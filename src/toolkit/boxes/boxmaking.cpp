/*
 * Makes widget classes and boxes, and ties a box to the view it shows in. The view functions share
 * one slot per box: it tells them which view is held, so a repeated attach, or a detach from
 * another view, does nothing.
 */
#include "toolkit/boxes/boxmaking.h"

#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "kernel/symbols.h"

namespace zov::toolkitboxes {

t_class *newWidgetClass(const char *name, method make, method free, long size, long flags)
{
    t_class *c = class_new(name, make, free, size, nullptr, ATOM_VARLIST, 0);
    if (!c)
        return nullptr;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, flags);
    return c;
}

t_jbox *newWidgetBox(t_class *c, long argc, t_atom *argv, t_dictionary **d, long flags)
{
    *d = object_dictionaryarg(argc, argv);
    if (!*d || !c)
        return nullptr;
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    if (!b)
        return nullptr;
    // A half-made box is freed here, so the caller has only null to handle.
    if (jbox_new(b, flags, argc, argv) != ZOV_ERR_NONE) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    return b;
}

void attachToView(t_object *box, t_object **slot, t_object *view)
{
    if (!view || *slot == view)
        return;
    object_attach_byptr_register(box, view, gensym("nobox"));
    *slot = view;
}

void detachFromView(t_object *box, t_object **slot, t_object *view)
{
    if (!view || *slot != view)
        return;
    object_detach_byptr(box, view);
    *slot = nullptr;
}

void forgetFreedView(t_object **slot, void *sender, t_symbol *msg)
{
    // The first test keeps a null sender from matching an empty slot.
    if (sender && sender == *slot && (msg == gensym("free") || msg == gensym("willfree")))
        *slot = nullptr;
}

} // namespace zov::toolkitboxes

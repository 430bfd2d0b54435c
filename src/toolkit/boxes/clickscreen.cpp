/*
 * Passes mouse presses and releases on a box to one other object, whose handler is looked up by
 * name at the moment of the event. `clickscreen_initclass` builds the class once and must run
 * before `clickscreen_new`, which makes its boxes from `g_clickscreen`. Both mouse methods go
 * through `tell`, and the only state a box adds is the pointer set by the `listener` attribute.
 */
#include "toolkit/boxes/clickscreen.h"

#include <cstddef>

#include "data/dictionaryattributes.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"

namespace {

t_class *g_clickscreen = nullptr;

/* The listener's own method, called with the listener first, as it was written. */
void tell(t_clickscreen *x, const char *name, t_object *view, t_pt pt, long modifiers)
{
    if (!x->s_listener)
        return;
    using Handler = void (*)(t_object *, t_clickscreen *, t_object *, t_pt, long);
    // A listener that has no method of this name is passed over, so it may handle presses and
    // ignore releases. The lookup gives an untyped pointer, so a handler must have exactly the
    // `Handler` signature: nothing checks the arguments here.
    if (method m = object_method_direct_getmethod(x->s_listener, gensym(name)))
        reinterpret_cast<Handler>(reinterpret_cast<void (*)()>(m))(x->s_listener, x, view, pt, modifiers);
}

void clickscreen_mousedown(t_clickscreen *x, t_object *view, t_pt pt, long modifiers)
{
    tell(x, "clickscreen_mousedown", view, pt, modifiers);
}

void clickscreen_mouseup(t_clickscreen *x, t_object *view, t_pt pt, long modifiers)
{
    tell(x, "clickscreen_mouseup", view, pt, modifiers);
}

void *clickscreen_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_clickscreen *>(
        zov::toolkitboxes::newWidgetBox(g_clickscreen, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH));
    if (!x)
        return nullptr;
    // Cleared before the dictionary is processed: done afterwards, it would wipe out a `listener`
    // value set from there.
    x->s_listener = nullptr;
    attr_dictionary_process(x, d);
    jbox_ready(&x->s_box);
    return x;
}

void clickscreen_free(t_clickscreen *x) { jbox_free(&x->s_box); }

} // namespace

void clickscreen_initclass(void)
{
    if (g_clickscreen)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("clickscreen", zov::asMethod(&clickscreen_new),
                                                   zov::asMethod(&clickscreen_free), sizeof(t_clickscreen), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&clickscreen_mousedown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clickscreen_mouseup), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("listener", gensym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_clickscreen, s_listener))));
    class_register(gensym("box"), c);
    g_clickscreen = c;
}

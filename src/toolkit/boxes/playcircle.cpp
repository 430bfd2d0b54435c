/*
 * Runs a 15 second timer and shows its progress in a ring. A non-zero number arms the clock; each
 * tick adds one to the count, sets the queue element and arms the next tick, and the queue
 * function passes the progress to the component and stops the box when the count is full. The
 * count outlives a stop, so starting again resumes a ring that was not full. Separately, the box
 * stays attached to one view at a time and lets go of it when the view hides or is freed.
 */
#include "toolkit/boxes/playcircle.h"

#include <algorithm>
#include <new>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "toolkit/boxes/boxmaking.h"
#include "kernel/threads.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/playcirclecomponent.h"

using zov::toolkit::PlayCircleComponent;

namespace {

t_class *g_playcircle = nullptr;
constexpr double kTickMs = 100.0;

PlayCircleComponent *component(t_playcircle *x) { return x->p_component.getComponent(); }

void stop(t_playcircle *x)
{
    // The flag and the clock change together inside the region, so a tick finds both armed or both
    // off. The count is left alone, which is what lets start resume.
    t_critical region = zov::timerCriticalOf(&x->p_box.b_ob);
    critical_enter(region);
    x->p_running = false;
    clock_unset(x->p_clock);
    critical_exit(region);
    if (PlayCircleComponent *c = component(x))
        c->setState(0);
}

void start(t_playcircle *x)
{
    if (PlayCircleComponent *c = component(x))
        c->setState(1);
    t_critical region = zov::timerCriticalOf(&x->p_box.b_ob);
    critical_enter(region);
    // Only a full ring begins again: stopped at 60 ticks, a start goes on from 0.4 with 9 seconds
    // left, while at 150 the count returns to 0.
    if (x->p_ticks.load() >= PLAYCIRCLE_TICKS)
        x->p_ticks.store(0);
    x->p_running = true;
    clock_fdelay(x->p_clock, kTickMs);
    critical_exit(region);
}

void playcircle_int(t_playcircle *x, t_atom_long n)
{
    if (n)
        start(x);
    else
        stop(x);
}

void *playcircle_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_playcircle *>(zov::toolkitboxes::newWidgetBox(g_playcircle, argc, argv, &d));
    if (!x)
        return nullptr;
    // The members that the tick, the queue function and notify use are set up before the
    // attributes are applied and the box is declared ready, as either step may call back into the
    // box.
    new (&x->p_component) juce::Component::SafePointer<PlayCircleComponent>();
    x->p_view = nullptr;
    new (&x->p_ticks) std::atomic<long>(0);
    x->p_running = false;
    x->p_clock = clock_new(x, zov::asMethod(&playcircle_tick));
    x->p_qelem = qelem_new(x, zov::asMethod(&playcircle_qfn));
    attr_dictionary_process(x, d);
    jbox_ready(&x->p_box);
    return x;
}

void playcircle_free(t_playcircle *x)
{
    if (x->p_view) {
        object_detach_byptr(x, x->p_view);
        x->p_view = nullptr;
    }
    /* The clock and the queue element go first: a tick running now ends before the region is
       ours, and none comes after. */
    t_critical region = zov::timerCriticalOf(&x->p_box.b_ob);
    critical_enter(region);
    x->p_running = false;
    clock_unset(x->p_clock);
    critical_exit(region);
    // The clock is freed before the queue element because its tick sets that element.
    clock_free(x->p_clock);
    x->p_clock = nullptr;
    qelem_free(x->p_qelem);
    x->p_qelem = nullptr;
    x->p_component.~SafePointer();
    jbox_free(&x->p_box);
}

t_zov_err playcircle_notify(t_playcircle *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // A view being freed is only forgotten, with no detach; otherwise playcircle_free would later
    // detach from a dead object.
    if (sender == x->p_view && msg == gensym("free"))
        x->p_view = nullptr;
    return jbox_notify(&x->p_box, s, msg, sender, data);
}

void playcircle_vis(t_playcircle *x, t_object *view)
{
    if (!view || x->p_view == view)
        return;
    // Only one view is watched at a time, so the earlier one is let go before the new one is
    // attached.
    if (x->p_view)
        object_detach_byptr(x, x->p_view);
    object_attach_byptr_register(x, view, gensym("nobox"));
    x->p_view = view;
}

void playcircle_invis(t_playcircle *x, t_object *view)
{
    if (!view || x->p_view != view)
        return;
    object_detach_byptr(x, view);
    x->p_view = nullptr;
}

void playcircle_newview(t_playcircle *x, t_object *view)
{
    auto *c = new PlayCircleComponent(&x->p_box.b_ob);
    // JUCE components start out hidden.
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    /* A view that took nothing leaves the component to us. */
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    x->p_component = c;
    c->setState(0);
    c->setProgress(0.0);
}

void playcircle_freeview(t_playcircle *, t_object *) {}

} // namespace

namespace zov::toolkitboxes {

double playCircleProgress(const t_playcircle *x)
{
    return std::min(1.0, static_cast<double>(x->p_ticks.load()) / static_cast<double>(PLAYCIRCLE_TICKS));
}

} // namespace zov::toolkitboxes

void playcircle_tick(t_playcircle *x)
{
    if (!x->p_running)
        return;
    // fetch_add returns the count before this tick, hence the + 1. The 150th tick sets the queue
    // element but does not arm the clock again.
    const long ticks = x->p_ticks.fetch_add(1) + 1;
    qelem_set(x->p_qelem);
    if (ticks < PLAYCIRCLE_TICKS)
        clock_fdelay(x->p_clock, kTickMs);
}

void playcircle_qfn(t_playcircle *x)
{
    if (PlayCircleComponent *c = component(x))
        c->setProgress(zov::toolkitboxes::playCircleProgress(x));
    // The count is read afresh here: if a start has reset it to 0 since the last tick, the new run
    // is not stopped.
    if (x->p_ticks.load() >= PLAYCIRCLE_TICKS)
        stop(x);
}

void playcircle_initclass(void)
{
    if (g_playcircle)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("playcircle", zov::asMethod(&playcircle_new),
                                                   zov::asMethod(&playcircle_free), sizeof(t_playcircle), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&playcircle_int), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&playcircle_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&playcircle_vis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&playcircle_invis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&playcircle_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&playcircle_freeview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 22. 22.");
    class_register(gensym("box"), c);
    g_playcircle = c;
}

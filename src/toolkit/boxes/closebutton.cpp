/*
 * Puts a button component into a box and turns its clicks into a notification. A click runs from
 * `CloseButtonBoxListener::buttonClicked` through the box's "click" message to
 * `closebutton_click`, which notifies with "mousedown"; a "click" sent to the box from elsewhere
 * ends the same way. The button is made in `closebutton_newview`, when a view appears, and not
 * with the box, so `c_button` reads null until then.
 */
#include "toolkit/boxes/closebutton.h"

#include <new>

#include "data/dictionaryattributes.h"
#include "kernel/symbols.h"
#include "toolkit/boxes/boxmaking.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"

namespace zov::toolkitboxes {

void CloseButtonBoxListener::buttonClicked(juce::Button *) { object_method(box, gensym("click")); }

} // namespace zov::toolkitboxes

using zov::toolkitboxes::CloseButton;

namespace {

t_class *g_closebutton = nullptr;

void *closebutton_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_closebutton *>(zov::toolkitboxes::newWidgetBox(g_closebutton, argc, argv, &d));
    if (!x)
        return nullptr;
    // The struct is handled as raw storage of `sizeof(t_closebutton)`, so no constructor has run
    // for this member. It is built in place here, and `closebutton_free` ends it with an explicit
    // destructor call before the box's memory goes.
    new (&x->c_button) juce::Component::SafePointer<CloseButton>();
    attr_dictionary_process(x, d);
    jbox_ready(&x->c_box);
    return x;
}

void closebutton_free(t_closebutton *x)
{
    /* A button that outlives the box (its view goes later) must not call a freed box. */
    if (CloseButton *b = x->c_button.getComponent())
        b->setOwnedListener(nullptr);
    x->c_button.~SafePointer();
    jbox_free(&x->c_box);
}

// No data goes with the notification, so a client learns that a click happened but not where.
void closebutton_click(t_closebutton *x) { object_notify(x, gensym("mousedown"), nullptr); }

t_zov_err closebutton_notify(t_closebutton *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->c_box, s, msg, sender, data);
}

void closebutton_newview(t_closebutton *x, t_object *view)
{
    auto *b = new CloseButton(juce::String());
    b->setOwnedListener(std::make_unique<zov::toolkitboxes::CloseButtonBoxListener>(x));
    b->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(b));
    // A parent shows that the view took the button over. Without one nobody owns it, so it is
    // deleted here and `c_button` is left as it was.
    if (!b->getParentComponent()) {
        delete b;
        return;
    }
    x->c_button = b;
}

void closebutton_nothing(t_closebutton *, t_object *) {}

} // namespace

void closebutton_initclass(void)
{
    if (g_closebutton)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("closebutton", zov::asMethod(&closebutton_new),
                                                   zov::asMethod(&closebutton_free), sizeof(t_closebutton), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&closebutton_click), "click", 0);
    class_addmethod(c, zov::asMethod(&closebutton_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&closebutton_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    // These three view messages share an empty method: the box has no work of its own to do for
    // them, since the button belongs to the view's component.
    class_addmethod(c, zov::asMethod(&closebutton_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&closebutton_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&closebutton_nothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 13 13");
    class_register(gensym("box"), c);
    g_closebutton = c;
}

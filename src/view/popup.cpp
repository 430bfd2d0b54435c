/*
 * Gives objects a holder for a message bubble and puts that bubble on the desktop. popup_new makes
 * an empty holder; the first popup_show builds a bubble for the box's component and stores it
 * there. popup_show and shownPopup reach the Popper through popperOf, which depends on the class
 * made by registerPopupHolderClass, so that must run before popup_new, which otherwise returns
 * null.
 */
#include "view/popup.h"

#include <string>

#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "kernel/symbols.h"
#include "toolkit/fontresolve.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace {

struct t_popper {
    t_object ob;
    zov::view::Popper *holder;
};

t_class *g_popperClass = nullptr;

// The class's free method. Deleting the Popper takes a bubble that still exists with it; one that
// has already deleted itself reads as null through the safe pointer.
void popperFree(t_popper *x)
{
    delete x->holder;
    x->holder = nullptr;
}

} // namespace

namespace zov::view {

PopupComponent::PopupComponent(BoxComponent *b) : box(b)
{
    // Its window's title: what a person's tools (and the journeys) know it by.
    setName("popup");
    setInterceptsMouseClicks(true, true);
    setUseActivityIndicator(true, juce::Colour(255, 230, 128), juce::Colour(153, 153, 153), false);
    setFadeTimes(0, 250);
    setMessageDuration(1500);
    setShowArrow(true);
    setArrowGap(1);
}

BoxComponent *PopupComponent::getBox() const { return dynamic_cast<BoxComponent *>(box.getComponent()); }

void PopupComponent::show(const juce::String &text)
{
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    showAt(box.getComponent(), text);
}

void registerPopupHolderClass()
{
    if (g_popperClass)
        return;
    t_class *c = class_new("popper", nullptr, asMethod(&popperFree), sizeof(t_popper), nullptr, 0);
    class_register(gensym("nobox"), c);
    g_popperClass = c;
}

// The class is checked before the cast, since only a t_popper has the holder field; null or an
// object of another class gives null.
static Popper *popperOf(t_object *holder)
{
    if (!holder || !g_popperClass || object_classname(holder) != gensym("popper"))
        return nullptr;
    return reinterpret_cast<t_popper *>(holder)->holder;
}

PopupComponent *shownPopup(t_object *holder)
{
    Popper *popper = popperOf(holder);
    return popper ? popper->get() : nullptr;
}

} // namespace zov::view

extern "C" {

t_object *popup_new(void)
{
    if (!g_popperClass)
        return nullptr;
    auto *x = static_cast<t_popper *>(object_alloc(g_popperClass));
    if (!x)
        return nullptr;
    x->holder = new zov::view::Popper;
    return &x->ob;
}

void popup_free(t_object *holder)
{
    if (holder)
        object_free(holder);
}

void popup_show(t_object *holder, t_object *box, t_object *view, const char *text)
{
    using namespace zov::view;
    Popper *popper = popperOf(holder);
    if (!popper)
        return;
    PopupComponent *popup = popper->get();
    // Box and view matter only when a bubble must be made. One that still exists keeps the box it
    // was built for, even if this call names another.
    if (!popup) {
        PatcherComponent *canvas = view ? canvasOf(view) : nullptr;
        BoxComponent *boxComponent = canvas && box ? canvas->boxComponentFromBox(box) : nullptr;
        if (!boxComponent)
            return;
        popup = new PopupComponent(boxComponent);
        popper->set(popup);
    }
    popup->show(juce::String::fromUTF8(zov::toolkit::validUtf8(text ? text : "").c_str()));
}

} // extern "C"

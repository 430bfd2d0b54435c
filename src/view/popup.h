/* The message bubble that objects show beside their box, and the holder that gives them a
   handle on it.

   PopupComponent points at a box component, with a small activity dot; it shows for 1500 ms
   (held while the mouse is over it), then fades out in 250 ms and deletes itself. Popper holds
   one through a safe pointer and deletes it with itself. popup_new, popup_free and popup_show
   are the plain functions objects call: the holder is an object (class "popper", never
   offered for typing) so that its owner frees it with object_free. Main thread only. */
#ifndef ZOV_VIEW_POPUP_H
#define ZOV_VIEW_POPUP_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/bubble.h"

namespace zov::view {

class BoxComponent;

class PopupComponent : public toolkit::MyBubbleMessageComponent {
public:
    explicit PopupComponent(BoxComponent *box);
    /* On the desktop as a temporary window that ignores keys, pointing at its box. */
    void show(const juce::String &text);
    BoxComponent *getBox() const;

private:
    juce::Component::SafePointer<juce::Component> box;
};

/* Owns its popup while it exists; the popup may delete itself first. */
class Popper {
public:
    Popper() = default;
    Popper(const Popper &) = delete;
    Popper &operator=(const Popper &) = delete;
    ~Popper() { delete popup.getComponent(); }
    PopupComponent *get() const { return dynamic_cast<PopupComponent *>(popup.getComponent()); }
    void set(PopupComponent *p) { popup = p; }

private:
    juce::Component::SafePointer<juce::Component> popup;
};

/* The holder's class; the view's start registers it. */
void registerPopupHolderClass();
/* The popup a holder made by popup_new holds now, or null. */
PopupComponent *shownPopup(t_object *holder);

} // namespace zov::view

extern "C" {
/* A new empty holder (an object freed with object_free or popup_free). */
t_object *popup_new(void);
/* Frees the holder and its popup; a null holder is ignored. */
void popup_free(t_object *holder);
/* Shows text (any bytes: invalid UTF-8 is replaced) beside box in view; a holder whose popup
   still shows takes the new text there. Nothing shows without the view's canvas. */
void popup_show(t_object *holder, t_object *box, t_object *view, const char *text);
}

#endif

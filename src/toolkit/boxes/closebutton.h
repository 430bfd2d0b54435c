/* `CloseButton`: the small round "x" button of the object-name completion list and the find
   bar; and "closebutton", a box holding one that tells its clients "mousedown" per click. */
#ifndef ZOV_TOOLKIT_BOXES_CLOSEBUTTON_H
#define ZOV_TOOLKIT_BOXES_CLOSEBUTTON_H

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"

namespace zov::toolkitboxes {

class CloseButton : public juce::Button {
public:
    explicit CloseButton(const juce::String &name);
    ~CloseButton() override;
    /* The button keeps the listener and deletes it with itself, after removing it. */
    void setOwnedListener(std::unique_ptr<juce::Button::Listener> listener);
    void paintButton(juce::Graphics &g, bool isMouseOver, bool isButtonDown) override;

    juce::Colour normalColour, overColour, downColour;

private:
    std::unique_ptr<juce::Button::Listener> ownedListener;
};

} // namespace zov::toolkitboxes

typedef struct _closebutton {
    t_jbox c_box;
    /* Owned by the view's box component, which deletes it with the view: gone, it reads null. */
    juce::Component::SafePointer<zov::toolkitboxes::CloseButton> c_button;
} t_closebutton;

namespace zov::toolkitboxes {

class CloseButtonBoxListener : public juce::Button::Listener {
public:
    explicit CloseButtonBoxListener(t_closebutton *box) : box(box) {}
    void buttonClicked(juce::Button *) override;

private:
    t_closebutton *box;
};

} // namespace zov::toolkitboxes

extern "C" void closebutton_initclass(void);

#endif

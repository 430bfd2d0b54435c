/* "closebutton", a box holding the toolkit's `CloseButton` that tells its clients "mousedown"
   per click. */
#ifndef ZOV_TOOLKIT_BOXES_CLOSEBUTTON_H
#define ZOV_TOOLKIT_BOXES_CLOSEBUTTON_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "toolkit/closebutton.h"

namespace zov::toolkitboxes {

using CloseButton = zov::toolkit::CloseButton;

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

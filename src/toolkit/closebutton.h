/* `CloseButton`: the small round "x" button that closes what it lies on (the object-name
   completion list, the find bar, the "closebutton" box). It never takes the keyboard focus. */
#ifndef ZOV_TOOLKIT_CLOSEBUTTON_H
#define ZOV_TOOLKIT_CLOSEBUTTON_H

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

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

} // namespace zov::toolkit

#endif

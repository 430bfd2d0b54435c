/* A hyperlink-style button that opens nothing: its owner listens to its clicks. White text by
   default. */
#ifndef ZOV_TOOLKIT_UNDERLINEDBUTTON_H
#define ZOV_TOOLKIT_UNDERLINEDBUTTON_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class UnderlinedButton : public juce::HyperlinkButton {
public:
    explicit UnderlinedButton(const juce::String &text) : juce::HyperlinkButton(text, juce::URL())
    {
        setColour(juce::HyperlinkButton::textColourId, juce::Colours::white);
    }
    void clicked() override {}
};

} // namespace zov::toolkit

#endif

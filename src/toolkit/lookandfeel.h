/* The program's look and feel. For now it only answers typefaces from the font service, so
   that every JUCE widget (labels, text editors, menus) measures and draws through it; later
   issues add the program's own drawing. zov::toolkit::start() makes it the default. */
#ifndef ZOV_TOOLKIT_LOOKANDFEEL_H
#define ZOV_TOOLKIT_LOOKANDFEEL_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class ZovLookAndFeel : public juce::LookAndFeel_V4 {
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;
};

} // namespace zov::toolkit

#endif

/* The program's look and feel. It answers typefaces from the font service, so that every JUCE
   widget (labels, text editors, menus) measures and draws through it, and the viewports'
   scroll-bar mode from the application object's "scrollbarmode" (the "Show Scroll Bars"
   preference): 0 "Dynamically" is overlay mode, 1 "Always" normal mode, 2 "System Default" the
   system's style, which on X is normal mode. Without the application object the preference's
   default, 0, holds. zov::toolkit::start() makes it the default.
   Popup-menu items are sized by two fields: an item is the font height times the item height
   factor high (rounded) unless the menu gives a standard height, and its text width plus
   twice the item margin wide, or plus twice its height while the margin is 0.
   Menu-bar titles are their text plus a third of the bar's height on each side (the toolkit's
   half would not fit the program's six titles in a patcher window 400 pixels wide). */
#ifndef ZOV_TOOLKIT_LOOKANDFEEL_H
#define ZOV_TOOLKIT_LOOKANDFEEL_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class ZovLookAndFeel : public juce::LookAndFeel_V4 {
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;
    bool getViewportMouseoverScrollMode() override;
    void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                   int &idealWidth, int &idealHeight) override;
    int getMenuBarItemWidth(juce::MenuBarComponent &bar, int itemIndex, const juce::String &itemText) override;

    double itemHeightFactor = 1.5;
    int itemMargin = 0;
};

} // namespace zov::toolkit

#endif

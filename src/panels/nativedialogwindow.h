/* The general modal runner of the hand-made dialogs: a dialog window with the native title
   bar that shows a content component the caller keeps, runs the modal loop and answers its
   result. The close button hides the window, which ends the loop with 0. Main thread. */
#ifndef ZOV_PANELS_NATIVEDIALOGWINDOW_H
#define ZOV_PANELS_NATIVEDIALOGWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::panels {

class NativeDialogWindow : public juce::DialogWindow {
public:
    NativeDialogWindow(const juce::String &title, juce::Colour background, bool escapeCloses);
    void closeButtonPressed() override;

    /* Shows the content (sized to fit) centred around the component, or the screen when null;
       the content is taken out again before the window goes, so it stays the caller's. */
    static int showModalDialog(const juce::String &title, juce::Component *content, juce::Component *centreAround,
                               juce::Colour background, bool escapeCloses, bool resizable, bool cornerResizer);
};

} // namespace zov::panels

#endif

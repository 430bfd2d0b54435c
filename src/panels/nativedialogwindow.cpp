/*
 * Runs a dialog window in a modal loop around content it only borrows, and returns the loop's
 * result.
 */
#include "panels/nativedialogwindow.h"

namespace zov::panels {

NativeDialogWindow::NativeDialogWindow(const juce::String &title, juce::Colour background, bool escapeCloses)
    : juce::DialogWindow(title, background, escapeCloses, true)
{
    setUsingNativeTitleBar(true);
}

// Only hides the window; the object lives on the stack of showModalDialog and must not be deleted
// here.
void NativeDialogWindow::closeButtonPressed() { setVisible(false); }

int NativeDialogWindow::showModalDialog(const juce::String &title, juce::Component *content,
                                        juce::Component *centreAround, juce::Colour background, bool escapeCloses,
                                        bool resizable, bool cornerResizer)
{
    NativeDialogWindow window(title, background, escapeCloses);
    window.setContentNonOwned(content, true);
    // The window already has the content's size here, so the content must be sized beforehand.
    window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
    window.setResizable(resizable, cornerResizer);
    const int result = window.runModalLoop();
    window.clearContentComponent();
    return result;
}

} // namespace zov::panels

/* The editor window of a hosted plug-in: a document window holding the plug-in's editor (its
   own, or the toolkit's generic one), or standing in for an editor that shows in a native
   window of its own, which then tells this window what happens to it. A wrapper has at most
   one; made, shown and deleted on the main thread. */
#ifndef ZOV_AUDIOHOST_PLUGINWINDOW_H
#define ZOV_AUDIOHOST_PLUGINWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "audiohost/pluginwrapper.h"
#include "audiohost/toolkitadditions.h"

namespace zov::audiohost {

class PluginWindow : public juce::DocumentWindow, public AudioEditorWindowListener {
public:
    /* Takes the editor: it goes with the window (or earlier, by closeEditorWindow). */
    PluginWindow(juce::AudioProcessorEditor *editor, t_jpluginwrapper *wrapper, const juce::String &name);
    ~PluginWindow() override;

    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;
    void windowBecomingActive() override;
    /* The user closed the window: the wrapper forgets it, then it deletes itself. */
    void windowClosing() override;

    /* (0, 0) keeps the window where it is. */
    void bringEditorWindowToFront(int x, int y);
    void closeEditorWindow();
    /* The native editor window's bounds when there is one, else this window's. */
    juce::Rectangle<int> editorBounds();

private:
    void forgetActiveWindow();

    t_jpluginwrapper *wrapper_;
    juce::AudioProcessorEditor *editor_; /* owned here only with a native editor window */
    bool native_;
};

} // namespace zov::audiohost

#endif

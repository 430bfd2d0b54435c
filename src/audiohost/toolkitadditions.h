/* What a hosted plug-in or its editor may offer beyond the toolkit's classes: user presets
   kept by the plug-in itself, and an editor that shows in a native window of its own. A
   plug-in or editor offers them by also deriving from these classes; the host finds them with
   dynamic_cast, and anything that does not derive gets the neutral answers of the free
   functions (no presets, no native window). The toolkit itself is left as it is. */
#ifndef ZOV_AUDIOHOST_TOOLKITADDITIONS_H
#define ZOV_AUDIOHOST_TOOLKITADDITIONS_H

#include <juce_audio_processors/juce_audio_processors.h>

namespace zov::audiohost {

/* Presets that a plug-in keeps in a place of its own, by name. */
class UserPresetProcessor {
public:
    virtual ~UserPresetProcessor() = default;
    virtual bool canSaveUserPresets() const { return false; }
    virtual int getNumUserPresets() const { return 0; }
    virtual juce::String getUserPresetName(int /*index*/) const { return {}; }
    virtual void loadUserPreset(const juce::String & /*name*/) {}
    virtual void saveUserPreset(const juce::String & /*name*/, bool /*flag*/) {}
};

/* Told by an editor's own native window what happens to it. The host's window deletes the
   editor inside windowClosing, so the native window touches nothing of it after that call. */
class AudioEditorWindowListener {
public:
    virtual ~AudioEditorWindowListener() = default;
    virtual void windowBecomingActive() = 0;
    virtual void windowBecomingInactive() {}
    virtual void windowClosing() = 0;
};

/* An editor that shows in a native window of its own instead of inside its component. */
class SeparateNativeWindowEditor {
public:
    virtual ~SeparateNativeWindowEditor() = default;
    /* The native window, or null when the editor shows inside its component. */
    virtual void *getSeparateNativeWindow() { return nullptr; }
    virtual void setWindowListener(AudioEditorWindowListener * /*listener*/) {}
    /* (0, 0) keeps the window where it is. */
    virtual void bringSeparateNativeWindowToFront(int /*x*/, int /*y*/) {}
    virtual juce::Rectangle<int> getSeparateNativeWindowBounds() { return {}; }
};

bool canSaveUserPresets(const juce::AudioProcessor &processor);
int getNumUserPresets(const juce::AudioProcessor &processor);
juce::String getUserPresetName(const juce::AudioProcessor &processor, int index);
void loadUserPreset(juce::AudioProcessor &processor, const juce::String &name);
void saveUserPreset(juce::AudioProcessor &processor, const juce::String &name, bool flag);

void *getSeparateNativeWindow(juce::AudioProcessorEditor &editor);
void setWindowListener(juce::AudioProcessorEditor &editor, AudioEditorWindowListener *listener);
void bringSeparateNativeWindowToFront(juce::AudioProcessorEditor &editor, int x, int y);
juce::Rectangle<int> getSeparateNativeWindowBounds(juce::AudioProcessorEditor &editor);

} // namespace zov::audiohost

#endif

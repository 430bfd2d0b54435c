/* What a hosted plug-in or its editor may offer beyond the toolkit's classes: user presets
   kept by the plug-in itself, and an editor that shows in a native window of its own. A
   plug-in or editor offers them by also deriving from these classes; the host finds them with
   dynamic_cast, and anything that does not derive gets the neutral answers of the free
   functions (no presets, no native window). The toolkit itself is left as it is. */
#ifndef ZOV_AUDIOHOST_TOOLKITADDITIONS_H
#define ZOV_AUDIOHOST_TOOLKITADDITIONS_H

#include <memory>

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

/* The user presets a processor keeps itself, or null. */
UserPresetProcessor *userPresetsOf(juce::AudioProcessor &processor);

/* A VST3 plug-in's user presets where the VST3 SDK keeps them on Linux: ".vstpreset" files in
   ~/.vst3/presets/<vendor>/<plug-in>/, found once when the store is made (files only, in
   subfolders too; later files of other programs show in a new store) and grown by saving. The
   plug-in's state goes in and out as the toolkit's VST3 client reads and writes such files.
   The plug-in must outlive the store. Every step fails silently: a refused name, a state the
   plug-in does not give, a folder or file that cannot be made change nothing. */
class Vst3UserPresets final : public UserPresetProcessor {
public:
    /* Null unless the plug-in is hosted as VST3. The vendor and name come from the description
       the plug-in was made from: asking a VST3 instance for its own description hands the
       plug-in's factory the host context again, which some plug-ins (ZamComp) never release. */
    static std::unique_ptr<Vst3UserPresets> find(juce::AudioPluginInstance &plugin,
                                                 const juce::PluginDescription &description);

    bool canSaveUserPresets() const override { return true; }
    int getNumUserPresets() const override { return files_.size(); }
    juce::String getUserPresetName(int index) const override;
    void loadUserPreset(const juce::String &name) override;
    /* Replaces the file of that name (the one found, else one in the folder) with one written
       beside it and renamed over; the flag means nothing here. */
    void saveUserPreset(const juce::String &name, bool flag) override;

    const juce::File &folder() const { return folder_; }

private:
    Vst3UserPresets(juce::AudioPluginInstance &plugin, juce::File folder);
    int indexOf(const juce::String &name) const;

    juce::AudioPluginInstance &plugin_;
    juce::File folder_;
    juce::Array<juce::File> files_;
};

/* Whether a user's preset name can be a file's name in the plug-in's folder: not empty, no
   "/", not "." or "..". */
bool isPresetFileName(const juce::String &name);

void *getSeparateNativeWindow(juce::AudioProcessorEditor &editor);
void setWindowListener(juce::AudioProcessorEditor &editor, AudioEditorWindowListener *listener);
void bringSeparateNativeWindowToFront(juce::AudioProcessorEditor &editor, int x, int y);
juce::Rectangle<int> getSeparateNativeWindowBounds(juce::AudioProcessorEditor &editor);

} // namespace zov::audiohost

#endif

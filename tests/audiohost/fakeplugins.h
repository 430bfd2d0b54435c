/* In-process plug-in formats for the wrapper's tests, named "VST" and "AudioUnit" like the
   formats the preset table knows. A "file" is any existing file; its name picks the types it
   holds (fakeTypes). Each processor records what the host did to it. */
#ifndef ZOV_TESTS_AUDIOHOST_FAKEPLUGINS_H
#define ZOV_TESTS_AUDIOHOST_FAKEPLUGINS_H

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "audiohost/toolkitadditions.h"

namespace zovtest {

/* What a fake type is, by its name: "Null" processes nothing; "Broken" cannot be made;
   "Presets" keeps user presets; "Editor" has an editor of its own, "Native" one in a native
   window of its own (the others have none); every other type has two parameters ("Gain" in "dB", "Mix"),
   three programs, a latency of 7 samples, doubles its audio in place and sends its MIDI
   events back with the ones set in `MidiOut`. */
struct FakeType {
    std::string name;
    int uniqueId;
    bool instrument;
};

/* The types of a file name: "shell.vst" holds Alpha (11), Beta (22) and Alpha (33); "synth.vst"
   an instrument; "editor.vst" and "native.vst" the types with editors; "presets.aupreset"-like names are found by their first word. */
std::vector<FakeType> fakeTypes(const std::string &fileName);

class FakeFormat : public juce::AudioPluginFormat {
public:
    explicit FakeFormat(juce::String name) : name_(std::move(name)) {}

    juce::String getName() const override { return name_; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription> &results, const juce::String &file) override;
    bool fileMightContainThisPluginType(const juce::String &) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String &id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription &) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription &) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath &, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    void createPluginInstance(const juce::PluginDescription &, double, int, PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription &) const override { return false; }

    juce::String name_;
};

/* The editor of the "Editor" type: a plain component of a fixed size. */
class FakeEditor : public juce::AudioProcessorEditor {
public:
    explicit FakeEditor(juce::AudioProcessor &processor);
    ~FakeEditor() override;
};

/* The editor of the "Native" type: it claims a native window of its own and records what the
   host asks of it; a test plays the native window through the listener it was given. */
class FakeNativeEditor : public juce::AudioProcessorEditor, public zov::audiohost::SeparateNativeWindowEditor {
public:
    explicit FakeNativeEditor(juce::AudioProcessor &processor);
    ~FakeNativeEditor() override;

    void *getSeparateNativeWindow() override { return &nativeWindow; }
    void setWindowListener(zov::audiohost::AudioEditorWindowListener *l) override { listener = l; }
    void bringSeparateNativeWindowToFront(int x, int y) override { fronts.emplace_back(x, y); }
    juce::Rectangle<int> getSeparateNativeWindowBounds() override { return bounds; }

    int nativeWindow = 0;
    zov::audiohost::AudioEditorWindowListener *listener = nullptr;
    std::vector<std::pair<int, int>> fronts;
    juce::Rectangle<int> bounds{30, 40, 640, 480};
};

/* Fake editors alive now (both kinds). */
int liveFakeEditors();

/* The events a fake sends out after its input ones, set by a test before "perform". */
struct MidiOut {
    std::vector<std::vector<uint8_t>> events;
};

class FakeProcessor : public juce::AudioPluginInstance, public zov::audiohost::UserPresetProcessor {
public:
    explicit FakeProcessor(const juce::PluginDescription &description);
    ~FakeProcessor() override;

    /* What the host did. Audio-thread fields are read by the test after "perform" returns. */
    double preparedRate = 0;
    int preparedSize = 0;
    std::vector<int> blockSizes;                   /* one per processBlock, reserved */
    std::vector<int> blockChannels;
    std::vector<std::vector<uint8_t>> midiIn;      /* with their sample positions in midiAt */
    std::vector<int> midiAt;
    std::vector<std::vector<uint8_t>> midiOut;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    juce::MemoryBlock lastState;
    std::string lastStateKind;                     /* "bank" or "program" */
    std::string loadedPreset, savedPreset;
    bool savedFlag = false;
    std::string program[3] = {"One", "Two", "Three"};
    int current = 0;
    /* Runs inside processBlock (the free-while-processing test). */
    std::function<void()> duringProcess;
    /* Runs in the destructor. */
    std::function<void()> onDestroy;
    bool null = false;
    bool keepsPresets = false;
    std::vector<std::string> presets = {"Warm", "Bright"};

    void reserveRecords();
    /* The change notifications of the toolkit. */
    void announceChange() { updateHostDisplay(); }

    void fillInPluginDescription(juce::PluginDescription &d) const override { d = description_; }
    const juce::String getName() const override { return description_.name; }
    void prepareToPlay(double rate, int size) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float> &audio, juce::MidiBuffer &midi) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return !null; }
    bool producesMidi() const override { return !null; }
    juce::AudioProcessorEditor *createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return null ? 0 : 3; }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram(int index) override { current = index; }
    const juce::String getProgramName(int index) override { return program[index]; }
    void changeProgramName(int index, const juce::String &name) override { program[index] = name.toStdString(); }
    void getStateInformation(juce::MemoryBlock &block) override;
    void setStateInformation(const void *data, int size) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock &block) override;
    void setCurrentProgramStateInformation(const void *data, int size) override;

    bool canSaveUserPresets() const override { return keepsPresets; }
    int getNumUserPresets() const override { return keepsPresets ? int(presets.size()) : 0; }
    juce::String getUserPresetName(int index) const override { return presets[size_t(index)]; }
    void loadUserPreset(const juce::String &name) override { loadedPreset = name.toStdString(); }
    void saveUserPreset(const juce::String &name, bool flag) override
    {
        savedPreset = name.toStdString();
        savedFlag = flag;
    }

    MidiOut send;

private:
    juce::PluginDescription description_;
};

/* The processor most recently made by a fake format (null before any). */
FakeProcessor *lastFakeProcessor();

} // namespace zovtest

#endif

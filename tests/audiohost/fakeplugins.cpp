/*
 * Builds in-process plug-ins whose behaviour follows from their type name. The stem of a file name
 * picks the types, findAllTypesForFile describes them to the host, and createPluginInstance turns
 * one description into a FakeProcessor, which checks the name again for its parameters, presets
 * and editor. Each processor publishes itself in g_last, so a test can reach the instance the host
 * made, and both editor kinds share one live count.
 */
#include "fakeplugins.h"

#include <cstring>

namespace zovtest {

namespace {

std::atomic<FakeProcessor *> g_last{nullptr};

class FakeParameter : public juce::AudioPluginInstance::HostedParameter {
public:
    FakeParameter(juce::String name, juce::String label, float value)
        : name_(std::move(name)), label_(std::move(label)), value_(value), default_(value)
    {
    }
    juce::String getParameterID() const override { return name_.toLowerCase(); }
    float getValue() const override { return value_; }
    void setValue(float v) override { value_ = v; }
    float getDefaultValue() const override { return default_; }
    juce::String getName(int) const override { return name_; }
    juce::String getLabel() const override { return label_; }
    juce::String getText(float v, int) const override { return juce::String(v); }
    float getValueForText(const juce::String &text) const override { return text.getFloatValue(); }

private:
    juce::String name_, label_;
    // Atomic, so one thread may set the value while another reads it.
    std::atomic<float> value_;
    float default_;
};

std::atomic<int> g_liveEditors{0};

// Without a slash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole name. The cut
// is at the first dot: "/tmp/shell.a.vst" gives "shell".
std::string stem(const std::string &path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

std::vector<FakeType> fakeTypes(const std::string &fileName)
{
    const std::string name = stem(fileName);
    // Alpha appears under ids 11 and 33, so a name alone does not settle which type is meant.
    if (name == "shell")
        return {{"Alpha", 11, false}, {"Beta", 22, false}, {"Alpha", 33, false}};
    if (name == "synth")
        return {{"Synth", 5, true}};
    if (name == "null")
        return {{"Null", 4, false}};
    if (name == "broken")
        return {{"Broken", 9, false}};
    if (name == "presets")
        return {{"Presets", 3, false}};
    if (name == "empty")
        return {};
    if (name == "editor")
        return {{"Editor", 6, false}};
    if (name == "native")
        return {{"Native", 8, false}};
    return {{"Effect", 1, false}};
}

FakeEditor::FakeEditor(juce::AudioProcessor &processor) : juce::AudioProcessorEditor(processor)
{
    ++g_liveEditors;
    setSize(320, 180);
}
FakeEditor::~FakeEditor() { --g_liveEditors; }

// Sets no size, unlike FakeEditor: the size a host can ask for is in `bounds`, which stands for
// the separate native window.
FakeNativeEditor::FakeNativeEditor(juce::AudioProcessor &processor) : juce::AudioProcessorEditor(processor)
{
    ++g_liveEditors;
}
FakeNativeEditor::~FakeNativeEditor() { --g_liveEditors; }

int liveFakeEditors() { return g_liveEditors.load(); }

bool FakeProcessor::hasEditor() const { return description_.name == "Editor" || description_.name == "Native"; }

juce::AudioProcessorEditor *FakeProcessor::createEditor()
{
    if (description_.name == "Editor")
        return new FakeEditor(*this);
    if (description_.name == "Native")
        return new FakeNativeEditor(*this);
    return nullptr;
}

void FakeFormat::findAllTypesForFile(juce::OwnedArray<juce::PluginDescription> &results, const juce::String &file)
{
    for (const FakeType &t : fakeTypes(file.toStdString())) {
        // The array owns the description from here on.
        auto *d = results.add(new juce::PluginDescription);
        d->name = t.name;
        d->uniqueId = t.uniqueId;
        d->isInstrument = t.instrument;
        d->pluginFormatName = name_;
        d->fileOrIdentifier = file;
        d->numInputChannels = 2;
        d->numOutputChannels = 2;
    }
}

// The callback runs before this returns, on success and on failure alike. The rate and block size
// are ignored; the processor gets them through prepareToPlay.
void FakeFormat::createPluginInstance(const juce::PluginDescription &d, double, int, PluginCreationCallback callback)
{
    if (d.name == "Broken") {
        callback(nullptr, "the fake refuses");
        return;
    }
    callback(std::make_unique<FakeProcessor>(d), {});
}

FakeProcessor::FakeProcessor(const juce::PluginDescription &description)
    : juce::AudioPluginInstance(BusesProperties()
                                    .withInput("In", juce::AudioChannelSet::stereo())
                                    .withOutput("Out", juce::AudioChannelSet::stereo())),
      description_(description)
{
    null = description.name == "Null";
    keepsPresets = description.name == "Presets";
    if (!null) {
        addHostedParameter(std::make_unique<FakeParameter>("Gain", "dB", 0.5f));
        addHostedParameter(std::make_unique<FakeParameter>("Mix", "", 0.25f));
        setLatencySamples(7);
    }
    reserveRecords();
    // Published last, when the parameters, latency and reserved records are in place.
    g_last.store(this);
}

FakeProcessor::~FakeProcessor()
{
    // Runs before the members are destroyed, so the hook can still read the records.
    if (onDestroy)
        onDestroy();
    FakeProcessor *self = this;
    // Clears the pointer only if it still names this processor: with A made before B, destroying A
    // leaves B published. The local copy is needed because a failed exchange writes the current
    // value into it.
    g_last.compare_exchange_strong(self, nullptr);
}

void FakeProcessor::reserveRecords()
{
    blockSizes.reserve(64);
    blockChannels.reserve(64);
    midiIn.reserve(64);
    midiAt.reserve(64);
    midiOut.reserve(64);
}

void FakeProcessor::prepareToPlay(double rate, int size)
{
    preparedRate = rate;
    preparedSize = size;
}

void FakeProcessor::processBlock(juce::AudioBuffer<float> &audio, juce::MidiBuffer &midi)
{
    // Comes before the null check, so the hook runs for the "Null" type too.
    if (duringProcess)
        duringProcess();
    if (null)
        return;
    // Blocks beyond the reserved room go unrecorded, so the vectors are not regrown here. One test
    // serves both, as they are reserved and filled in step.
    if (blockSizes.size() < blockSizes.capacity()) {
        blockSizes.push_back(audio.getNumSamples());
        blockChannels.push_back(audio.getNumChannels());
    }
    for (int c = 0; c < audio.getNumChannels(); ++c)
        audio.applyGain(c, 0, audio.getNumSamples(), 2.0f);
    for (const auto event : midi) {
        if (midiIn.size() < midiIn.capacity()) {
            midiIn.emplace_back(event.data, event.data + event.numBytes);
            midiAt.push_back(event.samplePosition);
        }
    }
    // Must follow the loop above: adding while iterating could move the buffer's storage, and the
    // sent events would be recorded as input. Sample 1 sorts them after input events at sample 0.
    for (const auto &bytes : send.events)
        midi.addEvent(bytes.data(), int(bytes.size()), 1);
    // An empty answer from the play head overwrites the earlier position; with no play head the
    // earlier one stays.
    if (auto *head = getPlayHead())
        position = head->getPosition();
}

// With the initial names this gives "bank One Two Three", without a terminating zero.
void FakeProcessor::getStateInformation(juce::MemoryBlock &block)
{
    const std::string text = "bank " + program[0] + " " + program[1] + " " + program[2];
    block.replaceAll(text.data(), text.size());
}

void FakeProcessor::getCurrentProgramStateInformation(juce::MemoryBlock &block)
{
    const std::string text = "program " + program[current];
    block.replaceAll(text.data(), text.size());
}

// Keeps the bytes without parsing them, so the program names do not change. The kind tells a test
// which of the two setters ran last.
void FakeProcessor::setStateInformation(const void *data, int size)
{
    lastState.replaceAll(data, size_t(size));
    lastStateKind = "bank";
}

void FakeProcessor::setCurrentProgramStateInformation(const void *data, int size)
{
    lastState.replaceAll(data, size_t(size));
    lastStateKind = "program";
}

FakeProcessor *lastFakeProcessor() { return g_last.load(); }

} // namespace zovtest

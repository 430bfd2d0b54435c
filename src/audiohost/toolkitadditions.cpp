#include "audiohost/toolkitadditions.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <string>

#include "files/fileentry.h"

namespace zov::audiohost {

namespace {

SeparateNativeWindowEditor *nativeOf(juce::AudioProcessorEditor &e) { return dynamic_cast<SeparateNativeWindowEditor *>(&e); }

constexpr const char *presetSuffix = ".vstpreset";

/* Calls the function with the plug-in's VST3 client, if it is hosted as VST3; whether it was.
   The toolkit's client lives only for the visit. */
bool withVst3Client(const juce::AudioPluginInstance &plugin,
                    const std::function<void(const juce::ExtensionsVisitor::VST3Client &)> &use)
{
    struct Visitor : juce::ExtensionsVisitor {
        const std::function<void(const VST3Client &)> *use = nullptr;
        bool visited = false;
        void visitVST3Client(const VST3Client &client) override
        {
            visited = true;
            if (*use)
                (*use)(client);
        }
    } visitor;
    visitor.use = &use;
    plugin.getExtensions(visitor);
    return visitor.visited;
}

bool isVst3(const juce::AudioPluginInstance &plugin) { return withVst3Client(plugin, nullptr); }

/* A vendor's or plug-in's name as one folder of the path: what the plug-in reports must not
   lead out of the presets folder. */
juce::String folderComponent(const juce::String &name)
{
    const juce::String component = name.replaceCharacter('/', '_');
    return component.isEmpty() || component == "." || component == ".." ? juce::String("_") : component;
}

/* Temporaries are hidden and end otherwise, so that one left by a crash is never taken for a
   preset, and stay within a file name's length. */
std::string temporaryBeside(const std::string &target, unsigned attempt)
{
    const size_t slash = target.rfind('/');
    return target.substr(0, slash + 1) + ".zov-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + "-" +
           target.substr(slash + 1, 150) + ".part";
}

/* The file's bytes become the block, or it stays as it was. */
bool replaceWith(const juce::File &target, const juce::MemoryBlock &bytes)
{
    files::AtomicReplacement replacement;
    if (replacement.begin(target.getFullPathName().toStdString(), {}, &temporaryBeside) != 0)
        return false;
    const char *at = static_cast<const char *>(bytes.getData());
    size_t left = bytes.getSize();
    while (left > 0) {
        const ssize_t wrote = ::write(replacement.descriptor(), at, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        at += wrote;
        left -= size_t(wrote);
    }
    return replacement.commit() == 0;
}

} // namespace

UserPresetProcessor *userPresetsOf(juce::AudioProcessor &processor)
{
    return dynamic_cast<UserPresetProcessor *>(&processor);
}

bool isPresetFileName(const juce::String &name)
{
    return name.isNotEmpty() && !name.containsChar('/') && name != "." && name != "..";
}

std::unique_ptr<Vst3UserPresets> Vst3UserPresets::find(juce::AudioPluginInstance &plugin,
                                                       const juce::PluginDescription &description)
{
    if (!isVst3(plugin))
        return nullptr;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                  .getChildFile(".vst3/presets")
                                  .getChildFile(folderComponent(description.manufacturerName))
                                  .getChildFile(folderComponent(description.name));
    return std::unique_ptr<Vst3UserPresets>(new Vst3UserPresets(plugin, folder));
}

Vst3UserPresets::Vst3UserPresets(juce::AudioPluginInstance &plugin, juce::File folder)
    : plugin_(plugin), folder_(std::move(folder))
{
    if (folder_.isDirectory())
        files_ = folder_.findChildFiles(juce::File::findFiles, true, "*" + juce::String(presetSuffix),
                                        juce::File::FollowSymlinks::noCycles);
}

juce::String Vst3UserPresets::getUserPresetName(int index) const
{
    return juce::isPositiveAndBelow(index, files_.size()) ? files_.getReference(index).getFileNameWithoutExtension()
                                                          : juce::String();
}

int Vst3UserPresets::indexOf(const juce::String &name) const
{
    for (int i = 0; i < files_.size(); ++i)
        if (files_.getReference(i).getFileNameWithoutExtension() == name)
            return i;
    return -1;
}

void Vst3UserPresets::loadUserPreset(const juce::String &name)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    const juce::File &file = files_.getReference(index);
    // The toolkit hands the bytes to the plug-in through a stream sized by an int.
    if (file.getSize() <= 0 || file.getSize() > std::numeric_limits<int>::max())
        return;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.isEmpty())
        return;
    bool loaded = false;
    withVst3Client(plugin_, [&](const juce::ExtensionsVisitor::VST3Client &client) { loaded = client.setPreset(bytes); });
    if (!loaded)
        return;
    // The toolkit's preset-file load leaves the values it keeps of the parameters as they were;
    // its own state round trip reads them back from the plug-in and tells the listeners.
    juce::MemoryBlock state;
    plugin_.getStateInformation(state);
    if (!state.isEmpty())
        plugin_.setStateInformation(state.getData(), int(state.getSize()));
}

void Vst3UserPresets::saveUserPreset(const juce::String &name, bool)
{
    if (!isPresetFileName(name))
        return;
    const int index = indexOf(name);
    const juce::File target = index >= 0 ? files_.getReference(index) : folder_.getChildFile(name + presetSuffix);
    if (!target.getParentDirectory().createDirectory())
        return;
    juce::MemoryBlock state;
    withVst3Client(plugin_, [&](const juce::ExtensionsVisitor::VST3Client &client) { state = client.getPreset(); });
    if (state.isEmpty() || !replaceWith(target, state))
        return;
    if (index < 0)
        files_.add(target);
}

void *getSeparateNativeWindow(juce::AudioProcessorEditor &editor)
{
    auto *e = nativeOf(editor);
    return e ? e->getSeparateNativeWindow() : nullptr;
}

void setWindowListener(juce::AudioProcessorEditor &editor, AudioEditorWindowListener *listener)
{
    if (auto *e = nativeOf(editor))
        e->setWindowListener(listener);
}

void bringSeparateNativeWindowToFront(juce::AudioProcessorEditor &editor, int x, int y)
{
    if (auto *e = nativeOf(editor))
        e->bringSeparateNativeWindowToFront(x, y);
}

juce::Rectangle<int> getSeparateNativeWindowBounds(juce::AudioProcessorEditor &editor)
{
    auto *e = nativeOf(editor);
    return e ? e->getSeparateNativeWindowBounds() : juce::Rectangle<int>();
}

} // namespace zov::audiohost

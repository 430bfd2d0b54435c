#include "audiohost/toolkitadditions.h"

namespace zov::audiohost {

namespace {

const UserPresetProcessor *presetsOf(const juce::AudioProcessor &p) { return dynamic_cast<const UserPresetProcessor *>(&p); }
UserPresetProcessor *presetsOf(juce::AudioProcessor &p) { return dynamic_cast<UserPresetProcessor *>(&p); }
SeparateNativeWindowEditor *nativeOf(juce::AudioProcessorEditor &e) { return dynamic_cast<SeparateNativeWindowEditor *>(&e); }

} // namespace

bool canSaveUserPresets(const juce::AudioProcessor &processor)
{
    const auto *p = presetsOf(processor);
    return p && p->canSaveUserPresets();
}

int getNumUserPresets(const juce::AudioProcessor &processor)
{
    const auto *p = presetsOf(processor);
    return p ? p->getNumUserPresets() : 0;
}

juce::String getUserPresetName(const juce::AudioProcessor &processor, int index)
{
    const auto *p = presetsOf(processor);
    return p ? p->getUserPresetName(index) : juce::String();
}

void loadUserPreset(juce::AudioProcessor &processor, const juce::String &name)
{
    if (auto *p = presetsOf(processor))
        p->loadUserPreset(name);
}

void saveUserPreset(juce::AudioProcessor &processor, const juce::String &name, bool flag)
{
    if (auto *p = presetsOf(processor))
        p->saveUserPreset(name, flag);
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

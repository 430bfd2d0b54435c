/* Any bytes as a preset on the fake processor, with the checks the seeded suite
   (presetbytes_test) and the fuzz target "presetbytes" share: as a preset text (up to its first
   NUL, as the engine hands over C text) and as a preset file. */
#ifndef ZOV_TESTS_AUDIOHOST_PRESETEXERCISE_H
#define ZOV_TESTS_AUDIOHOST_PRESETEXERCISE_H

#include <string>

#include "audiohost/pluginwrapper.h"
#include "fakeplugins.h"

namespace zovtest {

/* A wrapper hosting the fake effect, the processor it hosts and the folder its preset files go
   to. */
struct PresetTarget {
    t_jpluginwrapper *wrapper = nullptr;
    FakeProcessor *processor = nullptr;
    std::string folder;
    short path = 0;
};

/* What the wrapper may hand on for a preset text: its byte count, or -1 when nothing may reach
   the plug-in (a count that is not plain decimal or more than the groups after the "." hold,
   or a group character outside the toolkit's alphabet). */
long acceptedPresetCount(const std::string &text);

/* Gives `bytes` to the target as a bank text and as a program file, checking that a text
   reaches the plug-in only when acceptedPresetCount allows, then as exactly that many bytes that
   the toolkit's own encoding of them brings back unchanged, and that a file reaches it whole
   unless it is empty. */
void exercisePresetBytes(const PresetTarget &target, const std::string &bytes);

} // namespace zovtest

#endif

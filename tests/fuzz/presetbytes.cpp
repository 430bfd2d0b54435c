/* Any bytes as a plug-in preset: a preset text into "setpresetblobbase64" and a preset file into
   "loadpresetfile", on a wrapper hosting the fake processor, which records what reaches it
   (the checks of the seeded suite audiohost/presetbytes_test). */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audiohosttest.h"
#include "fuzzcheck.h"
#include "presetexercise.h"

namespace {

zovtest::PresetTarget g_target;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startAudioHostWorld();
    zov::ConsoleSink::instance().setEcho(false);
    std::atexit([] { std::filesystem::remove_all(zovtest::worldRoot()); });
    g_target.folder = zovtest::newPluginFolder();
    g_target.path = zovtest::folderId(g_target.folder);
    g_target.wrapper = zovtest::newWrapper("VST", "effect.vst", g_target.path, &zovtest::newTestOwner()->ob);
    g_target.processor = zovtest::lastFakeProcessor();
    return g_target.wrapper && g_target.processor ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exercisePresetBytes(g_target, std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}

/* The audio engine, loaded as the program loads it, makes the wrappers by name. */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "app/audioengine.h"
#include "audiohosttest.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;

TEST_F(AudioHostTest, TheLoadedEngineMakesTheWrappersByName)
{
    const fs::path beside = fs::path(folder) / "program";
    fs::create_directories(beside / "Frameworks/ZovAudioAPI.framework");
    fs::copy_file(ZOV_TEST_ENGINE, beside / "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so");
    const std::string where = beside.string();
    // The override holds just for ad_load and is cleared before the first assertion, which may
    // leave the test early.
    zov::app::setExecutableFolderForTests(&where);
    ad_load();
    zov::app::setExecutableFolderForTests(nullptr);
    ASSERT_TRUE(zov::app::audioEngineLoaded()) << ::testing::PrintToString(consoleTexts());
    // RTLD_NOLOAD gives a handle only if this very file is already in memory, so a non-null result
    // proves ad_load loaded the copy. It also takes a reference, which dlclose gives back before
    // ad_unload.
    void *engine = dlopen((beside / "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    EXPECT_GE(*static_cast<long *>(dlsym(engine, "engine_types")), 2) << "ALSA and JACK at least";
    EXPECT_EQ(*static_cast<void **>(dlsym(engine, "engine_firsttype")), gensym("ALSA"));
    EXPECT_EQ(*static_cast<long *>(dlsym(engine, "engine_madewrapper")), 1);
    EXPECT_EQ(*static_cast<long *>(dlsym(engine, "engine_freed")), 1);
    // The engine starts this variable at a non-null value, so null shows that object_new was
    // called for the missing file and refused it.
    EXPECT_EQ(*static_cast<void **>(dlsym(engine, "engine_missingplugin")), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"missing.vst3: plugin file not found"});
    dlclose(engine);
    zov::app::ad_unload();
}

} // namespace
} // namespace zovtest

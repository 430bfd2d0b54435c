/*
 * Runs the audio engine loader against a temporary folder in place of the executable's. SetUp
 * starts each case with no engine loaded, and a case may then copy a built library into the bundle
 * layout with placeEngine. The load helper points the program at a folder, runs ad_load and
 * returns the console texts, which the cases compare whole. TearDown unloads the engine before it
 * deletes the folder.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/audioengine.h"
#include "apptest.h"
#include "kernel/appservices.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

/* A folder standing for the executable's, with or without an engine beside it. */
class AudioEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::app::ad_unload();
        // The process id keeps test processes that run side by side out of each other's folders.
        folder_ = fs::temp_directory_path() / ("zov-engine-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        zov::app::ad_unload();
        zov::app::setExecutableFolderForTests(nullptr);
        fs::remove_all(folder_);
    }

    void placeEngine(const char *built)
    {
        fs::path to = folder_ / "Frameworks/ZovAudioAPI.framework";
        fs::create_directories(to);
        fs::copy_file(built, to / "ZovAudioAPI.so", fs::copy_options::overwrite_existing);
    }

    std::vector<std::string> load(const std::string &folder)
    {
        zov::app::setExecutableFolderForTests(&folder);
        ad_load();
        return zovtest::consoleTexts();
    }

    fs::path folder_;
};

TEST_F(AudioEngine, WithoutAnEngineTheBundleTextIsPostedAndTheReasonLogged)
{
    zov::app::setDebugOutputCapture(true);
    EXPECT_EQ(load(folder_.string()), std::vector<std::string>{zov::app::engineBundleText});
    EXPECT_NE(zov::app::takeDebugOutput().find("ZovAudioAPI.so"), std::string::npos);
    zov::app::setDebugOutputCapture(false);
    EXPECT_FALSE(zov::app::audioEngineLoaded());
}

TEST_F(AudioEngine, EachFailureHasItsText)
{
    placeEngine(ZOV_TEST_ENGINE_NOINIT);
    EXPECT_EQ(load(folder_.string()), std::vector<std::string>{zov::app::engineInitText});
    zov::app::ad_unload();
    EXPECT_EQ(load(""), std::vector<std::string>{zov::app::noFrameworksFolderText});
    EXPECT_EQ(load("relative/folder"), std::vector<std::string>{zov::app::noFrameworksFolderText})
        << "the engine is never looked for by a relative name";
    // With its slash the name is 5001 characters long. It is absolute, so it gets engineURLText
    // and not the text the relative name gets.
    EXPECT_EQ(load("/" + std::string(5000, 'a')), std::vector<std::string>{zov::app::engineURLText});
}

TEST_F(AudioEngine, TheEntryIsCalledOnceWithZeroAndTheEngineStaysUntilReleased)
{
    placeEngine(ZOV_TEST_ENGINE);
    EXPECT_TRUE(load(folder_.string()).empty());
    ad_load(); /* a second load keeps the first engine */
    ASSERT_TRUE(zov::app::audioEngineLoaded());
    std::string path = (folder_ / "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so").string();
    // RTLD_NOLOAD loads nothing: it gives a handle only when the library is already in the
    // process. The counters read below are therefore those of the copy ad_load started.
    void *again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*static_cast<long *>(dlsym(again, "engine_calls")), 1);
    EXPECT_EQ(*static_cast<long *>(dlsym(again, "engine_argument")), 0);
    // Gives back the reference the dlopen above took. Were it kept, the library would stay in the
    // process after ad_unload and the last check would fail.
    dlclose(again);
    zov::app::ad_unload();
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "released at shut-down";
}

} // namespace

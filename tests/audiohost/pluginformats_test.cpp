/*
 * Creates the LV2 plug-in format and looks at which folder its description bundles land in. The
 * fixture points TMPDIR at a folder of its own, so anything written to the system's temporary
 * directory would show up there, while lv2Folders searches the program's temporary folder. The
 * format manager is released before TMPDIR changes and again before it is restored, so a format
 * made during the test also goes away under the test's setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "audiohost/pluginformats.h"
#include "audiohosttest.h"
#include "files/pathnames.h"
#include "files/pathtable.h"

namespace {

namespace fs = std::filesystem;

/* The LV2 format's description bundles go into the program's temporary folder, are gone with
   the format, and the system's temporary directory never sees them. */
class PluginFormats : public zovtest::AudioHostTest {
protected:
    void SetUp() override
    {
        AudioHostTest::SetUp();
        zov::audiohost::releaseFormatManager();
        // The value is copied because the later setenv may invalidate getenv's pointer. An unset
        // variable leaves the optional empty, and TearDown then unsets it instead of setting an
        // empty one.
        if (const char *old = std::getenv("TMPDIR"))
            oldTempDir = old;
        systemTemp = fs::path(zovtest::real("/private/systemtmp"));
        fs::create_directories(systemTemp);
        setenv("TMPDIR", systemTemp.c_str(), 1);
    }
    void TearDown() override
    {
        zov::audiohost::releaseFormatManager();
        if (oldTempDir)
            setenv("TMPDIR", oldTempDir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(systemTemp);
        AudioHostTest::TearDown();
    }
    /* The folders of the program's temporary folder that hold LV2 bundles. */
    static std::vector<fs::path> lv2Folders()
    {
        char temp[MAX_PATH_CHARS];
        std::vector<fs::path> out;
        if (path_toabsolutesystempath(path_tempfolder(), "", temp) != 0)
            return out;
        for (const auto &entry : fs::directory_iterator(temp))
            if (entry.is_directory() && fs::exists(entry.path() / "instance-access.lv2" / "instance-access.ttl"))
                out.push_back(entry.path());
        return out;
    }

    std::optional<std::string> oldTempDir;
    fs::path systemTemp;
};

TEST_F(PluginFormats, TheLv2FormatWritesIntoTheProgramsTemporaryFolderOnly)
{
    EXPECT_TRUE(lv2Folders().empty());
    ASSERT_NE(zov::audiohost::findPluginFormat("LV2"), nullptr);
    EXPECT_EQ(lv2Folders().size(), 1u);
    EXPECT_TRUE(fs::is_empty(systemTemp));
    zov::audiohost::releaseFormatManager();
    EXPECT_TRUE(lv2Folders().empty());
    EXPECT_TRUE(fs::is_empty(systemTemp));
}

} // namespace

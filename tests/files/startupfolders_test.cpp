/*
 * Checks how start-up folders are loaded and how start-up mode and version are worked out. The
 * folder tests write small patchers whose loadprobe object leaves a record, run a start-up loader
 * over them, then compare two traces: the probe names, which show what really loaded and in which
 * order, and the progress lines kept in g_lines. The remaining tests cover single-document mode,
 * which depends on a file inside the application bundle, and the packing of a version text into a
 * short.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/startupfolders.h"
#include "files/uistandins.h"
#include "kernel/classicutilities.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/objects.h"

namespace {

using zovtest::LoaderTest;
using zovtest::probes;
using zovtest::writeFile;

// Global because the progress output is a plain function pointer with no context argument. It
// outlives each test, so SetUp has to empty it.
std::vector<std::string> g_lines;

void keepLine(const char *line) { g_lines.push_back(line); }

class StartupFolders : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        g_lines.clear();
        zov::files::setStartupProgressOutput(&keepLine);
    }
    void TearDown() override
    {
        // Unhooked before the patchers are freed, so nothing reported from here on reaches
        // g_lines.
        zov::files::setStartupProgressOutput(nullptr);
        // Start-up patchers stay open as the program keeps them; the test frees them.
        std::set<t_object *> patchers;
        // Patchers are gathered in a set first because several probes can sit in the same one, and
        // freeing per probe would then free it twice. Probes without a patcher are passed over.
        for (const zovtest::ProbeRecord &p : probes())
            if (p.patcher)
                patchers.insert(p.patcher);
        for (t_object *p : patchers)
            object_free(p);
        LoaderTest::TearDown();
    }
    std::vector<std::string> probeNames() const
    {
        std::vector<std::string> names;
        for (const zovtest::ProbeRecord &p : probes())
            names.push_back(p.name);
        return names;
    }
    void patcher(const std::string &name, const std::string &probe)
    {
        write(name, zovtest::patcherText({"loadprobe " + probe}));
    }
};

// Files are created out of order and still load by name. A subfolder is walked at its own place in
// the listing, so sub follows notes.xyz, and inside it c.zovpat comes before deeper. The disabled
// folder gives neither a probe nor a line, while a file of unknown type gives a line and loading
// goes on.
TEST_F(StartupFolders, LoadsInListingOrderSkippingDisabled)
{
    patcher("b.zovpat", "b");
    patcher("a.zovpat", "a");
    std::filesystem::create_directories(base + "/disabled");
    std::filesystem::create_directories(base + "/sub/deeper");
    writeFile(base + "/disabled/off.zovpat", zovtest::patcherText({"loadprobe off"}));
    writeFile(base + "/sub/c.zovpat", zovtest::patcherText({"loadprobe c"}));
    writeFile(base + "/sub/deeper/d.zovpat", zovtest::patcherText({"loadprobe d"}));
    writeFile(base + "/notes.xyz", "x");
    startup_doload(folder);
    EXPECT_EQ(probeNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(g_lines, (std::vector<std::string>{"Patcher: a.zovpat", "Patcher: b.zovpat", "Unknown startup file: notes.xyz",
                                                 "Patcher: c.zovpat", "Patcher: d.zovpat"}));
}

TEST_F(StartupFolders, LoopsFifosAndBrokenExternalsDoNotStopStartUp)
{
    std::filesystem::create_directories(base + "/inner");
    writeFile(base + "/inner/x.zovpat", zovtest::patcherText({"loadprobe x"}));
    // The link leads from inner back to base. Following it would visit the same files again
    // without end, so x and z are each expected once.
    std::filesystem::create_directory_symlink(base, base + "/inner/up");
    // Opening a fifo for reading normally blocks until a writer appears, which would hang
    // start-up. Despite its .zovpat ending it is expected to be reported as unknown.
    ASSERT_EQ(mkfifo((base + "/pipe.zovpat").c_str(), 0600), 0);
    writeFile(base + "/broken.zvo", "not a bundle");
    patcher("z.zovpat", "z");
    startup_doload(folder);
    EXPECT_EQ(probeNames(), (std::vector<std::string>{"x", "z"}));
    const std::vector<std::string> expected = {"Error loading external broken", "Patcher: x.zovpat",
                                               "Unknown startup file: pipe.zovpat", "Patcher: z.zovpat"};
    EXPECT_EQ(g_lines, expected);
}

// Unlike startup_doload, this loader stays at the top level: sub is reported as an unknown file
// and the patcher inside it leaves no probe.
TEST_F(StartupFolders, PackageFoldersLoadTheirFilesAndReportSubfolders)
{
    short supportId = path_getsupportpath();
    ASSERT_NE(supportId, 0);
    short init = 0;
    const std::string name = "testinit";
    ASSERT_EQ(path_createfolder(supportId, name.c_str(), &init), 0);
    short sub = 0;
    path_createfolder(init, "sub", &sub);
    char realPath[2048];
    ASSERT_EQ(path_toabsolutesystempath(init, "", realPath), 0);
    writeFile(std::string(realPath) + "/p.zovpat", zovtest::patcherText({"loadprobe package"}));
    writeFile(std::string(realPath) + "/sub/q.zovpat", zovtest::patcherText({"loadprobe inside"}));
    startup_load_from_packages(name.c_str());
    EXPECT_EQ(probeNames(), std::vector<std::string>{"package"});
    EXPECT_EQ(g_lines, (std::vector<std::string>{"Patcher: p.zovpat", "Unknown startup file: sub"}));
    std::filesystem::remove_all(realPath);
    // No such folder anywhere: nothing.
    g_lines.clear();
    startup_load("no-such-startup-folder");
    startup_load_from_packages("no-such-startup-folder");
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(StartupFolders, SingleDocumentModeNeedsTheBundlesOwnCollective)
{
    char name[2048];
    single_filename(name);
    EXPECT_STREQ(name, "Zov.zvf"); // the test world's bundle is "Zov.app"
    char resources[2048];
    ASSERT_EQ(path_toabsolutesystempath(path_getapppath(), "", resources), 0);
    const std::string collective = std::string(resources) + "/Zov.app/Contents/Resources/" + name;
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(collective).parent_path())) << collective;
    // The Resources folder exists but holds no collective yet, so the answer is 0. It turns to 1
    // once the file appears and back to 0 when it goes, so the result must follow the disk and not
    // be remembered from an earlier call.
    EXPECT_EQ(single_check(), 0);
    writeFile(collective, "collective");
    EXPECT_EQ(single_check(), 1);
    std::filesystem::remove(collective);
    EXPECT_EQ(single_check(), 0);
    // Start-up recorded the build's own version, outside single-document mode.
    EXPECT_EQ(g_zov_version, zov::files::applicationVersion(zov::programVersion(), false));
}

// Three numbers take four bits each: 8.1.2 gives 8 * 256 + 1 * 16 + 2 = 0x812. A number above 15
// is held at 15 so that it cannot spill into its neighbour, so 7.0.16 gives 0x70F. Single-document
// mode adds 0x4000, turning 0x812 into 0x4812. A null text gives 0x706.
TEST(StartupVersion, PacksEachNumberInFourBits)
{
    struct Case {
        const char *text;
        bool single;
        short version;
    };
    const Case cases[] = {
        {"8.1.2", false, 0x812}, {"", false, 0x706},     {nullptr, false, 0x706},
        {"7.0.16", false, 0x70F}, {"8.1.2", true, 0x4812}, {"99.99.99", false, 0xFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::files::applicationVersion(c.text, c.single), c.version) << (c.text ? c.text : "null");
}

} // namespace

/*
 * Runs the command-line handling on a temporary launch folder, with a callback that records files
 * instead of opening them. The fixture's process hands the arguments, the folder and noteOpened to
 * processCommandLine; resolved files end up in g_opened, and complaints are read from the captured
 * debug output. The last test needs no folder and checks how help and launch options are read from
 * argv.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "apptest.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"

namespace {

namespace fs = std::filesystem;

// The callback is a plain function and cannot reach the fixture, so the list is global. SetUp
// clears it, and a test that calls process twice clears it in between where the first call opened
// something.
std::vector<std::string> g_opened;

long noteOpened(const char *filename, short path)
{
    // Joins the folder and the name again, so that a test can compare the result with at() and
    // notice a file resolved in the wrong folder.
    char full[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, filename, full);
    g_opened.emplace_back(full);
    return 1;
}

/* A launch folder holding a few files. */
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("zov-args-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        for (const char *name : {"one.zovpat", "two.zovpat", " spaced.zovpat"})
            std::ofstream(folder_ / name) << "x";
        g_opened.clear();
        zov::app::setDebugOutputCapture(true);
        // Throws away text captured earlier, so a test sees only its own messages.
        zov::app::takeDebugOutput();
    }
    void TearDown() override
    {
        zov::app::setDebugOutputCapture(false);
        fs::remove_all(folder_);
    }
    std::string at(const char *name) const { return (folder_ / name).string(); }
    void process(const std::vector<std::string> &args)
    {
        zov::app::processCommandLine(args, folder_.string(), &noteOpened);
    }

    fs::path folder_;
};

TEST_F(CommandLine, OpensPathsSkipsOptionsAndStopsAtTheServerWords)
{
    // Both files exist, so two.zovpat is missing from the result only because "/sms" ends the
    // processing.
    process({"-psn_0_12345", "--headless", at("one.zovpat"), "/sms", at("two.zovpat")});
    EXPECT_EQ(g_opened, std::vector<std::string>{at("one.zovpat")});
    g_opened.clear();
    // "zfu_" followed by digits alone ends the processing as well, before the existing file is
    // reached.
    process({"zfu_42", at("one.zovpat")});
    EXPECT_TRUE(g_opened.empty());
    process({"zfu_x", "zfu_42x"}); /* not the number form: ordinary names that open nothing */
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(zov::app::takeDebugOutput(), "Zov: unable to open zfu_x\nZov: unable to open zfu_42x\n");
}

TEST_F(CommandLine, RelativeNamesStartAtTheLaunchFolderAndQuotesAreTrimmedOnlyWhenNeeded)
{
    // " spaced.zovpat" exists with its leading blank and is taken as it stands. No file is called
    // "  'two.zovpat' ", so there the blanks and quotes come off.
    process({"two.zovpat", "\"one.zovpat\"", " spaced.zovpat", "  'two.zovpat' "});
    EXPECT_EQ(g_opened, (std::vector<std::string>{at("two.zovpat"), at("one.zovpat"), at(" spaced.zovpat"),
                                                  at("two.zovpat")}));
}

TEST_F(CommandLine, UnresolvableArgumentsAreReportedAndTheRestStillOpen)
{
    // Opening a FIFO for reading blocks until a writer appears, so a version that read the file
    // here would hang.
    mkfifo(at("pipe").c_str(), 0600);
    // The valid name comes last, to show that none of the bad arguments ends the loop.
    std::vector<std::string> args = {at("missing/nothing.zovpat"), std::string(100 * 1024, 'a'),
                                     std::string("\xff\xfe\x80 bad utf-8"), "", "\"\"", at("one.zovpat")};
    process(args);
    EXPECT_EQ(g_opened, std::vector<std::string>{at("one.zovpat")});
    std::string log = zov::app::takeDebugOutput();
    EXPECT_NE(log.find("Zov: unable to open " + at("missing/nothing.zovpat")), std::string::npos);
    EXPECT_NE(log.find("Zov: unable to open \xff\xfe\x80 bad utf-8"), std::string::npos);

    g_opened.clear();
    process({at("pipe"), folder_.string()}); /* never read here: no hang */
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(CommandLine, TenThousandArgumentsAreEachHandled)
{
    // One path repeated 10,000 times also shows that duplicates are not merged.
    std::vector<std::string> args(10000, at("one.zovpat"));
    process(args);
    EXPECT_EQ(g_opened.size(), 10000u);
}

TEST(Launch, HelpAndOptionsAreReadWithoutADisplay)
{
    char program[] = "Zov", headless[] = "--headless", safe[] = "--safemode", help[] = "--help", file[] = "a";
    char *withHelp[] = {program, file, help};
    char *options[] = {program, safe, file};
    EXPECT_TRUE(zov::app::wantsHelp(3, withHelp));
    EXPECT_FALSE(zov::app::wantsHelp(3, options));
    // Only --safemode is given, so headless has to come from the missing display; the check counts
    // on the test running without one.
    zov::app::LaunchOptions read = zov::app::readLaunchOptions(3, options);
    EXPECT_TRUE(read.headless) << "no display: headless";
    EXPECT_TRUE(read.safeMode);
    char *both[] = {program, headless};
    EXPECT_TRUE(zov::app::readLaunchOptions(2, both).headless);
    EXPECT_FALSE(zov::app::readLaunchOptions(2, both).safeMode);
    EXPECT_NE(std::string(zov::app::usageText()).find("Zov [--headless] [--safemode] [file ...]"), std::string::npos);
}

} // namespace

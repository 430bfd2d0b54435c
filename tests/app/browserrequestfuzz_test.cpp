/* The fuzz targets' seeds for the file browser page's requests and the reference page reader,
   run through the same checks (browserrequestexercise). */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "browserrequestexercise.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void prepareOnce()
{
    static const bool prepared = [] {
        zovtest::browserrequests::prepare(
            (fs::temp_directory_path() / ("zovbrowserseeds_" + std::to_string(getpid()))).string());
        return true;
    }();
    (void)prepared;
}

TEST(BrowserRequestSeeds, EverySeedKeepsTheRequestRules)
{
    prepareOnce();
    int seen = 0;
    int marks = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(ZOV_FUZZ_SEEDS) / "browserrequest")) {
        SCOPED_TRACE(entry.path().filename().string());
        marks += zovtest::browserrequests::exercise(bytesOf(entry.path()));
        ++seen;
    }
    EXPECT_GT(seen, 0) << "the seeds were found";
    EXPECT_GT(marks, 0) << "the seeds reach the sandbox's files";
}

TEST(BrowserRequestSeeds, EveryHostilePageIsReadAsText)
{
    prepareOnce();
    int seen = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(ZOV_FUZZ_SEEDS) / "referencepage")) {
        SCOPED_TRACE(entry.path().filename().string());
        zovtest::browserrequests::exerciseReferencePage(bytesOf(entry.path()));
        ++seen;
    }
    EXPECT_GT(seen, 0) << "the seeds were found";
}

} // namespace

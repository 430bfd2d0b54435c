/* The fuzz targets' seeds for the file browser page's requests and the reference page reader,
   run through the same checks (browserrequestexercise). */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "browserrequestexercise.h"
#include "time/mainqueue.h"
#include "window/windowseams.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/* The requests open documents in windows and free them again; in the program, closing the last
   window quits, which here would leave a quit queued for whichever test services the queue next. */
struct NoQuitOnLastWindow {
    zov::window::WindowSeams kept = zov::window::windowSeams();
    NoQuitOnLastWindow()
    {
        zov::window::WindowSeams seams = kept;
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
    }
    /* The window layer asks whether the last window closed on a later pass of the main loop. */
    ~NoQuitOnLastWindow()
    {
        for (int pass = 0; pass < 20; ++pass)
            sched_dequeue();
        zov::window::setWindowSeams(kept);
    }
};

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
    NoQuitOnLastWindow noQuit;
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
    NoQuitOnLastWindow noQuit;
    int seen = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(ZOV_FUZZ_SEEDS) / "referencepage")) {
        SCOPED_TRACE(entry.path().filename().string());
        zovtest::browserrequests::exerciseReferencePage(bytesOf(entry.path()));
        ++seen;
    }
    EXPECT_GT(seen, 0) << "the seeds were found";
}

} // namespace

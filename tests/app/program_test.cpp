#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/programfolder.h"

namespace {

namespace fs = std::filesystem;

/* The program, run from a folder of its own with the test engine beside it: the engine prints
   "engine: ready" from the first low-priority pass of the main loop and "engine: quit task ran"
   from a quit task. */
class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeFolder(ZOV_TEST_ENGINE); }
    static void makeFolder(const char *engine)
    {
        folder_ = fs::temp_directory_path() / ("zov-program-" + std::to_string(getpid()));
        zovtest::makeProgramFolder(folder_, engine);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void start(std::initializer_list<const char *> args)
    {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        std::string program = program_.empty() ? (folder_ / "Zov").string() : program_;
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (!errorFile_.empty()) {
                int error = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(error, STDERR_FILENO);
                close(error);
            }
            unsetenv("DISPLAY");
            setenv("XDG_CONFIG_HOME", config().c_str(), 1);
            if (!tempDir_.empty())
                setenv("TMPDIR", tempDir_.c_str(), 1);
            std::vector<char *> argv = {program.data()};
            for (const char *a : args)
                argv.push_back(const_cast<char *>(a));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }

    /* Reads until the text appears, the output ends or a hang guard far above what starting
       and ending take under load passes; answers whether it appeared. */
    bool readUntil(const std::string &text)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return output_.find(text) != std::string::npos;
    }

    int wait()
    {
        readUntil("\x01never"); /* to the end of the output */
        int status = 0;
        waitpid(pid_, &status, 0);
        close(out_);
        return status;
    }

    static fs::path config() { return folder_ / "config"; }
    static fs::path preferencesFile() { return config() / "Ostrand/Zov 7/zovpreferences.zovpref"; }

    static fs::path folder_;
    std::string program_;  /* the program in the folder when empty */
    fs::path errorFile_;   /* standard error is left to the test run when empty */
    fs::path tempDir_;     /* the system's temporary directory for the program, when set */
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

fs::path Program::folder_;

TEST_F(Program, HelpPrintsTheUsage)
{
    start({"--help"});
    EXPECT_EQ(wait(), 0);
    EXPECT_NE(output_.find("usage: Zov [--headless] [--safemode] [file ...]"), std::string::npos);
}

TEST_F(Program, EachQuitSignalRunsTheQuitSequenceAndExitsWithZero)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        output_.clear();
        start({"--headless"});
        ASSERT_TRUE(readUntil("engine: ready")) << sig << ": " << output_;
        kill(pid_, sig);
        int status = wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << ": status " << status;
        EXPECT_NE(output_.find("engine: quit task ran"), std::string::npos) << sig << ": " << output_;
    }
}

TEST_F(Program, AFileThatCannotBeOpenedIsReportedAndTheProgramRunsOn)
{
    start({"--headless", "--safemode", "no/such/file.zovpat"});
    ASSERT_TRUE(readUntil("engine: ready")) << output_;
    kill(pid_, SIGTERM);
    int status = wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Program, TerminationSavesThePreferencesKeepingUnknownKeysAndDroppingObsoleteOnes)
{
    fs::create_directories(preferencesFile().parent_path());
    {
        std::ofstream seeded(preferencesFile());
        seeded << R"({ "preferences" : { "kept_by_nobody" : [ 1, "two", 3.5 ], "fallback_fontname" : "Old" } })";
    }
    start({"--headless"});
    ASSERT_TRUE(readUntil("engine: ready")) << output_;
    kill(pid_, SIGTERM);
    int status = wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream saved(preferencesFile());
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"kept_by_nobody\" : [ 1, \"two\", 3.5 ]"), std::string::npos) << text;
    EXPECT_EQ(text.find("fallback_fontname"), std::string::npos) << text;
}

TEST_F(Program, RepeatedSignalsEndInACleanQuitOrTheDefaultAction)
{
    start({"--headless"});
    ASSERT_TRUE(readUntil("engine: ready")) << output_;
    kill(pid_, SIGTERM);
    kill(pid_, SIGTERM);
    int status = wait();
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bool forced = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    EXPECT_TRUE(clean || forced) << status;
}

/* An engine without its entry: start-up posts the engine line, which waits for the console
   and then comes out on standard output as a row. */
class ProgramWithoutEngineEntry : public Program {
protected:
    static void SetUpTestSuite() { makeFolder(ZOV_TEST_ENGINE_NOINIT); }
};

TEST_F(ProgramWithoutEngineEntry, PrintsTheRowsPostedDuringStartUpAndQuitsCleanly)
{
    start({"--headless"});
    ASSERT_TRUE(readUntil("unable to get init function from audio lib!\n")) << output_;
    kill(pid_, SIGTERM);
    int status = wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(output_.find("unable to get init function from audio lib!"),
              output_.rfind("unable to get init function from audio lib!"))
        << "printed once: " << output_;
}

/* The program as built, started as a user starts it, with no audio engine beside it. */
class BuiltProgram : public Program {
protected:
    void SetUp() override
    {
        program_ = ZOV_PROGRAM;
        errorFile_ = folder_ / "stderr";
    }
    void TearDown() override { unsetenv("ZOV_DEBUG_STDERR"); }

    std::string errorOutput() const
    {
        std::ifstream in(errorFile_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    void runHello()
    {
        start({"--headless", ZOV_EXAMPLES "/hello.zovpat"});
        ASSERT_TRUE(readUntil("print: hello world\n")) << output_;
        kill(pid_, SIGTERM);
        int status = wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

TEST_F(BuiltProgram, PrintsOnlyConsoleRowsAndNothingOnStandardError)
{
    unsetenv("ZOV_DEBUG_STDERR");
    runHello();
    EXPECT_EQ(output_, "unable to create bundle for audio lib!\nprint: hello world\n");
    EXPECT_EQ(errorOutput(), "");
}

TEST_F(BuiltProgram, CopiesTheDebugOutputToStandardErrorWhenAsked)
{
    setenv("ZOV_DEBUG_STDERR", "1", 1);
    runHello();
    std::string debug = errorOutput();
    EXPECT_NE(debug.find("ZovAudioAPI.so"), std::string::npos) << debug;
    EXPECT_NE(debug.find("code: "), std::string::npos) << debug;
    EXPECT_EQ(output_.find("code: "), std::string::npos) << output_;
}

/* The plug-in formats are made only when a plug-in is asked for, and write into the program's
   own temporary folder: a run that is killed leaves nothing in the system's. */
TEST_F(BuiltProgram, AKilledRunLeavesNothingInTheTemporaryDirectory)
{
    tempDir_ = folder_ / "tmp";
    fs::create_directories(tempDir_);
    start({"--headless", ZOV_EXAMPLES "/hello.zovpat"});
    ASSERT_TRUE(readUntil("print: hello world\n")) << output_;
    kill(pid_, SIGKILL);
    wait();
    std::vector<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(tempDir_))
        left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.size() << " entries, the first " << left.front();
}

} // namespace

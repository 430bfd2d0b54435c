/* The example patchers, each opened by the program as `Zov --headless <file>`: its standard
   output must hold exactly the lines of the <name>.console file beside the example. The
   program runs from a folder of its own with the test audio engine beside it; that engine
   prints lines of its own ("engine: ..."), which are not the patcher's and are left out of the
   comparison. Every other line counts, so a stray start-up line fails the test. The program
   keeps running after the load: the output is read until the engine has seen the main loop
   and the expected lines are all there (or a hang guard passes), and then SIGTERM ends it. */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/programfolder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The patcher's lines: the output without the test engine's own. */
std::vector<std::string> patcherLines(const std::string &output)
{
    std::vector<std::string> lines;
    for (std::string &line : linesOf(output))
        if (line.rfind("engine: ", 0) != 0)
            lines.push_back(std::move(line));
    return lines;
}

/* Hang guards only: far above what starting and ending take on a loaded machine, also under
   sanitizers. */
constexpr std::chrono::seconds kStartGuard{120};
constexpr std::chrono::seconds kEndGuard{60};

class Examples : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite()
    {
        folder_ = fs::temp_directory_path() / ("zov-examples-" + std::to_string(getpid()));
        zovtest::makeProgramFolder(folder_, ZOV_TEST_ENGINE);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    /* Runs the program on the file until it has printed every expected line after the main
       loop started, then stops it; answers its whole standard output. */
    std::string run(const fs::path &file, const std::vector<std::string> &expected)
    {
        int out[2];
        if (pipe(out) != 0)
            return "pipe failed";
        const std::string program = (folder_ / "Zov").string();
        const std::string path = file.string();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            unsetenv("DISPLAY");
            setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
            execl(program.c_str(), program.c_str(), "--headless", path.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string output;
        bool open = true;
        /* Reads until done() holds, the output ends or the time is up. */
        auto readWhile = [&](auto done, std::chrono::seconds limit) {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (open && !done() && std::chrono::steady_clock::now() < until) {
                pollfd p{out[0], POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = read(out[0], buffer, sizeof buffer);
                if (n <= 0)
                    open = false;
                else
                    output.append(buffer, static_cast<std::size_t>(n));
            }
        };
        readWhile([&] {
            return output.find("engine: ready\n") != std::string::npos && patcherLines(output).size() >= expected.size();
        }, kStartGuard);
        if (pid > 0) {
            kill(pid, SIGTERM);
            readWhile([] { return false; }, kEndGuard);
            if (open)
                kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        close(out[0]);
        return output;
    }

    static fs::path folder_;
};

fs::path Examples::folder_;

/* A parameter is an example's name, or the path of a fixture without its suffix. */
fs::path stemOf(const char *param)
{
    const fs::path given = param;
    return given.is_absolute() ? given : fs::path(ZOV_EXAMPLES) / given;
}

TEST_P(Examples, PrintWhatTheirConsoleFilesSay)
{
    const fs::path stem = stemOf(GetParam());
    const fs::path example = stem.string() + ".zovpat";
    const std::vector<std::string> expected = linesOf(fileText(stem.string() + ".console"));
    ASSERT_FALSE(expected.empty());
    const std::string output = run(example, expected);
    EXPECT_EQ(patcherLines(output), expected) << output;
}

INSTANTIATE_TEST_SUITE_P(Headless, Examples, ::testing::Values("hello", "order", "sendreceive", "missing"),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Subpatchers, Examples, ::testing::Values(ZOV_SUBPATCHER_FIXTURES "/main",
                                                                   ZOV_SUBPATCHER_FIXTURES "/self"),
                         [](const auto &info) { return fs::path(info.param).filename().string(); });

} // namespace

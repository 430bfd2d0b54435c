/* The example external, built as a project of its own from the public headers, loaded by name
   from the folder of a patcher that names it when the program runs that patcher headless. */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/* The program's standard output until `last` appears or it ends (a hang guard far above the
   time a start takes under load); the program is stopped after. */
std::string runHeadless(const fs::path &patcher, const fs::path &config, const std::string &last)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(ZOV_PROGRAM, ZOV_PROGRAM, "--headless", patcher.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (text.find(last) == std::string::npos && std::chrono::steady_clock::now() < guard) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    return text;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(ZovcountExternal, LoadsByNameBesideItsPatcherAndCountsTheBangs)
{
    fs::path folder = fs::temp_directory_path() / ("zov-zovcount-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(ZOV_TEST_ZOVCOUNT, folder / "zovcount.zvo", fs::copy_options::recursive);
    fs::copy_file(ZOV_EXAMPLE_EXTERNALS "/zovcount/countthree.zovpat", folder / "countthree.zovpat");

    std::string output = runHeadless(folder / "countthree.zovpat", folder / "config", "print: 11\n");
    std::vector<std::string> got = lines(output);
    const std::vector<std::string> expected = {"zovcount: ready", "zovcount: counting from 8", "print: 9",
                                               "zovcount: 10 bangs", "print: 10", "print: 11"};
    /* the program's own lines (the audio engine's absence) may come first */
    auto first = std::find(got.begin(), got.end(), expected.front());
    ASSERT_NE(first, got.end()) << output;
    EXPECT_EQ(std::vector<std::string>(first, got.end()), expected) << output;
    fs::remove_all(folder);
}

/* The windowed program on an X server of its own, managed by a window manager, started as a
   new user starts it: with a patcher file and no preferences yet. */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/programfolder.h"
#include "waiting.h"
#include "xsession.h"

namespace {

namespace fs = std::filesystem;
namespace xs = zovtest::xsession;

/* The client windows from the bottom of the manager's stacking order to the top. */
std::vector<xs::WindowId> stacking()
{
    const xs::ToolResult r = xs::run({"xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    std::vector<xs::WindowId> ids;
    const std::size_t hash = r.out.find('#');
    if (hash == std::string::npos)
        return ids;
    std::stringstream list(r.out.substr(hash + 1));
    std::string id;
    while (std::getline(list, id, ','))
        ids.push_back(std::stoul(id, nullptr, 16));
    return ids;
}

/* The console window comes up in front of the windows of the files the program was started
   with, not behind them. */
TEST(ProgramWindows, TheConsoleComesUpInFrontOfTheFilesWindowsAtTheFirstStart)
{
    const char *display = std::getenv("DISPLAY");
    const std::string previousDisplay = display ? display : "";
    ASSERT_TRUE(xs::start(true)) << "no X server with a window manager";
    const fs::path folder = fs::temp_directory_path() / ("zov-programwindows-" + std::to_string(getpid()));
    fs::remove_all(folder);
    zovtest::makeProgramFolder(folder, ZOV_TEST_ENGINE);
    std::ofstream(folder / "front.zovpat") << R"({"patcher": {"rect": [300.0, 200.0, 400.0, 300.0], "boxes": [], "lines": []}})";

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        const std::string program = (folder / "Zov").string();
        const std::string file = (folder / "front.zovpat").string();
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    xs::WindowId consoleWindow = 0, patcherWindow = 0;
    const bool both = zovtest::eventually([&] {
        for (xs::WindowId w : xs::managedWindows()) {
            const std::string title = xs::xprop(w, "_NET_WM_NAME");
            if (title.find("Zov Console") != std::string::npos)
                consoleWindow = w;
            else if (title.find("front") != std::string::npos)
                patcherWindow = w;
        }
        return consoleWindow && patcherWindow;
    });
    EXPECT_TRUE(both) << "the program did not show both windows";
    if (both) {
        std::vector<xs::WindowId> order;
        // The manager restacks as it maps: the order is read once both have been placed.
        EXPECT_TRUE(zovtest::eventually([&] {
            order = stacking();
            return std::count(order.begin(), order.end(), consoleWindow) &&
                   std::count(order.begin(), order.end(), patcherWindow);
        }));
        const auto console = std::find(order.begin(), order.end(), consoleWindow);
        const auto patcher = std::find(order.begin(), order.end(), patcherWindow);
        EXPECT_GT(console - order.begin(), patcher - order.begin()) << "the console is behind the patcher";
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::remove_all(folder);
    if (previousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previousDisplay.c_str(), 1);
}

} // namespace

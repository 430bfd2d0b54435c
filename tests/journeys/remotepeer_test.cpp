/* Two processes: the program, started with "/sms" and a free port P, and the remote-object
   suites' peer program (tests/web/remote/peer) with its server on P + 1, the program's peer
   address. A locked patcher's markup links send the application object its messages as ";zov"
   lines: a person starts the server on P, turns the trace on, adds a folder to the search path
   and turns the trace off. Driven line by line, the peer makes a "print" in the program, calls
   it (the console shows its list) and frees it; it makes a "remotezovpathsync" there whose
   peer is its own path object, so that the folder added reaches the peer from the program's
   main thread; freed, the sync object frees its proxy, a call back into the peer while the
   peer's main thread waits for its own reply. The trace goes to the system log, of which the
   program writes a copy to its standard error with ZOV_DEBUG_STDERR=1: its lines come while
   the trace is on, none before it is turned on or once it is off. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

extern char **environ;

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

bool bindable(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

/* A port P with P + 1 free as well: the program listens on P and calls its peer on P + 1. */
int freePortPair()
{
    for (int tries = 0; tries < 200; ++tries) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0)
            ::close(fd);
        if (port > 0 && port < 65535 && bindable(port) && bindable(port + 1))
            return port;
    }
    return 0;
}

/* The peer program, its commands written to its standard input, its answers to a file. */
class DrivenPeer {
public:
    DrivenPeer(int port, const std::string &address, const fs::path &answers) : answers_(answers)
    {
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, answers.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string portText = std::to_string(port);
        char *args[] = {const_cast<char *>(ZOV_REMOTE_PEER), const_cast<char *>(portText.c_str()),
                        const_cast<char *>("drive"), const_cast<char *>(address.c_str()), nullptr};
        if (::posix_spawn(&pid_, ZOV_REMOTE_PEER, &actions, nullptr, args, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        commands_ = input[1];
    }

    ~DrivenPeer()
    {
        say("quit");
        if (commands_ >= 0)
            ::close(commands_);
        int status = 0;
        const bool ended = pid_ > 0 && eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (pid_ > 0 && !ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }

    bool running() const { return pid_ > 0; }

    void say(const std::string &command)
    {
        const std::string line = command + "\n";
        if (commands_ >= 0 && ::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "the peer took no command";
    }

    std::string answers() const
    {
        std::ifstream in(answers_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    /* Says the command and waits for the answer line. */
    bool answers(const std::string &command, const std::string &line)
    {
        const size_t before = answers().size();
        say(command);
        return eventually([&] { return answers().find(line + "\n", before) != std::string::npos; });
    }

private:
    fs::path answers_;
    pid_t pid_ = 0;
    int commands_ = -1;
};

/* The trace's lines: each begins with the time of day. */
size_t traceLines(const std::string &errors)
{
    size_t count = 0;
    for (size_t at = errors.find("ZOV ("); at != std::string::npos; at = errors.find("ZOV (", at + 1))
        ++count;
    return count;
}

/* The trace's copy on standard error asked of the program for the journey's own run. */
class RemotePeerJourney : public AlertAnsweringJourney {
protected:
    void SetUp() override
    {
        AlertAnsweringJourney::SetUp();
        ::setenv("ZOV_DEBUG_STDERR", "1", 1);
    }
    void TearDown() override
    {
        AlertAnsweringJourney::TearDown();
        ::unsetenv("ZOV_DEBUG_STDERR");
    }
};

bool printed(const std::string &text) { return copyConsoleRows().find(text) != std::string::npos; }

TEST_F(RemotePeerJourney, AServerStartedByAClickServesThePeerAndCallsItBackWithTheTraceOnThenOff)
{
    const int port = freePortPair();
    ASSERT_GT(port, 0) << "no two free ports side by side";
    const fs::path shared = zov.home() / "Shared";
    fs::create_directories(shared);
    const std::string links = "<a href=\\\"; zov startzovserver " + std::to_string(port) + "\\\">start</a> then "
                              "<a href=\\\"; zov debugipc 1\\\">on</a> then "
                              "<a href=\\\"; zov setsearchpath " + shared.string() + "\\\">add</a> then "
                              "<a href=\\\"; zov debugipc 0\\\">off</a>";
    const fs::path file = zov.home() / "Documents" / "remote.zovpat";
    std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [40.0, 80.0, 440.0, 240.0], "locked": 1,
  "boxes": [
    {"box": {"id": "obj-1", "zovclass": "markup", "numinlets": 1, "numoutlets": 1, "outlettype": [""],
             "fontname": "Arial", "fontsize": 16.0, "text": ")" + links + R"(",
             "patching_rect": [20.0, 20.0, 360.0, 60.0]}}
  ], "lines": []}})";
    ASSERT_TRUE(zov.start({file.string(), "/sms", std::to_string(port)}));
    PatcherWindow window(waitForWindow("remote"));
    ASSERT_TRUE(window.id() && window.settle()) << "the patcher did not open";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);
    const Rect canvas = window.canvas();
    const Rect markup{canvas.x + 20, canvas.y + 20, 360, 60};
    std::vector<int> links4;
    ASSERT_TRUE(eventually([&] { return (links4 = linkCentres(settledShot(markup))).size() == 4; }))
        << "the markup box's four links are not drawn: " << links4.size() << " blue runs";
    const int linkY = linkRow(settledShot(markup));
    // Each link clicked in the patcher's window made active first; the console's rows, copied
    // by keys the program handles after the click, show it has been handled. The first link's
    // server is waited for by the peer instead: the console has no row to copy yet, and keys
    // that copy nothing show nothing.
    auto clickLink = [&](size_t link) {
        ASSERT_TRUE(window.focus());
        xs::moveTo(links4[link], linkY);
        clickAt(links4[link], linkY);
    };
    auto click = [&](size_t link) {
        clickLink(link);
        copyConsoleRows();
    };

    DrivenPeer peer(port + 1, "zovremote://127.0.0.1:" + std::to_string(port), zov.folder() / "peer-answers");
    ASSERT_TRUE(peer.running());
    clickLink(0);
    const std::optional<Rect> consoleArea = settledAreaOf(waitForWindow("Zov Console"));
    ASSERT_TRUE(consoleArea);
    const Shot emptyConsole = settledShot(*consoleArea);
    ASSERT_TRUE(peer.answers("create", "created, called 0, freed")) << peer.answers();
    /* The print's row is posted on the program's main thread after the call: it is copied once
       the console shows it. */
    ASSERT_TRUE(eventually([&] { return shoot(*consoleArea) != emptyConsole; })) << "no row came to the console";
    ASSERT_TRUE(printed("peer: 20 22")) << "the peer's call printed nothing:\n" << copyConsoleRows();
    EXPECT_EQ(traceLines(zov.errors()), 0u) << "a trace before it was turned on:\n" << zov.errors();

    click(1);
    ASSERT_TRUE(peer.answers("create", "created, called 0, freed")) << peer.answers();
    EXPECT_NE(zov.errors().find("zovserver_handleconnection"), std::string::npos) << "no trace while on";
    ASSERT_TRUE(peer.answers("sync", "synced")) << peer.answers();
    ASSERT_TRUE(gestureArrives([&] { click(2); },
                               [&] {
                                   // The path layer names the folder with its volume first.
                                   const std::string told = peer.answers();
                                   const size_t line = told.find("addpath ");
                                   return line != std::string::npos &&
                                          told.find(shared.string() + " 1\n", line) != std::string::npos;
                               }))
        << "the folder added did not reach the peer:\n" << peer.answers();
    EXPECT_NE(zov.errors().find("zovremote_sendmessage: (main thread) [remote message object_get"), std::string::npos)
        << "the program did not call its peer from its main thread";
    ASSERT_TRUE(peer.answers("unsync", "unsynced")) << peer.answers();

    click(3);
    const size_t tracedWhileOn = traceLines(zov.errors());
    ASSERT_TRUE(peer.answers("create", "created, called 0, freed")) << peer.answers();
    EXPECT_EQ(traceLines(zov.errors()), tracedWhileOn) << "the trace went on once off";
}

} // namespace
} // namespace zovtest::journeys

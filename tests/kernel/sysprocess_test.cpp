/*
 * Starts real processes, a helper program and system binaries, and checks what the sysprocess
 * calls say about them while they run and after they end. The helper's report shows what a
 * launched child was given: its words, descriptors and signal state. An ended child stays a zombie
 * until a later sysprocess call collects it, so tests poll sysprocess_isrunning before they treat
 * an id as gone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kernel/memory.h"
#include "kernel/procfs.h"
#include "kernel/sysprocess.h"
#include "syshelper.h"
#include "testconsole.h"

namespace {

using zovtest::eventually;
using zovtest::exists;
using zovtest::helperReport;

std::string temporaryPath(const std::string &what)
{
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/" + zovtest::uniqueName(what);
}

bool isZombie(long pid)
{
    return zov::procfs::isZombie(pid);
}

void writeFile(const std::string &path, const std::string &text, mode_t mode)
{
    // The unnamed stream is destroyed at the end of this statement, so the text is written out and
    // the file closed before its mode changes.
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

/* Ends a process launched by a test and waits until it is collected. */
void stop(long pid)
{
    kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(eventually([pid] { return sysprocess_isrunning(pid) == 0; }));
}

TEST(SysProcess, WordsArriveLiterallyWithACleanStart)
{
    zovtest::consoleLines();
    std::string marker = temporaryPath("marker");
    // A descriptor without close-on-exec, a blocked and an ignored signal: none may reach the child.
    int leaked = open("/dev/null", O_RDONLY);
    // open returns the lowest free number, so 3 or more means that 0 to 2 are taken and this one
    // would stand out in the child's list.
    ASSERT_GE(leaked, 3);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    // A blocked mask and an ignored signal both pass through fork and exec. They are set just
    // before the launch and put back before the next ASSERT that could leave the test.
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousAction);

    // Words end at runs of spaces and nothing else: the quoted 'b c' gives two words, the trailing
    // spaces give none, and the result is exactly the eight words allowed. The marker path itself
    // must hold no space.
    std::string args = "a  'b c' ; $(touch " + marker + ") * \"q\"  ";
    long pid = sysprocess_launch(zovtest::helperPath(), args.c_str());

    sigaction(SIGPIPE, &previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    close(leaked);
    ASSERT_GT(pid, 0);
    zovtest::HelperReport report = helperReport(pid);
    const std::vector<std::string> expected = {"a", "'b", "c'", ";", "$(touch", marker + ")", "*", "\"q\""};
    EXPECT_EQ(report.args, expected);
    EXPECT_EQ(report.lines["fds"], "0 1 2");
    EXPECT_EQ(report.lines["stdin"], "/dev/null");
    // Signal n is bit n-1 of these hexadecimal masks: a blocked SIGUSR2 (12 on x86 Linux) would
    // show as 800, an ignored SIGPIPE (13) as 1000, and 32 and 33 together make the 0x180000000
    // masked out below.
    EXPECT_EQ(report.lines["sigblk"], "0000000000000000");
    // Signals 32 and 33 are the C library's own, below SIGRTMIN: it leaves them ignored in a
    // new process whatever it is asked, and no program can name them.
    EXPECT_EQ(std::stoull(report.lines["sigign"], nullptr, 16) & ~0x180000000ull, 0u) << report.lines["sigign"];
    EXPECT_FALSE(exists(marker));
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST(SysProcess, WordsPastTheEighthAreReportedAndLeftOut)
{
    zovtest::consoleLines();
    long pid = sysprocess_launch(zovtest::helperPath(), "w1 w2 w3 w4 w5 w6 w7 w8 w9   w10");
    ASSERT_GT(pid, 0);
    const std::vector<std::string> expected = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"};
    EXPECT_EQ(helperReport(pid).args, expected);
    // The rest is quoted as it was written, with the three spaces between w9 and w10, not put
    // together again from words.
    const std::vector<zovtest::Line> lines = {{1, "sysprocess_launch: too many arguments, skipping w9   w10"}};
    EXPECT_EQ(zovtest::consoleLines(), lines);
}

TEST(SysProcess, OnlyExecutableFilesAreLaunched)
{
    std::string plain = temporaryPath("plain");
    writeFile(plain, "#!/bin/sh\nexit 0\n", 0644);
    // Executable but not a program: only a shell would run it, and none is asked.
    std::string marker = temporaryPath("marker");
    std::string script = temporaryPath("script");
    writeFile(script, "touch " + marker + "\n", 0755);
    const char *paths[] = {nullptr, "", "/tmp", "/", "/nonexistent/program", plain.c_str(), script.c_str()};
    for (const char *path : paths)
        EXPECT_EQ(sysprocess_launch(path, "x"), 0) << (path ? path : "(null)");
    // Absence cannot be polled for, so a shell started by mistake gets a moment to create the
    // marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(exists(marker));
    std::remove(plain.c_str());
    std::remove(script.c_str());
    zovtest::consoleLines();
}

TEST(SysProcess, EndedChildrenAreCollectedByTheNextCall)
{
    long first = sysprocess_launch("/bin/true", nullptr);
    ASSERT_GT(first, 0);
    // Nothing has asked about it yet: it waits for its parent.
    ASSERT_TRUE(eventually([first] { return isZombie(first); }));
    long second = sysprocess_launch("/bin/true", "");
    ASSERT_GT(second, 0);
    // A zombie keeps its /proc entry until its parent waits for it, so the missing entry shows
    // that the second launch collected the first child.
    EXPECT_FALSE(exists("/proc/" + std::to_string(first)));
    EXPECT_TRUE(eventually([second] { return sysprocess_isrunning(second) == 0; }));
    EXPECT_FALSE(exists("/proc/" + std::to_string(second)));
}

TEST(SysProcess, RunningMeansExistingAndNotEnded)
{
    long sleeper = sysprocess_launch("/bin/sleep", "30");
    ASSERT_GT(sleeper, 0);
    // A child of another part of the program, never collected: it has ended all the same.
    pid_t zombie = fork();
    // _exit skips the exit handlers and stream flushing, which would otherwise run in this copy of
    // the test program as well.
    if (zombie == 0)
        _exit(0);
    ASSERT_GT(zombie, 0);
    ASSERT_TRUE(eventually([zombie] { return isZombie(zombie); }));

    // Zero and negative ids mean groups of processes to kill(), not one process. The value past 32
    // bits would become the test's own id if cut down to pid_t: 4294967296 + 1234 turns into 1234.
    const struct {
        long pid;
        long running;
    } cases[] = {
        {sleeper, 1},
        {getpid(), 1},
        {1, 1},
        {zombie, 0},
        {0, 0},
        {-1, 0},
        {-static_cast<long>(getpgrp()), 0},
        {(1L << 32) + getpid(), 0},
        {LONG_MAX, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sysprocess_isrunning(c.pid), c.running) << c.pid;

    // Collected only now, since the table needs it to stay a zombie.
    waitpid(zombie, nullptr, 0);
    stop(sleeper);
    EXPECT_EQ(sysprocess_isrunning(sleeper), 0);
}

TEST(SysProcess, PathOfARunningProcess)
{
    char own[PATH_MAX], helper[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", own), nullptr);
    ASSERT_NE(realpath(zovtest::helperPath(), helper), nullptr);
    long pid = sysprocess_launch(zovtest::helperPath(), "sleep 30000");
    ASSERT_GT(pid, 0);
    const struct {
        long pid;
        const char *path;
    } cases[] = {{getpid(), own}, {pid, helper}};
    for (const auto &c : cases) {
        char *path = nullptr;
        ASSERT_EQ(sysprocess_getpath(c.pid, &path), 0) << c.pid;
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(sysmem_ptrsize(path), std::strlen(c.path) + 1);
        sysmem_freeptr(path);
    }
    stop(pid);
    std::remove(zovtest::reportPath(pid).c_str());

    for (long gone : {pid, 0L, -1L}) {
        // Not null to begin with, so the check below proves that the failing call cleared it.
        char *path = reinterpret_cast<char *>(&gone);
        EXPECT_EQ(sysprocess_getpath(gone, &path), -1) << gone;
        EXPECT_EQ(path, nullptr);
    }
    EXPECT_EQ(sysprocess_getpath(getpid(), nullptr), -1);
}

TEST(SysProcess, IdOfTheProcessRunningAFile)
{
    // A copy of its own, so that no other process runs the same file.
    std::string copy = temporaryPath("sleep");
    {
        // The block closes the copy before it is launched: Linux refuses to execute a file that is
        // still open for writing.
        std::ifstream in("/bin/sleep", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    chmod(copy.c_str(), 0755);
    EXPECT_EQ(sysprocess_getid(copy.c_str()), 0);
    long pid = sysprocess_launch(copy.c_str(), "30");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(sysprocess_getid(copy.c_str()), pid);
    stop(pid);
    EXPECT_EQ(sysprocess_getid(copy.c_str()), 0);
    std::remove(copy.c_str());

    for (const char *path : {static_cast<const char *>(nullptr), "", "/nonexistent", "/tmp"})
        EXPECT_EQ(sysprocess_getid(path), 0) << (path ? path : "(null)");
    EXPECT_EQ(sysprocess_getcurrentid(), getpid());
}

TEST(SysProcess, FitsArchitectureOfARunningProcess)
{
    long ended = sysprocess_launch("/bin/true", nullptr);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(eventually([ended] { return sysprocess_isrunning(ended) == 0; }));
    static_assert(sizeof(void *) == 8, "these tests run as a 64-bit process");
    const struct {
        long pid;
        long answer;
    } cases[] = {{getpid(), SYSPROCESS_64BIT}, {ended, 0}, {0, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(sysprocess_fitsarch(c.pid), c.answer) << c.pid;
}

TEST(SysProcess, ActivatingNeedsAProcess)
{
    long ended = sysprocess_launch("/bin/true", nullptr);
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(eventually([ended] { return sysprocess_isrunning(ended) == 0; }));
    // The test makes no window, yet its own id gives 0: the answer says that the process exists,
    // not that a window came forward.
    const struct {
        long pid;
        long answer;
    } cases[] = {{getpid(), 0}, {ended, -1}, {0, -1}, {-1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(sysprocess_activate(c.pid), c.answer) << c.pid;
}

} // namespace

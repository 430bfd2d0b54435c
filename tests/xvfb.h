/* An Xvfb of the calling process's own, for programs that need real windows (the toolkit's
   X11 tests, the toolkit benchmark). It starts with -displayfd, so that programs running side
   by side each get a free display, goes with the process however it ends, and keeps none of
   the process's output streams (a reader of the output would wait for the server). */
#ifndef ZOV_TESTS_XVFB_H
#define ZOV_TESTS_XVFB_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zovtest {

/* Xvfb on the given display, ready when it writes the number back; 0 when it did not start
   (the display is taken, or Xvfb is missing). The screen is width x height x depth. */
inline pid_t startXvfbOn(const std::string &display, std::string &number, const char *screen = "1024x768x24")
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen,
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return 0;
    }
    number.clear();
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(child, nullptr, 0);
        return 0;
    }
    return child;
}

/* Starts an Xvfb and points DISPLAY at it; its process id, or 0 when none started. Never the
   low displays: a process without DISPLAY (the application's own tests, run beside these)
   falls back to ":0.0", and must not find this server there. */
inline pid_t startOwnXvfb(const char *screen = "1024x768x24")
{
    std::string number;
    pid_t child = 0;
    const int base = 1000 + static_cast<int>(getpid() % 20000);
    for (int attempt = 0; attempt < 50 && child == 0; ++attempt)
        child = startXvfbOn(":" + std::to_string(base + attempt * 97), number, screen);
    if (child != 0)
        setenv("DISPLAY", (":" + number).c_str(), 1);
    return child;
}

inline void stopOwnXvfb(pid_t server)
{
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

} // namespace zovtest

#endif

/*
 * Turns the quit signals into bytes on a non-blocking pipe, so that the main loop can learn of
 * them outside the handler. installQuitSignals must come first: it makes the pipe that the handler
 * writes and takeQuitSignals drains. The handler's own count is separate from the pipe, and
 * draining does not reset it.
 */
#include "platform/quitsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace zov::platform {

namespace {

constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free counter");

void onQuitSignal(int sig)
{
    if (g_received.fetch_add(1) > 0) {
        signal(sig, SIG_DFL);
        // The signal is blocked while its handler runs, so the raised one arrives, with the
        // default action, once this returns.
        raise(sig);
        return;
    }
    int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (g_pipe[0] >= 0)
        return true;
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    return true;
}

} // namespace

int installQuitSignals()
{
    if (!makePipe())
        return -1;
    struct sigaction action = {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : quitSignals)
        sigaction(sig, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return g_pipe[0];
}

int takeQuitSignals()
{
    if (g_pipe[0] < 0)
        return 0;
    int count = 0;
    char bytes[64];
    ssize_t n;
    while ((n = read(g_pipe[0], bytes, sizeof bytes)) > 0)
        count += static_cast<int>(n);
    return count;
}

} // namespace zov::platform

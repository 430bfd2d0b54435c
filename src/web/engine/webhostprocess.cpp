/* The web host process (webhostprocess.h). */
#include "web/engine/webhostprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/userfolders.h"
#include "zov/console.h"

// Launches the web host on demand and routes messages between it and the listeners by browser id.
// open() starts the process and its reader thread when no channel exists; send() writes on the
// caller's thread while read() delivers incoming frames on the reader's. Either gone() or
// shutdown() takes the channel and the listeners out under lock_, and the one that does tells them
// of the end. Listeners are called with lock_ released, because they may call back into this
// class.
extern char **environ;

namespace zov::web {
namespace {

std::mutex g_webHostSettingsLock; // guards the two settings below
std::string g_webHostProgram;
std::string g_webHostProxy;

// readlink writes no terminator, so the length n bounds the path. A program at "/opt/zov/bin/zov"
// gives "/opt/zov/bin/zov-webhost"; a failed read gives an empty path, which installed() refuses.
std::string webHostBesideProgram()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "zov-webhost";
}

} // namespace

WebHostProcess &WebHostProcess::instance()
{
    static WebHostProcess *process = new WebHostProcess; // lives to the end: the reader may be reading
    return *process;
}

void WebHostProcess::setProgram(const std::string &path)
{
    std::lock_guard<std::mutex> hold(g_webHostSettingsLock);
    g_webHostProgram = path;
}

std::string WebHostProcess::program()
{
    std::lock_guard<std::mutex> hold(g_webHostSettingsLock);
    return g_webHostProgram.empty() ? webHostBesideProgram() : g_webHostProgram;
}

void WebHostProcess::setProxy(const std::string &proxy)
{
    std::lock_guard<std::mutex> hold(g_webHostSettingsLock);
    g_webHostProxy = proxy;
}

bool WebHostProcess::installed() const
{
    const std::string path = program();
    const char *display = std::getenv("DISPLAY");
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 && display && *display;
}

pid_t WebHostProcess::pid() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return pid_;
}

bool WebHostProcess::running() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return channel_ != nullptr;
}

// The caller holds lock_. The settings lock is taken inside it by installed() and program(), so
// code holding the settings lock must not go on to take lock_.
bool WebHostProcess::startLocked()
{
    const auto now = std::chrono::steady_clock::now();
    // A sliding window: with starts at 0, 10 and 20 s a fourth at 30 s is refused, while at 61 s
    // the first has dropped out and a start is allowed.
    while (!starts_.empty() && now - starts_.front() > std::chrono::minutes(1))
        starts_.pop_front();
    if (static_cast<int>(starts_.size()) >= kStartsPerMinute)
        return false;
    if (!installed())
        return false;
    if (reader_.joinable())
        reader_.detach(); // the last host's reader is ending on its own and touches none of this
    int mine = -1, theirs = -1;
    if (!WebChannel::makePair(mine, theirs))
        return false;
    // The host finds its end as descriptor 3; dup2 onto 3 clears close-on-exec, unless the
    // end is 3 already, so move it away first.
    if (theirs == 3) {
        const int moved = ::fcntl(theirs, F_DUPFD_CLOEXEC, 4);
        ::close(theirs);
        theirs = moved;
    }
    std::string cache;
    std::string proxy;
    {
        std::lock_guard<std::mutex> hold(g_webHostSettingsLock);
        proxy = g_webHostProxy;
    }
    cache = zov::platform::cacheHome() + "/Ostrand/Zov 7/WebKit";
    const std::string path = program();
    std::vector<std::string> words = {path, "--channel", "3", "--cache", cache};
    if (!proxy.empty()) {
        words.push_back("--proxy");
        words.push_back(proxy);
    }
    // argv points into the strings of words, so words must not change between here and the spawn.
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    pid_t child = -1;
    // posix_spawn returns the error number itself. After it the parent closes its copy of the
    // host's end; were that kept open, the reader would not see the channel close when the host
    // dies.
    const int failed = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (failed != 0) {
        ::close(mine);
        return false;
    }
    // Only a launch that succeeded counts towards the limit.
    starts_.push_back(now);
    channel_ = std::make_shared<WebChannel>(mine);
    pid_ = child;
    // The reader carries its own channel and pid, because the fields may already belong to a newer
    // host when it gets to gone().
    reader_ = std::thread([this, channel = channel_, child] { read(channel, child); });
    return true;
}

uint32_t WebHostProcess::open(const std::shared_ptr<WebHostListener> &listener)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!channel_ && !startLocked())
        return 0;
    // Id 0 means failure here and the host itself in send(), so the counter skips it: after
    // 4294967295 comes 1.
    const uint32_t id = nextBrowser_++;
    if (nextBrowser_ == 0)
        nextBrowser_ = 1;
    // Kept as a weak pointer: registering does not keep the listener alive, and a listener that
    // has died is passed over.
    listeners_[id] = listener;
    return id;
}

void WebHostProcess::forget(uint32_t browser)
{
    std::lock_guard<std::mutex> hold(lock_);
    listeners_.erase(browser);
}

bool WebHostProcess::send(uint32_t browser, HostMessage kind, CefRefPtr<CefListValue> args)
{
    std::shared_ptr<WebChannel> channel;
    {
        // The channel is copied under the lock and written to after it, so a slow write does not
        // hold up open() or the reader. Browser 0 needs no listener.
        std::lock_guard<std::mutex> hold(lock_);
        if (browser != 0 && !listeners_.count(browser))
            return false;
        channel = channel_;
    }
    if (!channel)
        return false;
    WebMessage m;
    m.kind = kind;
    m.browser = browser;
    m.args = args ? std::move(args) : CefListValue::Create();
    return channel->send(encodeMessage(m));
}

void WebHostProcess::read(std::shared_ptr<WebChannel> channel, pid_t pid)
{
    for (;;) {
        std::string frame;
        ReceivedFd fd;
        if (channel->receive(frame, fd, -1) != WebChannel::Read::frame)
            break;
        WebMessage message;
        if (!decodeMessage(frame, message) || message.browser == 0)
            continue;
        // The strong pointer keeps the listener alive through the call, even when forget() runs
        // meanwhile.
        std::shared_ptr<WebHostListener> listener;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto it = listeners_.find(message.browser);
            if (it != listeners_.end())
                listener = it->second.lock();
        }
        if (listener)
            listener->hostMessage(message, std::move(fd));
    }
    gone(channel, pid);
}

void WebHostProcess::gone(const std::shared_ptr<WebChannel> &channel, pid_t pid)
{
    std::vector<std::pair<uint32_t, std::shared_ptr<WebHostListener>>> orphans;
    bool unexpected = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Equal only if the host ended by itself: shutdown() moves channel_ out first, and then
        // this thread just reaps the child and leaves the listeners to it.
        if (channel_ == channel) {
            unexpected = true;
            // Nobody joins a reader whose host died: a new host may start while this one
            // still tells its listeners, which may be waiting for locks the starter holds.
            if (reader_.joinable() && reader_.get_id() == std::this_thread::get_id())
                reader_.detach();
            channel_.reset();
            pid_ = -1;
            for (auto &[id, weak] : listeners_)
                if (auto l = weak.lock())
                    orphans.emplace_back(id, std::move(l));
            listeners_.clear();
        }
    }
    // Reap the child so it leaves no zombie; it has closed its end or died.
    int status = 0;
    // Waits up to 200 times 10 ms, about 2 s, before the kill below. If shutdown() has reaped the
    // child already, waitpid gives -1, which ends the loop and skips the kill.
    for (int tries = 0; tries < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++tries)
        ::usleep(10000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (unexpected)
        post("jweb: the web host ended; its pages are closed");
    for (auto &[id, listener] : orphans)
        listener->hostGone(id);
}

void WebHostProcess::shutdown()
{
    std::shared_ptr<WebChannel> channel;
    pid_t child = -1;
    std::vector<std::pair<uint32_t, std::shared_ptr<WebHostListener>>> orphans;
    {
        // Everything is taken in one step, so a gone() running at the same time finds another
        // channel_ and no listener hears of the end twice.
        std::lock_guard<std::mutex> hold(lock_);
        channel = std::move(channel_);
        child = pid_;
        pid_ = -1;
        starts_.clear(); // the limit is on hosts that die; one asked to quit counts for nothing
        for (auto &[id, weak] : listeners_)
            if (auto l = weak.lock())
                orphans.emplace_back(id, std::move(l));
        listeners_.clear();
    }
    if (channel) {
        WebMessage quit;
        quit.kind = HostMessage::quit;
        channel->send(encodeMessage(quit));
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        bool ended = false;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            ::usleep(5000);
        }
        if (!ended)
            ::kill(child, SIGKILL);
        // Makes the reader's receive end, so that the join below can return.
        channel->shutdown();
    }
    // Joined outside the lock: the reader takes lock_ in read() and gone(), and joining with it
    // held would deadlock.
    std::thread reader;
    {
        std::lock_guard<std::mutex> hold(lock_);
        reader.swap(reader_);
    }
    if (reader.joinable())
        reader.join();
    for (auto &[id, listener] : orphans)
        listener->hostGone(id);
}

} // namespace zov::web

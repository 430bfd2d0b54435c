/*
 * Fans one inotify queue out to folder subscribers from a detached reader thread, which the first
 * subscription starts. The reader sleeps in poll, empties the queue and runs the callbacks under
 * the hub's lock. Subscribing and unsubscribing take the same lock, so the subscriber lists cannot
 * change during a delivery. Draining and pausing leave a request in the hub, write to an eventfd
 * to wake the reader and wait on a condition variable for its answer.
 */
#include "platform/inotifywatch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zov::platform {
namespace {

// Adding a watch for a folder already watched replaces its mask, so every subscription uses this
// same one. IN_ONLYDIR makes the kernel refuse a path that is not a folder.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Subscriber {
    long token;
    FolderCallback callback;
    void *arg;
};

struct Hub {
    std::mutex lock;                              // guards everything below and every delivery
    std::condition_variable progress;             // drains and pauses wait here
    int inotify = -1;
    int wake = -1;                                // eventfd that wakes the reader
    std::map<int, std::vector<Subscriber>> watches; // by descriptor
    std::map<long, int> tokens;                   // token -> descriptor (-1 once dropped)
    long nextToken = 1;
    // Drains are numbered: one that takes ticket 5 waits until drainsServed reaches 5, so several
    // can wait at once.
    uint64_t drainsAsked = 0;
    uint64_t drainsServed = 0;
    bool pauseAsked = false;
    bool paused = false;
    bool started = false;
};

Hub &hub()
{
    static Hub *h = new Hub; // the reader runs until the process ends
    return *h;
}

void deliver(Hub &h, int wd, FolderEvent event, const char *name)
{
    auto found = h.watches.find(wd);
    if (found == h.watches.end())
        return;
    for (const Subscriber &s : found->second)
        s.callback(s.arg, event, name);
}

void dispatch(Hub &h, const struct inotify_event *e)
{
    if (e->mask & IN_Q_OVERFLOW) {
        for (auto &[wd, subscribers] : h.watches)
            for (const Subscriber &s : subscribers)
                s.callback(s.arg, FolderEvent::Overflow, "");
        return;
    }
    if (e->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        // The folder went: its subscribers hear it once and the dead descriptor is dropped.
        auto found = h.watches.find(e->wd);
        // Deleting a folder queues IN_DELETE_SELF and then IN_IGNORED. The first erases the watch,
        // so the second ends here and Removed is not said twice. The IN_IGNORED that follows
        // inotify_rm_watch ends here too.
        if (found == h.watches.end())
            return;
        for (const Subscriber &s : found->second) {
            s.callback(s.arg, FolderEvent::Removed, "");
            // The token stays known but maps to -1, which is no valid descriptor, so a later
            // unsubscribeFolder finds no watch and only forgets the token.
            h.tokens[s.token] = -1;
        }
        h.watches.erase(found);
        return;
    }
    deliver(h, e->wd, FolderEvent::Changed, e->len ? e->name : "");
}

/* Reads whatever the kernel holds now and delivers it. */
void readEvents(Hub &h)
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue makes read fail and ends the loop
        // instead of stalling the reader here.
        ssize_t n = read(h.inotify, buffer, sizeof buffer);
        if (n <= 0)
            return;
        std::lock_guard<std::mutex> hold(h.lock);
        for (char *p = buffer; p < buffer + n;) {
            auto *e = reinterpret_cast<struct inotify_event *>(p);
            dispatch(h, e);
            p += sizeof(struct inotify_event) + e->len;
        }
    }
}

void readerLoop(Hub &h)
{
    struct pollfd fds[2] = {{h.inotify, POLLIN, 0}, {h.wake, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        uint64_t ignored;
        if (fds[1].revents & POLLIN)
            (void)!read(h.wake, &ignored, sizeof ignored);
        uint64_t target;
        {
            std::unique_lock<std::mutex> hold(h.lock);
            if (h.pauseAsked) {
                h.paused = true;
                h.progress.notify_all();
                // The wait releases the lock, so other threads can still subscribe or ask for a
                // drain during a pause. Such a drain returns only after the pause ends.
                h.progress.wait(hold, [&] { return !h.pauseAsked; });
                h.paused = false;
            }
            // Taken before the queue is read, so events queued before a drain asked are delivered
            // before it counts as served. A drain that asks after this point leaves the eventfd
            // readable and gets the next round.
            target = h.drainsAsked;
        }
        readEvents(h);
        std::lock_guard<std::mutex> hold(h.lock);
        h.drainsServed = target;
        h.progress.notify_all();
    }
}

/* Called with the lock held. */
int startReader(Hub &h)
{
    if (h.started)
        return 0;
    h.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (h.inotify < 0)
        return errno;
    h.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (h.wake < 0) {
        int e = errno;
        close(h.inotify);
        return e;
    }
    std::thread(readerLoop, std::ref(h)).detach();
    h.started = true;
    return 0;
}

void wakeReader(Hub &h)
{
    uint64_t one = 1;
    (void)!write(h.wake, &one, sizeof one);
}

} // namespace

int subscribeFolder(const std::string &folderRealPath, FolderCallback callback, void *arg, long *token)
{
    if (!callback || !token)
        return EINVAL;
    Hub &h = hub();
    std::lock_guard<std::mutex> hold(h.lock);
    if (int err = startReader(h))
        return err;
    int wd = inotify_add_watch(h.inotify, folderRealPath.c_str(), kFolderMask);
    if (wd < 0)
        return errno;
    *token = h.nextToken++;
    h.watches[wd].push_back({*token, callback, arg});
    h.tokens[*token] = wd;
    return 0;
}

void unsubscribeFolder(long token)
{
    Hub &h = hub();
    // Callbacks run under this lock, so taking it waits for a delivery in progress to finish.
    std::lock_guard<std::mutex> hold(h.lock);
    auto found = h.tokens.find(token);
    if (found == h.tokens.end())
        return;
    int wd = found->second;
    h.tokens.erase(found);
    auto watch = h.watches.find(wd);
    if (watch == h.watches.end())
        return;
    std::erase_if(watch->second, [&](const Subscriber &s) { return s.token == token; });
    if (watch->second.empty()) {
        inotify_rm_watch(h.inotify, wd);
        h.watches.erase(watch);
    }
}

void drainFolderEvents()
{
    Hub &h = hub();
    std::unique_lock<std::mutex> hold(h.lock);
    if (!h.started)
        return;
    uint64_t ticket = ++h.drainsAsked;
    wakeReader(h);
    h.progress.wait(hold, [&] { return h.drainsServed >= ticket; });
}

void pauseFolderEvents(bool paused)
{
    Hub &h = hub();
    std::unique_lock<std::mutex> hold(h.lock);
    if (!h.started)
        return;
    h.pauseAsked = paused;
    if (paused) {
        wakeReader(h);
        h.progress.wait(hold, [&] { return h.paused; });
    } else {
        h.progress.notify_all();
    }
}

} // namespace zov::platform

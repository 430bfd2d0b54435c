/* The "sysprocesswatcher" class runs one thread per watcher. */

#include "kernel/sysprocesswatcher.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include "kernel/symbols.h"
#include "kernel/sysprocess.h"
#include "kernel/threads.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

/* What wakes the watcher thread early: the stop flag is set under lock, then changed is
   notified. The creator also holds lock while it starts the thread and stores its handle. */
struct WatcherWake {
    std::mutex lock;
    std::condition_variable changed;
};

} // namespace

struct _sysprocesswatcher {
    t_object w_ob;
    std::atomic<bool> w_stop;
    t_atom_long w_pid; /* set before the thread starts, never written after */
    method w_fn;
    void *w_arg;
    t_systhread w_thread; /* null once joined or detached */
    WatcherWake *w_wake;
};

namespace {

/* Set once by the first successful registration, under g_watcherClassLock; a registration
   tried before the object system started is tried again later. */
std::atomic<t_class *> g_watcherClass{nullptr};
std::mutex g_watcherClassLock;

/* The pause between two looks at a process; only tests change it. */
std::atomic<long> g_pollMs{SYSPROCESSWATCHER_POLL_MS};

void *runWatcher(void *x)
{
    /* Named so that a debugger's thread list, or a test, can tell the watchers apart. */
    pthread_setname_np(pthread_self(), "zov-watcher");
    return sysprocesswatcher_threadproc(static_cast<t_sysprocesswatcher *>(x));
}

/* The id is fixed at creation (the thread reads it without a lock): setting it is refused. */
t_zov_err refusePidChange(void *, void *, long, t_atom *)
{
    return ZOV_ERR_GENERIC;
}

void registerWatcherClass()
{
    t_class *c = class_new("sysprocesswatcher", nullptr, zov::asMethod(&sysprocesswatcher_free),
                           sizeof(t_sysprocesswatcher), nullptr, 0, 0);
    if (!c)
        return;
    class_addattr(c, attr_offset_new("pid", gensym("long"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER, nullptr,
                                     zov::asMethod(&refusePidChange),
                                     static_cast<long>(offsetof(t_sysprocesswatcher, w_pid))));
    class_register(gensym("nobox"), c);
    g_watcherClass.store(c);
}

} // namespace

extern "C" {

void sysprocesswatcher_initclass(void)
{
    if (g_watcherClass.load())
        return;
    std::lock_guard<std::mutex> guard(g_watcherClassLock);
    if (!g_watcherClass.load())
        registerWatcherClass();
}

t_sysprocesswatcher *sysprocesswatcher_new(long pid, method fn, void *arg)
{
    if (!fn)
        return nullptr;
    sysprocesswatcher_initclass();
    t_class *c = g_watcherClass.load();
    if (!c)
        return nullptr;
    auto *x = static_cast<t_sysprocesswatcher *>(object_alloc(c));
    if (!x)
        return nullptr;
    new (&x->w_stop) std::atomic<bool>(false);
    x->w_pid = pid;
    x->w_fn = fn;
    x->w_arg = arg;
    x->w_thread = nullptr;
    x->w_wake = new (std::nothrow) WatcherWake;
    if (!x->w_wake) {
        object_free(x);
        return nullptr;
    }
    long started;
    {
        std::lock_guard<std::mutex> guard(x->w_wake->lock);
        started = systhread_create(runWatcher, x, 0, 0, 0, &x->w_thread);
    }
    if (started != 0) {
        x->w_thread = nullptr;
        object_free(x);
        return nullptr;
    }
    return x;
}

void sysprocesswatcher_free(t_sysprocesswatcher *x)
{
    if (!x || !x->w_wake)
        return;
    {
        std::lock_guard<std::mutex> guard(x->w_wake->lock);
        x->w_stop.store(true);
    }
    x->w_wake->changed.notify_all();
    if (x->w_thread) {
        // Freed from its own function: the thread cannot wait for itself; it touches nothing
        // of the watcher once the function returns.
        if (x->w_thread == systhread_self())
            systhread_detach(x->w_thread);
        else
            systhread_join(x->w_thread, nullptr);
        x->w_thread = nullptr;
    }
    delete x->w_wake;
    x->w_wake = nullptr;
}

void *sysprocesswatcher_threadproc(t_sysprocesswatcher *x)
{
    WatcherWake &wake = *x->w_wake;
    // The creator holds the lock until the handle is stored, so that a free from the
    // function itself finds it.
    std::unique_lock<std::mutex> lock(wake.lock);
    for (;;) {
        if (x->w_stop.load())
            return nullptr;
        lock.unlock();
        bool running = sysprocess_isrunning(x->w_pid) != 0;
        lock.lock();
        if (!running)
            break;
        wake.changed.wait_for(lock, std::chrono::milliseconds(g_pollMs.load()), [x] { return x->w_stop.load(); });
    }
    bool stopped = x->w_stop.load();
    method fn = x->w_fn;
    void *arg = x->w_arg;
    lock.unlock();
    // The function may free the watcher: nothing of it is read after this call.
    if (!stopped)
        fn(arg);
    return nullptr;
}

} // extern "C"

namespace zov {

void setProcessWatcherPollForTests(std::chrono::milliseconds pause)
{
    g_pollMs.store(static_cast<long>(pause.count()));
}

} // namespace zov

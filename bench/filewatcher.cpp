/* File watchers: the time from a write to "filechanged", less the one-second settle delay,
   over 100 watchers on 100 folders written in a staggered run, median and 99th percentile,
   with the program's own main-thread loop standing in for the application's. Beside it the
   reader's share: a write to the delivery of its event through the shared reader, and the
   same through a bare inotify descriptor read on a thread of its own. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/filesstartup.h"
#include "files/filewatcher.h"
#include "files/pathtable.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/inotifywatch.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences stay meaningful.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy and picks by rank, rounding down: for 100 values p 0.99 gives 98.01, so index
// 98, the second largest. It needs at least one value, as size() - 1 would wrap on an empty list.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

/* The application's main-thread handler, run by the benchmark's own thread. */
class LoopWaker final : public zov::app::MainThreadWaker {
public:
    // The three requests only leave a mark and wake the loop, so they may come from another
    // thread; the queues themselves are run by the thread inside serviceFor.
    void requestSchedDequeue() override { raise(dequeue); }
    void requestSchedPoll() override { raise(poll); }
    void requestSysqelemDequeue() override { raise(sysqelem); }

    // Runs the requested queue work on the calling thread until the span is over, sleeping between
    // requests. Work under way at the deadline is finished first, so the call can last somewhat
    // longer.
    void serviceFor(std::chrono::milliseconds span)
    {
        auto end = Clock::now() + span;
        while (Clock::now() < end) {
            {
                // The lock is held only for the wait. A handler below may cause a new request, and
                // raise() on this same thread would deadlock if the mutex were still held.
                std::unique_lock<std::mutex> hold(lock);
                wake.wait_until(hold, end, [&] { return dequeue || poll || sysqelem; });
            }
            // The mark is cleared before the work starts, so a request made during sched_dequeue
            // stays set and gives another turn. Clearing it afterwards would lose that request.
            if (dequeue.exchange(false))
                sched_dequeue();
            if (poll.exchange(false))
                sched_poll(1);
            if (sysqelem.exchange(false))
                sysqelem_dequeue();
        }
    }

private:
    // The flag is set before the notify, and the notify is made under the lock. A waiter that has
    // just found no flag set holds the lock until it sleeps, so the wake-up cannot fall between
    // its check and its sleep.
    void raise(std::atomic<bool> &flag)
    {
        flag = true;
        std::lock_guard<std::mutex> hold(lock);
        wake.notify_one();
    }

    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> dequeue{false}, poll{false}, sysqelem{false};
};

// The header comes first so that the object can be handed to filewatcher_new; index ties the owner
// to its slot in g_written.
struct Owner {
    t_object ob;
    int index;
};

// One slot per watcher, sized before the writer thread starts, so the writer fills in times
// without the storage moving under the reader.
std::vector<Clock::time_point> g_written;
std::vector<double> g_latency;

void ownerFileChanged(Owner *x, char *, long)
{
    // The fixed settle delay is taken off, so a change heard 1012 ms after its write is recorded
    // as 12.
    g_latency.push_back(msSince(g_written[x->index]) - 1000.0);
}

t_class *ownerClass()
{
    static t_class *c = [] {
        t_class *made = class_new("filewatcherbench_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(made, zov::asMethod(&ownerFileChanged), "filechanged", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

// Makes one temporary home that the benchmarks in this program share. The environment is set
// before start_files, so that the folders it derives from HOME and the XDG variables lie inside
// the temporary one.
std::string prepareWorld()
{
    static std::string root = [] {
        // A writable array, since mkdtemp puts the final name in place of the X characters.
        char pattern[] = "/tmp/zovbench-XXXXXX";
        std::string made = mkdtemp(pattern);
        setenv("HOME", made.c_str(), 1);
        setenv("XDG_CACHE_HOME", (made + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
        zov::start_files();
        zov::time::startScheduling();
        return made;
    }();
    return root;
}

void touch(const std::string &file, int round)
{
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(file, std::ios::trunc) << round;
}

constexpr int kWatchers = 100;

void BM_WriteToFileChanged(benchmark::State &state)
{
    std::string root = prepareWorld();
    short home = path_userfolder();
    LoopWaker waker;
    // Installed before the scheduler starts, so its first requests already have somewhere to go.
    zov::app::setMainThreadWaker(&waker);
    sched_start();
    std::vector<t_filewatcher *> watchers;
    std::vector<Owner *> owners;
    for (int i = 0; i < kWatchers; ++i) {
        std::string name = "w" + std::to_string(i);
        std::filesystem::create_directories(root + "/" + name);
        // Folder and file exist before the path is looked up and the watcher starts, so their
        // creation is not the change being measured.
        touch(root + "/" + name + "/file", 0);
        short folder = 0;
        path_getpath(home, name.c_str(), &folder);
        auto *owner = static_cast<Owner *>(object_alloc(ownerClass()));
        owner->index = i;
        owners.push_back(owner);
        watchers.push_back(static_cast<t_filewatcher *>(filewatcher_new(&owner->ob, folder, "file")));
        filewatcher_start_result(watchers.back());
    }
    g_written.assign(kWatchers, Clock::now());
    int round = 0;
    for (auto _ : state) {
        g_latency.clear();
        ++round;
        // The writes need a thread of their own because this one must be servicing the queues at
        // the same time. At 7 ms apart, 100 writes take at least 700 ms.
        std::thread writer([&] {
            for (int i = 0; i < kWatchers; ++i) {
                // Taken before the write, so the latency includes the time of the write itself.
                g_written[i] = Clock::now();
                touch(root + "/w" + std::to_string(i) + "/file", round);
                std::this_thread::sleep_for(std::chrono::milliseconds(7));
            }
        });
        // The last write comes about 0.7 s in and is due about 1 s later, so 2200 ms leaves
        // roughly half a second for late reports.
        waker.serviceFor(std::chrono::milliseconds(2200));
        writer.join();
    }
    state.counters["median_ms"] = percentile(g_latency, 0.5);
    state.counters["p99_ms"] = percentile(g_latency, 0.99);
    // With one report per watcher this reads 100; another number shows that reports were missed or
    // repeated and that the percentiles rest on a different set.
    state.counters["heard"] = static_cast<double>(g_latency.size());
    // Watchers go before the owners they report to.
    for (t_filewatcher *w : watchers)
        object_free(w);
    for (Owner *o : owners)
        object_free(o);
    sched_close();
    // The waker is a local of this function, so it is withdrawn before it goes out of scope.
    zov::app::setMainThreadWaker(nullptr);
}
// The time of an iteration is just the fixed service span, so one is enough; the figures to read
// are the counters.
BENCHMARK(BM_WriteToFileChanged)->Iterations(1)->Unit(benchmark::kMillisecond);

/* One event per change: the file's dates set to now. */
void stamp(const std::string &file)
{
    // A null time pointer sets access and modification time to now. It changes attributes only,
    // whereas touch() would raise separate events for truncating, writing and closing.
    utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
}

/* The reader's share: a change to its delivery, one event at a time. */
struct Delivery {
    std::mutex lock;
    std::condition_variable arrived;
    bool seen = false;
};

void delivered(void *arg, zov::platform::FolderEvent, const char *)
{
    auto *d = static_cast<Delivery *>(arg);
    std::lock_guard<std::mutex> hold(d->lock);
    d->seen = true;
    d->arrived.notify_one();
}

void BM_SharedReaderDelivery(benchmark::State &state)
{
    std::string folder = prepareWorld() + "/reader";
    std::filesystem::create_directories(folder);
    touch(folder + "/file", 0);
    Delivery d;
    long token = 0;
    zov::platform::subscribeFolder(folder, delivered, &d, &token);
    std::vector<double> samples;
    for (auto _ : state) {
        {
            // Cleared before the change is made. Cleared after it, a quick delivery could be wiped
            // out and the wait below would never end.
            std::lock_guard<std::mutex> hold(d.lock);
            d.seen = false;
        }
        auto start = Clock::now();
        stamp(folder + "/file");
        std::unique_lock<std::mutex> hold(d.lock);
        // The predicate covers a delivery that came before the wait began.
        d.arrived.wait(hold, [&] { return d.seen; });
        samples.push_back(msSince(start) * 1000.0);
    }
    // The subscription holds the address of d, so it ends before d does.
    zov::platform::unsubscribeFolder(token);
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(BM_SharedReaderDelivery)->Iterations(2000);

void BM_BareInotifyDelivery(benchmark::State &state)
{
    std::string folder = prepareWorld() + "/bare";
    std::filesystem::create_directories(folder);
    touch(folder + "/file", 0);
    int fd = inotify_init1(IN_CLOEXEC);
    // IN_ATTRIB is the one that stamp() triggers; a watch on a folder also reports changes to the
    // files in it.
    inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
    Delivery d;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        alignas(struct inotify_event) char buffer[4096];
        // Whatever a read returns counts as the delivery, so the events are not parsed. The read
        // blocks until the next one arrives.
        while (!stop && read(fd, buffer, sizeof buffer) > 0) {
            std::lock_guard<std::mutex> hold(d.lock);
            d.seen = true;
            d.arrived.notify_one();
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> hold(d.lock);
            d.seen = false;
        }
        auto start = Clock::now();
        stamp(folder + "/file");
        std::unique_lock<std::mutex> hold(d.lock);
        d.arrived.wait(hold, [&] { return d.seen; });
        samples.push_back(msSince(start) * 1000.0);
    }
    // The reader is most likely blocked in read, where it cannot see the flag. Setting stop first
    // and then making one more change wakes it, and the loop condition ends the thread. The
    // descriptor is closed only after the join, when nobody reads from it.
    stop = true;
    stamp(folder + "/file");
    reader.join();
    close(fd);
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
}
// The fixed count matches the shared reader's, so both p99 figures are the sample at index 1979 of
// 2000.
BENCHMARK(BM_BareInotifyDelivery)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();

/*
 * Runs file watchers against real files and inotify events, but on a clock the test moves by hand.
 * A test makes a watcher with watch(), starts it, changes files, then calls at() to hand the
 * events on, move the time and run the scheduler and the main-thread queues. Reports arrive as
 * "filechanged" messages at one Owner object, which adds them to heard as name@path. SetUp puts
 * the clocks back to zero and makes the watched folder afresh, so times in a test count from 0 in
 * milliseconds.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/filewatcher.h"
#include "files/pathtable.h"
#include "filestest.h"
#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/hostclock.h"
#include "platform/inotifywatch.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace {

using zovtest::real;

/* The main-thread handler stands still: the test runs the queues itself. */
class StillPump final : public zov::app::MainThreadWaker {
public:
    // Wake-up requests are dropped, because runQueues() empties the queues when the test chooses.
    void requestSchedDequeue() override {}
    void requestSchedPoll() override {}
    void requestSysqelemDequeue() override {}
};

/* An owner that notes every "filechanged" it is told. */
struct Owner {
    t_object ob;
    std::vector<std::string> *heard;
};

void ownerFileChanged(Owner *x, char *name, long path)
{
    // A file watcher's entry reads like "score.txt@" and the folder's id; a folder watcher sends
    // an empty name, so its entry begins with "@".
    x->heard->push_back(std::string(name) + "@" + std::to_string(path));
}

t_class *ownerClass()
{
    static t_class *c = [] {
        t_class *made = class_new("filewatchertest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(made, zov::asMethod(&ownerFileChanged), "filechanged", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

/* Watchers on a manual host clock: the reader's events are drained into the clocks, then the
   scheduler is polled at a chosen time and the main-thread queues are run. Nothing sleeps. */
class FileWatcher : public zovtest::FilesTest {
protected:
    static void SetUpTestSuite() { zov::time::startScheduling(); }

    void SetUp() override
    {
        FilesTest::SetUp();
        zov::app::setMainThreadWaker(&pump);
        // Work left from before runs now, while the clocks still have their old times and before
        // this test's owner exists.
        runQueues();
        zov::time::stopScheduler();
        sched_restart();
        systimer_settime(0.0);
        scheduler_settime(nullptr, 0.0);
        // The scheduler's times and the timer's current time are separate settings, so each is set
        // to zero; one left at an old value would put due times out of step with at().
        zov::setTimerCurrentTime(0.0);
        zov::time::resetPublishedTimes();
        std::filesystem::remove_all(real("/Users/someone/watched"));
        zovtest::makeFolders(real("/Users/someone/watched/sub"));
        // The folder has to exist before it can be looked up, so this follows makeFolders.
        ASSERT_EQ(path_getpath(path_userfolder(), "watched", &folder), 0);
        owner = static_cast<Owner *>(object_alloc(ownerClass()));
        owner->heard = &heard;
    }

    void TearDown() override
    {
        // Watchers go before the owner, because they were made with a pointer to it. The queues
        // then run once more while the pump is still installed.
        for (t_filewatcher *w : watchers)
            object_free(w);
        object_free(owner);
        runQueues();
        // The pump is a member of the fixture and dies with it, so it must not stay installed.
        zov::app::setMainThreadWaker(nullptr);
    }

    // A path of 0 stands for the test's own folder. A watcher that was made is noted for TearDown,
    // so tests never free one themselves; a null result is passed back for the test to check.
    t_filewatcher *watch(const char *name, short path = 0)
    {
        auto *w = static_cast<t_filewatcher *>(filewatcher_new(&owner->ob, path ? path : folder, name));
        if (w)
            watchers.push_back(w);
        return w;
    }

    /* The host clock reads ms once the reader has handed on everything queued so far; the
       scheduler then runs what is due and the main thread its queues. */
    void at(double ms)
    {
        // Draining comes before the clock moves, so a change counts from the time of the previous
        // at(), not from ms. A file written after at(450) and drained by at(1449) is therefore
        // timed at 450.
        zov::platform::drainFolderEvents();
        double now = systimer_gettime();
        // The host clock only goes forward; a time already reached leaves it alone. Milliseconds
        // become nanoseconds: from 200 to 450 is 250 ms, or 250,000,000.
        if (ms > now)
            host.advance(static_cast<std::int64_t>((ms - now) * 1e6));
        zov::setTimerCurrentTime(ms);
        sched_poll(1);
        runQueues();
    }

    static void runQueues()
    {
        // The two queues are served in turn, so that work which one puts on the other still runs
        // within this call. The fixed count keeps the loop finite even if an item queues itself
        // again.
        for (int i = 0; i < 100; ++i) {
            sched_dequeue();
            sysqelem_dequeue();
        }
    }

    std::string path(const std::string &name) { return real("/Users/someone/watched/") + name; }
    std::string tag(const char *name, short id) { return std::string(name) + "@" + std::to_string(id); }

    zov::platform::ManualHostClock host{1'000'000'000};
    zov::platform::ScopedHostClock scopedHost{host};
    StillPump pump;
    short folder = 0;
    Owner *owner = nullptr;
    std::vector<std::string> heard;
    std::vector<t_filewatcher *> watchers;
};

// The saves are timed at 0, 200 and 450, since at() drains before it moves the clock. Each one
// restarts the wait of 1000 ms, so nothing is due at 1449 and the single report comes at 1450,
// 1000 ms after the last save.
TEST_F(FileWatcher, ABurstOfSavesGivesOneChangeASecondAfterTheLast)
{
    zovtest::writeFile(path("score.txt"), "1");
    t_filewatcher *w = watch("score.txt");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(filewatcher_start_result(w), 0);
    EXPECT_EQ(w->w_started, 1);
    at(0);
    zovtest::writeFile(path("score.txt"), "22");
    at(200);
    zovtest::writeFile(path("score.txt"), "333");
    at(450);
    zovtest::writeFile(path("score.txt"), "4444");
    at(1449);
    EXPECT_TRUE(heard.empty());
    at(1450);
    EXPECT_EQ(heard, (std::vector<std::string>{tag("score.txt", folder)}));
    // The earlier saves must not have left reports of their own behind.
    at(5000);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(FileWatcher, OnlyItsOwnFileOrARealChangeTellsAFileWatcher)
{
    zovtest::writeFile(path("a"), "same");
    zovtest::writeFile(path("b"), "other");
    t_filewatcher *w = watch("a");
    ASSERT_EQ(filewatcher_start_result(w), 0);
    // A neighbour's change does not arm it; touching only its access time arms it but the
    // update finds nothing changed.
    zovtest::writeFile(path("b"), "changed");
    // The first entry is the access time, set to now; the second, the modification time, is left
    // as it was.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("a").c_str(), times, 0), 0);
    at(3000);
    EXPECT_TRUE(heard.empty());
    // A folder watcher hears any change.
    t_filewatcher *all = watch("sub");
    ASSERT_NE(all, nullptr);
    // A name that turns out to be a folder is taken as the watched path itself: the name becomes
    // empty and the path is the folder's own id, not its parent's.
    EXPECT_EQ(all->w_name[0], 0);
    EXPECT_NE(all->w_path, folder);
    ASSERT_EQ(filewatcher_start_result(all), 0);
    zovtest::writeFile(path("sub/new"), "x");
    // The file was written at 3000, so its report is due exactly at 4000.
    at(4000);
    EXPECT_EQ(heard, (std::vector<std::string>{tag("", all->w_path)}));
}

// Each case defeats a check on the date alone. The first puts the old date back, but the size goes
// from 4 to 6 bytes. The second keeps date, size and content, so the inode is what differs. The
// third leaves no file to read at all.
TEST_F(FileWatcher, SameDateButNewContentOrInodeCountsAsAChange)
{
    struct Case {
        const char *what;
        void (*change)(const std::string &file);
    } cases[] = {
        {"grown, date put back",
         [](const std::string &f) {
             struct stat before;
             stat(f.c_str(), &before);
             zovtest::writeFile(f, "abcdef");
             struct timespec times[2] = {before.st_atim, before.st_mtim};
             utimensat(AT_FDCWD, f.c_str(), times, 0);
         }},
        {"replaced by a new file with the old date",
         [](const std::string &f) {
             struct stat before;
             stat(f.c_str(), &before);
             // The new file is made while the old one still exists, so the two cannot share an
             // inode; the rename then puts it in the old one's place.
             std::string fresh = f + ".new";
             zovtest::writeFile(fresh, "abcd");
             struct timespec times[2] = {before.st_atim, before.st_mtim};
             utimensat(AT_FDCWD, fresh.c_str(), times, 0);
             std::rename(fresh.c_str(), f.c_str());
         }},
        {"removed", [](const std::string &f) { std::remove(f.c_str()); }},
    };
    double now = 0;
    for (const Case &c : cases) {
        heard.clear();
        zovtest::writeFile(path("doc"), "abcd");
        t_filewatcher *w = watch("doc");
        ASSERT_EQ(filewatcher_start_result(w), 0) << c.what;
        c.change(path("doc"));
        // The change is timed at the old value of now and its report is due 1000 ms later, so a
        // step of 2000 is well past it.
        at(now += 2000);
        EXPECT_EQ(heard.size(), 1u) << c.what;
        // Nothing more happened: nothing more is heard.
        filewatcher_callback(1, 0, w);
        // The callback above was called by hand with nothing changed on disk, so the update must
        // compare with the state last reported, not with the one read at the start. A removed file
        // that is still missing is no new change either.
        at(now += 2000);
        EXPECT_EQ(heard.size(), 1u) << c.what;
        // The next round writes the same file; a watcher still running would report that too and
        // make the count 2.
        filewatcher_stop(w);
    }
}

// The first change is timed at 0 and due at 1000, so stopping at 100 catches it while it is
// pending. The second is made while the watcher is stopped, and neither may turn up by 5000.
TEST_F(FileWatcher, StoppingCancelsThePendingUpdateAndSilencesTheWatcher)
{
    zovtest::writeFile(path("a"), "1");
    t_filewatcher *w = watch("a");
    ASSERT_EQ(filewatcher_start_result(w), 0);
    zovtest::writeFile(path("a"), "22");
    at(100);
    filewatcher_stop(w);
    EXPECT_EQ(w->w_started, 0);
    zovtest::writeFile(path("a"), "333");
    at(5000);
    EXPECT_TRUE(heard.empty());
    // Started again, it sees the next change against the date read at the start.
    ASSERT_EQ(filewatcher_start_result(w), 0);
    zovtest::writeFile(path("a"), "4444");
    // The new change is timed at 5000 and due at 6000.
    at(7000);
    EXPECT_EQ(heard.size(), 1u);
}

// Both watchers watch one folder, so stopping the first must not end the folder's watch for the
// second. The one report after the first stop comes from the second watcher; after both have
// stopped there is none.
TEST_F(FileWatcher, AFolderWatchedTwiceStaysWatchedUntilItsLastWatcherStops)
{
    zovtest::writeFile(path("a"), "1");
    t_filewatcher *first = watch("a");
    t_filewatcher *second = watch("a");
    ASSERT_EQ(filewatcher_start_result(first), 0);
    ASSERT_EQ(filewatcher_start_result(second), 0);
    filewatcher_stop(first);
    zovtest::writeFile(path("a"), "22");
    at(2000);
    EXPECT_EQ(heard.size(), 1u);
    filewatcher_stop(second);
    zovtest::writeFile(path("a"), "333");
    at(4000);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(FileWatcher, ARemovedFolderArmsOnceAndItsWatchersCanStopAfterwards)
{
    zovtest::writeFile(path("sub/inside"), "1");
    short sub = 0;
    ASSERT_EQ(path_getpath(folder, "sub", &sub), 0);
    // The same folder is watched in two ways: as the parent of a named file, through its own id,
    // and as a whole, by its name in the parent.
    t_filewatcher *file = watch("inside", sub);
    t_filewatcher *whole = watch("sub");
    ASSERT_EQ(filewatcher_start_result(file), 0);
    ASSERT_EQ(filewatcher_start_result(whole), 0);
    std::filesystem::remove_all(path("sub"));
    at(2000);
    // Removing the folder takes away the file and then the folder itself, yet each watcher reports
    // once. The comparison is ordered: the file's watcher was started first and is expected first.
    EXPECT_EQ(heard, (std::vector<std::string>{tag("inside", sub), tag("", sub)}));
    // The folder made again under the same name is a new folder: nothing hears it.
    zovtest::makeFolders(path("sub"));
    zovtest::writeFile(path("sub/inside"), "2");
    at(4000);
    EXPECT_EQ(heard.size(), 2u);
    // The kernel drops its watch when a folder is deleted, so these stops have no live watch left
    // to remove and must still work.
    filewatcher_stop(file);
    filewatcher_stop(whole);
}

TEST_F(FileWatcher, AnOverflowOfTheKernelsQueueArmsEveryStartedWatcher)
{
    zovtest::makeFolders(path("quiet"));
    zovtest::makeFolders(path("busy"));
    t_filewatcher *quiet = watch("quiet");
    t_filewatcher *busy = watch("busy");
    t_filewatcher *idle = watch("sub");
    ASSERT_EQ(filewatcher_start_result(quiet), 0);
    ASSERT_EQ(filewatcher_start_result(busy), 0);
    // Hands on whatever the starts have queued, so that the flood below begins with an empty
    // queue.
    at(0);
    // Kept as the limit if the file below cannot be opened.
    long limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // With the reader paused nothing leaves the kernel's queue, so it is bound to fill.
    zov::platform::pauseFolderEvents(true);
    // The loop includes limit itself: for 16384 it makes 16385 files, each giving at least one
    // event in busy, so at least one event is lost.
    for (long i = 0; i <= limit; ++i) {
        int fd = open((path("busy/") + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    zov::platform::pauseFolderEvents(false);
    // After an overflow it is unknown which folders changed, so quiet must report as well,
    // although nothing happened in it.
    at(1500);
    // One update each, however many events were queued; the watcher never started hears none.
    ASSERT_EQ(heard.size(), 2u);
    // Both reports are looked up instead of compared as a list, since their order does not matter
    // here.
    EXPECT_NE(std::find(heard.begin(), heard.end(), tag("", quiet->w_path)), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), tag("", busy->w_path)), heard.end());
    (void)idle;
}

// In both refusals the watcher can still be made; it is the start that gives -1 and leaves
// w_started at 0. The second file does exist, so it is the positive path 5 that is refused, where
// a real folder has a negative id.
TEST_F(FileWatcher, StartRefusesCollectivesAndUnreadableFiles)
{
    t_filewatcher *missing = watch("missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(filewatcher_start_result(missing), -1);
    EXPECT_EQ(missing->w_started, 0);
    zovtest::writeFile(path("a"), "1");
    t_filewatcher *collective = watch("a", 5);
    ASSERT_NE(collective, nullptr);
    EXPECT_EQ(filewatcher_start_result(collective), -1);
    EXPECT_EQ(collective->w_started, 0);
}

TEST_F(FileWatcher, TheAttributesShowTheWatchersState)
{
    zovtest::writeFile(path("a"), "1");
    t_filewatcher *w = watch("a");
    ASSERT_EQ(filewatcher_start_result(w), 0);
    struct stat info;
    ASSERT_EQ(stat(path("a").c_str(), &info), 0);
    // The attribute holds whole seconds, so only the seconds of the file's time are compared.
    EXPECT_EQ(object_attr_getlong(w, gensym("moddate")), info.st_mtim.tv_sec);
    EXPECT_EQ(object_attr_getchar(w, gensym("started")), 1);
    // Stopping by message must clear the same state as calling filewatcher_stop.
    object_method(w, gensym("stop"));
    EXPECT_EQ(object_attr_getchar(w, gensym("started")), 0);
}

TEST_F(FileWatcher, ANameStoredInAnotherNormalFormIsStillWatched)
{
    // On disk decomposed ("e" and a combining acute), asked for composed: the direct stat
    // misses, so the watcher must still find the file, and the folder, by listing.
    const std::string composed = "caf\xc3\xa9";
    const std::string decomposed = "cafe\xcc\x81";
    zovtest::writeFile(path(decomposed + ".txt"), "1");
    zovtest::makeFolders(path(decomposed + " folder"));
    struct stat info;
    ASSERT_EQ(stat(path(decomposed + ".txt").c_str(), &info), 0);

    t_filewatcher *file = watch((composed + ".txt").c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(filewatcher_start_result(file), 0);
    // The inode shows that the file on disk was really found, while w_name keeps the composed
    // spelling that was asked for.
    EXPECT_EQ(file->w_inode, static_cast<uint64_t>(info.st_ino));
    EXPECT_STREQ(file->w_name, (composed + ".txt").c_str());

    t_filewatcher *sub = watch((composed + " folder").c_str());
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->w_name, "") << "a folder is watched as itself";
    EXPECT_NE(sub->w_path, folder);
}

} // namespace

/*
 * Checks the cache that answers file lookups by name: which of several matches wins, how files
 * that vanish or change on disk are noticed, the folder signatures, single files from outside the
 * search path, and rescans. The tests build folders on disk, add them to the search path, look
 * names up with locateExtended, then change the disk and look again. PathCacheWatching adds a
 * manual clock and runs the queues itself, so kernel events turn into rescans at a chosen moment.
 * The last test runs lookups on four threads against repeated rescans.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/filewatcher.h"
#include "files/md5.h"
#include "files/searchpathinternal.h"
#include "kernel/appservices.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "platform/hostclock.h"
#include "platform/inotifywatch.h"
#include "searchpathtest.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timestartup.h"

namespace {

using zovtest::code;
using zovtest::inSearchPath;
using zovtest::locateExtended;

// Without a file name this gives the folder's own path.
std::string fullName(short path, const char *file = "")
{
    char name[MAX_PATH_CHARS] = {};
    EXPECT_EQ(path_topathname(path, file, name), 0);
    return name;
}

// Copies the signature and frees the text, which the caller of folder_entry_getsignature owns.
// "(none)" cannot be mistaken for a digest of hexadecimal digits.
std::string signatureOf(t_pathcache_fast *cache, short folder)
{
    char *text = nullptr;
    if (folder_entry_getsignature(pathcache_fast_getfolder(cache, folder), &text) != 0)
        return "(none)";
    std::string copy = text;
    sysmem_freeptr(text);
    return copy;
}

/* What md5sum says of the folder's listing as name, date and size, each ended by a zero. */
std::string md5sumOfListing(const std::string &folder, const std::vector<std::string> &sortedNames)
{
    // The digest comes from the md5sum program, so the expected value does not depend on the code
    // under test. The names must arrive in byte order, capitals first, as in "Z", "a.zovpat",
    // "b.txt".
    std::string bytes;
    for (const std::string &name : sortedNames) {
        struct stat st;
        EXPECT_EQ(stat((folder + "/" + name).c_str(), &st), 0);
        // The three fields run together without separators; the zero after the size is what closes
        // an entry.
        bytes += name + std::to_string(zov::files::localSeconds1904(st.st_mtim)) + std::to_string(st.st_size);
        bytes.push_back('\0');
    }
    // The input lies beside the folder, not in it, so it never becomes part of the listing being
    // checked.
    std::string input = folder + ".bytes";
    FILE *out = std::fopen(input.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    FILE *pipe = popen(("md5sum '" + input + "'").c_str(), "r");
    // Room for 32 digits and a zero already in place. md5sum prints the digest first, so the rest
    // of its line can be ignored.
    char digest[33] = {};
    EXPECT_EQ(std::fread(digest, 1, 32, pipe), 32u);
    pclose(pipe);
    std::remove(input.c_str());
    return digest;
}

// Works on the program-wide cache, which may hold other folders too. Tests therefore compare its
// counts with one taken earlier, not with fixed numbers.
class PathCache : public zovtest::SearchPathTest {
protected:
    t_pathcache_fast *cache() { return zov::files::fastPathCache(); }
    std::size_t cachedFiles() { return zov::files::pathCacheCounts(cache()).files; }
};

TEST_F(PathCache, TheFirstOfTwoNamesakesWinsWarnsOnceAndHandsOnItsName)
{
    // Two ways to lose the file that wins; after either one the lookup must move on to the second
    // folder.
    struct Case {
        const char *what;
        void (*dropFirst)(PathCache &t, short first);
    } cases[] = {
        {"its file deleted", [](PathCache &t, short) { std::filesystem::remove(t.at("one/a.zovpat")); }},
        {"its folder taken off the search path", [](PathCache &, short first) { path_removepath(first); }},
    };
    for (const Case &c : cases) {
        // The round before has deleted a file, so both folders are built anew.
        std::filesystem::remove_all(at("one"));
        std::filesystem::remove_all(at("two"));
        short one = addToSearchPath(folderWith("one", {"a.zovpat"}));
        short two = addToSearchPath(folderWith("two", {"a.zovpat"}));
        // Reading the console texts also empties them, which drops whatever adding the folders
        // said.
        zovtest::consoleTexts();
        // The lookup ignores letter case but hands back the name as it is spelled on disk.
        zovtest::Located got = locateExtended("A.ZOVPAT");
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(got.path, one) << c.what;
        EXPECT_EQ(got.name, "a.zovpat") << c.what;
        EXPECT_EQ(got.type, code("JSON")) << c.what;
        EXPECT_EQ(consoleTexts(), (std::vector<std::string>{
                                      "Warning: you have multiple files in your search path with the name a.zovpat",
                                      "  using this file: " + fullName(one, "a.zovpat")}))
            << c.what;
        EXPECT_EQ(locateExtended("a.zovpat").path, one);
        EXPECT_TRUE(consoleTexts().empty()) << "warned once";

        c.dropFirst(*this, one);
        got = locateExtended("a.zovpat");
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(got.path, two) << c.what;
        EXPECT_TRUE(consoleTexts().empty()) << c.what << ": no namesake is left";
        // In the second round the first folder is already off the search path, and removing it
        // again changes nothing.
        path_removepath(one);
        path_removepath(two);
    }
}

TEST_F(PathCache, BaseNamesRankByTheTypeList)
{
    short both = addToSearchPath(folderWith("both", {"a.txt", "a.zovpat"}));
    short helpFirst = addToSearchPath(folderWith("help", {"c.zovhelp"}));
    short patcherLater = addToSearchPath(folderWith("patcher", {"c.zovpat"}));
    // A name without a suffix is decided by the order of the types: "a" finds a.zovpat when JSON
    // comes first and a.txt when TEXT does. With no match the result is -1 and the name stays as
    // asked. c.zovhelp and c.zovpat both match JSON, so the folder added first wins, while the
    // full name "c.zovpat" still reaches the second.
    struct Case {
        const char *name;
        std::vector<uint32_t> types;
        short result;
        const char *found;
        short path;
    } cases[] = {
        {"a", {code("JSON"), code("TEXT")}, 0, "a.zovpat", both},
        {"A", {code("TEXT"), code("JSON")}, 0, "a.txt", both},
        {"a", {code("zovb")}, -1, "a", 0},
        {"c", {code("JSON")}, 0, "c.zovhelp", helpFirst}, // equal ranks: the first added stays
        {"c.zovpat", {code("JSON")}, 0, "c.zovpat", patcherLater},
    };
    for (const Case &c : cases) {
        zovtest::Located got = locateExtended(c.name, c.types, LOCATEFILE_SKIP_DEFAULT);
        EXPECT_EQ(got.result, c.result) << c.name;
        EXPECT_EQ(got.name, c.found) << c.name;
        // The path means something only after a successful lookup.
        if (c.result == 0) {
            EXPECT_EQ(got.path, c.path) << c.name;
        }
    }
}

TEST_F(PathCache, FilesGoneFromDiskAreDropped)
{
    short sp = addToSearchPath(folderWith("sp", {"a.txt", "a.zovpat", "b.txt"}));
    // Taken after the folder is added, so each vanished file must lower it by exactly one.
    std::size_t before = cachedFiles();
    std::string fullSignature = signatureOf(cache(), sp);

    // The cache is not told of the deletion. The lookup itself has to find the better match gone,
    // fall back to a.txt and drop the dead entry.
    std::filesystem::remove(at("sp/a.zovpat"));
    zovtest::Located got = locateExtended("a", {code("JSON"), code("TEXT")});
    EXPECT_EQ(got.name, "a.txt") << "the gone file is passed over";
    EXPECT_EQ(cachedFiles(), before - 1);
    EXPECT_EQ(signatureOf(cache(), sp), md5sumOfListing(at("sp"), {"a.txt", "b.txt"})) << "and left its folder";
    EXPECT_NE(signatureOf(cache(), sp), fullSignature);

    std::filesystem::remove(at("sp/b.txt"));
    // The failed lookup removes the entry; the repeat below then runs with nothing left to remove.
    EXPECT_NE(locateExtended("b.txt").result, 0);
    EXPECT_EQ(cachedFiles(), before - 2);
    EXPECT_NE(locateExtended("b.txt").result, 0);
}

TEST_F(PathCache, SignaturesAreTheDigestOfNamesDatesAndSizes)
{
    short full = folderWith("full", {"b.txt", "a.zovpat", "Z"});
    short empty = folderWith("empty");
    // A cache of the test's own, so the dump below has exact counts. It must be freed at the end.
    t_pathcache_fast *own = pathcache_fast_new();
    ASSERT_EQ(pathcache_fast_addfolder(own, full), 0);
    ASSERT_EQ(pathcache_fast_addfolder(own, empty), 0);
    EXPECT_EQ(pathcache_fast_addfolder(own, -32000), -1) << "no such folder";
    EXPECT_EQ(signatureOf(own, full), md5sumOfListing(at("full"), {"Z", "a.zovpat", "b.txt"}));
    // An empty folder has a signature too: the digest of no bytes at all.
    EXPECT_EQ(signatureOf(own, empty), "d41d8cd98f00b204e9800998ecf8427e");

    // Leaves one folder with three files. The six lines of the dump are the heading, the folder,
    // the three files and a closing rule.
    pathcache_fast_removefolder(own, empty);
    zovtest::consoleTexts();
    pathcache_fast_dump(own);
    std::vector<std::string> dump = consoleTexts();
    ASSERT_EQ(dump.size(), 6u);
    EXPECT_EQ(dump[0], "pathcache_fast_dump: 1 folders, 3 files, and 3 basenames");
    // "folder: " is 8 characters and the digest 32; the rest of the line is not compared here.
    EXPECT_EQ(dump[1].substr(0, 8 + 32), "folder: " + signatureOf(own, full));
    EXPECT_NE(dump[1].find(fullName(full)), std::string::npos);
    EXPECT_NE(dump[3].find("'JSON'"), std::string::npos);
    EXPECT_EQ(dump[5], std::string(76, '-'));
    pathcache_fast_free(own);
}

TEST_F(PathCache, SingleFilesFromOutsideTheSearchPath)
{
    // This folder is never added to the search path; its files can be found only once they are
    // added one by one.
    folderWith("outside", {"lone.txt", "other.txt"});
    short sp = addToSearchPath(folderWith("sp", {"inside.txt"}));
    std::string lone = fullName(zovtest::folderId(at("outside")), "lone.txt");
    EXPECT_NE(locateExtended("lone.txt", {}, LOCATEFILE_SKIP_DEFAULT).result, 0);
    EXPECT_EQ(path_addfile(lone.c_str()), 0);
    zovtest::Located got = locateExtended("lone.txt", {}, LOCATEFILE_SKIP_DEFAULT);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.path, zovtest::folderId(at("outside")));

    // Files of cached folders, of the user's own folder and of missing paths are refused.
    auto userZov = zov::files::folderRealPath(path_indexlookup(path_userzovfolder()));
    ASSERT_TRUE(userZov);
    zovtest::writeFile(*userZov + "/mine.txt", "x");
    for (const std::string &refused :
         {fullName(sp, "inside.txt"), fullName(path_userzovfolder(), "mine.txt"), lone + ".missing"})
        EXPECT_NE(path_addfile(refused.c_str()), 0) << refused;
    // The user's own folder lies outside what the test builds, so the file is taken away by hand.
    std::filesystem::remove(*userZov + "/mine.txt");
    EXPECT_NE(path_removefile(fullName(sp, "inside.txt").c_str()), 0) << "a cached folder's file stays";

    EXPECT_EQ(path_removefile(lone.c_str()), 0);
    EXPECT_NE(locateExtended("lone.txt", {}, LOCATEFILE_SKIP_DEFAULT).result, 0);

    // The first file was removed above, so both names are new and path_addfiles answers with their
    // number, 2. path_removefiles answers 0 on success instead of a count.
    t_atom names[2];
    atom_setsym(names, gensym(lone.c_str()));
    atom_setsym(names + 1, gensym(fullName(zovtest::folderId(at("outside")), "other.txt").c_str()));
    t_atomarray *list = atomarray_new(2, names);
    EXPECT_EQ(path_addfiles(list), 2);
    EXPECT_EQ(locateExtended("other.txt", {}, LOCATEFILE_SKIP_DEFAULT).result, 0);
    EXPECT_EQ(path_removefiles(list), 0);
    EXPECT_NE(locateExtended("other.txt", {}, LOCATEFILE_SKIP_DEFAULT).result, 0);
    object_free(list);
}

/* A hit takes the file's information from one lstat while the file shows what it showed when
   its information was last read in full; whatever changes that information must be seen. */
TEST_F(PathCache, HitsSeeEveryChangeOfTheFileTheyTrust)
{
    folderWith("elsewhere", {"first.bin", "second.bin"});
    short sp = addToSearchPath(folderWith("sp", {"typed.txt", "renamed.txt", "gone.txt", "late.qcx"}));
    // The link is made after the folder was scanned, so the folder is added to the cache once more
    // to take it in.
    ASSERT_EQ(symlink(at("elsewhere/first.bin").c_str(), at("sp/alias.txt").c_str()), 0);
    ASSERT_EQ(pathcache_fast_addfolder(cache(), sp), 0);
    // Finds out whether this file system keeps extended attributes. The probe lies in the same
    // folder as the files that need them.
    const std::string probe = at("sp/.probe");
    zovtest::writeFile(probe, "");
    const bool typesStored = setxattr(probe.c_str(), "user.zov.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    // The array reference admits just four-character literals, with their closing zero; the four
    // bytes are stored without it.
    auto setType = [](const std::string &real, const char (&type)[5]) {
        unsigned char bytes[4] = {uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
        ASSERT_EQ(setxattr(real.c_str(), "user.zov.type", bytes, 4, 0), 0);
    };
    if (typesStored)
        setType(at("elsewhere/first.bin"), "ONE ");
    // Older than the window in which a change time may repeat: from here on hits trust.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    // Each change shows itself differently. Writing the type alters the file's change time, and a
    // rename puts another file under the name. Retyping the target leaves the link's own lstat as
    // it was, so a link needs more than that check. Registering a suffix touches nothing on disk,
    // yet the type must follow it.
    struct Case {
        const char *what;
        const char *name;
        std::function<void()> change;
        short result;
        uint32_t type;
        bool needsTypes;
    } cases[] = {
        {"a type written to the file", "typed.txt", [&] { setType(at("sp/typed.txt"), "QCX1"); }, 0, code("QCX1"),
         true},
        {"another file renamed over it", "renamed.txt",
         [&] {
             setType(at("elsewhere/second.bin"), "QCX2");
             std::filesystem::rename(at("elsewhere/second.bin"), at("sp/renamed.txt"));
         },
         0, code("QCX2"), true},
        {"the file deleted", "gone.txt", [&] { std::filesystem::remove(at("sp/gone.txt")); }, -1, 0, false},
        {"the target of a link retyped", "alias.txt", [&] { setType(at("elsewhere/first.bin"), "QCX3"); }, 0,
         code("QCX3"), true},
        {"its suffix registered", "late.qcx",
         [] { fileformat_add(gensym(".qcx"), gensym("QCX4"), 0, gensym("Late kind"), nullptr); }, 0, code("QCX4"),
         false},
    };
    for (const Case &c : cases) {
        if (c.needsTypes && !typesStored)
            continue;
        // Two lookups before the change: the first may read the file in full, the second is the
        // hit that must not hide what happens next.
        ASSERT_EQ(locateExtended(c.name).result, 0) << c.what;
        ASSERT_EQ(locateExtended(c.name).result, 0) << c.what << ": read in full, then trusted";
        c.change();
        zovtest::Located got = locateExtended(c.name);
        EXPECT_EQ(got.result, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(zovtest::typeText(got.type), zovtest::typeText(c.type)) << c.what;
            EXPECT_EQ(got.path, sp) << c.what;
        }
    }
}

/* Running out of kernel watches, injected through the watcher's subscription seam: said once
   for all the folders refused, and their files are still found. */
TEST_F(PathCache, RunningOutOfWatchesIsSaidOnceAndLookupsStillWork)
{
    // ENOSPC is what the kernel answers when no more watches are to be had. The real subscriber is
    // not called.
    zov::files::setFolderSubscriber([](const char *, t_filewatcher *, long *) { return ENOSPC; });
    std::size_t watchingBefore = zov::files::pathCacheCounts(cache()).watching;
    short one = addToSearchPath(folderWith("one", {"in-one.txt"}));
    short two = addToSearchPath(folderWith("two", {"in-two.txt"}));
    std::vector<std::string> said = consoleTexts();
    // Put back before the first assertion that can end the test, or later tests would keep the
    // refusing one.
    zov::files::setFolderSubscriber(nullptr);
    ASSERT_EQ(said.size(), 1u);
    // Both folders were refused, but the one message names the first.
    EXPECT_EQ(said[0], "filewatcher: " + *zov::files::folderRealPath(path_indexlookup(one)) +
                           ": can't subscribe to file, error " + std::to_string(ENOSPC));
    EXPECT_EQ(zov::files::pathCacheCounts(cache()).watching, watchingBefore) << "neither folder is watched";
    EXPECT_EQ(locateExtended("in-one.txt").path, one);
    EXPECT_EQ(locateExtended("in-two.txt").path, two);

    // With watches to be had again, a folder added is watched as before.
    addToSearchPath(folderWith("three", {"in-three.txt"}));
    EXPECT_TRUE(consoleTexts().empty());
    EXPECT_EQ(zov::files::pathCacheCounts(cache()).watching, watchingBefore + 1);
}

TEST_F(PathCache, BuildingItAgainReplacesIt)
{
    short sp = addToSearchPath(folderWith("sp", {"kept.txt"}));
    // The cache already exists, so this complains and then builds a new one from the search path.
    // cache() is asked again afterwards because a pointer taken earlier would be stale.
    path_buildcache();
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"error: s_pathcache_fast is already allocated!"});
    EXPECT_TRUE(pathcache_fast_containsfolder(cache(), sp));
    EXPECT_EQ(locateExtended("kept.txt").path, sp);
}

/* The main-thread handler stands still: the test runs the queues itself. */
class StillPump final : public zov::app::MainThreadWaker {
public:
    // The requests are dropped, so queued work waits until settle runs it.
    void requestSchedDequeue() override {}
    void requestSchedPoll() override {}
    void requestSysqelemDequeue() override {}
};

/* Folder changes seen the way the program sees them: the kernel's events reach the watchers'
   clocks, the scheduler runs them on a manual host clock, the main queue runs the rescan. */
class PathCacheWatching : public PathCache {
protected:
    static void SetUpTestSuite() { zov::time::startScheduling(); }

    void SetUp() override
    {
        PathCache::SetUp();
        zov::app::setMainThreadWaker(&pump);
        zov::time::stopScheduler();
        sched_restart();
        systimer_settime(0.0);
        scheduler_settime(nullptr, 0.0);
        zov::setTimerCurrentTime(0.0);
        zov::time::resetPublishedTimes();
    }

    void TearDown() override
    {
        // The base class cleans up first, and settle runs whatever that set off while the pump is
        // still in place. The pump is a member of this fixture, so it must be unregistered before
        // the fixture goes.
        PathCache::TearDown();
        settle();
        zov::app::setMainThreadWaker(nullptr);
    }

    /* Lets a second and a half pass after everything the kernel has said so far. */
    void settle()
    {
        // The kernel's events come first, so the clocks they start are already set when the time
        // moves on.
        zov::platform::drainFolderEvents();
        now += 1500.0;
        // The host clock counts nanoseconds and now counts milliseconds: 1500 ms is 1.5e9 ns.
        host.advance(static_cast<std::int64_t>(1500.0 * 1e6));
        zov::setTimerCurrentTime(now);
        sched_poll(1);
        // Work from one queue can put more into the other, so the two are run in turn several
        // times.
        for (int i = 0; i < 20; ++i) {
            sched_dequeue();
            sysqelem_dequeue();
        }
    }

    zov::platform::ManualHostClock host{1'000'000'000};
    // Declared after host and so destroyed before it; the clock outlives the object that refers to
    // it.
    zov::platform::ScopedHostClock scopedHost{host};
    StillPump pump;
    double now = 0;
};

TEST_F(PathCacheWatching, AChangedFolderIsRescannedWithItsSubfolders)
{
    short sp = addToSearchPath(folderWith("sp", {"old.txt"}), 1);
    // The name is looked up before the file exists, so this miss must not stand in the way of
    // finding it later.
    EXPECT_NE(locateExtended("new.txt").result, 0);
    zovtest::writeFile(at("sp/new.txt"), "new");
    zovtest::makeFolders(at("sp/sub"));
    zovtest::writeFile(at("sp/sub/deeper.txt"), "deeper");
    settle();
    EXPECT_EQ(locateExtended("new.txt").path, sp);
    // No test code added this folder: the rescan found it and put it on the search path.
    short sub = zovtest::folderId(at("sp/sub"));
    EXPECT_TRUE(inSearchPath(sub));
    EXPECT_EQ(locateExtended("deeper.txt").path, sub);

    std::filesystem::remove_all(at("sp/sub"));
    settle();
    EXPECT_FALSE(inSearchPath(sub)) << "a folder gone is taken off";
    EXPECT_FALSE(pathcache_fast_containsfolder(cache(), sub));
    EXPECT_NE(locateExtended("deeper.txt").result, 0);

    zovtest::makeFolders(at("sp/again"));
    // The id is taken while the folder exists, since it is needed after the folder is gone.
    short again = zovtest::folderId(at("sp/again"));
    settle();
    ASSERT_TRUE(inSearchPath(again));
    std::filesystem::remove_all(at("sp"));
    settle();
    EXPECT_FALSE(inSearchPath(sp)) << "the folder itself went";
    EXPECT_FALSE(inSearchPath(again)) << "with what was found in it";
}

TEST_F(PathCacheWatching, LookupsOnOtherThreadsDuringRescans)
{
    short sp = addToSearchPath(folderWith("sp", {"steady.txt"}), 1);
    zovtest::makeFolders(at("sp/sub"));
    zovtest::writeFile(at("sp/sub/below.txt"), "x");
    // Asks for a rescan directly instead of waiting for the kernel's events, here and in every
    // round below.
    path_pathcache_notifyfolderchanged(nullptr, sp);
    std::atomic<bool> stop{false};
    std::atomic<long> misses{0}, lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // steady.txt is never touched, so a failed lookup of it is an error whatever the
            // rescans are doing. The other two names come and go, so their results are ignored and
            // just exercise the changing entries.
            while (!stop) {
                misses += locateExtended("steady.txt").result != 0;
                misses += locateExtended("steady", {code("TEXT")}).result != 0;
                locateExtended("churn.txt");
                locateExtended("below.txt");
                lookups += 4;
            }
        });
    // Odd rounds write churn.txt and even ones delete it, while every third round deletes the
    // subfolder that the others restore. Deleting something absent, as in round 0, is no error.
    for (int round = 0; round < 60; ++round) {
        if (round % 2)
            zovtest::writeFile(at("sp/churn.txt"), "c");
        else
            std::filesystem::remove(at("sp/churn.txt"));
        if (round % 3 == 0)
            std::filesystem::remove_all(at("sp/sub"));
        else
            zovtest::makeFolders(at("sp/sub"));
        path_pathcache_notifyfolderchanged(nullptr, sp);
    }
    // The readers must be joined before the totals are checked, and before the variables they
    // refer to go out of scope.
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(misses, 0);
    // Without this, readers that never got to run would pass with no misses.
    EXPECT_GT(lookups, 0);
}

} // namespace

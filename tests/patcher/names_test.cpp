/* Box names and path resolution, the patcher's own names, and file watching. */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "oldtexttest.h"

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/patcherload.h"
#include "kernel/memory.h"
#include "kernel/systimer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"
#include "platform/inotifywatch.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"

namespace fs = std::filesystem;
using namespace zovtest;

namespace {

// Each test starts from one small tree: p_ holds the boxes "top" and "plain", and the patcher
// inside "top" holds "mid". jpatcher_getnamedbox looks only among the boxes of the patcher it is
// given, so tests descend one patcher at a time.
class Names : public OldTextTest {
protected:
    void SetUp() override
    {
        OldTextTest::SetUp();
        // The text builds inside out: the first "#N vpatcher" becomes top's patcher and the second
        // mid's. Each "#P pop" closes the innermost open one, the "newobj ... p" line after it
        // makes the box that takes it in, and "objectname" names the box made last.
        p_ = newPatcher();
        // top (p) holds mid (p) holds leaf.
        pasteText(p_,
                  "#N vpatcher 0 0 10 10; #N vpatcher 0 0 10 10; #P newex 0 0 60 196617 oldthing; #P objectname leaf;"
                  " #P pop; #P newobj 0 0 40 196617 p; #P objectname mid; #P pop; #P newobj 0 0 40 196617 p;"
                  " #P objectname top; #P newex 0 0 60 196617 oldthing; #P objectname plain;",
                  false);
    }
    void TearDown() override { object_free(p_); }

    // Paths start at p_, the outermost patcher, so "parent" leads nowhere from here. The attribute
    // the resolver may report is dropped, as only the box matters to these tests.
    t_object *resolve(const std::string &path)
    {
        t_symbol *attribute = nullptr;
        return jpatcher_resolvebox(p_, gensym(path.c_str()), &attribute);
    }
    // The cast is unchecked, so the name must belong to a box of p_ itself that holds a patcher.
    t_jpatcher *inner(const char *name)
    {
        return reinterpret_cast<t_jpatcher *>(jbox_get_object(jpatcher_getnamedbox(p_, gensym(name))));
    }

    t_jpatcher *p_ = nullptr;
};

TEST_F(Names, ForcingTakesTheNameAwayAndUniqueNamesCount)
{
    t_object *top = jpatcher_getnamedbox(p_, gensym("top"));
    t_object *plain = jpatcher_getnamedbox(p_, gensym("plain"));
    // A name belongs to one box of a patcher at a time, so forcing "top" onto plain empties the
    // old owner's name instead of failing.
    jpatcher_forceboxname(p_, plain, gensym("top"));
    EXPECT_EQ(jbox_get_varname(top), gensym(""));
    EXPECT_EQ(jpatcher_getnamedbox(p_, gensym("top")), plain);

    char text[] = "free";
    // The call takes the address of a char pointer, which an array can't provide, hence the
    // separate variable.
    char *t = text;
    EXPECT_EQ(jpatcher_uniqueboxname(p_, &t), gensym("free"));
    // Now plain is "top" and the old top is "top[1]", so a request for "top" passes over both and
    // gets "top[2]".
    jbox_set_varname(top, gensym("top[1]"));
    char taken[] = "top";
    t = taken;
    EXPECT_EQ(jpatcher_uniqueboxname(p_, &t), gensym("top[2]"));
}

TEST_F(Names, PathsReachIntoSubpatchersAndUp)
{
    t_object *leaf = jpatcher_getnamedbox(inner("mid") ? nullptr : nullptr, gensym("leaf"));
    (void)leaf;
    t_jpatcher *topPatcher = inner("top");
    ASSERT_NE(topPatcher, nullptr);
    auto *midPatcher = reinterpret_cast<t_jpatcher *>(jbox_get_object(jpatcher_getnamedbox(topPatcher, gensym("mid"))));
    ASSERT_NE(midPatcher, nullptr);
    // Found by walking down patcher by patcher, without path resolution, so it can serve as the
    // expected answer for the paths below.
    t_object *leafBox = jpatcher_getnamedbox(midPatcher, gensym("leaf"));
    ASSERT_NE(leafBox, nullptr);

    struct Row {
        std::string path;
        t_object *box;
    };
    // One, two or three colons separate names alike and trailing ones add nothing, so the second
    // row is the first path again. After a dot, 0, negative and overflowing numbers name nothing,
    // while 2 is accepted.
    const std::vector<Row> rows = {
        {"top::mid::leaf", leafBox},
        {"top:mid:::leaf::", leafBox},
        {"plain::leaf", nullptr},      // no subpatcher in the middle
        {"top::nobody::leaf", nullptr},
        {":::::", nullptr},
        {"parent::plain", nullptr},    // above the top
        {"global::nomarker::x", nullptr},
        {"", nullptr},
        {"plain.0", nullptr},
        {"plain.-1", nullptr},
        {"plain.99999999999", nullptr},
        {"plain.2", jpatcher_getnamedbox(p_, gensym("plain"))}, // not a poly~: the box itself
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(resolve(r.path), r.box);
    }
    // From the inside, "parent" climbs.
    t_symbol *attribute = nullptr;
    // From mid's patcher the first "parent" is top's patcher and the second is p_, where "plain"
    // is found.
    EXPECT_EQ(jpatcher_resolvebox(midPatcher, gensym("parent::parent::plain"), &attribute),
              jpatcher_getnamedbox(p_, gensym("plain")));
    EXPECT_EQ(jpatcher_resolvepatcher(midPatcher, gensym("parent")), topPatcher);
    // Resolving to a patcher gives what the last box holds, not the box.
    EXPECT_EQ(jpatcher_resolvepatcher(p_, gensym("top::mid")), midPatcher);
}

TEST_F(Names, PathLimitsNameNothing)
{
    std::string deep;
    // With "leaf" this makes 301 names. Both the resolver and the splitter must refuse the path
    // whole and not cut it short.
    for (int i = 0; i < 300; ++i)
        deep += "top::";
    deep += "leaf";
    EXPECT_EQ(resolve(deep), nullptr);
    t_symbol **array = nullptr;
    EXPECT_EQ(jpatcher_namepath_symarray_new(gensym(deep.c_str()), &array), -1);
    // Only two names, but the second alone is 10240 characters long: length is limited apart from
    // depth.
    const std::string wide = "top::" + std::string(10 * 1024, 'x');
    EXPECT_EQ(resolve(wide), nullptr);
    // A leading "::" counts as the name "global", so "::a::b" splits into global, a and b. The
    // answer 3 leaves out the null that closes the array at index 3.
    EXPECT_EQ(jpatcher_namepath_symarray_new(gensym("::a::b"), &array), 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], gensym("global"));
    EXPECT_EQ(array[3], nullptr);
    // The array belongs to the caller; the symbols in it do not.
    sysmem_freeptr(array);
}

TEST_F(Names, GlobalNamesAndIds)
{
    t_jpatcher *top = inner("top");
    object_attr_setsym(top, gensym("globalpatchername"), gensym("names_marker"));
    // The paths below use the symbol the patcher really holds, not the literal, so they stay right
    // if setting the attribute changes the name.
    t_symbol *marker = top->globalpatchername;
    t_symbol *attribute = nullptr;
    t_jpatcher *owner = nullptr;
    EXPECT_EQ(jpatcher_resolvebox_ex(p_, gensym((std::string("global::") + marker->s_name + "::mid").c_str()),
                                     &attribute, &owner),
              jpatcher_getnamedbox(top, gensym("mid")));
    // A leading "::" is the short form of "global::".
    EXPECT_EQ(jpatcher_resolvepatcher(p_, gensym((std::string("::") + marker->s_name).c_str())), top);
    // A patcher may keep the name it already has, while any other patcher asking for it gets a
    // different one.
    EXPECT_EQ(jpatcher_uniqueglobalpatchername(top, marker), marker);
    EXPECT_NE(jpatcher_uniqueglobalpatchername(p_, marker), marker);
    EXPECT_EQ(jpatcher_frompatcherid(top->patcherid), top);
    EXPECT_EQ(jpatcher_frompatcherid(gensym("pat-none")), nullptr);
}

TEST_F(Names, DescriptionOfASubpatcher)
{
    char text[64];
    jpatcher_getdescription(inner("top"), text, sizeof text);
    EXPECT_STREQ(text, "");
    // A "p" box with a name describes itself by it.
    pasteText(p_, "#N vpatcher 0 0 10 10; #P pop; #P newobj 0 0 40 196617 p named; #P objectname n;", false);
    jpatcher_getdescription(inner("n"), text, sizeof text);
    EXPECT_STREQ(text, "subpatcher named");
    // The size counts the closing zero: 5 leaves room for four characters, "subp".
    jpatcher_getdescription(inner("n"), text, 5);
    EXPECT_STREQ(text, "subp");
}

TEST_F(Names, TwoThreadsReadOldTextWhileTheMainThreadResolvesNames)
{
    const std::string text = fixtureText("oldtext/subpatcher.zovpat");
    std::atomic<int> done{0};
    // Both threads run this one closure. They share only the constant text and the atomic counter,
    // and every patcher is made, filled and freed within its own thread.
    auto work = [&] {
        for (int i = 0; i < 20; ++i) {
            auto *p = static_cast<t_jpatcher *>(jpatcher_new(gensym("jpatcher"), 0, nullptr));
            pasteText(p, text, true);
            EXPECT_EQ(boxesOf(p).size(), 3u);
            object_free(p);
        }
        ++done;
    };
    std::thread one(work), two(work);
    long found = 0;
    // The main thread keeps resolving until both workers have counted themselves done, so lookups
    // overlap the pastes; joining first would leave nothing running at the same time.
    while (done.load() < 2)
        found += resolve("top::mid::leaf") ? 1 : 0;
    one.join();
    two.join();
    EXPECT_GT(found, 0);
    runQueues();
}

// "+name" for a connect and "-name" for a disconnect, in call order. The lambdas that write it
// capture nothing, so it has to be a global.
std::vector<std::string> g_listened;

TEST_F(Names, ListenersHearNameChangesLater)
{
    zov::patcher::NameListenerSeams seams;
    seams.connect = [](t_object *, t_symbol *name) { g_listened.push_back(std::string("+") + name->s_name); };
    seams.disconnect = [](t_object *, t_symbol *name) { g_listened.push_back(std::string("-") + name->s_name); };
    zov::patcher::setNameListenerSeams(seams);
    g_listened.clear();
    p_->loadpass = 1;
    t_object *listener = &p_->ob; // any object stands for the listener
    jpatcher_addpvar(p_, listener);
    t_object *plain = jpatcher_getnamedbox(p_, gensym("plain"));
    jbox_set_varname(plain, gensym("renamed"));
    EXPECT_TRUE(g_listened.empty()) << "listeners hear a name change at the next low-priority service";
    // The old name is let go before the new one is taken, hence "-plain" ahead of "+renamed".
    // Adding the listener recorded nothing by itself.
    runQueues();
    EXPECT_EQ(g_listened, (std::vector<std::string>{"-plain", "+renamed"}));
    jpatcher_deletepvar(p_, listener);
    // The seams outlast this test, so the defaults go back in before another test can write to
    // g_listened.
    zov::patcher::setNameListenerSeams({});
    long count = 0;
    t_symbol **keys = nullptr;
    jpatcher_getboxnames(p_, &count, &keys);
    // "top" and "renamed"; "mid" and "leaf" belong to inner patchers and are not counted.
    EXPECT_EQ(count, 2);
    sysmem_freeptr(keys);
}

/* Records "pupdate" for a patcher's file-change handling, and may free a patcher when told. */
struct NameRecorder {
    // Must stay first, since the allocated record is also used as a t_object.
    t_object ob;
    long heard;
};
t_class *nameRecorderClass()
{
    // A function-local static runs the lambda once, so the class is registered a single time
    // however many tests ask for it.
    static t_class *c = [] {
        t_class *k = class_new("names_recorder", nullptr, nullptr, sizeof(NameRecorder), nullptr, 0);
        // The unary plus turns the lambda into a plain function pointer for asMethod.
        class_addmethod(k, zov::asMethod(+[](NameRecorder *x, t_object *, t_object *) { ++x->heard; }), "pupdate",
                        ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Watching : public OldTextTest {
protected:
    void SetUp() override
    {
        OldTextTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("zov-watching-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // on disk before a test loads it.
        std::ofstream(folder_ / "watched.zovpat") << R"({"patcher":{"boxes":[],"lines":[]}})";
    }
    // Patchers go first, then the queues run whatever freeing them put off, and only then does the
    // folder disappear from under the watchers.
    void TearDown() override
    {
        for (auto *p : loaded_)
            object_free(p);
        runQueues();
        fs::remove_all(folder_);
    }
    // Loaded patchers are freed in TearDown, so a test that frees one itself must also take it out
    // of loaded_.
    t_jpatcher *load()
    {
        auto *p = static_cast<t_jpatcher *>(loadFile(folder_.string(), "watched.zovpat"));
        if (p)
            loaded_.push_back(p);
        return p;
    }
    NameRecorder *recorderOf(t_jpatcher *p)
    {
        auto *r = static_cast<NameRecorder *>(object_alloc(nameRecorderClass()));
        r->heard = 0;
        // File changes reach the recorder through assoc, so it has to outlive the patcher. That is
        // why recorders are freed in the destructor, which runs after TearDown.
        p->assoc = &r->ob;
        recorders_.push_back(&r->ob);
        return r;
    }
    ~Watching() override
    {
        for (t_object *r : recorders_)
            object_free(r);
    }
    fs::path folder_;
    std::vector<t_jpatcher *> loaded_;
    std::vector<t_object *> recorders_;
};

TEST_F(Watching, PatchersOfOneFileShareAWatcherAndASaveTellsTheOthers)
{
    // The count covers the whole process, so tests compare against its value at the start and not
    // against zero.
    const long before = zov::patcher::watcherManagerCount();
    t_jpatcher *a = load();
    t_jpatcher *b = load();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->watcher && b->watcher);
    EXPECT_EQ(zov::patcher::watcherManagerCount(), before + 1);
    auto *ca = reinterpret_cast<t_filewatcherclient *>(a->watcher);
    auto *cb = reinterpret_cast<t_filewatcherclient *>(b->watcher);
    EXPECT_EQ(ca->manager, cb->manager);
    EXPECT_TRUE(ca->manager->running);
    filewatcherclient_stop(ca);
    EXPECT_FALSE(cb->manager->running) << "stopping one stops the shared watcher";
    // Any client can start the shared watcher again, not just the one that stopped it.
    filewatcherclient_start(cb);

    NameRecorder *ra = recorderOf(a), *rb = recorderOf(b);
    // The saving patcher must not be told of its own write: a hears nothing and b hears once.
    // Afterwards the watcher runs again and a's client is no longer suspended.
    ASSERT_EQ(jpatcher_saveto(a, nullptr, "watched.zovpat", a->vol, 0), ZOV_ERR_NONE);
    EXPECT_EQ(ra->heard, 0);
    EXPECT_EQ(rb->heard, 1);
    EXPECT_TRUE(ca->manager->running);
    EXPECT_EQ(ca->suspended, 0);
}

/* A watcher per file, however many patchers are open from it, and none left when they go. */
TEST_F(Watching, ManyPatchersOfFewFilesKeepOneWatcherPerFile)
{
    const long before = zov::patcher::watcherManagerCount();
    for (int f = 0; f < 10; ++f)
        std::ofstream(folder_ / ("file" + std::to_string(f) + ".zovpat")) << R"({"patcher":{"boxes":[],"lines":[]}})";
    // i % 10 spreads the loads evenly, 100 patchers to each of the ten files, yet only ten
    // managers may appear.
    for (int i = 0; i < 1000; ++i) {
        auto *p = static_cast<t_jpatcher *>(
            loadFile(folder_.string(), "file" + std::to_string(i % 10) + ".zovpat"));
        ASSERT_NE(p, nullptr);
        loaded_.push_back(p);
    }
    EXPECT_EQ(zov::patcher::watcherManagerCount(), before + 10);
    for (auto *p : loaded_)
        object_free(p);
    // Emptied so that TearDown does not free the same patchers a second time.
    loaded_.clear();
    runQueues();
    EXPECT_EQ(zov::patcher::watcherManagerCount(), before);
}

TEST_F(Watching, OnlyFoldersOfThePathTableAreWatched)
{
    t_jpatcher *p = newPatcher();
    // The folder number 5 is registered nowhere in this test; a file name alone must not create a
    // watcher.
    jpatcher_filename(p, "somewhere.zovpat", 5);
    EXPECT_EQ(p->watcher, nullptr);
    object_free(p);
}

/* A patcher's associate that, on its first file change, makes another client of the file. */
t_jpatcher *g_joinOwner = nullptr;
// Null until the first notification, which lets the handler tell the first call from later ones.
t_filewatcherclient *g_joined = nullptr;
// Counts calls from both clients, since both belong to the same owner patcher.
long g_joinerHeard = 0;

t_class *joinerClass()
{
    static t_class *c = [] {
        t_class *k = class_new("names_joiner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *, t_object *, t_object *) {
                            ++g_joinerHeard;
                            // Without this check each notification would add one more client and
                            // the counts below would not hold.
                            if (!g_joined)
                                g_joined = filewatcherclient_new(g_joinOwner, static_cast<short>(g_joinOwner->vol),
                                                                 "watched.zovpat");
                        }),
                        "pupdate", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Watching, AClientJoiningDuringANotificationIsAddedAfterIt)
{
    t_jpatcher *a = load();
    ASSERT_TRUE(a && a->watcher);
    auto *joiner = static_cast<t_object *>(object_alloc(joinerClass()));
    // Hands the joiner to the fixture, which frees it after the patcher that points to it.
    recorders_.push_back(joiner);
    a->assoc = joiner;
    g_joinOwner = a;
    g_joined = nullptr;
    g_joinerHeard = 0;
    t_filewatchermanager *m = reinterpret_cast<t_filewatcherclient *>(a->watcher)->manager;
    filewatchermanager_notify(m);
    EXPECT_EQ(g_joinerHeard, 1) << "the client that joined was not told of this change";
    ASSERT_NE(g_joined, nullptr);
    EXPECT_EQ(linklist_getsize(m->clients), 2);
    // Both clients now report to the same patcher: one call from before plus two gives 3.
    filewatchermanager_notify(m);
    EXPECT_EQ(g_joinerHeard, 3);
    // Freeing a client takes it off the manager's list, leaving only the patcher's own.
    object_free(g_joined);
    EXPECT_EQ(linklist_getsize(m->clients), 1);
}

TEST_F(Watching, AChangedFileOnDiskReachesThePatcher)
{
    t_jpatcher *a = load();
    ASSERT_TRUE(a && a->watcher);
    NameRecorder *r = recorderOf(a);
    fs::remove(folder_ / "watched.zovpat");
    std::ofstream(folder_ / "watched.zovpat") << R"({"patcher":{"boxes":[],"lines":[],"rect":[1,2,3,4]}})";
    // The change arrives about a second after the write.
    zovtest::eventually([&] {
        // Each round moves the change one stage on: folder events are read, the scheduler's clock
        // is set to the present so that due timers fire, and the queues then run what those timers
        // deferred.
        zov::platform::drainFolderEvents();
        zov::setTimerCurrentTime(systimer_gettime());
        sched_poll(1);
        runQueues();
        return r->heard != 0;
    });
    // Removing and rewriting the file are two events on disk, but only one report has arrived when
    // the loop stops.
    EXPECT_EQ(r->heard, 1);
}

} // namespace

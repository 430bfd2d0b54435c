/*
 * Checks the life of a project beyond its item list: loading, the shared list of open projects,
 * delayed freeing, startup messages, folder and file watching, and unpacking. A Listener object
 * takes the messages sent to it and notes them in g_heard, which the tests compare as plain
 * strings. Deferred work runs only when a test calls runQueues, so a test can look at the state
 * both before and after it. The watcher tests also replace the folder subscriber, to count
 * subscriptions and to record events without acting on them.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "files/filewatcher.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/registration.h"
#include "platform/inotifywatch.h"
#include "projectstest.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "fixturefiles.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

/* Hears what a project tells its clients, and the messages of "openactions.txt". */
struct Listener {
    // The object header comes first, so a Listener and its t_object share one address and the
    // casts between them hold.
    t_object ob;
};
// Shared by all listeners in the process, so SetUp clears it before each test.
std::vector<std::string> g_heard;

// Notes the message and the symbol in its first atom, so "modified" with main.zovpat becomes
// "modified main.zovpat". Without data the line is the message name followed by a space.
void listenerNotify(Listener *, t_symbol *, t_symbol *message, void *, void *data)
{
    auto *ref = static_cast<t_atom *>(data);
    g_heard.push_back(std::string(message->s_name) + " " + (ref ? atom_getsym(ref)->s_name : ""));
}

void listenerHit(Listener *, t_atom_long n) { g_heard.push_back("hit " + std::to_string(n)); }

// The class is made and registered on the first call only; later calls just allocate from it. The
// caller owns the result and releases it with object_free.
t_object *newListener()
{
    static t_class *c = [] {
        t_class *made = class_new("projects_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(made, zov::asMethod(&listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&listenerHit), "hit", ATOM_LONG, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// Runs both queues by turns, twenty times, because a task run from one may put further work in the
// other. A single pass could leave such follow-up work waiting.
void runQueues()
{
    for (int i = 0; i < 20; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
    }
}

class ProjectLoading : public zovtest::ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        g_heard.clear();
    }
    // Work still queued by the test runs here, while the base fixture is still in place.
    void TearDown() override
    {
        runQueues();
        ProjectsTest::TearDown();
    }
    // The list hangs on a symbol's s_thing and is null once the last project is gone, so check it
    // before asking for its size.
    static t_linklist *openList()
    {
        return reinterpret_cast<t_linklist *>(gensym("##currently_open_projects##")->s_thing);
    }
};

TEST_F(ProjectLoading, OneProjectPerFileAndFolder)
{
    // File name and project name are equal in both, so only the folder can tell the two projects
    // apart.
    std::string one = projectFolder("one/Song", {{"Song.zovproj", "{\"name\":\"Song\"}"}});
    std::string two = projectFolder("two/Song", {{"Song.zovproj", "{\"name\":\"Song\"}"}});
    t_object *a = project_load("Song.zovproj", folderId(real(one)));
    ASSERT_NE(a, nullptr);
    // Loading again hands back the open project. One object_free for a is enough even though it
    // was loaded twice.
    EXPECT_EQ(project_load("Song.zovproj", folderId(real(one))), a);
    t_object *b = project_load("Song.zovproj", folderId(real(two)));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    ASSERT_NE(openList(), nullptr);
    EXPECT_EQ(linklist_getsize(openList()), 2);
    object_free(a);
    object_free(b);
    EXPECT_EQ(openList(), nullptr) << "the list goes with its last project";
}

TEST_F(ProjectLoading, FreesItselfAfterItsLastPatcherClosesLater)
{
    std::string own = projectFolder("Song", {{"Song.zovproj", "{\"name\":\"Song\"}"}, {"x.txt", "x"}});
    t_object *p = project_load("Song.zovproj", folderId(real(own)));
    ASSERT_NE(p, nullptr);
    auto *x = reinterpret_cast<t_project *>(p);
    project_add_file(x, "x.txt", folderId(real(own)), -1, nullptr);
    t_dataspec *patcherItem = project_create_dataspec(x, gensym("fake.zovpat"), gensym("patcher"), 1, 1, 0, 0);
    ASSERT_EQ(project_add_dataspec(x, patcherItem), 0);
    t_object *patcher = newListener();
    // Sets by hand the state of a project with one open patcher. A plain listener serves as the
    // patcher, since only its address matters to the notification below.
    patcherItem->patcher = patcher;
    x->openpatchers = 1;
    object_method(p, gensym("notify"), gensym("nobox"), gensym("free"), patcher, nullptr);
    // The item lets go of its patcher at once, but the project itself is freed only when the
    // queues run. After that p, x and patcherItem must not be used.
    EXPECT_EQ(patcherItem->patcher, nullptr);
    ASSERT_NE(openList(), nullptr) << "not inside its own notification";
    runQueues();
    EXPECT_EQ(openList(), nullptr);
    object_free(patcher);
}

TEST_F(ProjectLoading, RunsItsStartupMessagesAfterLoadingAndRefusesHugeOnes)
{
    t_object *probe = newListener();
    // The first word of the startup text names a symbol, and the object in its s_thing gets the
    // rest. "projects_test_probe hit 5;" therefore calls listenerHit with 5, which notes "hit 5".
    gensym("projects_test_probe")->s_thing = probe;
    std::string own = projectFolder("Song", {{"Song.zovproj", "{\"name\":\"Song\"}"},
                                             {"openactions.txt", "projects_test_probe hit 5;"}});
    t_object *p = project_load("Song.zovproj", folderId(real(own)));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(g_heard.empty()) << "deferred until the load is over";
    runQueues();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"hit 5"}));
    object_free(p);

    g_heard.clear();
    zov::ConsoleSink::instance().clear();
    // 10 << 20 is 10,485,760 characters, enough to meet the size limit.
    std::string big = projectFolder("Big", {{"Big.zovproj", "{\"name\":\"Big\"}"},
                                            {"openactions.txt", std::string(10 << 20, 'x')}});
    // The length 6 is given because the text starts with a zero byte; without it the string would
    // end up empty.
    std::string binary = projectFolder("Bin", {{"Bin.zovproj", "{\"name\":\"Bin\"}"},
                                               {"openactions.txt", std::string("\0\xff\x01;;\xfe", 6)}});
    t_object *q = project_load("Big.zovproj", folderId(real(big)));
    t_object *r = project_load("Bin.zovproj", folderId(real(binary)));
    runQueues();
    EXPECT_TRUE(g_heard.empty());
    std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    // The console was cleared before both loads and Big is loaded first, so its refusal is
    // expected on the first line.
    EXPECT_NE(lines[0].find("openactions.txt: too large, not run"), std::string::npos) << lines[0];
    object_free(q);
    object_free(r);
    // The symbol is unbound before the probe is freed, so it never points at a dead object.
    gensym("projects_test_probe")->s_thing = nullptr;
    object_free(probe);
}

TEST_F(ProjectLoading, WatchesTheFoldersThatExistAndToldModifiedItems)
{
    std::string own = projectFolder("W", {{"media/a.wav", "RIFF"}, {"patchers/main.zovpat", patcherText()}});
    t_project *x = newProject("W", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    project_filewatchers_start(x);
    EXPECT_NE(x->watchers[0], nullptr);
    EXPECT_NE(x->watchers[1], nullptr);
    EXPECT_NE(x->watchers[2], nullptr);
    EXPECT_EQ(x->watchers[3], nullptr) << "no data folder";
    std::filesystem::remove_all(real(own + "/media"));
    // Starting again on a running project brings the watchers in line with the disk: the slot of a
    // vanished folder is emptied here, and filled again below once the folder is back.
    project_filewatchers_start(x);
    EXPECT_EQ(x->watchers[2], nullptr) << "the media watcher goes with its folder";
    zovtest::makeFolders(real(own + "/media"));
    project_filewatchers_start(x);
    EXPECT_NE(x->watchers[2], nullptr);

    t_object *client = newListener();
    // The client is attached only after the file was added, so the list heard below holds the one
    // "modified" message and nothing from the setup.
    object_attach_byptr_register(client, x, gensym("nobox"));
    object_method(x, gensym("filechanged"), "main.zovpat", reinterpret_cast<void *>(0));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"modified main.zovpat"}));
    object_detach_byptr(client, x);
    object_free(client);
}

/* Every subscription a watcher makes, by the name it watches, and the events its folder
   then sees. The events are only noted: the test runs the watcher's update itself. */
std::map<std::string, int> g_subscribed;
// Guards g_events, so that noting an event and searching the list cannot overlap.
std::mutex g_eventsLock;
std::vector<std::pair<t_filewatcher *, std::string>> g_events;

// The argument is the watcher that countingSubscriber handed over. The name is copied into the
// entry, so it need not outlive the call.
void noteEvent(void *arg, zov::platform::FolderEvent, const char *name)
{
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.emplace_back(static_cast<t_filewatcher *>(arg), name);
}

// Counts the request, then makes a real folder subscription with noteEvent as its callback. The
// count grows even if the subscription fails.
int countingSubscriber(const char *folderRealPath, t_filewatcher *watcher, long *token)
{
    g_subscribed[watcher->w_name]++;
    return zov::platform::subscribeFolder(folderRealPath, &noteEvent, watcher, token);
}

class ProjectItemWatchers : public ProjectLoading {
protected:
    // The counting subscriber must be in place before a test loads its project, or the first
    // subscriptions would be missed.
    void SetUp() override
    {
        ProjectLoading::SetUp();
        g_subscribed.clear();
        g_events.clear();
        zov::files::setFolderSubscriber(&countingSubscriber);
    }
    // The base teardown runs the queues first, so subscriptions made by leftover work still pass
    // through the counting function.
    void TearDown() override
    {
        ProjectLoading::TearDown();
        zov::files::setFolderSubscriber(nullptr);
    }
    // Matches the watcher as well as the name, because several items watch the same data folder
    // and each may see its neighbours' events.
    static bool heardFor(t_filewatcher *w, const std::string &name)
    {
        std::lock_guard<std::mutex> hold(g_eventsLock);
        for (const auto &[watcher, said] : g_events)
            if (watcher == w && said == name)
                return true;
        return false;
    }
};

TEST_F(ProjectItemWatchers, ALoadedProjectWatchesEachItemFileOnceAndHearsItChange)
{
    // a.txt is a dependency of both patchers, b.txt a dependency and an item of its own.
    const std::string project = "{\"name\":\"W\",\"version\":1,\"contents\":{"
                                "\"patchers\":{\"main.zovpat\":{\"kind\":\"patcher\",\"local\":1},"
                                "\"second.zovpat\":{\"kind\":\"patcher\",\"local\":1}},"
                                "\"data\":{\"b.txt\":{\"kind\":\"textfile\",\"local\":1},"
                                "\"c.txt\":{\"kind\":\"textfile\",\"local\":1}}}}";
    std::string own = projectFolder("W", {{"W.zovproj", project},
                                          {"patchers/main.zovpat", patcherText({"a.txt", "b.txt", "gone.txt"})},
                                          {"patchers/second.zovpat", patcherText({"a.txt"})},
                                          {"data/a.txt", "a"},
                                          {"data/b.txt", "b"},
                                          {"data/c.txt", "c"}});
    t_object *p = project_load("W.zovproj", folderId(real(own)));
    ASSERT_NE(p, nullptr);
    auto *x = reinterpret_cast<t_project *>(p);
    const short patchers = folderId(real(own + "/patchers"));
    const short data = folderId(real(own + "/data"));
    // The five items that have a file on disk, each with the folder its watcher must point to.
    const std::vector<std::pair<std::string, short>> files = {
        {"main.zovpat", patchers}, {"second.zovpat", patchers}, {"a.txt", data}, {"b.txt", data}, {"c.txt", data}};
    for (const auto &[name, folder] : files) {
        SCOPED_TRACE(name);
        t_dataspec *it = item(x, name.c_str());
        ASSERT_NE(it, nullptr);
        ASSERT_NE(it->watcher, nullptr);
        EXPECT_EQ(it->watcher->w_started, 1);
        EXPECT_EQ(it->watcher->w_path, folder);
        EXPECT_STREQ(it->watcher->w_name, name.c_str());
        EXPECT_EQ(g_subscribed[name], 1) << "each item's watcher is started once";
    }
    t_dataspec *gone = item(x, "gone.txt");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->missing);
    EXPECT_EQ(gone->watcher, nullptr);
    // Uses count, since indexing the map with an unknown name would add an entry for it.
    EXPECT_EQ(g_subscribed.count("gone.txt"), 0u);

    t_object *client = newListener();
    object_attach_byptr_register(client, x, gensym("nobox"));
    // A patcher read again meets its dependencies again: their watchers stay as they are.
    object_method(x, gensym("filechanged"), "main.zovpat", reinterpret_cast<void *>(0));
    EXPECT_EQ(g_subscribed["a.txt"], 1);
    EXPECT_EQ(g_subscribed["b.txt"], 1);

    // Drops what the message above caused, so only the change to a.txt is compared.
    g_heard.clear();
    t_filewatcher *watcher = item(x, "a.txt")->watcher;
    zovtest::writeFile(real(own + "/data/a.txt"), "changed");
    zov::platform::drainFolderEvents();
    // noteEvent only recorded the event and told no one, so the "modified" message checked below
    // must come from the update called by hand.
    EXPECT_TRUE(heardFor(watcher, "a.txt")) << "the kernel's event reaches the item's watcher";
    filewatcher_update(watcher); // what its clock runs once the file has settled
    EXPECT_EQ(g_heard, (std::vector<std::string>{"modified a.txt"}));
    object_detach_byptr(client, x);
    object_free(client);
    object_free(p);
}

TEST_F(ProjectLoading, UnpacksAnArchiveIntoAFreshFolderOnly)
{
    const std::string fixtures = zovtest::fixtureFile("projects");
    std::string drop = projectFolder("drop");
    // The archives are copied into the test world, because project_unpack takes a name and a
    // folder id.
    std::filesystem::copy_file(fixtures + "/song.zovzip", real(drop + "/song.zovzip"));
    std::filesystem::copy_file(fixtures + "/hostile.zovzip", real(drop + "/hostile.zovzip"));
    t_object *first = project_unpack("song.zovzip", folderId(real(drop)));
    ASSERT_NE(first, nullptr);
    // The first project is still open here, so both folders exist together and can be compared.
    t_object *second = project_unpack("song.zovzip", folderId(real(drop)));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(project_getprojectfolder(reinterpret_cast<t_project *>(first)),
              project_getprojectfolder(reinterpret_cast<t_project *>(second)))
        << "a second unpack never lands over the first";
    object_free(first);
    object_free(second);
    t_object *hostile = project_unpack("hostile.zovzip", folderId(real(drop)));
    // Either answer passes, a project or null; what counts is what lands on disk.
    if (hostile)
        object_free(hostile);
    // This path is checked as it stands, outside the test world, while the next one goes through
    // real.
    EXPECT_FALSE(std::filesystem::exists("/tmp/zov-absolute.txt"));
    EXPECT_FALSE(std::filesystem::exists(real("/Users/someone/Documents/Zov 7/escape.txt")));
    // The iterator throws if the folder is missing, so the folder must exist by now.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(real("/Users/someone/Documents/Zov 7")))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
}

} // namespace

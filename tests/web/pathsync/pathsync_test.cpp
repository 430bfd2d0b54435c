/*
 * Checks, within one process, that search path changes are told to a peer and that the peer's own
 * changes are applied. A recorder object bound to the name "pathsyncpeer" plays the peer and turns
 * a notice into one line of text. The fixture routes the path layer's notices through
 * tellPathSync, so addToSearchPath ends in a new line of heard() while the active sync object's
 * peer id leads to the recorder. A hook can run in the middle of a notice, which lets a test look
 * at locks and lifetimes at that moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/searchpathinternal.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "remotetest.h"
#include "searchpathtest.h"
#include "web/remote/connection.h"
#include "web/remote/pathsync.h"
#include "web/remote/remote.h"

using namespace zovtest;

namespace {

/* What "the peer" was told: "addpath <name> <flag>" and "removepath <name> <flag>". */
std::vector<std::string> &heard()
{
    // The list outlives a single test, so SetUp clears it before notices can arrive.
    static std::vector<std::string> lines;
    return lines;
}

struct Recorder {
    t_object ob;
};

/* What "the peer" does while it hears a notice, as the notice's caller waits for it. */
std::function<void()> &whileHearing()
{
    // Empty unless a test sets it, and then recorderHear only records.
    static std::function<void()> act;
    return act;
}

// Joins the selector and its arguments with spaces, symbols by their text and other atoms as
// integers: addpath with a folder "/a" and the flag 1 becomes "addpath /a 1".
t_atom_long recorderHear(Recorder *, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    std::string line = s->s_name;
    for (long i = 0; i < argc; ++i)
        line += " " + (argv[i].a_type == ATOM_SYMBOL ? std::string(argv[i].a_w.w_sym->s_name)
                                                     : std::to_string(atom_getlong(argv + i)));
    heard().push_back(line);
    // The hook is moved out before it is called, so it runs for one notice only, and a notice that
    // arrives while it runs finds none set.
    if (whileHearing())
        std::exchange(whileHearing(), nullptr)();
    atom_setlong(rv, 0);
    return 0;
}

void registerRecorder()
{
    t_class *c = class_new("pathsyncrecorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
    class_addmethod(c, zov::asMethod(&recorderHear), "addpath", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&recorderHear), "removepath", ATOM_VARLIST_RESULT, 0);
    class_register(gensym("nobox"), c);
}

// An empty file name makes path_topathname write the path of the folder itself, the same text the
// notices are compared with.
std::string nameOf(short folder)
{
    char name[MAX_PATH_CHARS] = {};
    path_topathname(folder, "", name);
    return name;
}

t_atom symbolArg(const std::string &text)
{
    t_atom a;
    atom_setsym(&a, gensym(text.c_str()));
    return a;
}

t_atom longArg(t_atom_long v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

class RemotePathSync : public SearchPathTest {
protected:
    static void SetUpTestSuite()
    {
        startRemoteWorld();
        remotezovpathsync_initclass();
        // The static's initializer registers the class once per process, even if the suite is set
        // up again in a repeated run.
        static bool registered = (registerRecorder(), true);
        (void)registered;
    }

    void SetUp() override
    {
        SearchPathTest::SetUp();
        heard().clear();
        server = startTestServer(address);
        peerSide = zov::remote::newTcpConnection();
        // The place to listen, one port above testPort(), and then the object that is handed the
        // connections, filled in on the next line.
        t_atom args[2] = {longArg(testPort() + 1), {}};
        atom_setobj(args + 1, server);
        // The untyped call passes the atom count as a pointer-sized value and returns its result
        // the same way, hence both casts. A failure here skips the test body, but TearDown still
        // runs.
        ASSERT_EQ(reinterpret_cast<long>(object_method(peerSide, gensym("startlistening"), gensym("startlistening"),
                                                       reinterpret_cast<void *>(2L), args)),
                  0);
        recorder = static_cast<t_object *>(object_alloc(class_findbyname(gensym("nobox"), gensym("pathsyncrecorder"))));
        // Binding the object to the symbol is what lets the peer id "pathsyncpeer" find it.
        gensym("pathsyncpeer")->s_thing = recorder;
        // Starts from the defaults so that the notice is the only seam that differs.
        zov::files::SearchPathSeams seams = zov::files::defaultSearchPathSeams();
        seams.tellRemoteSync = &zov::remote::tellPathSync;
        zov::files::setSearchPathSeams(seams);
    }

    void TearDown() override
    {
        // The hook may hold references to locals of a test that has already returned, so it is
        // dropped before anything below can cause a notice.
        whileHearing() = nullptr;
        for (t_object *sync : syncs)
            object_free(sync);
        zov::files::setSearchPathSeams(zov::files::defaultSearchPathSeams());
        SearchPathTest::TearDown();
        object_free(peerSide);
        object_free(server);
        // Work still queued runs here, while the recorder is alive and bound; after that the
        // symbol is cleared before the object is freed, so it does not point at freed memory.
        pumpQueues();
        gensym("pathsyncpeer")->s_thing = nullptr;
        object_free(recorder);
    }

    // Makes a sync object for the given peer id and lists it for TearDown. A test that frees one
    // itself must take it off the list, or it would be freed twice.
    t_object *newSync(const char *peer = "pathsyncpeer")
    {
        t_atom id = symbolArg(peer);
        auto *sync = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("remotezovpathsync"), 1, &id));
        if (sync)
            syncs.push_back(sync);
        return sync;
    }

    // Returns the error code of the call itself; the method's answer goes to result, or to a
    // throwaway atom if the caller passes none.
    static t_atom_long call(t_object *o, const char *selector, std::vector<t_atom> args, t_atom *result = nullptr)
    {
        t_atom ignored;
        return object_method_typed(o, gensym(selector), static_cast<long>(args.size()), args.data(),
                                   result ? result : &ignored);
    }

    t_object *server = nullptr;
    t_object *peerSide = nullptr;
    t_object *recorder = nullptr;
    std::string address;
    std::vector<t_object *> syncs;
};

// Four changes give three lines: the second add of the plain folder is silent, and the deep one is
// told once with flag 1, without a line for its inner folder.
TEST_F(RemotePathSync, AddedAndRemovedFoldersAreAnnouncedOnceWithTheirFlags)
{
    ASSERT_TRUE(newSync());
    short plain = folderWith("plain");
    short deep = folderWith("deep");
    folderWith("deep/inner");
    addToSearchPath(plain);
    addToSearchPath(plain);
    addToSearchPath(deep, 1);
    path_removepath(plain);
    EXPECT_EQ(heard(), (std::vector<std::string>{"addpath " + nameOf(plain) + " 0", "addpath " + nameOf(deep) + " 1",
                                                 "removepath " + nameOf(plain) + " 0"}))
        << "a folder already there and the subfolders found by walking are not announced";
}

TEST_F(RemotePathSync, ThePeerIsToldWithTheSearchPathFreeAndMayFreeTheSyncMeanwhile)
{
    t_object *sync = newSync();
    ASSERT_TRUE(sync);
    short folder = folderWith("toldfree");
    bool lockFree = false;
    whileHearing() = [&] {
        // The lock is tried from a second thread because the thread running the hook might own it
        // already, and trying it there would prove nothing about other threads.
        std::thread other([&] {
            if ((lockFree = zov::files::searchPathLock().try_lock()))
                zov::files::searchPathLock().unlock();
        });
        // Joining first makes the write to lockFree complete before the test reads it.
        other.join();
        /* the peer frees the sync object while this thread still waits in its notice */
        object_free(sync);
        syncs.clear();
    };
    addToSearchPath(folder);
    EXPECT_EQ(heard(), (std::vector<std::string>{"addpath " + nameOf(folder) + " 0"}));
    EXPECT_TRUE(lockFree) << "another thread could not look a file up while the peer was asked";
    EXPECT_EQ(zov::remote::activePathSync(), nullptr) << "the freed sync is gone once its notice ends";
    path_removepath(folder);
    EXPECT_EQ(heard().size(), 1u) << "with none alive nothing more is told";
}

TEST_F(RemotePathSync, ChangesFromThePeerApplyWithoutAnEcho)
{
    t_object *sync = newSync();
    ASSERT_TRUE(sync);
    short folder = folderWith("fromthepeer");
    folderWith("fromthepeer/sub");
    /* the peer reaches this object by its local id, as a remote caller */
    t_symbol *local = object_attr_getsym(sync, gensym("localobjid"));
    ASSERT_TRUE(local && local->s_name[0]);
    t_object *proxy = remote_object_get(address.c_str(), local, 0, nullptr);
    ASSERT_TRUE(proxy);
    t_atom args[2] = {symbolArg(nameOf(folder)), longArg(1)};
    t_atom result;
    EXPECT_EQ(remote_object_method_typed(proxy, gensym("addpath"), 2, args, &result, 0, nullptr), 0);
    // This folder came in through the proxy and not through addToSearchPath, so the test enters it
    // in the fixture's list by hand.
    added.push_back(folder);
    EXPECT_TRUE(inSearchPath(folder));
    // The newest folder is last in the list, and its 1 shows that the flag sent by the peer was
    // kept.
    EXPECT_EQ(zov::files::addedSearchFolders().back(), (std::pair<short, long>{folder, 1}));
    EXPECT_EQ(remote_object_method_typed(proxy, gensym("removepath"), 1, args, &result, 0, nullptr), 0);
    EXPECT_FALSE(inSearchPath(folder));
    object_free(proxy);
    EXPECT_TRUE(heard().empty()) << "the peer's own changes are not told back to it";
    /* a change of this side's own is told again afterwards */
    addToSearchPath(folder);
    EXPECT_EQ(heard(), (std::vector<std::string>{"addpath " + nameOf(folder) + " 0"}));
}

TEST_F(RemotePathSync, MessagesOfThePeer)
{
    t_object *sync = newSync();
    ASSERT_TRUE(sync);
    short one = folderWith("one");
    short two = folderWith("two");
    short three = folderWith("three");
    EXPECT_EQ(call(sync, "addpath", {}), -1);
    EXPECT_EQ(call(sync, "removepath", {}), -1);
    EXPECT_EQ(call(sync, "addpath", {symbolArg(nameOf(one))}), 0) << "without the flag: not recursive";
    // Three atoms hold one full pair, the second folder with flag 1, and a lone name that is
    // skipped without making the call fail.
    EXPECT_EQ(call(sync, "addpaths", {symbolArg(nameOf(two)), longArg(1), symbolArg(nameOf(three))}), 0)
        << "the incomplete last pair is left";
    added.insert(added.end(), {one, two, three});
    EXPECT_TRUE(inSearchPath(one));
    EXPECT_TRUE(inSearchPath(two));
    EXPECT_FALSE(inSearchPath(three));

    t_atom result;
    ASSERT_EQ(call(sync, "getallpaths", {}, &result), 0);
    ASSERT_EQ(result.a_type, ATOM_OBJECT);
    // The answer is an atom array that the caller owns. Its atoms are copied into strings before
    // the array is freed below.
    auto *list = reinterpret_cast<t_atomarray *>(result.a_w.w_obj);
    long count = 0;
    t_atom *atoms = nullptr;
    atomarray_getatoms(list, &count, &atoms);
    std::vector<std::string> pairs;
    for (long i = 0; i + 1 < count; i += 2)
        pairs.push_back(std::string(atom_getsym(atoms + i)->s_name) + " " + std::to_string(atom_getlong(atoms + i + 1)));
    object_free(list);
    // Folders that were there before this test may come first, so the whole list is compared with
    // the path layer's own, and only the last two entries with fixed values.
    std::vector<std::string> expected;
    for (auto [folder, recursive] : zov::files::addedSearchFolders())
        expected.push_back(nameOf(folder) + " " + std::to_string(recursive));
    EXPECT_EQ(pairs, expected);
    // Stops here if there are fewer than two pairs, since size() - 2 is unsigned and would wrap
    // around.
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_EQ(pairs[pairs.size() - 2], nameOf(one) + " 0");
    EXPECT_EQ(pairs.back(), nameOf(two) + " 1");
    EXPECT_TRUE(heard().empty());
}

TEST_F(RemotePathSync, OnlyTheLatestLiveObjectAnnounces)
{
    t_object *first = newSync();
    t_object *second = newSync("nobodyhere");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(zov::remote::activePathSync(), second);
    object_free(first);
    // The first object made is at the front of the list, as newSync appends.
    syncs.erase(syncs.begin());
    EXPECT_EQ(zov::remote::activePathSync(), second) << "freeing another leaves the active one";
    // The active object is the second, and its peer id "nobodyhere" is bound to nothing, so the
    // notice has no receiver and the add must still go through.
    addToSearchPath(folderWith("unheard"));
    EXPECT_TRUE(heard().empty()) << "the peer has no object of that id: nothing is told";
    object_free(second);
    syncs.clear();
    EXPECT_EQ(zov::remote::activePathSync(), nullptr);
    newSync();
    object_free(syncs.back());
    syncs.clear();
    addToSearchPath(folderWith("afterfree"));
    EXPECT_TRUE(heard().empty()) << "with none alive the path layer tells nobody";
}

} // namespace

/* Snapshots: taking and restoring them through files and embedded in the patcher file, the
   reader's required keys, and a patcher with an embedded snapshot and dependencies saving the
   same bytes after a load, in this process and in another. */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/jsonreader.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include <algorithm>
#include <filesystem>
#include "patcher/patcherrecord.h"
#include "patcher/snapshots.h"
#include "servicetest.h"
#include "snapshotexercise.h"

using namespace zovtest;

namespace {

// Reads in binary so that saved texts can be compared byte for byte. A file that can't be opened
// gives an empty string, so a save that never happened shows up as a mismatch in the caller.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// before the caller opens it again or starts another process on it.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

/* What the patcher's clients heard. */
struct Client {
    t_object ob;
};
// Shared by every Client, so a test clears it before the step whose notifications it counts.
std::vector<std::string> g_heard;
void clientNotify(Client *, t_symbol *, t_symbol *msg, void *, void *) { g_heard.push_back(msg->s_name); }
Client *newClient()
{
    // The static initializer registers the class on the first call only; later clients are
    // allocated from the same class.
    static t_class *c = [] {
        t_class *k = class_new("bsnapclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, zov::asMethod(&clientNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<Client *>(object_alloc(c));
}

class Snapshots : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal. Each test gets its own folder.
        char folder[] = "/tmp/bisnap-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        g_heard.clear();
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + folder_ + "'").c_str());
        runQueues();
    }
    /* Two probes, one of them inside a subpatcher, and an object that keeps no state. */
    static std::string twoProbes(const std::string &extra = "")
    {
        // The last number in a probe's text is the state it starts with, so a fresh tree has 1 in
        // obj-1 and 2 in obj-3. The extra text goes to patcherJson along with the boxes and
        // carries further patcher keys, as kEmbedding does.
        return patcherJson(objectBox("obj-1", "bprobe a 1") + "," +
                               subpatcherBox("obj-2", "inner", objectBox("obj-3", "bprobe b 2")) + "," +
                               objectBox("obj-4", "bquiet"),
                           extra);
    }
    static ServiceProbe *inner(t_jpatcher *p)
    {
        // The index is the cursor of object_subpatcher's enumeration and has to start at 0 to get
        // the first subpatcher. Without a subpatcher the result is null.
        long index = 0;
        auto *sub = static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p, "obj-2"), &index, nullptr));
        return sub ? probeWithId(sub, "obj-3") : nullptr;
    }
    // An empty arg sends the message with no argument at all, not with an empty symbol; that is
    // how the tests reach the path-less forms of "snapshot" and "restore". The queues are run
    // before returning, so deferred work is done when the caller checks.
    static void message(t_jpatcher *p, const char *selector, const std::string &arg)
    {
        t_atom a = zov::symbolAtom(gensym(arg.c_str()));
        object_method_typed(p, gensym(selector), arg.empty() ? 0 : 1, arg.empty() ? nullptr : &a, nullptr);
        runQueues();
    }

    std::string folder_;
};

TEST_F(Snapshots, SnapshotFileIsWrittenAndRestoredByNameWithOrWithoutSuffix)
{
    t_jpatcher *p = patcherFromJson(twoProbes());
    ASSERT_NE(p, nullptr);
    Client *client = newClient();
    object_attach_byptr(client, p);
    const std::string file = folder_ + "/take.zovsnap";
    message(p, "snapshot", file);
    t_dictionary *written = dictionary_fromjson(readFile(file).c_str());
    ASSERT_NE(written, nullptr);
    t_symbol *filetype = nullptr, *b1 = nullptr, *b2 = nullptr;
    t_atom_long version = 0, s1 = 0, s2 = 0;
    dictionary_getsym(written, gensym("filetype"), &filetype);
    dictionary_getlong(written, gensym("version"), &version);
    EXPECT_EQ(filetype, gensym("snapshot"));
    EXPECT_EQ(version, 1);
    t_object *content = nullptr, *children = nullptr, *c1 = nullptr, *c2 = nullptr;
    // The dictionaries fetched from here on belong to the written one, so it is freed only after
    // their values have been compared.
    dictionary_getdictionary(written, gensym("snapshot"), &content);
    ASSERT_NE(content, nullptr);
    dictionary_getdictionary(reinterpret_cast<t_dictionary *>(content), gensym("childsnapshots"), &children);
    ASSERT_NE(children, nullptr);
    auto *kids = reinterpret_cast<t_dictionary *>(children);
    EXPECT_EQ(dictionary_getentrycount(kids), 2); // the quiet object is left out, keys without gaps
    dictionary_getdictionary(kids, gensym("childsnapshot_1"), &c1);
    dictionary_getdictionary(kids, gensym("childsnapshot_2"), &c2);
    ASSERT_TRUE(c1 && c2);
    dictionary_getsym(reinterpret_cast<t_dictionary *>(c1), gensym("boxpath"), &b1);
    dictionary_getsym(reinterpret_cast<t_dictionary *>(c2), gensym("boxpath"), &b2);
    dictionary_getlong(reinterpret_cast<t_dictionary *>(c1), gensym("state"), &s1);
    dictionary_getlong(reinterpret_cast<t_dictionary *>(c2), gensym("state"), &s2);
    // The records follow the box list, whose head is the last box of the file: obj-4 keeps no
    // state, then comes obj-2 with its inner probe, then obj-1. The path of a nested box joins the
    // ids on the way down with "::", which gives "obj-2::obj-3".
    EXPECT_EQ(std::string(b1->s_name) + "=" + std::to_string(s1) + " " + b2->s_name + "=" + std::to_string(s2),
              "obj-2::obj-3=2 obj-1=1");
    object_free(written);

    // The second name lacks the suffix, and the restore must still find take.zovsnap.
    for (const std::string &name : {file, folder_ + "/take"}) {
        SCOPED_TRACE(name);
        // Values that differ from the snapshot's 1 and 2 make a restore that did nothing visible.
        probeWithId(p, "obj-1")->state = 10;
        inner(p)->state = 20;
        g_heard.clear();
        message(p, "restore", name);
        EXPECT_EQ(probeWithId(p, "obj-1")->state, 1);
        EXPECT_EQ(inner(p)->state, 2);
        // One notification for the whole restore, though two objects were restored.
        EXPECT_EQ(g_heard, std::vector<std::string>{"aftersnapshotrestore"});
    }
    g_heard.clear();
    message(p, "restore", folder_ + "/nosuch");
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"Can't find snapshot " + folder_ + "/nosuch"});
    // The notification goes out even when no file was found, so a client can't take it as proof of
    // a restore.
    EXPECT_EQ(g_heard, std::vector<std::string>{"aftersnapshotrestore"});
    // The client is detached while both objects still exist, so that the patcher doesn't go on
    // with a freed client.
    object_detach_byptr(client, p);
    object_free(client);
    object_free(p);
}

TEST_F(Snapshots, SubpatchersAndMissingPathsReportAndChangeNothing)
{
    t_jpatcher *p = patcherFromJson(twoProbes());
    long index = 0;
    auto *sub = static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p, "obj-2"), &index, nullptr));
    ASSERT_NE(sub, nullptr);
    struct Case {
        t_jpatcher *patcher;
        const char *selector;
        std::string arg;
        std::string posted;
    };
    const Case cases[] = {{sub, "snapshot", "", "Snapshot can only be done in the top-level patcher."},
                          {sub, "restore", "", "Restore can only be done in the top-level patcher."},
                          // headless, the save dialog answers as cancelled
                          {p, "snapshot", "", "Invalid path for snapshot."},
                          {p, "snapshot", "/no/such/folder/x.zovsnap", "Invalid path for snapshot."}};
    // The console is cleared for each case because the comparison covers all it holds: exactly one
    // message per refused request.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.posted);
        zov::ConsoleSink::instance().clear();
        message(c.patcher, c.selector, c.arg);
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{c.posted});
    }
    EXPECT_EQ(jpatcher_restoreenabled(sub), 0);
    EXPECT_EQ(jpatcher_restoreenabled(p), 1); // embedding off: whether or not a file exists
    object_free(p);
}

TEST_F(Snapshots, EmbeddedSnapshotIsSavedRestoredAtLoadAndPreferredOverAFile)
{
    t_jpatcher *p = patcherFromJson(twoProbes());
    object_attr_setlong(p, gensym("embedsnapshot"), 1);
    // With embedding on, restoring depends on an embedded snapshot being there, and none has been
    // taken yet. The path-less "snapshot" below stores one without asking for a file, and it marks
    // the patcher dirty because its saved text now differs.
    EXPECT_EQ(jpatcher_restoreenabled(p), 0);
    message(p, "snapshot", "");
    EXPECT_EQ(jpatcher_restoreenabled(p), 1);
    EXPECT_NE(jpatcher_getdirty(p), 0);
    probeWithId(p, "obj-1")->state = 5;
    // The named file doesn't exist, yet nothing is posted and the state goes from 5 back to 1: the
    // embedded snapshot is used and the argument is not looked up.
    message(p, "restore", folder_ + "/ignored");
    EXPECT_EQ(probeWithId(p, "obj-1")->state, 1);
    EXPECT_TRUE(consoleTexts().empty());

    // The embedded snapshot still says 1 here. The reloaded patcher ends up with 7, so saving must
    // take a new snapshot instead of writing the old one.
    probeWithId(p, "obj-1")->state = 7;
    const std::string saved = savedText(p);
    object_free(p);
    EXPECT_NE(saved.find("\"embedsnapshot\" : 1"), std::string::npos);
    t_jpatcher *again = patcherFromJson(saved);
    ASSERT_NE(again, nullptr);
    // Loading alone gives the state from the box text, 1. The embedded snapshot is applied by the
    // loadbang below, which brings it to 7.
    EXPECT_EQ(probeWithId(again, "obj-1")->state, 1);
    Client *client = newClient();
    object_attach_byptr(client, again);
    jpatcher_loadbang(again);
    EXPECT_EQ(probeWithId(again, "obj-1")->state, 7);
    // One notification: loadbang's own, not the restore's.
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "aftersnapshotrestore"), 1);
    object_detach_byptr(client, again);
    object_free(client);
    object_free(again);
}

TEST_F(Snapshots, ReaderNeedsItsKeys)
{
    struct Case {
        const char *name;
        std::string json;
        // Whether a copy is expected at all. A file that parses but lacks a required key, or has a
        // "snapshot" that isn't a dictionary, still gives a copy, only an empty one; text that
        // doesn't parse gives null.
        bool source;
        long entries; // of the snapshot copy
    };
    const std::string full = R"({"filetype": "snapshot", "type": "patcher", "version": 1, "name": "n",
                                 "snapshot": {"a": 1, "b": 2}})";
    // Opens 100,000 dictionaries inside each other and closes them all, so reading and freeing
    // must cope with that depth without running out of stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "{\"k\": ";
    deep += "1" + std::string(100000, '}');
    const Case cases[] = {
        {"whole", full, true, 2},
        {"no filetype", R"({"type": "patcher", "version": 1, "name": "n", "snapshot": {"a": 1}})", true, 0},
        {"no type", R"({"filetype": "s", "version": 1, "name": "n", "snapshot": {"a": 1}})", true, 0},
        {"no version", R"({"filetype": "s", "type": "p", "name": "n", "snapshot": {"a": 1}})", true, 0},
        {"no name", R"({"filetype": "s", "type": "p", "version": 1, "snapshot": {"a": 1}})", true, 0},
        {"snapshot a number", R"({"filetype": "s", "type": "p", "version": 1, "name": "n", "snapshot": 3})", true, 0},
        {"snapshot an array", R"({"filetype": "s", "type": "p", "version": 1, "name": "n", "snapshot": [1, 2]})", true, 0},
        {"snapshot a string", R"({"filetype": "s", "type": "p", "version": 1, "name": "n", "snapshot": "x"})", true, 0},
        {"not JSON", "{{{", false, 0},
        {"deep but valid, without the keys", deep, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder_ + "/r.zovsnap";
        writeFile(file, c.json);
        char name[MAX_PATH_CHARS];
        short path = 0;
        // Splits the full path into a folder number and a file name, the two parts the reader is
        // opened with.
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        t_snapshotreader *reader = snapshotreader_new(name, path);
        // The reader opens even for text that isn't JSON; that failure shows only in the missing
        // copy.
        ASSERT_NE(reader, nullptr);
        t_dictionary *copy = nullptr;
        snapshotreader_getsnapshot(reader, &copy);
        EXPECT_EQ(copy != nullptr, c.source);
        if (copy) {
            EXPECT_EQ(dictionary_getentrycount(copy), c.entries);
            // The copy belongs to the caller and is freed apart from the reader.
            object_free(copy);
        }
        object_free(reader);
    }
    // A missing file, unlike a malformed one, gives no reader.
    EXPECT_EQ(snapshotreader_new("nosuchfile.zovsnap", 0), nullptr);
}

// Key and value pairs without outer braces, to be set among the patcher's own keys. The records
// have the order and the paths that taking a snapshot of twoProbes() gives, and the states equal
// those in the box texts.
const char *const kEmbedding = R"("dependencies": [{"name": "helper.txt", "type": "TEXT"}], "embedsnapshot": 1,
    "snapshot": {"filetype": "snapshot", "type": "patcher", "subtype": "Undefined", "version": 1, "name": "",
                 "origin": "", "snapshot": {"name": "", "childsnapshots": {
                     "childsnapshot_1": {"state": 2, "boxpath": "obj-2::obj-3"},
                     "childsnapshot_2": {"state": 1, "boxpath": "obj-1"}}}})";

TEST_F(Snapshots, EmbeddedSnapshotAndDependenciesSaveTheSameBytesAfterALoad)
{
    t_jpatcher *p = patcherFromJson(twoProbes(kEmbedding));
    ASSERT_NE(p, nullptr);
    jpatcher_loadbang(p);
    // The first save sets the reference. It isn't compared with the hand-written JSON, whose
    // layout may differ; what must hold is that loading and saving it again changes no byte.
    const std::string once = savedText(p);
    object_free(p);
    EXPECT_NE(once.find("helper.txt"), std::string::npos);
    EXPECT_NE(once.find("\"childsnapshot_2\""), std::string::npos);
    t_jpatcher *again = patcherFromJson(once);
    jpatcher_loadbang(again);
    EXPECT_EQ(savedText(again), once);
    object_free(again);

    // Another process loads and saves the same text.
    const std::string in = folder_ + "/in.json", out = folder_ + "/out.json";
    writeFile(in, once);
    // The child replaces itself with a new run of this same program, so no symbol or registered
    // class of this process can help it to the same bytes.
    const pid_t child = fork();
    if (child == 0) {
        // Set in the child only, so that LoadAndSave still skips itself when the parent process
        // comes to it.
        setenv("BI_SNAPSHOT_IN", in.c_str(), 1);
        setenv("BI_SNAPSHOT_OUT", out.c_str(), 1);
        execl("/proc/self/exe", "patcher_tests", "--gtest_filter=SnapshotsChild.LoadAndSave", nullptr);
        // Reached only when execl fails. _exit leaves at once, without running the copied test
        // program's exit handlers, and 127 fails the check in the parent.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child; the exit status means something only after this holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Also catches a child that skipped its test, which exits with 0 too: the output file would be
    // missing and read as an empty string.
    EXPECT_EQ(readFile(out), once);
}

// A suite name of its own lets the parent's filter pick this one test. The inherited set-up makes
// a separate folder, so the child's clean-up leaves the parent's two files alone.
class SnapshotsChild : public Snapshots {};

/* The other process of the test above: run only with its two files named. */
TEST_F(SnapshotsChild, LoadAndSave)
{
    const char *in = std::getenv("BI_SNAPSHOT_IN");
    const char *out = std::getenv("BI_SNAPSHOT_OUT");
    if (!in || !out)
        GTEST_SKIP() << "run by Snapshots.EmbeddedSnapshotAndDependenciesSaveTheSameBytesAfterALoad";
    t_jpatcher *p = patcherFromJson(readFile(in));
    ASSERT_NE(p, nullptr);
    jpatcher_loadbang(p);
    writeFile(out, savedText(p));
    object_free(p);
}

} // namespace

namespace {

/* The fuzz target's seeds (each required key missing, "snapshot" of every wrong type, broken
   child records) and a 100,000-deep document, through the fuzz target's own exercise. */
TEST(SnapshotInputs, SeedsReadRestoreAndFreeCleanly)
{
    // A plain TEST has no fixture to start the layers, so the test does it itself, before the
    // first seed is read.
    zovtest::startSnapshotLayers();
    zov::ConsoleSink::instance().setEcho(false);
    int seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(zovtest::fixturePath("../fuzz/seeds/snapshot"))) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        zovtest::exerciseSnapshot(text.str());
        ++seeds;
    }
    // Keeps the test from passing on an empty folder, where the loop would check nothing.
    EXPECT_GE(seeds, 10);
    // Here the repeated key is "snapshot", so the depth lies under the very key the reader looks
    // up, unlike the deep document of ReaderNeedsItsKeys.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "{\"snapshot\": ";
    deep += "1" + std::string(100000, '}');
    zovtest::exerciseSnapshot(deep);
    // Messages posted for the seeds would otherwise stay in the shared console for the next test.
    zov::ConsoleSink::instance().clear();
}

} // namespace

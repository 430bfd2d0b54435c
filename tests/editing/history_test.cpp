/* The history as a dictionary and as the editing log: its keys, the filter that keeps what
   the saved file lacks (with the branch a new edit drops), the log file itself, and replay
   over a freshly loaded patcher. */
#include "editing/editingtest.h"

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "editing/editinglog.h"
#include "editing/editingseams.h"
#include "editing/undointernal.h"
#include "data/jsonreader.h"
#include "files/dictionaryfiles.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

using namespace zovtest;

namespace {

// Fixture with one box that starts at the origin. Since edit n puts it at x = 10 n, its position
// tells which edit was applied last, and in a fresh history edit n also gets serial n.
class History : public EditingTest {
protected:
    t_jbox *b = nullptr;
    void SetUp() override
    {
        EditingTest::SetUp();
        b = makeAt(kPlainBox, 0, 0);
    }
    /* Edit n moves the box to x = 10 n. */
    void edits(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            edit(b, 10 * n, 0);
    }
    // Stands in for saving: no file is written, only the serial that counts as saved is set. The
    // dirty flag is refreshed afterwards because it depends on that serial.
    void save(t_atom_long serial)
    {
        zov::patcher::setSavedSerial(patcher, serial);
        jpatcher_updatedirty(patcher);
    }
    /* The serials of a stack of the filtered history, top first. */
    std::vector<t_atom_long> serials(const char *stack, bool whole = false)
    {
        // An empty result means either an empty stack or no history at all. The numbers are copied
        // out before the dictionary holding the commands is freed.
        std::vector<t_atom_long> found;
        t_dictionary *d = dictionary_new();
        t_object *undo = nullptr;
        long argc = 0;
        t_atom *argv = nullptr;
        if (undomanager_appendtodictionary(jpatchercontroller_getundomanager(controller()), d, whole) == 0 &&
            dictionary_getdictionary(d, gensym("undo"), &undo) == ZOV_ERR_NONE &&
            dictionary_getatoms(reinterpret_cast<t_dictionary *>(undo), gensym(stack), &argc, &argv) == ZOV_ERR_NONE)
            for (long i = 0; i < argc; ++i) {
                // Stays -1 when a command has no serial, so such a command shows up in a
                // comparison instead of being skipped.
                t_atom_long n = -1;
                dictionary_getlong(static_cast<t_dictionary *>(atom_getobj(argv + i)), gensym("serialnumber"), &n);
                found.push_back(n);
            }
        object_free(d);
        return found;
    }
    static std::string logFolder()
    {
        char name[MAX_PATH_CHARS] = {0};
        path_toabsolutesystempath(zoveditorlogs_getpath(), "", name);
        std::string s = name;
        // Trailing slashes are dropped so that callers can append "/" and a name; a lone "/" is
        // kept.
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }
    std::string logPath()
    {
        short path = 0;
        char name[512] = {0};
        jpatchercontroller_getlogfilepath(controller(), &path, name);
        // Path 0 means that the controller has no log at present, which tests see as an empty
        // string.
        return path ? logFolder() + "/" + name : std::string();
    }
    static std::string read(const std::string &file)
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string &file)
    {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    }
    static bool jqParses(const std::string &file)
    {
        // With -e, jq also fails when .undo is null or absent, so this checks more than the
        // syntax. It needs jq on the search path and a file name without single quotes.
        return std::system(("jq -e .undo '" + file + "' > /dev/null 2>&1").c_str()) == 0;
    }
};

TEST_F(History, TheDictionaryHoldsTheKeysOfTheHistoryAndReadsBack)
{
    edits(1, 3);
    jpatchercontroller_undo(controller());
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(undomanager_appendtodictionary(jpatchercontroller_getundomanager(controller()), d, 1), 0);
    t_dictionary *parsed = dictionary_fromjson(jsonOf(d).c_str());
    object_free(d);
    ASSERT_NE(parsed, nullptr);
    t_object *undo = nullptr;
    ASSERT_EQ(dictionary_getdictionary(parsed, gensym("undo"), &undo), ZOV_ERR_NONE);
    auto *u = reinterpret_cast<t_dictionary *>(undo);
    for (const char *key : {"savedserialnumber", "undostack", "redostack"})
        EXPECT_TRUE(dictionary_hasentry(u, gensym(key))) << key;
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_getatoms(u, gensym("undostack"), &argc, &argv);
    // Three edits with one undone leave serials 2 and 1 on the undo stack and 3 on the redo stack.
    ASSERT_EQ(argc, 2);
    auto *command = static_cast<t_dictionary *>(atom_getobj(argv));
    for (const char *key : {"name", "serialnumber", "do_invocations", "undo_invocations"})
        EXPECT_TRUE(dictionary_hasentry(command, gensym(key))) << key;
    dictionary_getatoms(command, gensym("do_invocations"), &argc, &argv);
    ASSERT_EQ(argc, 1);
    auto *invocation = static_cast<t_dictionary *>(atom_getobj(argv));
    t_symbol *message = nullptr;
    dictionary_getsym(invocation, gensym("message"), &message);
    EXPECT_EQ(message, gensym("setboxrect"));
    EXPECT_TRUE(dictionary_hasentry(invocation, gensym("arguments")));

    // Read into another patcher holding the same box: undo and redo act on it.
    t_jpatcher *other = patcherFromJson(savedText(patcher));
    ASSERT_NE(other, nullptr);
    t_undomanager *m = jpatchercontroller_getundomanager(jpatcher_get_controller(other));
    ASSERT_EQ(undomanager_fromdictionary(m, parsed), 0);
    // Freed before the redo below, which therefore has to work from what the manager read, without
    // this dictionary.
    object_free(parsed);
    EXPECT_EQ(undomanager_topserialnumber(m), 2);
    EXPECT_STREQ(undomanager_topredoname(m), "move");
    auto *copy = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(other, b->b_id));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(rect(copy).x, 20);
    EXPECT_EQ(jpatchercontroller_redo(jpatcher_get_controller(other)), 0);
    EXPECT_EQ(rect(copy).x, 30);
    EXPECT_EQ(rect(b).x, 20) << "the first patcher is not touched";
    object_free(other);
}

TEST_F(History, TheLogKeepsUnsavedEditsAndTheSavedBranchANewEditDrops)
{
    edits(1, 5);
    save(5);
    EXPECT_EQ(historyJson(false), "") << "everything is saved";
    // After two undos the top is serial 3, while the file still holds the effects of 4 and 5. The
    // log has to keep those two so that a restore can take them back.
    jpatchercontroller_undo(controller());
    jpatchercontroller_undo(controller());
    EXPECT_EQ(serials("redostack"), (std::vector<t_atom_long>{4, 5})) << "saved edits undone since";
    EXPECT_EQ(serials("undostack"), std::vector<t_atom_long>{});
    // The new edit gets serial 6 and not 4, because the serials of undone steps are not used
    // again. Edits 1 to 3 are already in the file, so the filtered undo stack holds just 6.
    edits(6, 6);
    EXPECT_EQ(serials("undostack"), std::vector<t_atom_long>{6});
    EXPECT_EQ(serials("redostack"), (std::vector<t_atom_long>{4, 5})) << "the branch the file still holds";
    EXPECT_EQ(serials("redostack", true), (std::vector<t_atom_long>{4, 5}));
    EXPECT_FALSE(jpatchercontroller_canredo(controller())) << "the visible history is unchanged";
    save(6);
    EXPECT_EQ(serials("redostack"), std::vector<t_atom_long>{}) << "a save ends the branch";
}

TEST_F(History, ALogIsWrittenOncePerBurstPrivatelyAndDeletedWhenNothingIsLeft)
{
    edits(1, 3);
    EXPECT_EQ(logPath(), "") << "written at low priority, not inside the edit";
    // Runs the deferred work that writes the log; the three edits before it lead to one file.
    runQueues();
    const std::string file = logPath();
    ASSERT_NE(file, "");
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(jqParses(file)) << read(file);
    struct stat st;
    ASSERT_EQ(stat(logFolder().c_str(), &st), 0);
    // Only the owner may enter or list the folder, since logs contain the contents of patchers.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string name = file.substr(file.rfind('/') + 1);
    EXPECT_EQ(name.rfind("stack-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    // The undo and redo below end at serial 3 again, the saved one, so the filter leaves nothing
    // and the log is removed.
    save(3);
    jpatchercontroller_undo(controller());
    jpatchercontroller_redo(controller());
    runQueues();
    EXPECT_FALSE(exists(file)) << "at the saved state there is nothing to keep";
    EXPECT_EQ(logPath(), "");
    edits(4, 4);
    runQueues();
    const std::string again = logPath();
    ASSERT_NE(again, "");
    object_free(patcher);
    // Cleared at once because the member would otherwise point at a freed patcher.
    patcher = nullptr;
    EXPECT_FALSE(exists(again)) << "the log goes with its controller";
    patcher = newPatcher();
}

TEST_F(History, TheLogHoldsTheTextOfTheHistoryDictionaryAndLeavesTheHistoryWhole)
{
    t_jbox *c = makeAt(kPlainBox, 0, 60);
    t_jbox *d = makeAt(kPlainBox, 0, 90);
    edits(1, 2);
    t_atom two[2] = {box(c), box(d)};
    // This removal is step 3, after the two moves, so save(3) marks it as part of the file.
    jpatchercontroller_removeobjects(controller(), 2, two);
    save(3);
    jpatchercontroller_undo(controller());
    jpatchercontroller_undo(controller());
    // The argument 9 only picks x = 90; the step itself follows serials 1 to 3 as number 4. Before
    // it the two undos had brought both boxes back and the moved box to x = 10.
    edits(9, 9); // drops the saved branch, which the log keeps as redo
    runQueues();
    const std::string file = logPath();
    ASSERT_NE(file, "");
    t_dictionary *history = dictionary_new();
    ASSERT_EQ(undomanager_appendtodictionary(jpatchercontroller_getundomanager(controller()), history, 0), 0);
    short path = 0;
    char name[512];
    jpatchercontroller_getlogfilepath(controller(), &path, name);
    // The reference text is written by the ordinary dictionary writer into the same folder, so the
    // comparison covers formatting as well as content.
    ASSERT_EQ(dictionary_write(history, "compare.json", path), ZOV_ERR_NONE);
    object_free(history);
    const std::string expected = read(logFolder() + "/compare.json");
    std::remove((logFolder() + "/compare.json").c_str());
    EXPECT_EQ(read(file), expected);
    for (const char *part : {"\"jbox\"", "\"undostack\"", "\"redostack\"", "\"removeobjects\""})
        EXPECT_NE(expected.find(part), std::string::npos) << part;
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0) << "the records survive the write";
    // Undoing step 4 returns to x = 10, the state after edit 1. The three boxes counted next show
    // that the undone removal was not applied again by writing the log.
    EXPECT_EQ(rect(b).x, 10);
    EXPECT_EQ(order().size(), 3u);
}

TEST_F(History, ClashingLogNamesGetANumber)
{
    t_jpatcher *other = newPatcher();
    ASSERT_EQ(jpatchercontroller_createlogfile(controller()), 0);
    // Both controllers are alive, so the first log still exists when the second name is chosen.
    // Logs made this close together would usually get the same time stamp, which is when a number
    // in brackets is needed.
    ASSERT_EQ(jpatchercontroller_createlogfile(jpatcher_get_controller(other)), 0);
    short p1 = 0, p2 = 0;
    char n1[512], n2[512];
    jpatchercontroller_getlogfilepath(controller(), &p1, n1);
    jpatchercontroller_getlogfilepath(jpatcher_get_controller(other), &p2, n2);
    EXPECT_STRNE(n1, n2);
    object_free(other);
}

TEST_F(History, WithCrashRecoveryNeverNothingIsWrittenOrRead)
{
    zov::editing::EditingSeams seams = zov::editing::editingSeams();
    const zov::editing::EditingSeams saved = seams;
    seams.crashRecovery = [] { return gensym("Never"); };
    zov::editing::setEditingSeams(seams);
    edits(1, 2);
    // The same edits and queue run would produce a log under the default setting, as the burst
    // test shows.
    runQueues();
    EXPECT_EQ(logPath(), "");
    zov::editing::setEditingSeams(saved);
}

TEST_F(History, LogNamesOutsideTheFolderOrPatternAreIgnored)
{
    ASSERT_EQ(jpatchercontroller_createlogfile(controller()), 0);
    const std::string good = logPath();
    // The names try a parent folder, an absolute path, a stamp that is no date, a foreign name and
    // a path hidden behind a valid start. The last one has the right form, but this test puts no
    // such file in the folder, unlike the numbered one adopted below.
    for (const char *name : {"../stack-1.log", "/etc/passwd", "stack-x.log", "notes.txt", "stack-1/../../x.log",
                             "stack-2000-01-01_00-00-00.log"}) {
        SCOPED_TRACE(name);
        // Cleared in each round so that the console check concerns this name alone.
        zov::ConsoleSink::instance().clear();
        jpatchercontroller_setlogfilename(controller(), name);
        EXPECT_EQ(logPath(), good);
        EXPECT_FALSE(consoleTexts().empty());
    }
    const std::string adopted = "stack-2000-01-01_00-00-00[3].log";
    std::ofstream(logFolder() + "/" + adopted) << "{}";
    jpatchercontroller_setlogfilename(controller(), adopted.c_str());
    EXPECT_EQ(logPath(), logFolder() + "/" + adopted);
    std::remove((logFolder() + "/" + adopted).c_str());
    // The controller now refers to the adopted name, so its first log is removed by hand.
    std::remove(good.c_str());
}

/* Replays the log of this patcher's history over a patcher loaded from the given saved text
   with the saved serial; answers the loaded patcher (the caller frees it). */
class Replay : public History {
protected:
    t_jpatcher *restore(const std::string &file, t_atom_long serial)
    {
        // The log is written by deferred work, so it has to run before the path is asked for.
        runQueues();
        const std::string log = logPath();
        // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
        // value.
        EXPECT_NE(log, "");
        const std::string copy = "stack-2001-01-01_00-00-00[9].log";
        // A copy is replayed because the original still belongs to the living first controller.
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the loaded patcher reads it.
        std::ofstream(logFolder() + "/" + copy) << read(log);
        t_jpatcher *loaded = patcherFromJson(file);
        // The saved serial and the log name must both be in place before notifyloadfinished, which
        // starts the replay: the serial separates steps the file already holds from those it
        // lacks.
        zov::patcher::setSavedSerial(loaded, serial);
        jpatchercontroller_setlogfilename(jpatcher_get_controller(loaded), copy.c_str());
        jpatchercontroller_notifyloadfinished(jpatcher_get_controller(loaded));
        return loaded;
    }
    // Ids survive saving and loading, so the id of b finds its counterpart in p, which has to
    // contain that box.
    double xOf(t_jpatcher *p) { return rect(reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(p, b->b_id))).x; }
};

TEST_F(Replay, UnsavedEditsAreRedoneOverTheSavedFileOldestFirst)
{
    edits(1, 5);
    save(5);
    const std::string file = savedText(patcher);
    edits(6, 8);
    // The file has the box at x = 50. Redoing 6, 7 and 8 in that order ends at 80; the opposite
    // order would end at 60.
    t_jpatcher *loaded = restore(file, 5);
    t_object *c = jpatcher_get_controller(loaded);
    EXPECT_EQ(xOf(loaded), 80);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 8);
    EXPECT_TRUE(jpatcher_getdirty(loaded));
    for (double x : {70, 60, 50}) {
        EXPECT_EQ(jpatchercontroller_undo(c), 0);
        EXPECT_EQ(xOf(loaded), x);
    }
    EXPECT_FALSE(jpatcher_getdirty(loaded)) << "undone to the saved state";
    edit(reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(loaded, b->b_id)), 1, 1);
    EXPECT_GT(jpatchercontroller_topserialnumber(c), 8) << "above every serial the log held";
    object_free(loaded);
}

TEST_F(Replay, ABranchBelowTheSavedStateIsUndoneBeforeTheUnsavedEdit)
{
    edits(1, 5);
    save(5);
    const std::string file = savedText(patcher);
    jpatchercontroller_undo(controller());
    jpatchercontroller_undo(controller());
    edits(6, 6);
    // The file has x = 50 and the log holds 5 and 4 as the dropped branch. Undoing those leads to
    // 30, and redoing step 6 then gives 60.
    t_jpatcher *loaded = restore(file, 5);
    EXPECT_EQ(xOf(loaded), 60);
    t_object *c = jpatcher_get_controller(loaded);
    // The branch served only to reach the starting state and is not offered as redo afterwards.
    EXPECT_FALSE(jpatchercontroller_canredo(c));
    EXPECT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(xOf(loaded), 30) << "the state the edit was made from";
    object_free(loaded);
}

TEST_F(Replay, SavedEditsUndoneBeforeTheCrashAreUndoneAgain)
{
    edits(1, 5);
    save(5);
    const std::string file = savedText(patcher);
    jpatchercontroller_undo(controller());
    jpatchercontroller_undo(controller());
    // The file has x = 50, and replay undoes 5 and 4 to reach 30. Both stay available as redo, and
    // redoing them returns to the saved, clean state.
    t_jpatcher *loaded = restore(file, 5);
    EXPECT_EQ(xOf(loaded), 30);
    t_object *c = jpatcher_get_controller(loaded);
    EXPECT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(xOf(loaded), 50);
    EXPECT_FALSE(jpatcher_getdirty(loaded));
    object_free(loaded);
}

/* A step read back from the log has records that recording never indexed: redo must still
   find the removed box's record to bring it up to date, not add a second one. */
TEST_F(Replay, ADeletionRedoneFromTheLogWalksBackAndForthAnyNumberOfTimes)
{
    makeAt(kPlainBox, 0, 60);
    const std::string file = savedText(patcher);
    t_atom a = box(b);
    ASSERT_EQ(jpatchercontroller_removeobjects(controller(), 1, &a), 0);
    // Serial 0 means that no step counts as saved, so the deletion, serial 1, is redone over a
    // file that still has both boxes.
    t_jpatcher *loaded = restore(file, 0);
    const std::string removed = savedText(loaded);
    t_object *c = jpatcher_get_controller(loaded);
    ASSERT_EQ(jpatchercontroller_topserialnumber(c), 1) << "the deletion was redone over the file";
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    const std::string restored = savedText(loaded);
    EXPECT_EQ(linklist_getsize(loaded->boxes), 2);
    // Comparing the full saved text in each round catches a duplicated box or a record that
    // drifts, even if it appears only after several walks.
    for (int walk = 1; walk <= 5; ++walk) {
        ASSERT_EQ(jpatchercontroller_redo(c), 0);
        EXPECT_EQ(savedText(loaded), removed) << "walked forward " << walk << " times";
        ASSERT_EQ(jpatchercontroller_undo(c), 0);
        EXPECT_EQ(savedText(loaded), restored) << "walked back " << walk << " times";
    }
    EXPECT_EQ(linklist_getsize(loaded->boxes), 2);
    object_free(loaded);
}

TEST_F(Replay, ALogIsNotReplayedIntoAPatcherWithAHistory)
{
    edits(1, 2);
    const std::string file = savedText(patcher);
    edits(3, 3);
    runQueues();
    t_jpatcher *loaded = patcherFromJson(file);
    t_object *c = jpatcher_get_controller(loaded);
    // This edit has to come between loading and the load notice, which is why restore() is not
    // used here. It gives the loaded patcher a history of its own with serial 1.
    edit(reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(loaded, b->b_id)), 99, 0);
    short path = 0;
    char name[512];
    jpatchercontroller_getlogfilepath(controller(), &path, name);
    const std::string copy = "stack-2001-01-01_00-00-00[8].log";
    std::ofstream(logFolder() + "/" + copy) << read(logFolder() + "/" + name);
    jpatchercontroller_setlogfilename(c, copy.c_str());
    jpatchercontroller_notifyloadfinished(c);
    // A replay would have brought in the logged steps; x = 99 and top serial 1 show that the
    // patcher kept its own.
    EXPECT_EQ(xOf(loaded), 99);
    EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
    object_free(loaded);
}

} // namespace

/*
 * Checks the preferences functions against real files: where their folder is made, which keys a
 * save keeps, drops or leaves out, when a save runs, and what becomes of a file that cannot be
 * used. The fixture points XDG_CONFIG_HOME at a temporary folder; a test may seed a file there,
 * call preferences_startup, define or set preferences, and then read the written file back. Saves
 * that follow a change run from the main queue, so a test calls drain() before it looks, while
 * preferences_savenow has written by the time it returns. Client messages, notifier values and
 * setter values are gathered in vectors at namespace level.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/zovobject.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "interfacetest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "testconsole.h"
#include "time/mainqueue.h"
#include "testatoms.h"

namespace {

namespace fs = std::filesystem;
using apptest::readFile;
using apptest::TemporaryFolder;

using zovtest::sym;

struct ClientCall {
    long message;
    short path;
};
// Filled by recordClient, which stays registered from the first test on. A test that counts calls
// has to clear this after draining, or a save still queued is counted too.
std::vector<ClientCall> g_clientCalls;

void recordClient(long message, short path) { g_clientCalls.push_back({message, path}); }

/* Each test has a preferences folder of its own under a fresh XDG_CONFIG_HOME. */
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs once in the process, so the client is added once however
        // many tests run, and one message gives one record.
        static const bool installed = [] {
            preferences_addclient(&recordClient);
            return true;
        }();
        (void)installed;
        // Runs before the variable changes, so that a save still queued from earlier work does not
        // land in this test's folder.
        drain();
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        g_clientCalls.clear();
        // The result is dropped on purpose: the call takes away rows posted earlier, so that a
        // test reads its own.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // Drained while the variable still names this test's folder, which exists until the
        // fixture is destroyed after TearDown. Restoring the variable first would send a pending
        // save to the outer configuration.
        drain();
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    }

    /* The main loop's passes, where the watcher's save runs. */
    static void drain()
    {
        // A fixed number of passes, not a wait for a condition: work that needs more than 20
        // passes to come round would be missed by the checks after it.
        for (int pass = 0; pass < 20; ++pass)
            sched_dequeue();
    }
    fs::path folder() const { return config_.path() / "Ostrand" / "Zov 7"; }
    fs::path file() const { return folder() / zov::app::preferencesFileName; }
    void writePreferences(const std::string &text) const
    {
        // An output stream does not make missing folders. The temporary stream below closes at the
        // end of its statement, so the text is in the file before preferences_startup reads it.
        fs::create_directories(folder());
        std::ofstream(file()) << text;
    }
    static long saves()
    {
        // Message 2 is the one sent for a save; a load sends 1, as the test of unknown keys shows.
        // Each comparison adds 0 or 1.
        long n = 0;
        for (const ClientCall &c : g_clientCalls)
            n += c.message == 2;
        return n;
    }

    TemporaryFolder config_;
    std::string oldConfig_;
};

TEST_F(Preferences, TheFolderIsFoundAndMadeOnlyWhenAsked)
{
    setenv("XDG_CONFIG_HOME", (config_.path() / "fresh").c_str(), 1); /* not even ~/.config yet */
    short path = 0;
    // Asking without the create flag fails and must leave the disk alone, including the missing
    // configuration root itself.
    EXPECT_NE(preferences_path(nullptr, 0, &path), 0);
    EXPECT_FALSE(fs::exists(config_.path() / "fresh"));

    ASSERT_EQ(preferences_path(nullptr, 1, &path), 0);
    fs::path made = config_.path() / "fresh" / "Ostrand" / "Zov 7";
    ASSERT_TRUE(fs::is_directory(made));
    char real[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path, "", real), 0);
    // Compares the identity of the folders and not their spelling, so a symbolic link in the
    // temporary path does not matter.
    EXPECT_TRUE(fs::equivalent(real, made)) << real;

    short again = 0;
    // This name leads to the same path number as a null name, although the folder on disk is
    // Ostrand/Zov 7. The name "Elsewhere" below becomes a folder directly under the configuration
    // root.
    EXPECT_EQ(preferences_path("Zov 7 Preferences", 0, &again), 0);
    EXPECT_EQ(again, path);
    short other = 0;
    EXPECT_EQ(preferences_path("Elsewhere", 1, &other), 0);
    EXPECT_TRUE(fs::is_directory(config_.path() / "fresh" / "Elsewhere"));
    EXPECT_NE(other, path);

    short sub = 0;
    EXPECT_EQ(preferences_subpath("sub", path, 0, &sub), -1);
    EXPECT_FALSE(fs::exists(made / "sub"));
    ASSERT_EQ(preferences_subpath("sub", path, 1, &sub), 0);
    EXPECT_TRUE(fs::is_directory(made / "sub"));
    // Once the subfolder exists the create flag makes no difference: 0 and 1 both answer the
    // number found before.
    for (short create : {0, 1}) {
        short found = 0;
        EXPECT_EQ(preferences_subpath("sub", path, create, &found), 0);
        EXPECT_EQ(found, sub);
    }
}

TEST_F(Preferences, UnknownKeysSurviveASaveAndObsoleteKeysAreDropped)
{
    // Two keys here, fallback_fontname and politeautocompletion, are obsolete and must vanish; the
    // pt_ keys are merely undefined and must come through with their values.
    writePreferences(R"({ "preferences" : { "pt_unknown" : [ 1, "two", 3.5 ], "fallback_fontname" : "Old",
        "politeautocompletion" : 1, "pt_words" : "hello world", "pt_number" : 42 } })");
    preferences_startup();
    ASSERT_EQ(g_clientCalls.size(), 1u);
    EXPECT_EQ(g_clientCalls[0].message, 1);
    t_object *zov = zov::app::zovObject();
    // An undefined key becomes an attribute of the zov object, hidden but marked for saving, and
    // that mark is what the save below relies on. An obsolete key gets no attribute at all.
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_unknown"), sym("invisible")), 1);
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_unknown"), sym("save")), 1);
    EXPECT_EQ(object_attr_get(zov, sym("fallback_fontname")), nullptr);
    t_atom number;
    ASSERT_EQ(preferences_getatomforkey("pt_number", &number), 0);
    EXPECT_EQ(atom_getlong(&number), 42);
    EXPECT_NE(preferences_getatomforkey("pt_absent", &number), 0);

    preferences_savenow();
    std::string text = readFile(file());
    // The list keeps the type of each element: 1 stays an integer, "two" a string and 3.5 a float.
    EXPECT_NE(text.find("\"pt_unknown\" : [ 1, \"two\", 3.5 ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"pt_words\" : \"hello world\""), std::string::npos) << text;
    EXPECT_EQ(text.find("fallback_fontname"), std::string::npos) << text;
    EXPECT_EQ(text.find("politeautocompletion"), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start, so this tests how the file
    // begins.
    EXPECT_EQ(text.rfind("{\n\t\"preferences\" : \t{", 0), 0u) << text;
}

TEST_F(Preferences, KeysFollowTheOrderOfTheAttributeTable)
{
    // Zeta is defined before alpha, so a writer that sorted the keys by name would fail the order
    // check.
    preferences_define("pt_order_zeta", "long", "Zeta", "number", "Test", 0, nullptr, nullptr, 0);
    preferences_define("pt_order_alpha", "long", "Alpha", "number", "Test", 0, nullptr, nullptr, 0);
    preferences_savenow();
    std::string text = readFile(file());
    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(zov::app::zovObject(), &count, &names), 0);
    std::size_t last = 0;
    for (long i = 0; i < count; ++i) {
        // The quotes and the colon make this match a whole key and not part of a longer name.
        // Attributes that are not saved are not found and are skipped.
        std::size_t at = text.find("\"" + std::string(names[i]->s_name) + "\" :");
        if (at == std::string::npos)
            continue;
        // Positions must rise strictly. The first key passes against 0 because the file opens with
        // its "preferences" header.
        EXPECT_GT(at, last) << names[i]->s_name;
        last = at;
    }
    // The array of names belongs to the caller; the symbols in it do not.
    sysmem_freeptr(names);
    // Without this the loop would also pass if no key had been written.
    EXPECT_NE(text.find("pt_order_zeta"), std::string::npos);
}

TEST_F(Preferences, WithoutAFileKeysAnswerMinusOne)
{
    preferences_startup();
    t_atom a;
    EXPECT_EQ(preferences_getatomforkey("pt_number", &a), -1);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Preferences, ABurstOfChangesWritesOnceAndUnsavedPreferencesNever)
{
    preferences_define("pt_saved", "long", "Saved", "number", "Test", 0, nullptr, nullptr, 0);
    preferences_define("pt_unsaved", "long", "Unsaved", "number", "Test", 0, nullptr, nullptr,
                       PREFERENCES_FLAGS_DONTSAVE);
    // Lets anything the definitions queued run first, so the count starts from zero. The check for
    // a missing file below also shows that defining alone writes nothing.
    drain();
    g_clientCalls.clear();

    preferences_setlong("pt_unsaved", 5);
    drain();
    EXPECT_EQ(saves(), 0);
    EXPECT_FALSE(fs::exists(file()));

    // Three changes before the queue runs make one save, which holds the last value, 3.
    for (t_atom_long v : {1, 2, 3})
        preferences_setlong("pt_saved", v);
    drain();
    EXPECT_EQ(saves(), 1);
    std::string text = readFile(file());
    EXPECT_NE(text.find("\"pt_saved\" : 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("pt_unsaved"), std::string::npos) << text;
}

TEST_F(Preferences, AFailedSaveKeepsTheOldFileAndPostsTheError)
{
    preferences_define("pt_failing", "long", "Failing", "number", "Test", 0, nullptr, nullptr, 0);
    preferences_setlong("pt_failing", 1);
    drain();
    const std::string before = readFile(file());
    ASSERT_NE(before.find("\"pt_failing\" : 1"), std::string::npos);
    zovtest::consoleLines();

    /* A read-only folder stops everyone but root; a folder in the file's place stops root too. */
    const bool root = geteuid() == 0;
    if (root) {
        // A folder that is not empty cannot be opened for writing or replaced by a rename, even by
        // root.
        fs::remove(file());
        fs::create_directories(file() / "inside");
    } else {
        chmod(folder().c_str(), 0555);
    }
    preferences_setlong("pt_failing", 2);
    drain();
    // Comes before the fatal assertions, so that a failure does not leave a read-only folder that
    // cannot be cleaned up.
    chmod(folder().c_str(), 0755);
    auto lines = zovtest::consoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().kind, 1);
    EXPECT_EQ(lines.back().text.rfind("error ", 0), 0u) << lines.back().text;
    EXPECT_NE(lines.back().text.find(" writing zovpreferences.zovpref"), std::string::npos) << lines.back().text;
    if (root)
        EXPECT_TRUE(fs::is_directory(file() / "inside"));
    else
        EXPECT_EQ(readFile(file()), before);
    // The listing does not descend, so in the root case it shows the folder in the file's place
    // and not "inside".
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{zov::app::preferencesFileName}) << "no temporary is left";
}

TEST_F(Preferences, AFileThatDoesNotReadAsPreferencesIsMovedAsideAndThenReplaced)
{
    // The four ways to be unusable: broken JSON, an empty file, no "preferences" key, and a
    // "preferences" value that is not a dictionary.
    for (const char *text : {"{{ not json", "", R"({ "other" : { "a" : 1 } })", R"({ "preferences" : 5 })"}) {
        // Removes the copy from the round before, so the checks below see the one this round moves
        // aside.
        fs::remove(folder() / zov::app::unreadablePreferencesFileName);
        writePreferences(text);
        zovtest::consoleLines();
        preferences_startup();
        EXPECT_FALSE(fs::exists(file())) << text;
        EXPECT_EQ(readFile(folder() / zov::app::unreadablePreferencesFileName), text);
        bool told = false;
        for (const zovtest::Line &line : zovtest::consoleLines())
            told = told || line.text.find(zov::app::unreadablePreferencesFileName) != std::string::npos;
        EXPECT_TRUE(told) << text;
        // The next save writes a fresh file under the usual name and must leave the moved copy as
        // it is.
        preferences_savenow();
        EXPECT_EQ(readFile(file()).rfind("{\n\t\"preferences\" : \t{", 0), 0u) << text;
        EXPECT_EQ(readFile(folder() / zov::app::unreadablePreferencesFileName), text);
    }
}

// The storage of the option itself: preferences_defineoption is given its address, so it has to
// outlive the definition.
char g_option = 0;
std::vector<t_atom_long> g_notified;

void optionNotifier(t_object *, t_atom_long value) { g_notified.push_back(value); }

TEST_F(Preferences, AnOptionLivesInItsOwnersByteAndCarriesItsAttributeAttributes)
{
    t_object *attr = preferences_defineoption("pt_option", "Show Things", "General", &g_option,
                                              zov::asMethod(&optionNotifier), PREFERENCES_FLAGS_INVISIBLE);
    ASSERT_NE(attr, nullptr);
    preferences_setchar("pt_option", 1);
    EXPECT_EQ(g_option, 1);
    EXPECT_EQ(g_notified, std::vector<t_atom_long>{1});
    // Written behind the preference's back: reading it must give -3, which shows that no separate
    // copy is kept and that the sign survives.
    g_option = -3;
    EXPECT_EQ(preferences_getchar("pt_option"), -3);

    t_object *zov = zov::app::zovObject();
    struct Expected {
        const char *which;
        t_symbol *value;
    };
    // The label is expected with quotation marks inside the symbol, the one-word category without.
    for (const Expected &e : {Expected{"style", sym("onoff")}, Expected{"label", sym("\"Show Things\"")},
                              Expected{"category", sym("General")}})
        EXPECT_EQ(object_attr_getsym(object_attr_get(zov, sym("pt_option")), sym(e.which)), e.value) << e.which;
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_option"), sym("invisible")), 1);
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_option"), sym("save")), 1);

    /* redefined visible and unsaved */
    preferences_defineoption("pt_option", "Show", "General", &g_option, nullptr, PREFERENCES_FLAGS_DONTSAVE);
    // The new flags replace the old ones and are not added to them: invisible goes from 1 to 0,
    // and so does save.
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_option"), sym("invisible")), 0);
    EXPECT_EQ(object_attr_attr_getlong(zov, sym("pt_option"), sym("save")), 0);
}

std::vector<t_atom_long> g_pushed;

t_zov_err laterSetter(t_object *, t_object *, long argc, t_atom *argv)
{
    // A call without arguments is noted as -1, so it shows up in the comparison instead of reading
    // a missing atom.
    g_pushed.push_back(argc > 0 ? atom_getlong(argv) : -1);
    return 0;
}

TEST_F(Preferences, APreferenceDefinedAfterTheRestoreGetsItsValueThroughItsSetter)
{
    // The file is read before pt_later is defined. Its 7 is held until the definition, which
    // passes it to the setter at once; the later change to 9 takes the same way.
    writePreferences(R"({ "preferences" : { "pt_later" : 7 } })");
    preferences_startup();
    preferences_define("pt_later", "long", "Later", "number", "Test", 0, nullptr,
                       zov::asMethod(&laterSetter), 0);
    EXPECT_EQ(g_pushed, std::vector<t_atom_long>{7});
    preferences_setlong("pt_later", 9);
    EXPECT_EQ(g_pushed, (std::vector<t_atom_long>{7, 9}));
}

TEST_F(Preferences, OtherDictionariesLiveInTheSameFolder)
{
    apptest::JsonDictionary d(R"({ "window" : [ 10, 20, 300, 400 ], "name" : "console" })");
    ASSERT_EQ(preferences_writedictionary(d.d, "pt_window.json"), 0);
    EXPECT_TRUE(fs::exists(folder() / "pt_window.json"));
    t_dictionary *back = nullptr;
    ASSERT_EQ(preferences_readdictionary("pt_window.json", &back), 0);
    ASSERT_NE(back, nullptr);
    t_symbol *name = nullptr;
    dictionary_getsym(back, sym("name"), &name);
    EXPECT_EQ(name, sym("console"));
    // The dictionary read back belongs to the caller.
    object_free(back);
}

TEST_F(Preferences, FontNames)
{
    EXPECT_EQ(preferences_getdefaultfontname(), sym("Arial"));
    EXPECT_EQ(preferences_getdefaultfontsize(), 12.0);
    EXPECT_EQ(preferences_getsystemfontname(), sym("Lato Regular"));
    // The first argument picks Heavy and the second Italic; both together join the two.
    EXPECT_EQ(preferences_getsystemfontname_style(1, 0), sym("Lato Heavy"));
    EXPECT_EQ(preferences_getsystemfontname_style(0, 1), sym("Lato Italic"));
    EXPECT_EQ(preferences_getsystemfontname_style(1, 1), sym("Lato Heavy Italic"));
}

} // namespace

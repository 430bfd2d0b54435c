/* The external loader against real bundles: the test externals are built beside this program
   and laid out as "<name>.zvo/Contents/Linux/<name>.so" in a fresh folder per test. */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/externals.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/bundle.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "filestest.h"

namespace {

namespace fs = std::filesystem;
using zovtest::Line;

// Folder of the built test libraries, set by the build; each is copied from here under the name of
// the bundle that needs it.
const std::string kBuilt = ZOV_TEST_EXTERNALS;

// Gives each test its own folder of bundles and the id of that folder, which the loader calls take
// together with a file name.
class Externals : public zovtest::FilesTest {
protected:
    // Runs once before the first test, since SetUp already drives the queues through
    // runLowPriorityPass.
    static void SetUpTestSuite() { zov::time::startScheduling(); }

    void SetUp() override
    {
        FilesTest::SetUp();
        // Counts across the tests of one run, giving externals1, externals2 and so on. A fresh
        // path matters because both the failure table and the system's loader know a library by
        // its path.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/externals" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = zovtest::folderId(folder);
        // Finishes work left queued by an earlier test, then empties the console, so the test sees
        // only its own lines.
        runLowPriorityPass();
        zovtest::consoleLines();
    }

    /* "<name>.zvo" holding the built library as its executable; no library: no executable. */
    std::string layBundle(const std::string &name, const std::string &built, const std::string &suffix = ".zvo")
    {
        const std::string bundle = folder + "/" + name + suffix;
        // The folders are made even when no library is given, so such a bundle exists and lacks
        // just its executable.
        fs::create_directories(bundle + "/Contents/Linux");
        if (!built.empty())
            fs::copy_file(kBuilt + "/" + built + ".so", bundle + "/Contents/Linux/" + name + ".so");
        return name + suffix;
    }

    /* What the main thread does once its current work is finished. */
    static void runLowPriorityPass()
    {
        // Work that queues more work while it runs gets its turn in a later round; ten rounds are
        // ample for these tests.
        for (int i = 0; i < 10; ++i) {
            sched_dequeue();
            sysqelem_dequeue();
        }
    }

    // The name as the path layer spells it, for comparison with posted texts.
    std::string fullName(const std::string &file) const
    {
        char full[MAX_PATH_CHARS];
        EXPECT_EQ(path_topathname(id, file.c_str(), full), 0);
        return full;
    }

    std::string folder;
    short id = 0;
};

// Follows one good load from end to end. The library posts what it saw during the call, so the
// expected text proves that "#I" held the class name, that a bundle was passed and that the
// install path was this folder's id.
TEST_F(Externals, ExtMainRegistersItsClassInsideAnInstallOfTheBundlesFolder)
{
    const std::string file = layBundle("zovalpha", "extmain");
    ASSERT_EQ(external_load(file.c_str(), id, gensym("zovalpha")), 0);
    const std::string expected = "ext_main: zovalpha, bundle given, path " + std::to_string(id);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_POST, expected}}));
    t_class *c = class_findbyname(gensym("box"), gensym("zovalpha"));
    ASSERT_NE(c, nullptr);
    // The class keeps the folder it was loaded from, though class_register was never told it.
    EXPECT_EQ(class_getpath(c), id);
    // "#I" is bound only while the entry point runs; a leftover binding would give later code a
    // stale name.
    EXPECT_EQ(gensym("#I")->s_thing, nullptr);
}

// The library defines "main" and no "ext_main", so its post can only come from the fallback.
TEST_F(Externals, MainIsTheEntryPointWhenExtMainIsMissing)
{
    const std::string file = layBundle("zovbeta", "mainonly");
    EXPECT_EQ(external_load(file.c_str(), id, gensym("zovbeta")), 0);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"main: zovbeta, bundle given"});
}

// Each case fails at a different point: no entry point, an unresolved symbol, a file that is no
// library, or no file at all. All must answer -1, register no class and post two lines, the report
// and then the loader's own text.
TEST_F(Externals, BrokenBundlesReportOnceWithTheLoadersText)
{
    struct Case {
        const char *name;
        const char *built; // "" lays no executable; "text" a file that is no library
        const char *report;
        const char *loaderText;
    } cases[] = {
        {"zovnoentry", "noentry", "%s: unable to load extern, object has no function named 'ext_main' or 'main' ",
         "undefined symbol: main"},
        {"zovundefined", "undefinedsymbol", "%s: unable to load object bundle executable",
         "undefined symbol: zovtest_defined_nowhere"},
        {"zovtext", "text", "%s: unable to load object bundle executable", "zovtext.so"},
        {"zovempty", "", "%s: unable to load object bundle executable", "zovempty.so"},
    };
    for (const Case &c : cases) {
        std::string file;
        // The bundle is laid without an executable first, and the text file then takes its place
        // under the name the loader looks for.
        if (std::string(c.built) == "text") {
            file = layBundle(c.name, "");
            zovtest::writeFile(folder + "/" + file + "/Contents/Linux/" + c.name + ".so", "not a library\n");
        } else {
            file = layBundle(c.name, c.built);
        }
        EXPECT_EQ(external_load(file.c_str(), id, gensym(c.name)), -1) << c.name;
        std::vector<Line> lines = zovtest::consoleLines();
        // Stops the test on a wrong count, because both lines are indexed below.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        char report[256];
        // The report is itself the format, with the class name filled in: "zovtext: unable to load
        // object bundle executable".
        snprintf(report, sizeof report, c.report, c.name);
        EXPECT_EQ(lines[0], (Line{CONSOLE_ERROR, report}));
        EXPECT_EQ(lines[1].text.substr(0, 1), " ") << c.name;
        // Only a part is searched for, since the rest of the loader's text holds paths and wording
        // that depend on the system.
        EXPECT_NE(lines[1].text.find(c.loaderText), std::string::npos) << lines[1].text;
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(c.name)), nullptr) << c.name;
    }
}

TEST_F(Externals, AFailedExternalIsReportedOnceUntilTheLowPriorityPass)
{
    const std::string file = layBundle("zovtwice", "undefinedsymbol");
    // Two boxes naming it in one load.
    EXPECT_EQ(external_load(file.c_str(), id, gensym("zovtwice")), -1);
    // Fails like the first attempt but posts nothing, because the file is already in the failure
    // table.
    EXPECT_EQ(external_load(file.c_str(), id, gensym("zovtwice")), -1);
    std::vector<std::string> texts = zovtest::consoleTexts();
    // Two lines for two attempts: the report and the loader's text, both from the first.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "zovtwice: unable to load object bundle executable");
    EXPECT_TRUE(external_loadfailcheck(id, file.c_str()));

    // Empties the failure table, so the next attempt is reported in full again and a repaired
    // external would get another chance.
    runLowPriorityPass();
    EXPECT_FALSE(external_loadfailcheck(id, file.c_str()));
    EXPECT_EQ(external_load(file.c_str(), id, gensym("zovtwice")), -1);
    EXPECT_EQ(zovtest::consoleTexts().size(), 2u);
}

TEST_F(Externals, TheFailureTableIsKeyedByTheFilesFullPath)
{
    zovtest::writeFile(folder + "/one.zvo", "");
    zovtest::writeFile(folder + "/two.zvo", "");
    // The same file name in the parent folder: it must not count as failed when only the one in
    // the test's folder is.
    zovtest::writeFile(zovtest::real("/Users/someone/one.zvo"), "");
    external_loadfailset(id, "one.zvo");
    EXPECT_TRUE(external_loadfailcheck(id, "one.zvo"));
    EXPECT_FALSE(external_loadfailcheck(id, "two.zvo"));
    EXPECT_FALSE(external_loadfailcheck(zovtest::folderId(zovtest::real("/Users/someone")), "one.zvo"));
    // Clears the table at once, without waiting for the low-priority pass.
    external_loadfailclear();
    EXPECT_FALSE(external_loadfailcheck(id, "one.zvo"));
}

TEST_F(Externals, FilesThatAreNoExternalBundles)
{
    // The literal is split because a hex escape takes every hex digit that follows: written as
    // one, it would swallow the E of "ELF".
    zovtest::writeFile(folder + "/plain.so", "\x7f" "ELF");
    EXPECT_EQ(external_load("plain.so", id, gensym("plain")), -1);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_ERROR, "plain.so: unknown external object type"}}));

    // A package of another suffix and type is refused silently; a missing file answers the
    // file system's error.
    const std::string app = layBundle("zovapp", "extmain", ".app");
    EXPECT_EQ(external_load(app.c_str(), id, gensym("zovapp")), -1);
    EXPECT_NE(external_load("missing.zvo", id, gensym("missing")), 0);
    // Covers both calls above: neither the refused package nor the missing file may post anything.
    EXPECT_TRUE(zovtest::consoleLines().empty());
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("zovapp")), nullptr);
}

// Two refusals with different causes: a non-null memory pointer is turned down whatever it holds,
// and without one the name must lead to a folder, which the empty file is not.
TEST_F(Externals, BundleLoadsRefuseMemoryAndFoldersThatAreNoBundles)
{
    char memory[4] = {};
    EXPECT_EQ(external_bundleload(memory, "zovmem.zvo", gensym("zovmem"), id), -1);
    zovtest::writeFile(folder + "/zovfile.zvo", "");
    EXPECT_EQ(external_bundleload(nullptr, "zovfile.zvo", gensym("zovfile"), id), -1);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_ERROR, "can't load extern zovmem.zvo from memory"},
                                                          {CONSOLE_ERROR, "zovfile: unable to create object bundle"}}));
    EXPECT_TRUE(external_loadfailcheck(id, "zovfile.zvo"));
}

// The answer is 0 with the switch off or on; the switch only decides whether a line is posted.
// That line names "old" by its full path and "packed" by its bare name.
TEST_F(Externals, OldCodeFragmentsAreNeverLoaded)
{
    zovtest::writeFile(folder + "/old", "");
    g_zov_nocfmload = 0;
    EXPECT_EQ(external_fragload(nullptr, "old", nullptr, id), 0);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    g_zov_nocfmload = 1;
    EXPECT_EQ(external_fragload(nullptr, "old", nullptr, id), 0);
    EXPECT_EQ(external_fragload(nullptr, "packed", nullptr, 3), 0);
    // A global of the whole program, so it is set back before the checks and later tests start
    // from 0.
    g_zov_nocfmload = 0;
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{fullName("old") + ": loading old CFM externals disabled",
                                                                 "packed: loading old CFM externals disabled"}));
}

// Nothing is installed and the answer is 0; the call shows only as a line of the bug kind.
TEST_F(Externals, ForceInstallIsNoLongerSupported)
{
    EXPECT_EQ(force_install("anything"), 0);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_BUG, "force_install: no longer supported"}}));
}

TEST_F(Externals, BoxClassesAreFoundByNameWithoutRegardToCase)
{
    const std::string file = layBundle("zovgamma", "extmain");
    ASSERT_EQ(external_load(file.c_str(), id, gensym("zovgamma")), 0);
    short found = 0;
    t_object *made = static_cast<t_object *>(auxtable_search(&found, gensym("ZovGamma"), 0, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(object_classname(made), gensym("zovgamma"));
    // The search made a new object, which the caller must free.
    object_free(made);
    made = static_cast<t_object *>(auxtable_checkname("ZOVGAMMA", 0, nullptr));
    ASSERT_NE(made, nullptr);
    object_free(made);
    // The answer is the symbol in its registered spelling, not the one asked for.
    EXPECT_EQ(auxtable_checksym(gensym("zovGAMMA")), gensym("zovgamma"));

    EXPECT_EQ(auxtable_search(&found, gensym("zovnosuchclass"), 0, nullptr), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(auxtable_checksym(gensym("zovnosuchclass")), nullptr);
    g_zov_memislow = 1;
    // When memory is low the class is still found but no object is made. found was 0 after the
    // failed search above, so the 1 checked below comes from this call.
    EXPECT_EQ(auxtable_search(&found, gensym("zovgamma"), 0, nullptr), nullptr);
    g_zov_memislow = 0;
    EXPECT_EQ(found, 1);
}

// For "Contents/zovdelta.zvo" the library's path holds "Contents" twice. Going by the last one
// gives the bundle; going by the first would give the test's folder. "MyContents" checks a folder
// whose name merely ends in that word.
TEST_F(Externals, TheBundleOfCodeIsTheFolderAboveTheLastContents)
{
    struct Case {
        const char *bundle; // inside the test's folder
        const char *expected;
    } cases[] = {
        {"zovdelta.zvo", "zovdelta.zvo"},
        {"Contents/zovdelta.zvo", "Contents/zovdelta.zvo"},
        {"MyContents/zovdelta.zvo", "MyContents/zovdelta.zvo"},
    };
    for (const Case &c : cases) {
        const std::string executable = folder + "/" + c.bundle + "/Contents/Linux/zovdelta.so";
        fs::create_directories(fs::path(executable).parent_path());
        fs::copy_file(kBuilt + "/noentry.so", executable);
        void *library = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // Any address inside the library will do; the lookup starts from the code and finds the
        // file it was loaded from.
        void *bundle = GetCurrentlyExecutingBundleOfFunction(dlsym(library, "zovtest_noentry_value"));
        ASSERT_NE(bundle, nullptr) << c.bundle;
        auto *record = static_cast<zov::platform::Bundle *>(bundle);
        // Links in the expected path are resolved, since the record holds the real one.
        EXPECT_EQ(zov::platform::bundleFolder(record), fs::canonical(folder + "/" + c.expected).string());
        // The caller holds the returned record and must release it.
        zov::platform::bundleRelease(record);
    }
    // This program's code lies in no bundle.
    EXPECT_EQ(GetCurrentlyExecutingBundleOfFunction(reinterpret_cast<const void *>(&external_load)), nullptr);
}

TEST_F(Externals, CapturedErrorOutputIsPostedLineByLineInPieces)
{
    install_openredirect();
    // One write covers the edge cases: the blank line posts nothing, the 300 characters are split
    // into pieces of 255 and 45, and the last line is posted although no line feed ends it. Each
    // piece starts with a space.
    fprintf(stderr, "first\n\n%s\nlast", std::string(300, 'x').c_str());
    // The capture must be closed before it is posted, so that all of the text is in it and later
    // errors go to the usual output again.
    install_closeredirect();
    install_postredirect();
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_POST, " first"},
                                                          {CONSOLE_POST, " " + std::string(255, 'x')},
                                                          {CONSOLE_POST, " " + std::string(45, 'x')},
                                                          {CONSOLE_POST, " last"}}));
    // The capture was removed with its posting: nothing is posted twice.
    install_postredirect();
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(Externals, AFunctionOfABundleByItsRealPath)
{
    const std::string file = layBundle("zovwatcher", "noentry");
    method found = zov::files::bundleFunctionAt((folder + "/" + file).c_str(), "zovtest_noentry_value");
    ASSERT_NE(found, nullptr);
    // The function must be called through its true type, int (*)(), so the found pointer is cast
    // back to that before the call; 7 is what the library returns.
    EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(found))(), 7);
    // A bundle that loads but lacks the function answers null, just as a missing bundle does.
    EXPECT_EQ(zov::files::bundleFunctionAt((folder + "/" + file).c_str(), "ext_main"), nullptr);
    EXPECT_EQ(zov::files::bundleFunctionAt((folder + "/missing.zvo").c_str(), "zovtest_noentry_value"), nullptr);
}

} // namespace

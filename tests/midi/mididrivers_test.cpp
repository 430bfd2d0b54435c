/* Driver bundles in a "mididrivers" folder on the search path, as start-up finds them: each
   bundle is made with "#SM_DI" bound to the registry, asked "mididriverinfo", and added, set
   up and given its preference file when it accepts. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "midi/sysmidiinternal.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

// Each case lays its own temporary folder of bundles and puts it on the search path; TearDown
// undoes that and deletes the ports the bundles made. Loaded drivers cannot be taken back, so the
// cases compare driver counts with the count taken just before loading.
class MidiDrivers : public zovtest::MidiTest {
protected:
    void TearDown() override
    {
        /* The bundles' drivers stay loaded for the run, as drivers do; their ports go. */
        sysmidi_iterate([](t_midiport *p, void *) { p->p_marked = bundlePort(p); }, nullptr, 1);
        // The pass above sets the mark on each input port either way, so a stale mark cannot take
        // a port that belongs to someone else.
        sysmidi_deletemarked(1);
        // Zero means that layDrivers never got as far as registering a folder. The path entry goes
        // before the files it leads to.
        if (searchFolder_)
            path_removepath(searchFolder_);
        fs::remove_all(root_);
        removePrefsFile("midi@zovdriverone.txt");
        MidiTest::TearDown();
    }

    static bool bundlePort(const t_midiport *p)
    {
        const std::string name = p->p_name->s_name;
        // Matches at the start of the name only. The bundles name their ports after themselves, as
        // in "zovdriverone saw the registry", so the prefix finds them.
        return name.rfind("zovdriver", 0) == 0;
    }

    /* "mididrivers/<name>.zvo/Contents/Linux/<name>.so" for each name, beside a text file,
       with the folder on the search path. */
    void layDrivers(const std::vector<std::string> &names)
    {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/zovmididrivers.XXXXXX";
        root_ = mkdtemp(pattern);
        const std::string folder = root_ + "/mididrivers";
        fs::create_directories(folder);
        for (const std::string &name : names) {
            const std::string bundle = folder + "/" + name + ".zvo/Contents/Linux";
            fs::create_directories(bundle);
            // The same library is copied under each name; the name it is loaded by decides whether
            // it accepts, refuses or stays mute.
            fs::copy_file(ZOV_TEST_DRIVER, bundle + "/" + name + ".so");
        }
        std::ofstream(folder + "/notes.txt") << "not a driver\n";
        t_fsref ref;
        // A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop their own case as well.
        ASSERT_TRUE(zov::files::fsrefFromRealPath(folder, true, &ref));
        searchFolder_ = path_fromfsref(&ref);
        ASSERT_NE(searchFolder_, 0);
        path_addpath(searchFolder_, 0, 0);
    }

    std::string root_;
    short searchFolder_ = 0;
};

TEST_F(MidiDrivers, BundlesThatAcceptAreAddedSetUpAndGivenTheirPreferences)
{
    ASSERT_NO_FATAL_FAILURE(layDrivers({"zovdriverone", "zovdriverrefused", "zovdrivermute"}));
    // Written before loading, because the file is read as part of it. It is found by the driver's
    // name and gives the port abbreviation 4, which is checked below.
    writePrefsFile("midi@zovdriverone.txt", "zov midi driverselect \"\";\n"
                                            "#SM portabbrev innum \"zovdriverone saw the registry\" 4;\n");
    const size_t before = zov::midi::drivers().size();
    zovtest::consoleTexts();
    zov::midi::loadDriverFolder(sysmidi_getinstance());

    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{}) << "refused and silent bundles are skipped without a word";
    // The binding lasts no longer than the loading; afterwards the symbol must point at nothing.
    EXPECT_EQ(gensym("#SM_DI")->s_thing, nullptr);
    const std::vector<t_object *> all = zov::midi::drivers();
    ASSERT_EQ(all.size(), before + 1) << "only the bundle that accepts is added";
    EXPECT_EQ(zov::midi::asDriver(all.back())->d_name, gensym("zovdriverone"));

    t_midiport *port = sysmidi_nametoport(gensym("zovdriverone saw the registry"), 1);
    ASSERT_NE(port, nullptr) << "set up with the registry reachable while it was made";
    EXPECT_EQ(port->p_driver, all.back());
    EXPECT_EQ(port->p_abbrev, 4) << "its preference file was read after setup";
    // A bundle that was set up would have made a port with one of two endings, depending on
    // whether it saw the registry, so both are looked for to show that setup never ran.
    for (const char *other : {"zovdriverrefused", "zovdrivermute"}) {
        for (const char *suffix : {" saw the registry", " saw nothing"})
            EXPECT_EQ(sysmidi_nametoport(gensym((std::string(other) + suffix).c_str()), 1), nullptr) << other;
    }
}

TEST_F(MidiDrivers, AFolderOfNoBundlesAddsNothing)
{
    // The folder still holds notes.txt, so the loader has something to pass over.
    ASSERT_NO_FATAL_FAILURE(layDrivers({}));
    const size_t before = zov::midi::drivers().size();
    zov::midi::loadDriverFolder(sysmidi_getinstance());
    EXPECT_EQ(zov::midi::drivers().size(), before);
}

} // namespace

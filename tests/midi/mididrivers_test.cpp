/* Driver bundles found in a "mididrivers" folder: each bundle is made with "#SM_DI" bound to the
   registry, asked "mididriverinfo", and added when it accepts. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

class MidiDrivers : public zovtest::MidiTest {
protected:
    void TearDown() override
    {
        sysmidi_iterate([](t_midiport *p, void *) { p->p_marked = p->p_driver != driver() && p->p_driver &&
                                                                  reinterpret_cast<t_mididriver *>(p->p_driver)->d_name != gensym("coremidi"); },
                        nullptr, 1);
        sysmidi_deletemarked(1);
        fs::remove_all(folder_);
        MidiTest::TearDown();
    }
    /* "<name>.zvo/Contents/Linux/<name>.so" holding the test driver, in a fresh folder. */
    short layDrivers(const std::vector<std::string> &names)
    {
        char pattern[] = "/tmp/zovmididrivers.XXXXXX";
        folder_ = mkdtemp(pattern);
        for (const std::string &name : names) {
            const std::string bundle = folder_ + "/" + name + ".zvo/Contents/Linux";
            fs::create_directories(bundle);
            fs::copy_file(ZOV_TEST_DRIVER, bundle + "/" + name + ".so");
        }
        std::ofstream(folder_ + "/notes.txt") << "not a driver\n";
        t_fsref ref;
        EXPECT_TRUE(zov::files::fsrefFromRealPath(folder_, true, &ref));
        return path_fromfsref(&ref);
    }
    std::string folder_;
};

TEST_F(MidiDrivers, BundlesThatAcceptAreAddedAndSetUp)
{
    const short path = layDrivers({"zovdriverone", "zovdriverrefused"});
    ASSERT_NE(path, 0);
    zovtest::consoleTexts();
    sysmidi_tryfolder(sysmidi_getinstance(), path);
    for (const std::string &l : zovtest::consoleTexts())
        ADD_FAILURE() << l;
    for (long i = 0; t_midiport *p = sysmidi_indextoport(i, 1); ++i)
        fprintf(stderr, "DBG port %s\n", p->p_name->s_name);
    EXPECT_NE(sysmidi_nametoport(gensym("zovdriverone saw the registry"), 1), nullptr);
    EXPECT_EQ(sysmidi_nametoport(gensym("zovdriverrefused saw the registry"), 1), nullptr) << "a refused driver is not set up";
    EXPECT_EQ(gensym("#SM_DI")->s_thing, nullptr);
    t_midiport *port = sysmidi_nametoport(gensym("zovdriverone saw the registry"), 1);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(reinterpret_cast<t_mididriver *>(port->p_driver)->d_name, gensym("zovdriverone"));
}

} // namespace

/* Packed externals: the bundle written from its parts or from its zip, the loads a recording
   loader sees, and the collectives whose code is never loaded. */
#include "collectivetest.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <filesystem>

#include "collectives/collectiveinternal.h"
#include "files/pathnames.h"
#include "kernel/consolesink.h"

namespace {

using zovtest::listing;

using zovtest::code;
using zovtest::EntrySpec;
using zovtest::MemoryCollective;

struct Load {
    std::string name, folder;
};
std::vector<Load> g_loads;

// The path number is turned into a folder name during the call, so that the test can read the
// bundle from there later. Returning 0 reports a successful load, although no code is opened.
short recordingLoader(const char *name, t_symbol *, short path)
{
    char folder[4096] = {};
    path_toabsolutesystempath(path, "", folder);
    g_loads.push_back({name, folder});
    return 0;
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>> &members)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream, so the streams are not deleted here. The stream
    // copies the bytes, and the default time is fixed, so no member carries the moment of the run.
    for (const auto &[name, data] : members)
        builder.addEntry(new juce::MemoryInputStream(data.data(), data.size(), true), 9, juce::String::fromUTF8(name.c_str()),
                         juce::Time());
    juce::MemoryOutputStream out;
    EXPECT_TRUE(builder.writeToStream(out, nullptr));
    // The length is passed because a zip contains zero bytes, at which a plain C string would end.
    return std::string(static_cast<const char *>(out.getData()), out.getDataSize());
}

class PackedExternals : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_loads.clear();
        zov::collectives::setBundleLoader(&recordingLoader);
    }
    // The loader is global, so the recording one must not stay behind for other tests.
    void TearDown() override { zov::collectives::setBundleLoader(nullptr); }

    // Each test uses its own folder name, so a listing shows just the bundles that this test
    // wrote.
    std::string destination(const char *name)
    {
        const std::string folder = zovtest::real(std::string("/externals-out/") + name);
        zovtest::makeFolders(folder);
        return folder;
    }
};

TEST_F(PackedExternals, PartsBecomeABundleTheLoaderOpens)
{
    // The parts are tied to their external by name: the external's name without its extension, a
    // slash, then the role of the part. The external's own entry holds no data.
    MemoryCollective m(zovtest::writtenCollective({{"Thing.zvo", "", code("iLaX")},
                                                   {"Thing/executable", "ELF", code("TEXT")},
                                                   {"Thing/plist", "<plist/>", code("TEXT")},
                                                   {"Thing/resource", "res", code("TEXT")},
                                                   {"Thing/resfile/Icon.PNG", "png", code("TEXT")}}));
    ASSERT_NE(m.x, nullptr);
    const std::string out = destination("parts");
    t_xpcentry *e = xpcoll_gettypenamedentry(m.x, "thing.zvo", code("iLaX"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(xpcoll_writemachoextern(m.x, e, "Thing.zvo", "Thing.zvo", zovtest::folderId(out), 0), 0);
    // The executable becomes Linux/Thing.so, the plist becomes Info.plist and brings PkgInfo with
    // it, and the resource becomes Resources/Thing.rsrc. A "resfile" part goes to Resources under
    // its own name, which is written in lower case: Icon.PNG arrives as icon.png.
    EXPECT_EQ(listing(out), (std::vector<std::string>{"Thing.zvo", "Thing.zvo/Contents", "Thing.zvo/Contents/Info.plist",
                                                      "Thing.zvo/Contents/Linux", "Thing.zvo/Contents/Linux/Thing.so",
                                                      "Thing.zvo/Contents/PkgInfo", "Thing.zvo/Contents/Resources",
                                                      "Thing.zvo/Contents/Resources/Thing.rsrc",
                                                      "Thing.zvo/Contents/Resources/icon.png"}));
    // PkgInfo is eight bytes: the four-letter type followed by four question marks.
    EXPECT_EQ(zovtest::readFile(out + "/Thing.zvo/Contents/PkgInfo"), "iLaX????");
    EXPECT_EQ(zovtest::readFile(out + "/Thing.zvo/Contents/Linux/Thing.so"), "ELF");
    // Parts are told apart from the external itself, whose entry is not a sub-file.
    EXPECT_TRUE(xpcentry_ismachosubfile(xpcoll_getnamedentry(m.x, "thing/plist")));
    EXPECT_FALSE(xpcentry_ismachosubfile(e));

    ASSERT_EQ(xpcoll_writemachoextern(m.x, e, "Thing.zvo", "Thing.zvo", zovtest::folderId(out), 0), 0);
    const std::vector<std::string> after = listing(out);
    // Names without a slash are the top level of the folder, so this counts the bundles and not
    // their contents.
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string &n) { return n.find('/') == std::string::npos; }),
              2)
        << "a bundle of that name already there gives a second folder";
}

TEST_F(PackedExternals, AMissingPlistWritesNeitherInfoNorPkgInfoAndAMissingExecutableFails)
{
    MemoryCollective m(zovtest::writtenCollective(
        {{"Bare.zvo", "", code("iLaX")}, {"Bare/executable", "ELF", code("TEXT")}, {"None.zvo", "", code("iLaX")}}));
    ASSERT_NE(m.x, nullptr);
    const std::string out = destination("bare");
    const short folder = zovtest::folderId(out);
    // The plist is optional and the write succeeds without it; the executable is not, and the call
    // for None.zvo below answers -1.
    ASSERT_EQ(xpcoll_writemachoextern(m.x, xpcoll_getnamedentry(m.x, "bare.zvo"), "Bare.zvo", "Bare.zvo", folder, 0), 0);
    EXPECT_EQ(listing(out), (std::vector<std::string>{"Bare.zvo", "Bare.zvo/Contents", "Bare.zvo/Contents/Linux",
                                                      "Bare.zvo/Contents/Linux/Bare.so"}));
    EXPECT_EQ(xpcoll_writemachoextern(m.x, xpcoll_getnamedentry(m.x, "none.zvo"), "None.zvo", "None.zvo", folder, 0), -1);
}

TEST_F(PackedExternals, TheZipIsUsedInsteadOfTheParts)
{
    // The zip and the parts hold different text for the same executable, so the contents of the
    // unpacked file tell which source was used.
    const std::string zip = zipOf({{"Zipped.zvo/Contents/Linux/Zipped.so", "from zip"}});
    MemoryCollective m(zovtest::writtenCollective({{"Zipped.zvo", "", code("iLaX")},
                                                   {"Zipped/zipfile", zip, code("TEXT")},
                                                   {"Zipped/executable", "from parts", code("TEXT")}}));
    ASSERT_NE(m.x, nullptr);
    // The external is asked for in lower case, but the loader is given the name as it is stored,
    // Zipped.zvo.
    EXPECT_EQ(xpcoll_extload("zipped.zvo", gensym("zipped"), xpcoll_getvol(m.x)), 0);
    ASSERT_EQ(g_loads.size(), 1u);
    EXPECT_EQ(g_loads[0].name, "Zipped.zvo");
    EXPECT_EQ(zovtest::readFile(g_loads[0].folder + "/Zipped.zvo/Contents/Linux/Zipped.so"), "from zip");
    // The zip was needed on disk only for unpacking, so it must be gone once the load is over.
    EXPECT_FALSE(std::filesystem::exists(zovtest::real("/Users/someone/.cache/Ostrand/Zov 7/Zipped.zvo.zip")));
}

TEST_F(PackedExternals, CodeIsNeverLoadedFromNamedDataOrAMissingEntry)
{
    t_handle data = sysmem_newhandle(3);
    std::memcpy(*data, "ELF", 3);
    t_xpcoll *named = xpcoll_fromnameddata(data, 3, "Named.zvo");
    sysmem_freehandle(data);
    ASSERT_NE(named, nullptr);
    t_xpcentry *entry = xpcoll_getnamedentry(named, "named.zvo");
    ASSERT_NE(entry, nullptr);
    // The type is forced to that of an external, so the refusal below cannot come from a wrong
    // type; it has to come from the collective being made of named data.
    entry->e_type = code("iLaX");
    EXPECT_EQ(xpcoll_extload("Named.zvo", gensym("named"), xpcoll_getvol(named)), -1);
    // Neither -1 nor 30000 names an open collective here, so there is no entry to load from.
    EXPECT_EQ(xpcoll_extload("Named.zvo", gensym("named"), -1), -1);
    EXPECT_EQ(xpcoll_extload("Nothing.zvo", gensym("nothing"), 30000), -1);
    // The return values alone could hide a load that was tried and then failed; the empty record
    // shows that the loader was never reached.
    EXPECT_TRUE(g_loads.empty());
}

} // namespace

/* Bundle properties and the factory version check, on bundles laid out in the test world with
   XML and binary Info.plist files. */
#include "collectivetest.h"

#include <plist/plist.h>

#include "collectives/bundleproperties.h"
#include "kernel/consolesink.h"

namespace {

std::string infoXml(const std::string &version, bool factory, const std::string &extra = "")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (!version.empty())
        xml += "<key>CFBundleVersion</key><string>" + version + "</string>";
    xml += "<key>OSTObjectProperties</key><dict>";
    if (factory)
        xml += "<key>ostfactoryexternal</key><string>yes</string>";
    xml += extra + "</dict></dict></plist>\n";
    return xml;
}

/* Lays out "<name>" in a folder of its own with the given Info.plist bytes; its path id. */
short bundleWith(const std::string &folder, const std::string &name, const std::string &info)
{
    const std::string contents = zovtest::real("/bundles/" + folder + "/" + name + "/Contents");
    zovtest::makeFolders(contents);
    zovtest::writeFile(contents + "/Info.plist", info);
    return zovtest::folderId(zovtest::real("/bundles/" + folder));
}

std::string binaryOf(const std::string &xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    free(bytes);
    plist_free(root);
    return out;
}

TEST(BundleProperties, FactoryVersionsCompareWithTheProgramsOwn)
{
    zov::ConsoleSink::instance().setEcho(false);
    struct Case {
        const char *folder, *version;
        bool factory, binary;
        long result;
    };
    const Case cases[] = {
        {"v706", "7.0.6", true, false, 0},    {"v710", "7.1.0", true, false, 1},
        {"v619", "6.1.9", true, true, -1},    {"v70", "7.0", true, false, -1},
        {"v7016", "7.0.16", true, false, 1},  {"notfactory", "1.0.0", false, false, 0},
        {"noversion", "", true, false, 0},
    };
    for (const Case &c : cases) {
        const std::string xml = infoXml(c.version, c.factory);
        const short folder = bundleWith(c.folder, std::string(c.folder) + ".zvo", c.binary ? binaryOf(xml) : xml);
        zov::ConsoleSink::instance().clear();
        const std::string name = std::string(c.folder) + ".zvo";
        EXPECT_EQ(classfilename_verify_version(name.c_str(), folder, "thing", 1), c.result) << c.folder;
        EXPECT_EQ(zovtest::consoleTexts().size(), c.result ? 2u : 0u) << c.folder;
    }
    zov::ConsoleSink::instance().clear();
    const short folder = zovtest::folderId(zovtest::real("/bundles/v619"));
    EXPECT_EQ(classfilename_verify_version("v619.zvo", folder, "thing", 1), -1);
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"You are using an older version of 'thing' (6.1.9) than was shipped with Zov 7.0.6.",
                                        "Please verify your installation and your search paths."}));
    EXPECT_EQ(classfilename_verify_version("v619.zvo", 0, "thing", 1), 0) << "path 0 gives 0";
}

TEST(BundleProperties, PropertiesAreReadOnceAndBoundedAndShareTheFirstFilesEntry)
{
    const std::string longKey(300, 'k');
    const short first = bundleWith("first", "Shared.zvo",
                                   infoXml("7.0.6", false,
                                           "<key>colour</key><string>blue</string><key>" + longKey +
                                               "</key><string>x</string><key>count</key><integer>3</integer>"));
    const short second = bundleWith("second", "Shared.zvo", infoXml("7.0.6", false, "<key>colour</key><string>red</string>"));
    t_symbol *colour = classfilename_getproperty_forfile("Shared.zvo", first, gensym("colour"));
    ASSERT_NE(colour, nullptr);
    EXPECT_STREQ(colour->s_name, "blue");
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", first, gensym(longKey.c_str())), nullptr);
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", first, gensym("count")), nullptr) << "text values only";
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", second, gensym("colour")), colour)
        << "the second folder's bundle shares the first one's entry";

    const short bare = bundleWith("bare", "Bare.zvo", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
    EXPECT_EQ(classfilename_getproperty_forfile("Bare.zvo", bare, gensym("ostfactoryexternal")), nullptr);
    const short broken = bundleWith("broken", "Broken.zvo", std::string("bplist00\xff\xff\xff", 11));
    EXPECT_EQ(classfilename_getproperty_forfile("Broken.zvo", broken, gensym("colour")), nullptr);
}

} // namespace

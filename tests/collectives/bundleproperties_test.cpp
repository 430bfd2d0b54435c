/* Bundle properties and the factory version check, on bundles laid out in the test world with
   XML and binary Info.plist files. */
#include "collectivetest.h"

#include "collectives/bundleproperties.h"
#include "kernel/consolesink.h"

namespace {

// An empty version leaves the CFBundleVersion key out altogether, which is how the "noversion"
// case is made. The extra text goes unescaped into the OSTObjectProperties dictionary, so it has
// to be whole key and value elements.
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
    // The list sits at Contents/Info.plist inside the bundle, but the id answered is that of the
    // folder around the bundle, because the lookups take the bundle's file name and its folder
    // separately.
    const std::string contents = zovtest::real("/bundles/" + folder + "/" + name + "/Contents");
    zovtest::makeFolders(contents);
    zovtest::writeFile(contents + "/Info.plist", info);
    return zovtest::folderId(zovtest::real("/bundles/" + folder));
}

/* The binary form of infoXml's list. */
std::string infoBinary(const std::string &version, bool factory)
{
    // With factory false the OSTObjectProperties dictionary is still written, only empty, as in
    // the XML form, so both forms hold the same list for the same arguments.
    std::vector<std::pair<std::string, zovtest::PlistSpec>> properties;
    if (factory)
        properties.push_back({"ostfactoryexternal", zovtest::plistText("yes")});
    std::vector<std::pair<std::string, zovtest::PlistSpec>> root;
    if (!version.empty())
        root.push_back({"CFBundleVersion", zovtest::plistText(version)});
    root.push_back({"OSTObjectProperties", zovtest::plistDict(properties)});
    return zovtest::binaryPlist(zovtest::plistDict(root));
}

TEST(BundleProperties, FactoryVersionsCompareWithTheProgramsOwn)
{
    zov::ConsoleSink::instance().setEcho(false);
    struct Case {
        const char *folder, *version;
        bool factory, binary;
        long result;
    };
    // The program's own version is 7.0.6. "7.0.16" gives 1 although as text it sorts below
    // "7.0.6", so the parts compare as numbers; "7.0" gives -1, its absent third part ranking
    // below 6. "notfactory" holds the older 1.0.0 and still gives 0, since the version counts only
    // beside the factory key.
    const Case cases[] = {
        {"v706", "7.0.6", true, false, 0},    {"v710", "7.1.0", true, false, 1},  {"b710", "7.1.0", true, true, 1},
        {"v619", "6.1.9", true, true, -1},    {"v70", "7.0", true, false, -1},
        {"v7016", "7.0.16", true, false, 1},  {"notfactory", "1.0.0", false, false, 0},
        {"noversion", "", true, false, 0},
    };
    for (const Case &c : cases) {
        // Folder and bundle both carry the case's name, so no two cases share a bundle file name.
        // Entries are found by file name, and a repeated one would answer with an earlier case's
        // version.
        const short folder = bundleWith(c.folder, std::string(c.folder) + ".zvo",
                                        c.binary ? infoBinary(c.version, c.factory) : infoXml(c.version, c.factory));
        zov::ConsoleSink::instance().clear();
        const std::string name = std::string(c.folder) + ".zvo";
        EXPECT_EQ(classfilename_verify_version(name.c_str(), folder, "thing", 1), c.result) << c.folder;
        // Newer and older versions both print two lines; a result of 0 prints none. Clearing the
        // console before the call keeps earlier cases out of the count.
        EXPECT_EQ(zovtest::consoleTexts().size(), c.result ? 2u : 0u) << c.folder;
    }
    zov::ConsoleSink::instance().clear();
    // Uses the binary bundle the loop laid out, so this part depends on the "v619" case staying in
    // the table.
    const short folder = zovtest::folderId(zovtest::real("/bundles/v619"));
    EXPECT_EQ(classfilename_verify_version("v619.zvo", folder, "thing", 1), -1);
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"You are using an older version of 'thing' (6.1.9) than was shipped with Zov 7.0.6.",
                                        "Please verify your installation and your search paths."}));
    EXPECT_EQ(classfilename_verify_version("v619.zvo", 0, "thing", 1), 0) << "path 0 gives 0";
}

TEST(BundleProperties, PropertiesAreReadOnceAndBoundedAndShareTheFirstFilesEntry)
{
    // A key of 300 characters is over what the reader keeps, so its entry is dropped although its
    // value is plain text, while "colour" in the same dictionary still reads.
    const std::string longKey(300, 'k');
    const short first = bundleWith("first", "Shared.zvo",
                                   infoXml("7.0.6", false,
                                           "<key>colour</key><string>blue</string><key>" + longKey +
                                               "</key><string>x</string><key>count</key><integer>3</integer>"));
    // Reading this file would give "red". Getting the "blue" symbol back shows that the file name
    // alone picks the entry; a symbol is unique for its text, so comparing pointers is enough.
    const short second = bundleWith("second", "Shared.zvo", infoXml("7.0.6", false, "<key>colour</key><string>red</string>"));
    t_symbol *colour = classfilename_getproperty_forfile("Shared.zvo", first, gensym("colour"));
    ASSERT_NE(colour, nullptr);
    EXPECT_STREQ(colour->s_name, "blue");
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", first, gensym(longKey.c_str())), nullptr);
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", first, gensym("count")), nullptr) << "text values only";
    EXPECT_EQ(classfilename_getproperty_forfile("Shared.zvo", second, gensym("colour")), colour)
        << "the second folder's bundle shares the first one's entry";

    // A valid list with no OSTObjectProperties dictionary at all: the lookup answers null, as it
    // does for a key that is not there.
    const short bare = bundleWith("bare", "Bare.zvo", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
    EXPECT_EQ(classfilename_getproperty_forfile("Bare.zvo", bare, gensym("ostfactoryexternal")), nullptr);
    // Eleven bytes, the signature and three more, are too few for the 32-byte trailer that ends a
    // binary list.
    const short broken = bundleWith("broken", "Broken.zvo", std::string("bplist00\xff\xff\xff", 11));
    EXPECT_EQ(classfilename_getproperty_forfile("Broken.zvo", broken, gensym("colour")), nullptr);
}

TEST(BundleProperties, BinaryListsGiveTheirTextEntriesAndDropTheRest)
{
    using zovtest::plistDict;
    using zovtest::plistNumber;
    using zovtest::plistText;
    const std::string longValue(600, 'v');
    const std::string bytes = zovtest::binaryPlist(plistDict(
        {{"CFBundleVersion", plistText("7.0.6")},
         {"OSTObjectProperties",
          plistDict({{"colour", plistText("gr\xc3\xbcn \xf0\x9f\x8e\xb5")}, // UTF-16 in the list, with a surrogate pair
                     {"count", plistNumber(3)},
                     {"long", plistText(longValue)},
                     {"inner", plistDict({{"x", plistText("y")}})},
                     {"k\xc3\xa9y", plistText("ok")}})}}));
    const short folder = bundleWith("binary", "Binary.zvo", bytes);
    // Turns null into "(none)", so a dropped entry shows as a text mismatch and is not
    // dereferenced.
    auto property = [&](const char *key) {
        t_symbol *s = classfilename_getproperty_forfile("Binary.zvo", folder, gensym(key));
        return s ? std::string(s->s_name) : std::string("(none)");
    };
    EXPECT_EQ(property("colour"), "gr\xc3\xbcn \xf0\x9f\x8e\xb5");
    // The accented key is stored as UTF-16 too, so keys must be converted to UTF-8 like values
    // before they can match.
    EXPECT_EQ(property("k\xc3\xa9y"), "ok");
    EXPECT_EQ(property("count"), "(none)") << "text values only";
    EXPECT_EQ(property("long"), "(none)") << "values over 511 bytes are dropped";
    EXPECT_EQ(property("inner"), "(none)");

    // A trailer whose sizes, counts or offsets point outside the list fails the read.
    struct Damage {
        // Counted back from the end of the list, where the trailer lies: offset width at 26,
        // reference width at 25, then eight bytes each for the object count at 24, the top object
        // at 16 and the table's place at 8.
        std::size_t fromEnd, length;
        char value;
    };
    const Damage damages[] = {
        {8, 8, '\xff'},  // the offset table past the end
        {24, 8, '\xff'}, // more objects than bytes
        {16, 8, '\x7f'}, // the top object past the count
        {26, 1, '\0'},   // offsets of no bytes
        {25, 1, '\x09'}, // references wider than eight bytes
    };
    for (const Damage &d : damages) {
        std::string damaged = bytes;
        // Puts in as many bytes as it takes out, so the list keeps its size and one trailer field
        // alone is wrong.
        damaged.replace(damaged.size() - d.fromEnd, d.length, d.length, d.value);
        std::vector<char> exact(damaged.begin(), damaged.end());
        EXPECT_EQ(zov::collectives::plistFromBytes(exact.data(), exact.size()), nullptr) << d.fromEnd;
    }

    // A dictionary whose fourteen values are itself: the read stops at its node budget.
    std::string cycle = "bplist00\xde";
    // Fourteen key references to object 1, two bytes each. The length is given because a plain
    // literal would end at the leading zero byte.
    for (int i = 0; i < 14; ++i)
        cycle += std::string("\0\x01", 2);
    // Twenty-eight zero bytes are fourteen two-byte references to object 0, the dictionary itself.
    cycle += std::string(28, '\0');
    const uint32_t keyAt = static_cast<uint32_t>(cycle.size());
    cycle += "\x51k";
    const uint32_t tableAt = static_cast<uint32_t>(cycle.size());
    // Object 0 lies at 8 and the key at 8 + 1 + 28 + 28 = 65, with the table at 67. Every offset
    // and count is in range, so checking the trailer would not stop this list.
    cycle += zovtest::be32(8) + zovtest::be32(keyAt) + std::string(6, '\0') + "\x04\x02" + zovtest::be32(0) + zovtest::be32(2) +
             zovtest::be32(0) + zovtest::be32(0) + zovtest::be32(0) + zovtest::be32(tableAt);
    std::vector<char> exact(cycle.begin(), cycle.end());
    EXPECT_EQ(zov::collectives::plistFromBytes(exact.data(), exact.size()), nullptr);
}

/* Binary lists the library cannot read safely: a chain of arrays deeper than any stack, arrays
   that each name the next twice (2^40 nodes from a few hundred bytes), and a key holding a NUL
   (the library aborts on it). All are refused before the library reads them; a value holding
   a NUL is read up to it. */
TEST(BundleProperties, BinaryListsTheLibraryCannotReadSafelyAreRefused)
{
    using zovtest::plistDict;
    using zovtest::plistText;
    const std::string nul("a\0b", 3);
    const std::string badKey = zovtest::binaryPlist(plistDict({{nul, plistText("v")}}));
    EXPECT_EQ(zov::collectives::plistFromBytes(badKey.data(), badKey.size()), nullptr);
    const std::string nulValue = zovtest::binaryPlist(plistDict({{"k", plistText(nul)}}));
    const auto read = zov::collectives::plistFromBytes(nulValue.data(), nulValue.size());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->find("k"), nullptr);
    EXPECT_EQ(read->find("k")->text, "a");

    // One reference per level nests 100000 deep with few nodes; two references nest only 40 deep
    // but double the nodes at each level.
    struct Shape {
        int levels, refs;
    } shapes[] = {{100000, 1}, {40, 2}};
    for (const Shape &shape : shapes) {
        std::string list = "bplist00";
        std::vector<uint32_t> offsets;
        for (int i = 0; i < shape.levels; ++i) {
            offsets.push_back(static_cast<uint32_t>(list.size()));
            // The low four bits hold the count, which fits there only below 15. References take
            // four bytes because 100000 does not fit in two.
            list += static_cast<char>(0xA0 | shape.refs);
            for (int r = 0; r < shape.refs; ++r)
                list += zovtest::be32(static_cast<uint32_t>(i + 1));
        }
        // The last level refers to this index, so an empty array closes the chain. Without it the
        // list would hold a reference to no object, and a refusal would say nothing about its
        // shape.
        offsets.push_back(static_cast<uint32_t>(list.size()));
        list += '\xa0';
        const uint32_t tableAt = static_cast<uint32_t>(list.size());
        for (uint32_t offset : offsets)
            list += zovtest::be32(offset);
        list += std::string(6, '\0') + "\x04\x04" + zovtest::be32(0) + zovtest::be32(static_cast<uint32_t>(offsets.size())) +
                zovtest::be32(0) + zovtest::be32(0) + zovtest::be32(0) + zovtest::be32(tableAt);
        std::vector<char> exact(list.begin(), list.end());
        EXPECT_EQ(zov::collectives::plistFromBytes(exact.data(), exact.size()), nullptr) << shape.levels;
    }
}

} // namespace

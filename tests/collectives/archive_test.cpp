/* The archive object "zovzlib": "unzip" keeps every member inside its folder, skips links,
   absolute and climbing members, refuses archives beyond its limits, and survives damaged
   archives (each mutated input written to a file and unpacked into a fresh folder). */
#include "collectivetest.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include <juce_core/juce_core.h>

#include "kernel/consolesink.h"
#include "object/objects.h"
#include "fixturefiles.h"

namespace {

using zovtest::listing;

std::string fixture(const char *name)
{
    return zovtest::fixtureFile(std::string("collectives/") + name);
}

// Declared early because the test with damaged archives uses it before its definition.
long unzovzipThroughTheObject(const std::string &archive, const std::string &folder, std::string *name, short *path);

// Makes a new object for each call, so nothing carries over between archives. -99 marks an object
// that could not be made and cannot be mistaken for the 0 or -1 the tests expect from "unzip".
long unzipThroughTheObject(const std::string &zip, const std::string &folder)
{
    t_object *archive = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovzlib")));
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return -99;
    const long result = reinterpret_cast<long>(object_method(archive, gensym("unzip"), zip.c_str(), folder.c_str()));
    object_free(archive);
    return result;
}

TEST(Archive, UnzipKeepsEveryMemberInsideItsFolder)
{
    zov::ConsoleSink::instance().setEcho(false);
    // Empties the sink so that the count of four lines at the end covers this unpacking only.
    zov::ConsoleSink::instance().clear();
    // The target lies one level below the folder that is listed afterwards, so a member climbing
    // one step up would appear in that listing.
    const std::string sandbox = zovtest::real("/unzip/inside");
    zovtest::makeFolders(sandbox);
    // Skipped members do not make the unpacking fail; the remaining ones are written and the
    // result is 0.
    EXPECT_EQ(unzipThroughTheObject(fixture("hostile.zip"), sandbox), 0);
    EXPECT_EQ(listing(zovtest::real("/unzip")),
              (std::vector<std::string>{"inside", "inside/Good.zvo", "inside/Good.zvo/Contents",
                                        "inside/Good.zvo/Contents/Info.plist", "inside/Good.zvo/Contents/Linux",
                                        "inside/Good.zvo/Contents/Linux/Good.so"}));
    EXPECT_EQ(zovtest::readFile(sandbox + "/Good.zvo/Contents/Linux/Good.so"), "executable");
    // The content is compared as well, so a /tmp/x that something else left on the machine does
    // not fail the test.
    EXPECT_FALSE(std::filesystem::exists("/tmp/x") && zovtest::readFile("/tmp/x") == "absolute");
    EXPECT_EQ(zovtest::consoleTexts().size(), 4u) << "one line per skipped member";
}

TEST(Archive, UnzipDoesNotFollowAPlantedFolderLink)
{
    const std::string sandbox = zovtest::real("/unzip/planted");
    zovtest::makeFolders(sandbox);
    zovtest::makeFolders(zovtest::real("/unzip/elsewhere"));
    // The link takes the name of the folder that the archive's good members go into. Writing
    // through it would put them in "elsewhere", so the call must fail and that folder must stay
    // empty.
    std::filesystem::create_directory_symlink(zovtest::real("/unzip/elsewhere"), sandbox + "/Good.zvo");
    EXPECT_EQ(unzipThroughTheObject(fixture("hostile.zip"), sandbox), -1);
    EXPECT_TRUE(listing(zovtest::real("/unzip/elsewhere")).empty());
}

TEST(Archive, ArchivesBeyondTheLimitsAreRefusedBeforeWriting)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string sandbox = zovtest::real("/unzip/bomb");
    zovtest::makeFolders(sandbox);
    EXPECT_EQ(unzipThroughTheObject(fixture("bomb.zip"), sandbox), -1) << "8 MB from 8 KB is over 1,000:1";
    EXPECT_TRUE(listing(sandbox).empty());
    EXPECT_EQ(unzipThroughTheObject(fixture("missing.zip"), sandbox), -1);

    // One member over 1,000:1 beside enough plain bytes that the archive as a whole is not.
    juce::ZipFile::Builder builder;
    // Deflate reaches about 1,032:1 at best, so a long run of zeros only just passes 1,000:1. A
    // weaker compression level or mixed content would bring this member under the limit.
    const std::string zeros(8 << 20, '\0');
    std::string noise(200 << 10, '\0');
    // The fixed seed gives the same bytes on each run. They are stored without compression, so
    // they add 204,800 bytes to the archive and pull the overall ratio down to about 40:1.
    std::mt19937 rng(7);
    for (char &c : noise)
        c = static_cast<char>(rng());
    // The streams are told not to copy, so noise and zeros have to live until writeToStream has
    // read them. The builder takes over the stream objects themselves.
    builder.addEntry(new juce::MemoryInputStream(noise.data(), noise.size(), false), 0, "noise", juce::Time());
    builder.addEntry(new juce::MemoryInputStream(zeros.data(), zeros.size(), false), 9, "zeros", juce::Time());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
    ASSERT_GT(out.getDataSize() * 1000, zeros.size() + noise.size()) << "the archive as a whole is under 1,000:1";
    const std::string mixed = zovtest::real("/unzip/mixed.zip");
    zovtest::writeFile(mixed, std::string(static_cast<const char *>(out.getData()), out.getDataSize()));
    // The two refusals above may have written lines of their own, and the check below expects
    // exactly one.
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(unzipThroughTheObject(mixed, sandbox), -1);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"zovzlib: " + mixed + ": unpacks beyond its limits"});
    // The "noise" member is within the limit and comes first, yet it is not written either: the
    // limits are checked for the whole archive before anything reaches the disk.
    EXPECT_TRUE(listing(sandbox).empty());
}

TEST(Archive, AMemberWhoseBytesDoNotMatchItsChecksumLeavesNoFile)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string text = "stored bytes, kept as they are";
    juce::ZipFile::Builder builder;
    // Level 0 stores the text as it is, which is what lets the search below find it inside the
    // archive.
    builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), false), 0, "plain.txt", juce::Time());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
    std::string bytes(static_cast<const char *>(out.getData()), out.getDataSize());
    const std::size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos);
    const std::string sandbox = zovtest::real("/unzip/checksum");
    zovtest::makeFolders(sandbox);
    const std::string zip = zovtest::real("/unzip/checksum.zip");
    zovtest::writeFile(zip, bytes);
    // The unchanged archive has to unpack first, so that the later failure can only come from the
    // changed byte. The file is then removed, or the final empty listing would prove nothing.
    EXPECT_EQ(unzipThroughTheObject(zip, sandbox), 0);
    EXPECT_EQ(zovtest::readFile(sandbox + "/plain.txt"), text);
    std::filesystem::remove(sandbox + "/plain.txt");
    // Turns the "r" of "stored" into "R". Lengths and headers stay as they were, so the checksum
    // is the only thing that no longer fits.
    bytes[at + 3] ^= 0x20;
    zovtest::writeFile(zip, bytes);
    EXPECT_EQ(unzipThroughTheObject(zip, sandbox), -1);
    EXPECT_TRUE(listing(sandbox).empty());
}

TEST(Archive, DamagedArchivesFailOrUnpackInsideTheirFolder)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string original = zovtest::readFile(fixture("hostile.zip"));
    // With a fixed seed the same 300 inputs are made on each run, so a failure can be repeated.
    std::mt19937 rng(119);
    const std::string root = zovtest::real("/unzip/fuzz");
    zovtest::makeFolders(root);
    for (int i = 0; i < 300; ++i) {
        std::string bytes = original;
        // The number of edits, 1 to 6, is drawn once in the loop's opening part and not again on
        // each turn.
        for (int k = 0, edits = 1 + static_cast<int>(rng() % 6); k < edits; ++k)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        // About one input in four is also cut short, to anything from no bytes up to one less than
        // before.
        if (rng() % 4 == 0)
            bytes.resize(rng() % bytes.size());
        const std::string zip = root + "/input.zip";
        zovtest::writeFile(zip, bytes);
        const std::string out = root + "/out";
        std::filesystem::remove_all(out);
        zovtest::makeFolders(out);
        const long result = unzipThroughTheObject(zip, out);
        EXPECT_TRUE(result == 0 || result == -1) << result;
        // The listing of root holds input.zip, the folder out and all that out contains. Taking
        // away the contents leaves 2; a larger number means that something was written beside the
        // folder.
        EXPECT_EQ(listing(root).size() - listing(out).size(), 2u) << "only input.zip and out beside the output";
        std::filesystem::remove_all(out);
        zovtest::makeFolders(out);
        std::string project;
        short folder = 0;
        // The same bytes go through "unzovzip" as well, into an emptied folder, so what "unzip"
        // left cannot be taken for its output.
        const long unpacked = unzovzipThroughTheObject(zip, out, &project, &folder);
        EXPECT_TRUE(unpacked == 0 || unpacked == -1) << unpacked;
        EXPECT_EQ(listing(root).size() - listing(out).size(), 2u) << "unzovzip: nothing outside its folder";
        // This is asked of "unzovzip" only. For "unzip" the loop checks just the result and that
        // nothing lies outside the folder.
        if (unpacked != 0) {
            EXPECT_TRUE(listing(out).empty()) << "a failed unpacking leaves nothing";
        }
    }
}

/* An archive in the 64-bit layout (sizes and offsets only in the extra fields, the 64-bit end
   record) unpacks like any other, and an archive of no members is a valid, empty one. */
TEST(Archive, ArchivesOfTheSixtyFourBitLayoutAndEmptyArchivesUnpack)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string wide = zovtest::real("/unzip/wide");
    zovtest::makeFolders(wide);
    EXPECT_EQ(unzipThroughTheObject(fixture("zip64.zip"), wide), 0);
    EXPECT_EQ(zovtest::readFile(wide + "/project/hello.txt"), "hello from a 64-bit archive\n");
    std::string project;
    short folder = 0;
    const std::string projects = zovtest::real("/unzip/wideprojects");
    zovtest::makeFolders(projects);
    // The archive's single top folder, "project", becomes the new folder inside projects, so the
    // file is found at the same relative path as with "unzip".
    EXPECT_EQ(unzovzipThroughTheObject(fixture("zip64.zip"), projects, &project, &folder), 0);
    EXPECT_EQ(zovtest::readFile(projects + "/project/hello.txt"), "hello from a 64-bit archive\n");

    const std::string empty = zovtest::real("/unzip/empty.zip");
    // An archive without members is just its end record: the 4-byte signature and 18 zero bytes,
    // 22 in all. The explicit length of the second string matters because its bytes are NULs.
    zovtest::writeFile(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const std::string into = zovtest::real("/unzip/fromempty");
    zovtest::makeFolders(into);
    EXPECT_EQ(unzipThroughTheObject(empty, into), 0);
    EXPECT_TRUE(listing(into).empty());
    // The signature is right, but the file has 18 bytes and the record needs 22, so the signature
    // alone must not be accepted.
    zovtest::writeFile(empty, "PK\x05\x06 is not enough");
    EXPECT_EQ(unzipThroughTheObject(empty, into), -1) << "a file that is no archive";
}

long zovzipThroughTheObject(const std::string &folder, const std::string &archive)
{
    t_object *a = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovzlib")));
    if (!a)
        return -99;
    const long result = reinterpret_cast<long>(object_method(a, gensym("zovzip"), folder.c_str(), archive.c_str()));
    object_free(a);
    return result;
}

// Runs "unzovzip" and passes back the project file's name and the folder id. If the object cannot
// be made, it returns -99 and leaves both outputs untouched.
long unzovzipThroughTheObject(const std::string &archive, const std::string &folder, std::string *name, short *path)
{
    t_object *a = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovzlib")));
    if (!a)
        return -99;
    char buffer[2048];
    // The buffer is filled with "x" and the path set to -1 beforehand, so an empty name or a path
    // of 0 seen by a test was written by the object and not left over from here. strnlen keeps the
    // reading inside the buffer even if no end mark was written.
    std::memset(buffer, 'x', sizeof buffer);
    *path = -1;
    const long result =
        reinterpret_cast<long>(object_method(a, gensym("unzovzip"), archive.c_str(), folder.c_str(), buffer, path));
    object_free(a);
    *name = std::string(buffer, strnlen(buffer, sizeof buffer));
    return result;
}

TEST(Archive, AProjectFolderComesBackWholeIntoANewFolderEachTime)
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::ConsoleSink::instance().clear();
    const std::string song = zovtest::real("/zz/Song");
    zovtest::makeFolders(song + "/patchers");
    zovtest::makeFolders(song + "/media");
    zovtest::writeFile(song + "/Song.zovproj", "{\"project\":1}");
    // The length of 11 is given because the text holds a NUL after "with"; without it the string
    // would end there. The file shows that contents are carried as bytes and not as text.
    zovtest::writeFile(song + "/patchers/main.zvpat", std::string("with\0a nul\xff", 11));
    zovtest::writeFile(zovtest::real("/zz/secret"), "outside the folder");
    std::filesystem::create_symlink(zovtest::real("/zz/secret"), song + "/patchers/link");
    zovtest::makeFolders(zovtest::real("/zz/out"));
    // The archive's name differs from the folder's on purpose: the unpacked folder is called
    // "Song" after the members inside, not after the archive file.
    const std::string archive = zovtest::real("/zz/out/Song_20140305_090702.zovzip");
    ASSERT_EQ(zovzipThroughTheObject(song, archive), 0);
    EXPECT_EQ(zovtest::consoleTexts(),
              std::vector<std::string>{"zovzip: " + archive + ": leaving out the link Song/patchers/link"});

    const std::string projects = zovtest::real("/zz/projects");
    zovtest::makeFolders(projects);
    // The empty folder "media" has to come back too, and the link must not appear.
    const std::vector<std::string> expected{"Song.zovproj", "media", "patchers", "patchers/main.zvpat"};
    // The second round unpacks the same archive while "Song" already exists, so it has to choose
    // "Song 1".
    for (const char *folderName : {"Song", "Song 1"}) {
        std::string name;
        short path = 0;
        ASSERT_EQ(unzovzipThroughTheObject(archive, projects, &name, &path), 0);
        EXPECT_EQ(name, "Song.zovproj");
        const std::string unpacked = projects + "/" + folderName;
        // The path is the id of the new folder itself, so the name and the path together locate
        // the project file.
        EXPECT_EQ(path, zovtest::folderId(unpacked));
        EXPECT_EQ(listing(unpacked), expected);
        EXPECT_EQ(zovtest::readFile(unpacked + "/patchers/main.zvpat"), std::string("with\0a nul\xff", 11));
    }
    // Each copy counts its four entries and its own folder, so two copies make 10.
    EXPECT_EQ(listing(projects).size(), 2 * (expected.size() + 1)) << "the second archive did not replace the first";
}

TEST(Archive, ZovzipFailuresLeaveNoArchiveAndKeepAnOldOne)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string folder = zovtest::real("/zz/self");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/a.txt", "a");
    // An archive placed in the folder being packed would become part of its own input. It must be
    // refused, and the listing after it shows that no partial file stays behind.
    EXPECT_EQ(zovzipThroughTheObject(folder, folder + "/self.zovzip"), -1) << "an archive inside what it packs";
    EXPECT_EQ(listing(folder), std::vector<std::string>{"a.txt"});
    const std::string old = zovtest::real("/zz/old.zovzip");
    zovtest::writeFile(old, "the previous archive");
    // The folder to pack does not exist, and the file already at the target must keep its content.
    // The successful call after it shows that an old archive is replaced only when packing works.
    EXPECT_EQ(zovzipThroughTheObject(zovtest::real("/zz/missing"), old), -1);
    EXPECT_EQ(zovtest::readFile(old), "the previous archive");
    EXPECT_EQ(zovzipThroughTheObject(folder, old), 0);
    EXPECT_NE(zovtest::readFile(old), "the previous archive");
}

TEST(Archive, UnzovzipKeepsHostileMembersInsideAndRemovesAFailedUnpacking)
{
    zov::ConsoleSink::instance().setEcho(false);
    const std::string projects = zovtest::real("/zz/hostile");
    zovtest::makeFolders(projects);
    std::string name;
    short path = 0;
    // Members outside any one folder: they go into a folder named after the archive.
    ASSERT_EQ(unzovzipThroughTheObject(fixture("hostile.zip"), projects, &name, &path), 0);
    EXPECT_EQ(name, "") << "no project file";
    EXPECT_EQ(path, zovtest::folderId(projects + "/hostile"));
    EXPECT_EQ(listing(projects).front(), "hostile");
    EXPECT_EQ(zovtest::readFile(projects + "/hostile/Good.zvo/Contents/Linux/Good.so"), "executable");
    // Searching backwards from position 0 can only match at the start, so this tests that each
    // entry is "hostile" or begins with it.
    for (const std::string &item : listing(projects))
        EXPECT_EQ(item.rfind("hostile", 0), 0u) << item;

    const std::string text = "the project's only file";
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), false), 0, "Damaged/Damaged.zovproj",
                     juce::Time());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
    std::string bytes(static_cast<const char *>(out.getData()), out.getDataSize());
    // Changes the "e" of "the" to "E" inside the stored text, so the member is found and begun but
    // fails its checksum.
    bytes[bytes.find(text) + 2] ^= 0x20;
    const std::string damaged = zovtest::real("/zz/damaged.zovzip");
    zovtest::writeFile(damaged, bytes);
    const std::string empty = zovtest::real("/zz/empty");
    zovtest::makeFolders(empty);
    EXPECT_EQ(unzovzipThroughTheObject(damaged, empty, &name, &path), -1);
    // Both variables were passed to the successful call above, which set the path to a folder's
    // id. A failed call has to reset them, so that a caller does not go on with an earlier folder.
    EXPECT_EQ(name, "");
    EXPECT_EQ(path, 0);
    EXPECT_TRUE(listing(empty).empty()) << "the half-made folder is gone";
}

} // namespace

/*
 * Folders and files are first made on disk through real(), then the conversions between real
 * paths, folder ids, full names and UTF-16 names are checked against them. idOf goes from a real
 * path to an id and nameOf from an id to a full name; fromPathname starts from a name and ends in
 * nameOf, so a resolved folder is compared by its full name and not by its number. The case about
 * volumes also changes the mount table and sets it back at its end.
 */
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/fsref.h"
#include "files/pathnames.h"
#include "filestest.h"
#include "kernel/memory.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

// Goes through a t_fsref and gives 0 when the real path finds nothing. Ids from the folder table
// are negative, so 0 cannot be taken for one of them.
short idOf(const std::string &realPath)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(realPath, true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

// With check 1 the file has to exist; with 0 a missing one is accepted too. A refusal comes back
// as the text "<-1>", so success and failure can be tested with the same string comparison.
std::string nameOf(short path, const char *file, short check = 1)
{
    char name[MAX_PATH_CHARS];
    if (path_topotentialname(path, file, name, check) != 0)
        return "<-1>";
    return name;
}

struct Resolved {
    short err;
    std::string folder; // the folder's full name
    std::string file;
};

Resolved fromPathname(const char *name, bool potential = false)
{
    short path = 0;
    // Preset so that a success that writes no file name shows as "unset" and not as the empty name
    // a plain folder gives.
    char file[MAX_PATH_CHARS] = "unset";
    short err = potential ? path_frompotentialpathname(name, &path, file) : path_frompathname(name, &path, file);
    if (err)
        return {err, "", ""};
    return {err, nameOf(path, nullptr), file};
}

class PathConversion : public FilesTest {};

TEST_F(PathConversion, NamesResolveToFoldersAndFiles)
{
    zovtest::makeFolders(real("/conv/sub"));
    // Thing.zvo is a folder on disk, yet the table expects it back as the file part, with /conv as
    // the folder.
    zovtest::makeFolders(real("/conv/Thing.zvo/Contents"));
    zovtest::writeFile(real("/conv/sub/a.txt"), "a");
    struct Case {
        const char *name;
        bool potential;
        short err;
        const char *folder;
        const char *file;
    };
    // potential forgives a missing last component and nothing more: "new.txt" fails without it and
    // passes with it, while "none/new.txt" fails even with it because the folder is missing.
    const Case cases[] = {
        {"Macintosh HD:/conv/sub", false, 0, "Macintosh HD:/conv/sub", ""},
        {"Macintosh HD:/conv/sub/", false, 0, "Macintosh HD:/conv/sub", ""},
        {"Macintosh HD:/conv/sub/a.txt", false, 0, "Macintosh HD:/conv/sub", "a.txt"},
        {"/conv/sub/a.txt", false, 0, "Macintosh HD:/conv/sub", "a.txt"},
        {"Macintosh HD:conv:sub:a.txt", false, 0, "Macintosh HD:/conv/sub", "a.txt"},
        {"Macintosh HD:/conv/Thing.zvo", false, 0, "Macintosh HD:/conv", "Thing.zvo"},
        {"Macintosh HD:/conv/sub/../sub/a.txt", false, 0, "Macintosh HD:/conv/sub", "a.txt"},
        {"~/Music", false, 0, "Macintosh HD:/Users/someone/Music", ""},
        {"./examples", false, 0, "Macintosh HD:/Applications/Zov 7/examples", ""},
        {"Data:/songs", false, 0, "Data:/songs", ""},
        {"/Volumes/Data/songs", false, 0, "Data:/songs", ""},
        {"Macintosh HD:/conv/sub/new.txt", false, -1, "", ""},
        {"Macintosh HD:/conv/sub/new.txt", true, 0, "Macintosh HD:/conv/sub", "new.txt"},
        {"Macintosh HD:/conv/none/new.txt", true, -1, "", ""},
        {"Nowhere:/x", false, -1, "", ""},
    };
    for (const Case &c : cases) {
        Resolved r = fromPathname(c.name, c.potential);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.folder, c.folder) << c.name;
        EXPECT_EQ(r.file, c.file) << c.name;
    }
}

TEST_F(PathConversion, FileNamesGivenWithAnIdAreOneComponent)
{
    zovtest::makeFolders(real("/one/inner"));
    zovtest::writeFile(real("/one/inner/x.txt"), "x");
    const short one = idOf(real("/one"));
    const std::string tooLong(2100, 'n');
    // check is 0, so a missing file cannot be the cause of a refusal; "inner/x.txt" even exists
    // and is refused for its separator. The 2,100 characters are more than a full name may have.
    for (const char *bad : {"inner/x.txt", "..", ".", "a:b", "a\\b", tooLong.c_str()})
        EXPECT_EQ(nameOf(one, bad, 0), "<-1>") << bad;
    EXPECT_EQ(nameOf(one, "inner"), "Macintosh HD:/one/inner");
    EXPECT_EQ(nameOf(one, "missing", 1), "<-1>");
    EXPECT_EQ(nameOf(one, "missing", 0), "Macintosh HD:/one/missing");
}

TEST_F(PathConversion, LinuxNamesWithColonsOrBackslashesAreNeverNamed)
{
    zovtest::makeFolders(real("/odd/a:b"));
    zovtest::makeFolders(real("/odd/back\\slash"));
    zovtest::writeFile(real("/odd/c:d.txt"), "x");
    const short odd = idOf(real("/odd"));
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_topotentialname(odd, "c:d.txt", name, 0), -1);
    const short colon = idOf(real("/odd/a:b"));
    // Has to stop here on failure: id 0 stands for the default folder, and the next call would
    // then form that folder's name.
    ASSERT_LT(colon, 0) << "the folder itself is a folder like any other";
    EXPECT_EQ(path_topathname(colon, nullptr, name), -1);
    EXPECT_EQ(path_topathname(idOf(real("/odd/back\\slash")), nullptr, name), -1);
    t_fsref ref;
    ASSERT_TRUE(zov::files::fsrefFromRealPath(real("/odd/c:d.txt"), true, &ref));
    short path = 0;
    EXPECT_EQ(pathname_fromfsref(&path, name, &ref), -1);
    // Resolving "Macintosh HD:/odd/c:d.txt" reads ':' as a separator: it names "odd/c/d.txt".
    EXPECT_EQ(path_frompathname("Macintosh HD:/odd/c:d.txt", &path, name), -1);
}

TEST_F(PathConversion, DecomposedNamesOnDiskMatchComposedNames)
{
    const std::string nfd = "e\xCC\x81t\xC3\xA9.txt";        // "été" with its first e decomposed
    // Fully composed, this takes nine bytes against the ten of nfd, so comparing bytes alone would
    // not match them.
    const std::string nfc = "\xC3\xA9t\xC3\xA9.txt";
    zovtest::makeFolders(real("/unicode/Cafe\xCC\x81"));
    zovtest::writeFile(real("/unicode/Cafe\xCC\x81/" + nfd), "nfd");
    const short folder = idOf(real("/unicode/Cafe\xCC\x81"));
    EXPECT_EQ(nameOf(folder, nullptr), "Macintosh HD:/unicode/Caf\xC3\xA9") << "formed names are composed";
    EXPECT_EQ(nameOf(folder, nfc.c_str()), "Macintosh HD:/unicode/Caf\xC3\xA9/" + nfc);
    EXPECT_EQ(nameOf(folder, nfd.c_str()), "Macintosh HD:/unicode/Caf\xC3\xA9/" + nfc);
    Resolved r = fromPathname(("Macintosh HD:/unicode/Caf\xC3\xA9/" + nfc).c_str());
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.file, nfc);
    t_fsref ref;
    // Full names come out composed, but the reference keeps the bytes found on disk, since those
    // are what opens the file on Linux.
    EXPECT_EQ(path_tofsref(folder, nfc.c_str(), &ref), 0);
    EXPECT_EQ(std::string(ref.fs_path->s_name), real("/unicode/Cafe\xCC\x81/" + nfd)) << "the file on disk";

    // When both forms exist they are two files, and each name finds its own.
    zovtest::writeFile(real("/unicode/Cafe\xCC\x81/" + nfc), "nfc");
    EXPECT_EQ(path_tofsref(folder, nfc.c_str(), &ref), 0);
    EXPECT_EQ(zovtest::readFile(ref.fs_path->s_name), "nfc");
    EXPECT_EQ(path_tofsref(folder, nfd.c_str(), &ref), 0);
    EXPECT_EQ(zovtest::readFile(ref.fs_path->s_name), "nfd");
    char buffer[MAX_PATH_CHARS];
    // ref holds the decomposed file at this point, yet the path text comes out composed
    // throughout, in the folder as in the file.
    EXPECT_EQ(FSRefMakePathFormC(&ref, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), real("/unicode/Caf\xC3\xA9/" + nfc));
}

TEST_F(PathConversion, VolumesMapToTheirMountsAndBack)
{
    const short songs = idOf(real("/media/someone/Data/songs"));
    EXPECT_EQ(nameOf(songs, nullptr), "Data:/songs");
    char system[MAX_PATH_CHARS];
    EXPECT_EQ(path_toabsolutesystempath(songs, "a.aif", system), 0);
    EXPECT_EQ(std::string(system), real("/media/someone/Data/songs/a.aif")) << "other programs open the real path";
    EXPECT_EQ(path_toabsolutesystempath(idOf(real("/Users/someone")), "x.txt", system), 0);
    EXPECT_EQ(std::string(system), real("/Users/someone/x.txt"));

    // A volume mounted later is found by re-reading the mount table; refused names are not
    // volumes and their folders stay on the boot volume.
    for (const char *folder : {"/media/someone/Extra", "/run/media/someone/Macintosh HD", "/mnt/Data", "/mnt/deep/er",
                               "/mnt/odd:name"})
        zovtest::makeFolders(real(folder));
    zovtest::setMounts({real("/media/someone/Data"), real("/media/someone/Extra"), real("/run/media/someone/Macintosh HD"),
                        real("/mnt/Data"), real("/mnt/deep/er"), real("/mnt/odd:name")});
    EXPECT_EQ(fromPathname("Extra:/").folder, "Extra:/");
    EXPECT_EQ(nameOf(idOf(real("/run/media/someone/Macintosh HD")), nullptr),
              "Macintosh HD:/run/media/someone/Macintosh HD");
    EXPECT_EQ(nameOf(idOf(real("/mnt/Data")), nullptr), "Macintosh HD:/mnt/Data") << "the name is taken";
    EXPECT_EQ(nameOf(idOf(real("/mnt/deep/er")), nullptr), "Macintosh HD:/mnt/deep/er") << "not directly under /mnt";
    EXPECT_EQ(fromPathname("er:/").err, -1);
    EXPECT_EQ(fromPathname("Data:/songs").folder, "Data:/songs");
    // The folder stays on the boot volume, but the colon in its own name means that no full name
    // can be formed for it.
    EXPECT_EQ(nameOf(idOf(real("/mnt/odd:name")), nullptr), "<-1>");
    zovtest::setMounts({real("/media/someone/Data")});
}

TEST_F(PathConversion, Utf16NamesRoundTrip)
{
    zovtest::makeFolders(real("/wide/\xC3\xA9"));
    zovtest::writeFile(real("/wide/\xC3\xA9/f.txt"), "x");
    const short folder = idOf(real("/wide/\xC3\xA9"));
    t_unichar *wide = nullptr;
    long length = 0;
    ASSERT_EQ(path_topotentialunicodename(folder, "f.txt", &wide, &length), 0);
    // length counts UTF-16 units, here 13, where the UTF-8 text has 14 bytes. The text starts at
    // the root, with no volume name in front.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(wide), length), u"/wide/\u00E9/f.txt");
    short path = 0;
    char file[MAX_PATH_CHARS];
    // No length is passed, so the text made above must end in a zero unit.
    EXPECT_EQ(path_fromunicodepathname(wide, &path, file, 1), 0);
    EXPECT_EQ(path, folder);
    EXPECT_STREQ(file, "f.txt");
    // The text belongs to the caller of path_topotentialunicodename and is freed here, after its
    // last use.
    sysmem_freeptr(wide);
    const std::u16string missing = u"/wide/\u00E9/new.txt";
    EXPECT_EQ(path_fromunicodepathname(reinterpret_cast<const t_unichar *>(missing.c_str()), &path, file, 1), -1);
    EXPECT_EQ(path_fromunicodepathname(reinterpret_cast<const t_unichar *>(missing.c_str()), &path, file, 0), 0);
    EXPECT_STREQ(file, "new.txt");
}

} // namespace

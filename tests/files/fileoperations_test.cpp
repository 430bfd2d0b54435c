/*
 * Runs the path_ and sysfile_ functions against real files, links, pipes and folders. A shared
 * fixture gives each test a folder and its id; the tests pass that id with a plain entry name, or
 * 0 with a full path name, and then look at the disk directly to confirm the effect. File types
 * come from extended attributes where the file system keeps them, otherwise from the suffix, and
 * from the content when asked. Several expectations therefore depend on what the fixture found out
 * about attributes. Failures are checked as closely as successes: an operation that is refused has
 * to leave the existing files as they were.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "filestest.h"
#include "kernel/datetime.h"

namespace {

using zovtest::FilesTest;
using zovtest::code;
using zovtest::folderId;
using zovtest::typeText;
using zovtest::readFile;
using zovtest::writeFile;

// Uses lstat, so a link counts as existing in its own right, even when its target is gone.
bool exists(const std::string &real)
{
    struct stat st;
    return lstat(real.c_str(), &st) == 0;
}

/* A fresh folder of its own for each test. */
class FileOperations : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Static, so it counts on through the tests of one run: the first gets "ops1", the next
        // "ops2", and no test sees another's files.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/Documents/ops" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = folderId(folder);
        // Registered folders have negative ids, while 0 means that the name is a full path. An id
        // of 0 here would make the tests read their plain names wrongly.
        ASSERT_LT(id, 0);
        // Some file systems (older tmpfs) refuse user xattrs: types then read as 0.
        const std::string probe = at(".probe");
        writeFile(probe, "");
        // Records whether a user attribute can be written at all. Tests that compare stored types
        // use this to choose what to expect.
        typesStored = setxattr(probe.c_str(), "user.zov.probe", "1", 1, 0) == 0;
        unlink(probe.c_str());
    }
    std::string at(const std::string &name) const { return folder + "/" + name; }
    // Collects the folder's entries as pairs of name and type text, in the order in which the
    // iteration returns them. A type of 0 becomes an empty text.
    std::vector<std::pair<std::string, std::string>> list(short flags)
    {
        std::vector<std::pair<std::string, std::string>> out;
        t_folderstate *state = path_openfolder(id);
        EXPECT_NE(state, nullptr);
        char name[MAX_PATH_CHARS];
        uint32_t type = 0;
        while (path_foldernextfile(state, &type, name, flags))
            out.emplace_back(name, typeText(type));
        // The state belongs to the caller from path_openfolder on and has to be closed once the
        // loop is done.
        path_closefolder(state);
        return out;
    }
    std::string folder;
    short id = 0;
    bool typesStored = false;
};

// One folder is listed under four settings of the flags, so that a difference in the results comes
// from the flag alone.
TEST_F(FileOperations, IteratesSortedWithTypesByFlags)
{
    zovtest::makeFolders(at("sub"));
    zovtest::makeFolders(at("tool.zvo"));
    writeFile(at("b.txt"), "text");
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    writeFile(at("a.pat"), std::string("\x02\0\0\0", 4));
    writeFile(at(".hidden"), "x");
    writeFile(at(".DS_Store"), "x");
    // The start of a MIDI file under a name without a suffix, so that the content alone can reveal
    // the type.
    writeFile(at("song"), std::string("MThd\0\0\0\x06", 8));
    writeFile(at("Z-upper"), "x");
    // Three links for three outcomes: to a file, to nothing and to a folder.
    symlink("b.txt", at("link").c_str());
    symlink("nowhere", at("dangling.txt").c_str());
    symlink("sub", at("sublink").c_str());

    using List = std::vector<std::pair<std::string, std::string>>;
    // Names sort by byte value, so the capital "Z" comes before the small letters. ".DS_Store" is
    // left out although ".hidden" is listed. "dangling.txt" gets its type from its suffix without
    // a target, whereas "link" has no suffix and stays untyped.
    EXPECT_EQ(list(0), (List{{".hidden", ""},
                             {"Z-upper", ""},
                             {"a.pat", "zovb"},
                             {"b.txt", "TEXT"},
                             {"dangling.txt", "TEXT"},
                             {"link", ""},
                             {"song", ""},
                             {"sub", "fold"},
                             {"sublink", "fold"},
                             {"tool.zvo", "iLaX"}}));
    List packages = list(PATH_REPORTPACKAGEASFOLDER);
    // The flag changes the type and not the order, so the package is still the last entry.
    EXPECT_EQ(packages.back(), (std::pair<std::string, std::string>{"tool.zvo", "fold"}));
    List sniffed = list(PATH_FOLDER_SNIFF);
    // Indexes follow the full list above: 5 is "link" and 6 is "song". With sniffing, the content
    // is read and both gain a type; for the link it is the target's content.
    EXPECT_EQ(sniffed[6], (std::pair<std::string, std::string>{"song", "Midi"}));
    EXPECT_EQ(sniffed[5], (std::pair<std::string, std::string>{"link", "TEXT"}));
    // Links not followed: a link to a folder is an entry of its own, not a folder.
    List unfollowed = list(PATH_NOALIASRESOLUTION);
    EXPECT_EQ(unfollowed[8], (std::pair<std::string, std::string>{"sublink", ""}));
}

// Neither an unregistered negative id nor a positive one opens a folder, and the answer is null
// rather than an empty iteration.
TEST_F(FileOperations, OpenFolderRefusesUnknownIds)
{
    EXPECT_EQ(path_openfolder(-30000), nullptr);
    EXPECT_EQ(path_openfolder(3), nullptr);
}

TEST_F(FileOperations, ExistsTakesAFullPathNameWithIdZero)
{
    writeFile(at("here.txt"), "x");
    char full[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(id, "here.txt", full), 0);
    EXPECT_TRUE(path_exists(0, full));
    EXPECT_TRUE(path_exists(id, "here.txt"));
    // With id 0 there is no folder to look in, so a plain name finds nothing even though the file
    // exists.
    EXPECT_FALSE(path_exists(0, "here.txt"));
    // Together with a folder id, the name has to be a single entry of that folder. Separators and
    // dot names are refused even where they would lead to something real.
    for (const char *bad : {"/", ".", "..", "../ops1", "a/b"})
        EXPECT_FALSE(path_exists(id, bad)) << bad;
    // Far longer than a Linux file name can be. The question has to be answered with false and not
    // by cutting the name short.
    std::string tooLong(2100, 'n');
    EXPECT_FALSE(path_exists(id, tooLong.c_str()));
}

// Covers the type and flags together, including the difference between a link that resolves and
// one that does not.
TEST_F(FileOperations, ReportsInformationFlags)
{
    zovtest::makeFolders(at("sub"));
    writeFile(at("p.pat"), "text patcher");
    symlink("missing", at("broken").c_str());
    symlink("p.pat", at("alias").c_str());
    struct Case {
        const char *name;
        short result;
        const char *type;
        uint32_t flags;
    } cases[] = {
        {"sub", 0, "fold", PATH_FILEINFO_FOLDER},
        {"p.pat", 0, "zovb", 0},
        {"alias", 0, "", 0},
        {"broken", 0, "", PATH_FILEINFO_ALIAS},
        {"none", -1, "", 0},
    };
    for (const Case &c : cases) {
        t_fileinfo info{};
        EXPECT_EQ(path_fileinfo(c.name, id, &info), c.result) << c.name;
        EXPECT_EQ(typeText(info.type), c.type) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
    }
    uint32_t type = 0;
    EXPECT_EQ(path_getzovfiletype("p.pat", id, &type), 0);
    // The two functions differ for the same file: path_fileinfo went by the suffix and said
    // 'zovb', while this one finds plain text inside and says 'TEXT'.
    EXPECT_EQ(typeText(type), "TEXT");
}

// Reads the attribute with the system call as well, so the stored form is checked and not just the
// round trip.
TEST_F(FileOperations, TypesLiveInExtendedAttributes)
{
    if (!typesStored)
        GTEST_SKIP() << "the file system keeps no user xattrs";
    writeFile(at("data.bin"), "x");
    t_fileinfo info{code("ABCD"), code("zov2"), 0, 0};
    ASSERT_EQ(path_setfileinfo("data.bin", id, &info), 0);
    unsigned char raw[4];
    ASSERT_EQ(getxattr(at("data.bin").c_str(), "user.zov.type", raw, 4), 4);
    // The four bytes lie in reading order whatever the byte order of the machine, so files can
    // move between machines.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 4), "ABCD");
    t_fileinfo back{};
    ASSERT_EQ(path_fileinfo("data.bin", id, &back), 0);
    EXPECT_EQ(back.type, code("ABCD"));
    EXPECT_EQ(back.creator, code("zov2"));
    // A type list that does not hold the stored type drops it; the registry decides instead.
    const uint32_t text = code("TEXT");
    EXPECT_EQ(path_extendedfileinfo("data.bin", id, &back, &text, 1, 0), 0);
    // The stored type 'ABCD' is not in the list, and the suffix ".bin" gives no type either, so 0
    // remains.
    EXPECT_EQ(back.type, 0u);
}

// Creating a file that already exists opens it, and neither its type nor its content is replaced.
TEST_F(FileOperations, CreatingKeepsAnExistingFilesType)
{
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_createsysfile("new.pat", id, code("zovb"), &fh), 0);
    // The count is passed by address, so it needs a variable of its own.
    t_ptr_uint n = 3;
    ASSERT_EQ(sysfile_write(fh, &n, "abc"), 0);
    sysfile_close(fh);
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("new.pat", id, &info), 0);
    if (typesStored) {
        EXPECT_EQ(info.type, code("zovb"));
        EXPECT_EQ(info.creator, code("zov2"));
    }

    // Stored type, or else the registry's, stays 'zovb' for ".pat" without sniffing.
    ASSERT_EQ(path_createsysfile("new.pat", id, code("TEXT"), &fh), 0);
    sysfile_close(fh);
    ASSERT_EQ(path_fileinfo("new.pat", id, &info), 0);
    EXPECT_EQ(info.type, code("zovb"));
    if (typesStored) {
        EXPECT_EQ(info.creator, code("zov2"));
    }
    // The second creation did not cut the file to zero length: the bytes of the first are still
    // there.
    EXPECT_EQ(readFile(at("new.pat")), "abc");

    ASSERT_EQ(path_opensysfile("new.pat", id, &fh, PATH_READ_PERM), 0);
    char name[MAX_PATH_CHARS];
    short where = 0;
    // An open file can be traced back to its entry name and folder id, the same pair with which it
    // was opened.
    EXPECT_EQ(path_infoforopensysfile(fh, name, &where), 0);
    EXPECT_STREQ(name, "new.pat");
    EXPECT_EQ(where, id);
    sysfile_close(fh);
    // Opening an absent file answers -43, whereas path_fileinfo answers -1 for one, so callers
    // can't compare both with the same code.
    EXPECT_EQ(path_opensysfile("absent", id, &fh, PATH_READ_PERM), -43);
    // Linux files have no resource part.
    EXPECT_NE(path_openressysfile("new.pat", id, &fh, PATH_READ_PERM), 0);
}

// On Linux, a blocking open of a pipe for reading waits until someone opens it for writing. The
// call runs on a second thread so that such a wait becomes a failed test and not a hung run.
TEST_F(FileOperations, APipeOpensAtOnceAndReadsAsEmpty)
{
    const std::string pipe = at("pipe.zovpat");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [this] {
        t_filehandle fh = nullptr;
        short err = path_opensysfile("pipe.zovpat", id, &fh, PATH_READ_PERM);
        char buffer[16];
        t_ptr_uint count = sizeof buffer;
        // The end of the file answers as an error with nothing read, as it does for a short file.
        if (err == 0)
            sysfile_read(fh, &count, buffer);
        if (fh)
            sysfile_close(fh);
        // If the open failed, the count is replaced by the largest value, which can't be mistaken
        // for an empty read.
        return std::make_pair(err, err == 0 ? count : t_ptr_uint(-1));
    });
    // A hang guard far above the expected time; a writer then frees a reader stuck in open().
    if (opening.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The future returned by std::async waits for its thread when it is destroyed. Without
        // this writer the stuck reader would hold up the test even after it had failed.
        int writer = open(pipe.c_str(), O_WRONLY);
        close(writer);
        opening.wait();
        FAIL() << "opening a pipe waited for a writer";
    }
    auto [err, count] = opening.get();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileOperations, CreatesByFullPathNameInAnExistingFolder)
{
    char full[MAX_PATH_CHARS];
    // Builds the full name of a file that does not exist yet, which is what creating by full name
    // needs.
    ASSERT_EQ(path_topotentialname(id, "made.txt", full, 0), 0);
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_createsysfile(full, 0, code("TEXT"), &fh), 0);
    sysfile_close(fh);
    EXPECT_TRUE(exists(at("made.txt")));
    // "made.txt" has 8 characters, so cutting 8 off the end leaves the folder with its separator.
    // The new name then lies in a folder "missing" that does not exist, and creating the file does
    // not create that folder.
    EXPECT_NE(path_createsysfile((std::string(full, std::strlen(full) - 8) + "missing/x.txt").c_str(), 0, 0, &fh), 0);
}

TEST_F(FileOperations, DatesAndSizes)
{
    // The file's times lie between two readings of the clock, a second apart at most for the
    // file system's coarser clock, however long a busy machine takes in between.
    const int64_t before = systime_seconds();
    writeFile(at("sized"), "12345");
    uint64_t creation = 0, modification = 0, access = 0, size = 0;
    ASSERT_EQ(path_getfiledatesandsize("sized", id, &creation, &modification, &access, &size), 0);
    EXPECT_EQ(size, 5u);
    int64_t now = systime_seconds();
    for (uint64_t time : {modification, creation}) {
        EXPECT_GE(static_cast<int64_t>(time), before - 1);
        EXPECT_LE(static_cast<int64_t>(time), now + 1);
    }

    // 400 days back, or 34,560,000 seconds, which is far from the present, so a date that was not
    // written would be noticed. It has to read back to the exact second.
    const uint64_t date = static_cast<uint64_t>(now - 86400 * 400);
    ASSERT_EQ(path_setfilemoddate("sized", id, date), 0);
    ASSERT_EQ(path_getfilemoddate("sized", id, &modification), 0);
    EXPECT_EQ(modification, date);

    // All four start at 77, so a sum of 0 shows that the failed call cleared them and did not
    // leave old values behind.
    creation = modification = access = size = 77;
    EXPECT_EQ(path_getfiledatesandsize("missing", id, &creation, &modification, &access, &size), -1);
    EXPECT_EQ(creation + modification + access + size, 0u);
}

// The name buffer is both input and output: it goes in as the link's name and comes back as the
// target's, with the id of the target's folder.
TEST_F(FileOperations, ResolvesLinksToTheirTarget)
{
    zovtest::makeFolders(at("inner"));
    writeFile(at("inner/target.txt"), "x");
    symlink("inner/target.txt", at("shortcut").c_str());
    char name[MAX_PATH_CHARS] = "shortcut";
    short where = 0;
    ASSERT_EQ(path_resolvefile(name, id, &where), 0);
    EXPECT_STREQ(name, "target.txt");
    EXPECT_EQ(where, folderId(at("inner")));
    std::strcpy(name, "inner");
    ASSERT_EQ(path_resolvefile(name, id, &where), 0);
    // For a folder the whole location goes into the id, and the name comes back empty.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(where, folderId(at("inner")));
}

// Walks through a read-only destination, a folder in the way and an absent source, and after them
// the overwrite that succeeds.
TEST_F(FileOperations, OverwriteFailuresLeaveTheDestination)
{
    writeFile(at("source.txt"), "new content");
    writeFile(at("locked.txt"), "old content");
    chmod(at("locked.txt").c_str(), 0444);
    // Root may write to a read-only file whatever its mode, so this part makes sense for ordinary
    // users only.
    if (geteuid() != 0) {
        EXPECT_EQ(path_overwritefile("source.txt", id, "locked.txt", code("TEXT")), -5000);
        EXPECT_EQ(readFile(at("locked.txt")), "old content");
        ASSERT_FALSE(consoleTexts().empty());
        EXPECT_EQ(consoleTexts().back(), "locked.txt: file is read-only");
    }
    zovtest::makeFolders(at("folder.txt"));
    EXPECT_EQ(path_overwritefile("source.txt", id, "folder.txt", code("TEXT")), -36);
    EXPECT_EQ(consoleTexts().back(), "folder.txt: error -36 creating file");
    EXPECT_TRUE(std::filesystem::is_directory(at("folder.txt")));
    writeFile(at("dest.txt"), "old content");
    // The source is absent, and the destination has to keep its content: it can't be emptied
    // before the source is known to be readable.
    EXPECT_EQ(path_overwritefile("absent.txt", id, "dest.txt", code("TEXT")), -43);
    EXPECT_EQ(consoleTexts().back(), "absent.txt: error -43 renaming file");
    EXPECT_EQ(readFile(at("dest.txt")), "old content");

    chmod(at("dest.txt").c_str(), 0640);
    EXPECT_EQ(path_overwritefile("source.txt", id, "dest.txt", code("ABCD")), 0);
    EXPECT_EQ(readFile(at("dest.txt")), "new content");
    struct stat st;
    ASSERT_EQ(stat(at("dest.txt").c_str(), &st), 0);
    // The content is new but the permissions are still those of the old destination, 0640, and not
    // those of the source.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("dest.txt", id, &info), 0);
    // Without attributes the requested type can't be kept, and the suffix ".txt" decides.
    EXPECT_EQ(info.type, typesStored ? code("ABCD") : code("TEXT"));
    // Source and destination are the same entry, so there is nothing to do. The call succeeds
    // although no file "same" was made.
    EXPECT_EQ(path_overwritefile("same", id, "same", 0), 0);
    // Nothing built beside the destination is left behind.
    for (auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".zov-", 0), std::string::npos) << entry.path();
}

// Copies a script and a link to it, then compares what belongs to a file besides its content.
TEST_F(FileOperations, CopiesKeepLinksModesDatesAndTypes)
{
    zovtest::makeFolders(at("to"));
    writeFile(at("script"), "#!/bin/sh\n");
    // Includes the set-user-ID bit. The copy is expected to have 0755: the ordinary permissions
    // are carried over and that bit is dropped.
    chmod(at("script").c_str(), 04755);
    t_fileinfo info{code("TEXT"), code("zov2"), 0, 0};
    EXPECT_EQ(path_setfileinfo("script", id, &info), typesStored ? 0 : -1);
    // Thirty days old, so a copy that simply got the current time would not pass.
    const uint64_t old = static_cast<uint64_t>(systime_seconds() - 86400 * 30);
    ASSERT_EQ(path_setfilemoddate("script", id, old), 0);
    symlink("script", at("pointer").c_str());
    writeFile(at("to/script"), "to be replaced");
    short to = folderId(at("to"));

    // A null new name keeps the source's name, and the file already there under that name is
    // replaced.
    ASSERT_EQ(path_copyfile(id, "script", to, nullptr), 0);
    ASSERT_EQ(path_copyfile(id, "pointer", to, "pointer2"), 0);
    EXPECT_EQ(readFile(at("to/script")), "#!/bin/sh\n");
    struct stat st;
    ASSERT_EQ(lstat(at("to/script").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    uint64_t modification = 0;
    ASSERT_EQ(path_getfilemoddate("script", to, &modification), 0);
    EXPECT_EQ(modification, old);
    t_fileinfo copied{};
    ASSERT_EQ(path_fileinfo("script", to, &copied), 0);
    if (typesStored) {
        EXPECT_EQ(copied.type, code("TEXT"));
        EXPECT_EQ(copied.creator, code("zov2"));
    }
    // Again lstat, because stat would follow the copied link and report on the script.
    ASSERT_EQ(lstat(at("to/pointer2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FileOperations, RenameAndDeleteActOnTheLinkItself)
{
    writeFile(at("real.txt"), "x");
    writeFile(at("taken.txt"), "y");
    symlink("real.txt", at("link").c_str());
    // Renaming does not replace an existing entry; the other file keeps its content.
    EXPECT_NE(path_renamefile("link", id, "taken.txt"), 0);
    EXPECT_EQ(readFile(at("taken.txt")), "y");
    EXPECT_EQ(path_renamefile("link", id, "link2"), 0);
    EXPECT_TRUE(exists(at("link2")));
    EXPECT_TRUE(exists(at("real.txt")));
    // The new name has to be a plain entry name, so a rename can't move a file out of its folder.
    EXPECT_EQ(path_renamefile("real.txt", id, "../escape"), -1);
    EXPECT_EQ(path_deletefile("link2", id), 0);
    EXPECT_FALSE(exists(at("link2")));
    EXPECT_TRUE(exists(at("real.txt")));
    zovtest::makeFolders(at("full/inner"));
    // path_deletefile refuses a folder that still has something in it; removing a whole tree is
    // left to path_deletefolder.
    EXPECT_NE(path_deletefile("full", id), 0);
    EXPECT_TRUE(exists(at("full/inner")));
}

// Links to an outside folder sit at two depths of the tree. The delete has to remove the links
// themselves and leave the folder to which they point.
TEST_F(FileOperations, RecursiveDeleteNeverFollowsLinks)
{
    zovtest::makeFolders(at("outside"));
    writeFile(at("outside/keep.txt"), "keep");
    zovtest::makeFolders(at("doomed/deep"));
    writeFile(at("doomed/deep/a.txt"), "a");
    symlink(at("outside").c_str(), at("doomed/deep/escape").c_str());
    symlink(at("outside").c_str(), at("doomed/escape2").c_str());
    EXPECT_EQ(path_deletefolder(id, "doomed"), 0);
    EXPECT_FALSE(exists(at("doomed")));
    EXPECT_EQ(readFile(at("outside/keep.txt")), "keep");
}

// A copy takes the place of an existing destination folder, while a merge keeps what is there and
// overwrites files of the same name.
TEST_F(FileOperations, CopyFolderReplacesAndMergeAdds)
{
    zovtest::makeFolders(at("src/nested"));
    writeFile(at("src/a.txt"), "a");
    writeFile(at("src/nested/b.txt"), "b");
    zovtest::makeFolders(at("dst/copy"));
    writeFile(at("dst/copy/old.txt"), "old");
    short src = folderId(at("src")), dst = folderId(at("dst"));

    short made = 0;
    ASSERT_EQ(path_copyfolder(src, dst, "copy", 1, &made), 0);
    // The id handed back is the one under which the destination is also found by its path.
    EXPECT_EQ(made, folderId(at("dst/copy")));
    EXPECT_FALSE(exists(at("dst/copy/old.txt")));
    EXPECT_EQ(readFile(at("dst/copy/a.txt")), "a");
    EXPECT_EQ(readFile(at("dst/copy/nested/b.txt")), "b");

    writeFile(at("dst/copy/extra.txt"), "extra");
    writeFile(at("src/a.txt"), "a2");
    ASSERT_EQ(path_mergefolder(src, dst, "copy", 0, &made), 0);
    EXPECT_EQ(readFile(at("dst/copy/extra.txt")), "extra");
    EXPECT_EQ(readFile(at("dst/copy/a.txt")), "a2");

    // With 0 in place of 1 the subfolders are left out: "a.txt" arrives and "nested" does not.
    ASSERT_EQ(path_copyfolder(src, dst, "flat", 0, &made), 0);
    EXPECT_TRUE(exists(at("dst/flat/a.txt")));
    EXPECT_FALSE(exists(at("dst/flat/nested")));
    // A destination inside the source would copy itself without end.
    EXPECT_EQ(path_copyfolder(src, src, "again", 1, &made), -1);
    EXPECT_FALSE(exists(at("src/again")));
}

// Two ways to create a folder differ when it already exists: path_createfolder keeps its content,
// and path_createnewfolder starts it empty.
TEST_F(FileOperations, MovesAndCreatesFolders)
{
    writeFile(at("m.txt"), "m");
    short sub = 0;
    ASSERT_EQ(path_createfolder(id, "box", &sub), 0);
    short again = 0;
    writeFile(at("box/inside.txt"), "i");
    ASSERT_EQ(path_createfolder(id, "box", &again), 0);
    EXPECT_EQ(again, sub);
    EXPECT_TRUE(exists(at("box/inside.txt")));
    ASSERT_EQ(path_createnewfolder(id, "box", &again), 0);
    EXPECT_FALSE(exists(at("box/inside.txt")));
    // A file with the wanted name is in the way and makes the call fail.
    EXPECT_NE(path_createfolder(id, "m.txt", &again), 0);

    writeFile(at("box/moved.txt"), "to be replaced");
    // The id was taken before the folder was made anew and still leads to "box". The move also
    // replaces the file that is already there.
    ASSERT_EQ(path_movefile(id, "m.txt", sub, "moved.txt"), 0);
    EXPECT_FALSE(exists(at("m.txt")));
    EXPECT_EQ(readFile(at("box/moved.txt")), "m");
}

// Temporary copies last until path_deletetempfiles is called, which must not touch the originals.
TEST_F(FileOperations, TemporaryCopiesAreDeletedAtTheEnd)
{
    writeFile(at("keep.pat"), "content");
    short temp = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_copytotempfile(id, "keep.pat", &temp, name), 0);
    EXPECT_EQ(temp, path_tempfolder());
    std::string copy = std::string(name);
    // The copy gets another name but keeps the suffix, from which its type can still be told.
    EXPECT_EQ(copy.substr(copy.size() - 4), ".pat");
    EXPECT_TRUE(path_exists(temp, name));
    path_deletetempfiles();
    EXPECT_FALSE(path_exists(temp, name));
    EXPECT_TRUE(exists(at("keep.pat")));
    EXPECT_EQ(path_copytotempfile(id, "absent", &temp, name), -1);

    char fresh[MAX_PATH_CHARS];
    ASSERT_EQ(path_tempfilename("..json", fresh, &temp), 0);
    // The given ending may start with two dots; the last five characters of the made-up name are
    // still ".json".
    EXPECT_EQ(std::string(fresh).substr(std::strlen(fresh) - 5), ".json");
}

} // namespace

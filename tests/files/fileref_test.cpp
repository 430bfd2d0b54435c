/*
 * Checks the file record t_fileref: how it is filled from a path, a full name or a parent folder,
 * and what can be asked of it afterwards. The fixture lays out one small tree with links of every
 * sort needed here, and each test builds its own records from it. A record holds the real path and
 * a kind, and it keeps answers such as type, dates and size once they have been read. Later
 * questions may therefore be answered from the record even when the disk has changed. Whether a
 * link is followed is decided when the record is made or by resolving it later.
 */
#include "files/fileref.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/pathnames.h"
#include "filestest.h"
#include "kernel/symbols.h"

namespace {

using zovtest::code;
using zovtest::FilesTest;
using zovtest::real;

/* A folder with a file, a folder, a package, a link to the file and a broken link. */
class FileRef : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        base = real("/Users/someone/fileref");
        // The folder has a fixed name, so leftovers of an earlier run have to go first: symlink
        // fails when the name is already taken.
        std::filesystem::remove_all(base);
        zovtest::makeFolders(base + "/dir");
        zovtest::makeFolders(base + "/kit.zvo/Contents");
        zovtest::writeFile(base + "/a.txt", "hello");
        // The targets are relative and count from the link's own folder. "chain.txt" reaches the
        // file in two steps, and the target of "broken.txt" is not created.
        symlink("a.txt", (base + "/link.txt").c_str());
        symlink("link.txt", (base + "/chain.txt").c_str());
        symlink("gone.txt", (base + "/broken.txt").c_str());
        folder = zovtest::folderId(base);
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    std::string base;
    short folder = 0;
};

std::string nameOf(t_fileref &ref) { return fileref_getname(&ref)->s_name; }
// Reads the stored path straight from the record, so the tests see whether it names the link or
// its target.
std::string pathOf(const t_fileref &ref) { return ref.f_ref.fs_path->s_name; }

// The kind is 0 for a folder, 1 for a package and 2 for a file. "link.txt" is followed to its
// file, and an empty name stands for the folder itself.
TEST_F(FileRef, FromPathNamesEntriesFoldersAndFullNames)
{
    char full[2048];
    ASSERT_EQ(path_topathname(folder, "a.txt", full), 0);
    struct Case {
        short path;
        std::string name;
        short result;
        std::string real; // "" for none
        int64_t kind;
    };
    const Case cases[] = {
        {folder, "a.txt", 0, base + "/a.txt", 2},  {folder, "", 0, base, 0},
        {folder, "dir", 0, base + "/dir", 0},      {folder, "kit.zvo", 0, base + "/kit.zvo", 1},
        {folder, "link.txt", 0, base + "/a.txt", 2}, {folder, "missing", -1, "", 0},
        {0, full, 0, base + "/a.txt", 2},          {0, "Nowhere:/x", -1, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_fileref ref{};
        ASSERT_EQ(fileref_frompath(&ref, c.path, c.name.c_str()), c.result);
        if (c.result)
            continue;
        // Both sides are made canonical, so another spelling of the same place also passes.
        EXPECT_EQ(std::filesystem::canonical(pathOf(ref)), std::filesystem::canonical(c.real));
        EXPECT_EQ(ref.f_kind, c.kind);
    }
    t_fileref ref{};
    ASSERT_EQ(fileref_fromstring(&ref, full), 0);
    EXPECT_EQ(nameOf(ref), "a.txt");
    EXPECT_EQ(fileref_fromstring(&ref, "Nowhere:/x"), -1);
}

// Fills records from a folder's own record and not from its id. The last argument of the call
// chooses whether a link is followed.
TEST_F(FileRef, ChildrenOfAFolderRecordKnowTheirParent)
{
    t_pathobject *p = path_indexlookup(folder);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *name;
        long follow;
        short result;
        bool link;
    };
    const Case cases[] = {{"a.txt", 1, 0, false}, {"link.txt", 0, 0, true}, {"link.txt", 1, 0, false},
                          {"missing", 1, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_fileref ref{};
        ASSERT_EQ(pathobject_getfileref_name_doit(p, &ref, c.name, c.follow), c.result);
        if (c.result)
            continue;
        EXPECT_EQ(fileref_getparentpath(&ref), folder);
        // Even when the link was followed and the path is the target's, the name is still the one
        // that was asked for, "link.txt".
        EXPECT_EQ(nameOf(ref), c.name);
        EXPECT_EQ(std::filesystem::is_symlink(pathOf(ref)), c.link);
    }
}

// Without chains one step is taken: "chain.txt" leads to "link.txt". With chains it goes on to
// "a.txt". A broken link counts as an alias and succeeds, but its record keeps its own path.
TEST_F(FileRef, ResolvingAliases)
{
    t_pathobject *p = path_indexlookup(folder);
    struct Case {
        const char *name;
        long chains;
        char wasAlias;
        std::string target;
    };
    const Case cases[] = {{"a.txt", 0, 0, "a.txt"},         {"link.txt", 0, 1, "a.txt"},
                          {"chain.txt", 0, 1, "link.txt"},  {"chain.txt", 1, 1, "a.txt"},
                          {"broken.txt", 1, 1, "broken.txt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.chains ? " chains" : ""));
        t_fileref ref{};
        // The 0 keeps the link unfollowed, otherwise nothing would be left to resolve.
        ASSERT_EQ(pathobject_getfileref_name_doit(p, &ref, c.name, 0), 0);
        // Neither flag can validly be 7, so a result that was not written would show.
        char isFolder = 7, wasAlias = 7;
        EXPECT_EQ(fileref_resolvealias(&ref, c.chains, &isFolder, &wasAlias), 0);
        EXPECT_EQ(wasAlias, c.wasAlias);
        EXPECT_EQ(isFolder, 0);
        EXPECT_EQ(std::filesystem::path(pathOf(ref)).filename(), c.target);
    }
}

// Asks one record after another for everything it can tell, then shows that the values are kept.
TEST_F(FileRef, NamesParentsTypesDatesAndSizes)
{
    struct Case {
        const char *name;
        uint32_t type;
        uint64_t size;
    };
    const Case cases[] = {{"a.txt", code("TEXT"), 5}, {"dir", code("fold"), 0}, {"kit.zvo", code("iLaX"), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_fileref ref{};
        ASSERT_EQ(fileref_frompath(&ref, folder, c.name), 0);
        EXPECT_EQ(fileref_getfiletype(&ref, 0), c.type);
        EXPECT_TRUE(ref.f_flags & FILEREF_TYPEKNOWN);
        // The size starts at 99 because a folder and a package are expected to report 0, which has
        // to be written and not just left over.
        uint64_t modified = 0, accessed = 0, created = 0, size = 99;
        ASSERT_EQ(fileref_getdatesandsize(&ref, &modified, &accessed, &created, &size), 0);
        EXPECT_GT(modified, 0u);
        EXPECT_GT(created, 0u);
        EXPECT_EQ(size, c.size);
        t_pathobject parent{};
        ASSERT_EQ(fileref_getparent(&ref, &parent), 0);
        EXPECT_EQ(std::filesystem::canonical(parent.po_ref.fs_path->s_name), std::filesystem::canonical(base));
    }
    // The folder itself has no name given: its name comes from its path, and its parent's id
    // is registered on first need.
    t_fileref self{};
    ASSERT_EQ(fileref_frompath(&self, folder, ""), 0);
    EXPECT_EQ(nameOf(self), "fileref");
    EXPECT_EQ(fileref_getparentpath(&self), zovtest::folderId(real("/Users/someone")));

    // Kept values are answered without reading again.
    t_fileref gone{};
    ASSERT_EQ(fileref_frompath(&gone, folder, "a.txt"), 0);
    uint64_t size = 0;
    // Values that are not wanted may be passed as null, and the rest are still delivered.
    ASSERT_EQ(fileref_getdatesandsize(&gone, nullptr, nullptr, nullptr, &size), 0);
    std::filesystem::remove(base + "/a.txt");
    // The file is gone by now, yet the size 5 is still returned, since the first call left it in
    // the record.
    EXPECT_EQ(fileref_getdatesandsize(&gone, nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 5u);
    t_fileref fresh = gone;
    // A creation date of 0 marks the values as not read yet. The copy therefore goes back to the
    // disk, finds no file and returns -1.
    fresh.f_created = 0;
    EXPECT_EQ(fileref_getdatesandsize(&fresh, nullptr, nullptr, nullptr, &size), -1);
}

} // namespace

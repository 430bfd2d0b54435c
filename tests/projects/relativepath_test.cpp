/*
 * Checks the conversion between paths and texts relative to a base folder, in both directions, on
 * folders that really exist on disk. folderAt makes a folder before asking for its id, and the
 * path functions take such ids as their base. They answer with 0 or -1 and fill out parameters, so
 * several tests preset those to values that no right answer has.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/filestest.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/relativepath.h"

namespace {

using zovtest::folderId;
using zovtest::real;

class RelativePath : public zovtest::FilesTest {};

short folderAt(const std::string &bootPath)
{
    zovtest::makeFolders(real(bootPath));
    return folderId(real(bootPath));
}

TEST_F(RelativePath, TellsRelativeTexts)
{
    // A leading slash or backslash, or a colon after a volume or drive name, makes a text
    // absolute. Empty and null texts count as not relative too.
    const struct {
        const char *text;
        long relative;
    } rows[] = {{"./a", 1}, {"../a", 1}, {"a/b", 1}, {".", 1}, {"/a", 0}, {"\\a", 0},
                {"Work:/a", 0}, {"C:\\a", 0}, {"", 0}};
    for (const auto &row : rows)
        EXPECT_EQ(path_isrelativepath(row.text), row.relative) << row.text;
    EXPECT_EQ(path_isrelativepath(nullptr), 0);
}

TEST_F(RelativePath, ExpressesTargetsAgainstABase)
{
    folderAt("/Users/a/Proj/media");
    folderAt("/Users/a/Proj/sub");
    folderAt("/Users/a/lib");
    folderAt("/Users/a/Other");
    zovtest::writeFile(real("/Users/a/Other/x.txt"), "x");
    folderAt("/x/ab");
    folderAt("/x/ac");
    const struct {
        const char *base;
        const char *target;
        const char *result;
    } rows[] = {
        {"/Users/a/Proj", "/Users/a/Proj/media", "./media"},
        {"/Users/a/Proj", "/Users/a/Other/x.txt", "../Other/x.txt"},
        {"/Users/a/Proj/sub", "/Users/a/lib", "../../lib"},
        {"/Users/a/Proj", "/Users/a/Proj", "."},
        {"/Users/a/Proj/sub", "/Users/a/Proj", ".."},
        {"/x/ab", "/x/ac/f", "../ac/f"},
    };
    for (const auto &row : rows) {
        char out[MAX_PATH_CHARS] = "garbage";
        ASSERT_EQ(path_torelativepath(folderAt(row.base), row.target, out), 0) << row.base << " " << row.target;
        EXPECT_STREQ(out, row.result) << row.base << " " << row.target;
        // Every text made walks back to where it came from.
        char name[MAX_PATH_CHARS] = {}, back[MAX_PATH_CHARS] = {};
        short found = 0;
        // Nothing is made on disk at /x/ac/f, so that row checks only the text; the way back needs
        // a target that exists.
        if (std::string(row.target) != "/x/ac/f") {
            ASSERT_EQ(path_fromrelativepath(folderAt(row.base), out, name, &found, 0), 0) << out;
            ASSERT_EQ(path_topathname(found, name, back), 0);
            char conformed[MAX_PATH_CHARS] = {};
            path_nameconform(back, conformed, PATH_STYLE_MAX, PATH_TYPE_BOOT);
            std::string expect = row.target;
            std::string got = conformed;
            // A conformed folder path may end in a slash while the targets are written without
            // one, so one slash is dropped before comparing.
            if (!got.empty() && got.back() == '/')
                got.pop_back();
            EXPECT_EQ(got, expect) << out;
        }
    }
}

TEST_F(RelativePath, AnotherVolumeGivesTheTargetBack)
{
    zovtest::makeFolders(real("/media/someone/Data/stuff"));
    short base = folderAt("/Users/a/Proj");
    char out[MAX_PATH_CHARS] = {};
    // Between volumes the call returns -1 but still fills out with the whole target.
    EXPECT_EQ(path_torelativepath(base, "Data:/stuff", out), -1);
    EXPECT_STREQ(out, "Data:/stuff");
}

TEST_F(RelativePath, WalksComponentsFromTheBase)
{
    short base = folderAt("/Users/a/Proj/sub");
    folderAt("/Users/a/Proj/b");
    zovtest::writeFile(real("/Users/a/Proj/b/f.txt"), "f");
    // From sub, the fourth row goes to a, back to sub, up to Proj and into b; it must succeed
    // though this test makes no a below sub. The last row goes up seven times from a folder four
    // levels deep and stops at the root.
    const struct {
        const char *text;
        const char *folder; // boot path of the folder found
        const char *name;
    } rows[] = {
        {".", "/Users/a/Proj/sub", ""},
        {"..", "/Users/a/Proj", ""},
        {"./../b/f.txt", "/Users/a/Proj/b", "f.txt"},
        {"./a/../../b", "/Users/a/Proj/b", ""},
        {"../../../../../../../Users", "/Users", ""},
    };
    for (const auto &row : rows) {
        char name[MAX_PATH_CHARS] = "x";
        short found = -5;
        ASSERT_EQ(path_fromrelativepath(base, row.text, name, &found, 0), 0) << row.text;
        EXPECT_EQ(found, folderAt(row.folder)) << row.text;
        EXPECT_STREQ(name, row.name) << row.text;
    }
}

TEST_F(RelativePath, RefusesColonsAndMissingFoldersUnlessAskedToCreate)
{
    short base = folderAt("/Users/a/Made");
    char name[MAX_PATH_CHARS] = "x";
    short found = -5;
    // The colon is refused even with creation asked for, and the failed call clears both results.
    EXPECT_EQ(path_fromrelativepath(base, "a:b", name, &found, 1), -1);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(name, "");
    // Without creation the walk fails and leaves nothing behind. With it both levels are made, and
    // b counts as a folder, so it comes back in found and name stays empty.
    EXPECT_EQ(path_fromrelativepath(base, "./a/b", name, &found, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(real("/Users/a/Made/a")));
    ASSERT_EQ(path_fromrelativepath(base, "./a/b", name, &found, 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(real("/Users/a/Made/a/b")));
    EXPECT_EQ(found, folderId(real("/Users/a/Made/a/b")));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(path_fromrelativepath(base, "", name, &found, 1), -1);
}

} // namespace

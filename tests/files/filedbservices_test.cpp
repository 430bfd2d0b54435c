/* The file database as the path layer reaches it: without the browser layer (this program
   does not link it) every call answers as a database that holds nothing and the path layer
   goes on; entry points installed in the seam hear the folders, files, transactions and path
   forms the path layer hands on. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/filedbservices.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "searchpathtest.h"

namespace {

using zovtest::locateExtended;

// Global because the entries of recorder are plain function pointers, whose lambdas cannot capture
// a list of their own.
std::vector<std::string> g_heard; // main thread only

// Drops the folders, which depend on where the test world lies: "/a/b/lone.txt" gives "lone.txt".
// Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole name is kept; null
// gives "".
std::string lastName(const char *full)
{
    const std::string s(full ? full : "");
    return s.substr(s.rfind('/') + 1);
}

void hear(const std::string &what) { g_heard.push_back(what); }

// The entries are matched to the members by position, so their order must follow the declaration
// of FileDatabaseSeams. Those that answer a value answer 0.
const zov::files::FileDatabaseSeams recorder = {
    [](short path) -> long {
        hear("addfolder " + std::to_string(path));
        return 0;
    },
    [](short path) { hear("removefolder " + std::to_string(path)); },
    [](const char *full, long flag) -> long {
        hear("addfile " + lastName(full) + " " + std::to_string(flag));
        return 0;
    },
    [](const char *full) -> long {
        hear("removefile " + lastName(full));
        return 0;
    },
    [] { hear("begin"); },
    [] { hear("end"); },
    [](long flag) { hear("notifications " + std::to_string(flag)); },
    [](const char *src, char *dst) { std::snprintf(dst, MAX_PATH_CHARS, "DB:%s", lastName(src).c_str()); },
    [](const char *full) { hear("singleton+ " + lastName(full)); },
    [](const char *full) { hear("singleton- " + lastName(full)); },
    nullptr, // left to its default
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Restores the default seams after each test, since they are global and would carry a recorder
// over into the next one.
class FileDatabaseSeam : public zovtest::SearchPathTest {
protected:
    void TearDown() override
    {
        // Runs first, while a recorder may still be installed; clearing the list last also drops
        // anything heard during this cleanup.
        SearchPathTest::TearDown();
        zov::files::setFileDatabaseSeams(zov::files::defaultFileDatabaseSeams());
        g_heard.clear();
    }

    std::string fullName(short path, const char *file)
    {
        char name[MAX_PATH_CHARS] = {};
        EXPECT_EQ(path_topathname(path, file, name), 0);
        return name;
    }
};

// The defaults are not uniform: adding a folder answers 0, while adding or removing a file answers
// -1. The path layer must not pass that -1 on, so path_addfile and path_removefile still answer 0.
TEST_F(FileDatabaseSeam, WithoutTheBrowserTheDatabaseHoldsNothingAndPathsStillWork)
{
    const zov::files::FileDatabaseSeams &db = zov::files::fileDatabase();
    EXPECT_EQ(db.addFolder(1), 0);
    EXPECT_EQ(db.addFile("/tmp/a.zovpat", 0), -1);
    EXPECT_EQ(db.removeFile("/tmp/a.zovpat"), -1);
    EXPECT_EQ(db.singletonExists("/tmp/a.zovpat"), 0);
    EXPECT_EQ(db.objectTyped(nullptr, gensym("metro")), 0);
    // A marker text: the conversion answers 0 but must leave the buffer as it was.
    char conformed[MAX_PATH_CHARS] = "untouched";
    EXPECT_EQ(path_nameconform("/Users/someone/patches", conformed, PATH_STYLE_MAX, PATH_TYPE_DATABASE), 0);
    EXPECT_STREQ(conformed, "untouched");

    const short sp = addToSearchPath(folderWith("sp", {"found.zovpat"}));
    EXPECT_EQ(locateExtended("found.zovpat").path, sp);
    folderWith("outside", {"lone.txt"});
    const std::string lone = fullName(zovtest::folderId(at("outside")), "lone.txt");
    EXPECT_EQ(path_addfile(lone.c_str()), 0);
    // The test never put the folder "outside" in the search path, so finding the file shows that
    // path_addfile did its work without a database.
    EXPECT_EQ(locateExtended("lone.txt", {}, LOCATEFILE_SKIP_DEFAULT).result, 0);
    EXPECT_EQ(path_removefile(lone.c_str()), 0);
}

TEST_F(FileDatabaseSeam, InstalledEntryPointsHearWhatThePathLayerHandsOn)
{
    zov::files::setFileDatabaseSeams(recorder);
    char conformed[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_nameconform("/Users/someone/patches", conformed, PATH_STYLE_MAX, PATH_TYPE_DATABASE), 0);
    // The text comes from the recorder's own conversion, which shows that the path layer passes on
    // what the entry point wrote.
    EXPECT_STREQ(conformed, "DB:patches");

    const short sp = addToSearchPath(folderWith("sp", {"found.zovpat"}));
    folderWith("outside", {"lone.txt"});
    const std::string lone = fullName(zovtest::folderId(at("outside")), "lone.txt");
    EXPECT_EQ(path_addfile(lone.c_str()), 0);
    EXPECT_EQ(path_removefile(lone.c_str()), 0);
    // An empty array hands on no files, so only the transaction itself, "begin" and "end", is
    // heard.
    t_atomarray *none = atomarray_new(0, nullptr);
    path_addfiles(none);
    object_free(none);
    path_removepath(sp);
    added.clear();
    // The whole list is compared, so an extra, missing or reordered call fails. A single
    // path_addfile is heard twice, as the file with flag 0 and then as a singleton; removal
    // mirrors it. The path conversion is absent because its entry writes to the buffer and records
    // nothing.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"addfolder " + std::to_string(sp), "addfile lone.txt 0",
                                                  "singleton+ lone.txt", "removefile lone.txt", "singleton- lone.txt",
                                                  "begin", "end", "removefolder " + std::to_string(sp)}));

    // The members left null answer as before.
    EXPECT_EQ(zov::files::fileDatabase().singletonExists(lone.c_str()), 0);
    EXPECT_EQ(zov::files::fileDatabase().objectTyped(nullptr, gensym("metro")), 0);
}

} // namespace

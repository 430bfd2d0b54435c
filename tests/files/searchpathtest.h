/* What the search-path and cache suites share: a fresh folder per test on the boot volume,
   folders added to the search path and taken off again after the test, and lookups with
   their results in one value. */
#ifndef ZOV_TESTS_FILES_SEARCHPATHTEST_H
#define ZOV_TESTS_FILES_SEARCHPATHTEST_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "filestest.h"

namespace zovtest {

/* What a lookup answered. */
struct Located {
    short result = -1;
    std::string name;
    short path = 0;
    uint32_t type = 0;
};

inline Located locateExtended(const std::string &name, std::vector<uint32_t> types = {}, long flags = 0)
{
    Located out;
    char buffer[MAX_PATH_CHARS] = {};
    name.copy(buffer, sizeof buffer - 1);
    out.result = locatefile_extended_flags(buffer, &out.path, &out.type, types.data(),
                                           static_cast<short>(types.size()), flags);
    out.name = buffer;
    return out;
}

inline std::vector<short> searchFolders()
{
    std::vector<short> folders;
    for (t_pathlink *link = zov::files::pathLists().search; link; link = link->pl_next)
        folders.push_back(link->pl_folder);
    return folders;
}

inline bool inSearchPath(short folder)
{
    for (short f : searchFolders())
        if (f == folder)
            return true;
    return false;
}

class SearchPathTest : public FilesTest {
public:
    /* The real path of a name under this test's folder. */
    std::string at(const std::string &name) const { return base + "/" + name; }

protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = real("/Users/someone/sp/") + info->test_suite_name() + "." + info->name();
        std::filesystem::remove_all(base);
        makeFolders(base);
    }

    void TearDown() override
    {
        for (short folder : added)
            path_removepath(folder);
        zov::files::setSlowButCompleteSearching(false);
        std::filesystem::remove_all(base);
    }


    /* Makes the folder (under this test's folder) with the files named, and answers its id. */
    short folderWith(const std::string &name, const std::vector<std::string> &files = {})
    {
        makeFolders(at(name));
        for (const std::string &file : files)
            writeFile(at(name + "/" + file), file);
        return folderId(at(name));
    }

    /* Adds the folder to the search path; it leaves after the test. */
    short addToSearchPath(short folder, long recursive = 0)
    {
        path_addpath(folder, recursive, 0);
        added.push_back(folder);
        return folder;
    }

    std::string base;
    std::vector<short> added;
};

} // namespace zovtest

#endif

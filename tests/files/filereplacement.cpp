/*
 * Gives a test its own numbered folder, registered under a path id, and lists the folder's entries
 * in sorted order, because directory iteration promises none.
 */
#include "filereplacement.h"

#include <algorithm>
#include <filesystem>

namespace zovtest {

void WrittenFilesTest::SetUp()
{
    FilesTest::SetUp();
    static int serial = 0;
    folder = real("/Users/someone/Documents/written" + std::to_string(++serial));
    makeFolders(folder);
    id = folderId(folder);
    // folderId gives 0 on failure, so that stops the setup here too.
    ASSERT_LT(id, 0);
}

std::vector<std::string> WrittenFilesTest::names() const
{
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace zovtest

/* The subpatcher fixtures, loaded after the program's whole start-up: every patcher file in
   tests/fixtures/subpatchers saves back to its own bytes (the files were written by another
   run of the program), and loading a save of the load gives those bytes again. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/apptest.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

short pathOf(const fs::path &folder)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(fs::canonical(folder).string(), true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

std::string saved(t_object *patcher)
{
    t_handle h = sysmem_newhandle(0);
    std::string text;
    if (jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(patcher), h) == ZOV_ERR_NONE && *h)
        text.assign(*h, strnlen(*h, static_cast<std::size_t>(sysmem_handlesize(h))));
    sysmem_freehandle(h);
    return text;
}

TEST(SubpatcherFiles, SaveBackToTheirOwnBytes)
{
    apptest::startedSteps();
    const fs::path folder = ZOV_SUBPATCHER_FIXTURES;
    const fs::path scratch = fs::temp_directory_path() / ("zov-subpatchers-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    int files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".zovpat")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto *p = static_cast<t_object *>(fileload(name.c_str(), pathOf(folder)));
        ASSERT_NE(p, nullptr);
        const std::string first = saved(p);
        object_free(p);
        EXPECT_EQ(first, fileText(entry.path()));
        // The saved text loads again to the same bytes.
        for (const fs::directory_entry &other : fs::directory_iterator(folder))
            if (other.path().extension() == ".zovpat")
                fs::copy_file(other.path(), scratch / other.path().filename(), fs::copy_options::overwrite_existing);
        std::ofstream(scratch / name, std::ios::binary) << first;
        auto *again = static_cast<t_object *>(fileload(name.c_str(), pathOf(scratch)));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(saved(again), first);
        object_free(again);
    }
    fs::remove_all(scratch);
    EXPECT_GT(files, 0);
}

} // namespace

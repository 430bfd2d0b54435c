/* The subpatcher fixtures, loaded after the program's whole start-up: every patcher file in
   tests/fixtures/subpatchers saves back to its own bytes (the files were written by another
   run of the program), and loading a save of the load gives those bytes again. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/apptest.h"
#include "app/patcherfiles.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "object/objects.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/registration.h"
#include "patcher/patcher.h"

namespace {

namespace fs = std::filesystem;
using apptest::pathOf;
using apptest::saved;

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The object of the box with that id in the patcher. */
t_object *objectOfBox(t_object *patcher, const char *id)
{
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (jbox_get_id(b) == gensym(id))
            return jbox_get_object(b);
    return nullptr;
}

TEST(SubpatcherFiles, SaveBackToTheirOwnBytes)
{
    apptest::startedSteps();
    // Loading a file makes its folder the default path; the scratch folder goes at the end.
    const short defaultPath = path_getdefault();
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
    path_setdefault(defaultPath, 0);
    fs::remove_all(scratch);
    EXPECT_GT(files, 0);
}

// The "p sub" box saves its patcher's description, digest, tags and global name; loading that
// save sets them again (the global name is taken back, not renamed), and it saves unchanged.
TEST(SubpatcherFiles, SubpatcherSavedAttributesSurviveAReload)
{
    apptest::startedSteps();
    // Loading a file makes its folder the default path; the scratch folder goes at the end.
    const short defaultPath = path_getdefault();
    const fs::path folder = ZOV_SUBPATCHER_FIXTURES;
    const fs::path scratch = fs::temp_directory_path() / ("zov-subattrs-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".zovpat")
            fs::copy_file(entry.path(), scratch / entry.path().filename(), fs::copy_options::overwrite_existing);
    std::vector<std::pair<const char *, const char *>> values = {
        {"description", "adds one and times ten"}, {"digest", "two sums"}, {"tags", "math demo"}};
    // A quit run earlier in this process has removed the table of global names, and naming
    // then fails by design.
    if (object_findregistered(gensym("nobox"), gensym("__pattr_marker_tab")))
        values.emplace_back("globalpatchername", "sums");
    auto *p = static_cast<t_object *>(fileload("main.zovpat", pathOf(folder)));
    ASSERT_NE(p, nullptr);
    t_object *sub = objectOfBox(p, "obj-3");
    ASSERT_NE(sub, nullptr);
    for (const auto &[name, value] : values)
        ASSERT_EQ(object_attr_setsym(sub, gensym(name), gensym(value)), ZOV_ERR_NONE) << name;
    const std::string first = saved(p);
    object_free(p);
    std::ofstream(scratch / "main.zovpat", std::ios::binary) << first;

    auto *again = static_cast<t_object *>(fileload("main.zovpat", pathOf(scratch)));
    ASSERT_NE(again, nullptr);
    t_object *reloaded = objectOfBox(again, "obj-3");
    ASSERT_NE(reloaded, nullptr);
    for (const auto &[name, value] : values)
        EXPECT_EQ(object_attr_getsym(reloaded, gensym(name)), gensym(value)) << name;
    EXPECT_EQ(saved(again), first);
    object_free(again);
    path_setdefault(defaultPath, 0);
    fs::remove_all(scratch);
}

} // namespace

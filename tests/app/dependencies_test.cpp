/* Patchers' computed dependency lists in the program: after the program's start-up a loaded
   patcher walks its tree for "dependency_cache" and "dependency dumpall", and a file change
   inside the tree makes the list be computed again. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/apptest.h"
#include "app/patcherfiles.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcher/patcher.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;
using apptest::pathOf;
using apptest::saved;

// Written to disk as lib.zovpat. It names no dependencies, so it matters only as a file that
// another patcher loads.
const char *const kLib = R"({ "patcher" : { "boxes" : [ { "box" : { "zovclass" : "newobj", "text" : "+ 1",
  "patching_rect" : [ 20.0, 20.0, 40.0, 22.0 ], "id" : "obj-1" } } ], "lines" : [ ] } })";

// Reaches two files in different ways: the box text "lib" loads lib.zovpat as an abstraction,
// while data.txt is only named in "dependencies".
const char *const kTop = R"({ "patcher" : { "boxes" : [ { "box" : { "zovclass" : "newobj", "text" : "lib",
  "patching_rect" : [ 20.0, 20.0, 40.0, 22.0 ], "id" : "obj-1" } } ], "lines" : [ ],
  "dependencies" : [ { "name" : "data.txt", "type" : "TEXT" } ] } })";

/* The "diskfilesize" line "dependency dumpall" posts for the item of that name. */
std::string dumpedSize(t_object *patcher, const std::string &name)
{
    // The result is dropped on purpose: lines posted earlier must not be mistaken for the dump
    // below.
    zovtest::consoleTexts();
    t_atom a;
    atom_setsym(&a, gensym("dumpall"));
    object_method_typed(patcher, gensym("dependency"), 1, &a, nullptr);
    // The dump is a flat run of lines. A "name=" line begins an item, and the lines after it
    // belong to that item until the next "name=", so this flag remembers whether the wanted item
    // is the current one.
    bool inItem = false;
    for (const std::string &line : zovtest::consoleTexts()) {
        if (line.find("name=") != std::string::npos)
            inItem = line.find("name=" + name) != std::string::npos;
        // Cuts out what lies between the first '=' and the line end. In "diskfilesize=3\n" they
        // stand at 12 and 14, so one character from 13 is taken, "3". Without a line end the rest
        // of the line is returned.
        if (inItem && line.find("diskfilesize=") != std::string::npos)
            return line.substr(line.find('=') + 1, line.find_first_of("\n", line.find('=')) - line.find('=') - 1);
    }
    // An empty result means that the item, or its size line, was not in the dump.
    return "";
}

class ProgramDependencies : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::startedSteps();
        // Remembered so that TearDown can put it back, whatever loading a patcher did to it, and
        // later tests start from the same default folder.
        defaultPath_ = path_getdefault();
        folder_ = fs::temp_directory_path() / ("zov-dependencies-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "lib.zovpat") << kLib;
        std::ofstream(folder_ / "top.zovpat") << kTop;
        // Three bytes, the size the first dumps must report.
        std::ofstream(folder_ / "data.txt") << "abc";
    }
    void TearDown() override
    {
        path_setdefault(defaultPath_, 0);
        fs::remove_all(folder_);
    }
    short defaultPath_ = 0;
    fs::path folder_;
};

TEST_F(ProgramDependencies, TheCacheNamesTheTreesFilesAndExplicitEntries)
{
    auto *top = static_cast<t_object *>(fileload("top.zovpat", pathOf(folder_)));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(jpatcher_getdependencylist(reinterpret_cast<t_jpatcher *>(top)), nullptr);
    const std::string text = saved(top);
    const auto cache = text.find("\"dependency_cache\"");
    ASSERT_NE(cache, std::string::npos);
    // Limits the search to the cache's own array, up to its first "]". The saved text can name
    // data.txt in "dependencies" as well, and a match there would prove nothing.
    const std::string entries = text.substr(cache, text.find("]", cache) - cache);
    // The explicit entry first (found, no "implicit"), then the abstraction the tree loaded.
    const auto data = entries.find("\"name\" : \"data.txt\"");
    const auto lib = entries.find("\"name\" : \"lib.zovpat\"");
    ASSERT_NE(data, std::string::npos) << entries;
    ASSERT_NE(lib, std::string::npos) << entries;
    EXPECT_LT(data, lib);
    // The text between the two names belongs to the data.txt entry, and the text from the second
    // name on to lib.zovpat, so each check looks at one entry only.
    EXPECT_EQ(entries.substr(data, lib - data).find("\"implicit\""), std::string::npos);
    EXPECT_NE(entries.substr(lib).find("\"implicit\" : 1"), std::string::npos);
    object_free(top);
}

TEST_F(ProgramDependencies, AFileChangeInTheTreeComputesTheListAgain)
{
    auto *top = static_cast<t_object *>(fileload("top.zovpat", pathOf(folder_)));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(dumpedSize(top, "data.txt"), "3");
    // The temporary stream closes at the end of the statement, so all ten bytes are on disk before
    // the next dump. A result of "3" after this comes from the kept list, not from unwritten data.
    std::ofstream(folder_ / "data.txt") << "abcdefghij";
    // The list is kept while the patcher is unchanged...
    EXPECT_EQ(dumpedSize(top, "data.txt"), "3");
    // ...until a file of the tree changes: its patcher's "filechanged" forgets the list.
    t_object *box = jpatcher_get_firstobject(top);
    ASSERT_NE(box, nullptr);
    // The object inside the box is the loaded lib patcher. Its class is checked first, since a box
    // whose text could not be loaded would not hold a patcher to notify.
    t_object *lib = jbox_get_object(box);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(object_classname(lib), gensym("jpatcher"));
    // Sent to the inner patcher, not to top: the point is that a change further down also makes
    // top forget its list.
    object_method(lib, gensym("filechanged"));
    EXPECT_EQ(dumpedSize(top, "data.txt"), "10");
    object_free(top);
}

/* A declared folder lists its files as found only through it; a file a patcher names itself
   as well loses that mark. */
TEST_F(ProgramDependencies, FilesOfADeclaredFolderAreMarkedUntilNamedThemselves)
{
    // Both files lie in the declared folder, but the patcher also names named.txt itself, so only
    // only.txt depends on the folder entry.
    fs::create_directories(folder_ / "media");
    std::ofstream(folder_ / "media" / "only.txt") << "1";
    std::ofstream(folder_ / "media" / "named.txt") << "2";
    std::ofstream(folder_ / "folder.zovpat") << R"({ "patcher" : { "boxes" : [ ], "lines" : [ ],
      "dependencies" : [ { "name" : "media", "type" : "fold" }, { "name" : "named.txt", "type" : "TEXT" } ] } })";
    auto *top = static_cast<t_object *>(fileload("folder.zovpat", pathOf(folder_)));
    ASSERT_NE(top, nullptr);
    zovtest::consoleTexts();
    t_atom a;
    atom_setsym(&a, gensym("dumpall"));
    object_method_typed(top, gensym("dependency"), 1, &a, nullptr);
    std::string current;
    std::vector<std::string> flags;
    for (const std::string &line : zovtest::consoleTexts()) {
        // Keeps the name of the current item, so that a later "flags=" line can be matched to its
        // file.
        if (line.find("name=") != std::string::npos)
            current = line.substr(line.find('=') + 1, line.find('\n') - line.find('=') - 1);
        if (line.find("flags=") != std::string::npos && (current == "only.txt" || current == "named.txt"))
            flags.push_back(current + ":" + line.substr(line.find('=') + 1, line.find('\n') - line.find('=') - 1));
    }
    // Sorting makes the comparison independent of the order in which the dump lists the files.
    std::sort(flags.begin(), flags.end());
    // The leading ", " is part of the value as the dump posts it, and is compared unchanged.
    EXPECT_EQ(flags, (std::vector<std::string>{"named.txt:DEPENDENCY_FLAG_EXPLICIT",
                                                "only.txt:, DEPENDENCY_FLAG_FROMONLYFOLDER"}));
    object_free(top);
}

} // namespace

/*
 * Runs the preference editors' menu from listing to opening on a temporary folder of patcher
 * files. The folder joins the search path, prefeditors_enumerate records one menu item for each
 * editor it accepts, and the recorded id is then handed to prefeditors_fromcmd. What opened is
 * read from the list of top-level patchers, and the complaint about an unknown id from the test
 * console.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/prefeditors.h"
#include "files/menuservices.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testconsole.h"
#include "zov/patcher.h"
#include "zov/searchpath.h"

namespace {

namespace fs = std::filesystem;

// Patchers without a file name are skipped. Repeated names are kept, so that counting them shows
// whether a file was opened twice.
std::vector<std::string> openPatcherFiles()
{
    std::vector<std::string> names;
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (t_symbol *name = jpatcher_get_filename(p))
            names.emplace_back(name->s_name);
    return names;
}

/* The editors' menu lists the folder's patchers but the audio status ones, and an item opens
   its patcher once; an id no listing made opens nothing. */
TEST(PreferenceEditors, ListsTheFoldersPatchersButAudioStatusAndOpensTheChosenOnce)
{
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path root = fs::temp_directory_path() / ("zovprefeditors_" + std::to_string(getpid()));
    const fs::path editors = root / "preference-editors";
    fs::create_directories(editors);
    const char *patcher = R"({"patcher": {"fileversion": 1, "rect": [10, 10, 200, 100], "boxes": [], "lines": []}})";
    // One name is exactly "Audio Status" and one has it in the middle, so the filter has to look
    // inside the name and not just compare the whole.
    for (const char *name : {"Colors.zovpat", "Audio Status.zovpat", "Old Audio Status Panel.zovpat"})
        std::ofstream(editors / name) << patcher;
    short folder = 0;
    char leaf[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_frompathname(editors.c_str(), &folder, leaf), 0);
    ASSERT_EQ(path_addsearchpath(folder, 0), 0);
    // Drops menu items recorded earlier in this process, so that the record holds what the next
    // call lists.
    zov::files::forgetMenus();

    prefeditors_enumerate(nullptr, gensym("editor"));
    const zov::files::MenuRecord record = zov::files::menuRecord();
    const zov::files::MenuRecord::Command *listed = record.find("editor");
    ASSERT_NE(listed, nullptr);
    // The extension gives way to three dots: "Colors.zovpat" is listed as "Colors...".
    ASSERT_EQ(listed->items, (std::vector<std::string>{"Colors..."}));
    const t_atom_long colors = listed->ids.front();

    // Reading the console here empties it of earlier lines before the commands run.
    zovtest::consoleLines();
    prefeditors_fromcmd(static_cast<long>(colors));
    prefeditors_fromcmd(static_cast<long>(colors));
    const std::vector<std::string> open = openPatcherFiles();
    EXPECT_EQ(std::count(open.begin(), open.end(), "Colors.zovpat"), 1);

    const size_t before = zov::patcher::topLevelPatchers().size();
    // An id 1000 past the listed one belongs to no item. The number of top-level patchers must
    // stay the same, and the console must name the id in hexadecimal: 1001 would read 3e9.
    prefeditors_fromcmd(static_cast<long>(colors + 1000));
    EXPECT_EQ(zov::patcher::topLevelPatchers().size(), before);
    char told[64];
    std::snprintf(told, sizeof told, "prefeditors_fromcmd cmd %lx", static_cast<unsigned long>(colors + 1000));
    const std::vector<zovtest::Line> lines = zovtest::consoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), zovtest::Line{0, told}), lines.end());

    // The opened patcher is freed before its folder is deleted.
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (jpatcher_get_filename(p) == gensym("Colors.zovpat"))
            object_free(p);
    fs::remove_all(root);
}

} // namespace

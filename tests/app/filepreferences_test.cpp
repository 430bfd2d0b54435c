/* The File Preferences window over the program's own search-path slots: the slot operations
   without an owner, the window's rows following the slots, its commands, and its cells' texts
   cut where a character begins. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "apptest.h"
#include "app/filepreferences.h"
#include "files/searchpath.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/commands.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testconsole.h"
#include "toolkit/dataview/dataview.h"
#include "zov/dataview.h"
#include "zov/searchpath.h"

namespace {

namespace fs = std::filesystem;

// Fixture for tests that change the running program's own slots, so what a case adds has to be
// undone before the next one. SetUp fills the read-only range and notes where free slots begin;
// TearDown clears the slots above the count it found.
class FilePreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start-up runs once per process, behind a static; calling it here ensures it has happened
        // before the slots are read.
        apptest::startedSteps();
        // Taken before anything is added, as TearDown clears down to this count. With 1 slot in
        // use, the loop below fills 2 and 3 and firstFree becomes 4; with 5 in use it fills none
        // and firstFree is 6.
        original = pathslot_getprefsize(nullptr);
        // The rows under test follow the three read-only ones.
        for (long slot = original + 1; slot <= 3; ++slot)
            path_setprefstring(PATHLIST_SEARCH, slot, gensym(fs::temp_directory_path().c_str()), 0, gensym("fixed"), 0);
        firstFree = pathslot_getprefsize(nullptr) + 1;
        // Drops the lines printed so far, so a case sees only its own.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // The window goes before the slots it shows are cleared.
        if (preferences)
            object_free(preferences);
        for (long slot = pathslot_getprefsize(nullptr); slot > original; --slot)
            path_setprefstring(PATHLIST_SEARCH, slot, gensym("<none>"), 0, gensym("<none>"), 0);
        for (const fs::path &folder : folders)
            fs::remove_all(folder);
    }

    /* A new real folder, its path name as the slots keep it. */
    std::string folder(const std::string &name)
    {
        const fs::path made = fs::temp_directory_path() / ("zovfileprefs-" + name + "-" + std::to_string(getpid()));
        // The subfolder lets a case tell from the listed paths whether a slot is searched
        // recursively.
        fs::create_directories(made / "inner");
        folders.push_back(made);
        return made.string();
    }

    static std::string listed()
    {
        // The caller owns the returned handle, so the text is copied out before it is freed; a
        // null or empty handle gives an empty string.
        t_handle h = pathslot_listpaths(nullptr);
        std::string text = h && *h ? std::string(*h) : std::string();
        if (h)
            sysmem_freehandle(h);
        return text;
    }

    t_object *shown()
    {
        // Kept in the member even when a later assertion fails, so TearDown can free it. Null
        // means the window could not be made, and the helpers below must not be used then.
        preferences = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("filepreferences"), 0, nullptr));
        if (preferences)
            object_method(preferences, gensym("vis"));
        return preferences;
    }

    t_object *dataView() { return zov::app::fpviewerDataView(zov::app::filePreferencesViewer(preferences)); }

    t_zov_err command(const char *name)
    {
        t_atom result;
        return object_handlecommand(preferences, gensym(name), 0, nullptr, &result);
    }

    /* Selects the row in the window's view, once the view shows the table. */
    bool select(long row)
    {
        // The selection is sent again on every turn of the loop, because it does not take until
        // the view shows the table. The row's id is its slot number cast to a pointer. False means
        // the time limit passed.
        return apptest::runLoopUntil([&] {
            t_object *view = jpatcher_get_firstview(object_attr_getobj(zov::app::filePreferencesViewer(preferences),
                                                                       gensym("patcher")));
            jdataview_selectcellinview(dataView(), view, gensym("path"), reinterpret_cast<t_rowref>(row));
            return zov::app::filePreferencesSelectedRow(preferences) == row;
        });
    }

    long original = 0, firstFree = 0;
    t_object *preferences = nullptr;
    std::vector<fs::path> folders;
};

TEST_F(FilePreferences, SlotsWithoutAnOwnerAreTheProgramsAndTheFirstThreeAreReadOnly)
{
    for (long row : {1, 2, 3})
        EXPECT_TRUE(pathslot_isreadonly(nullptr, row)) << row;
    EXPECT_FALSE(pathslot_isreadonly(nullptr, 4));

    const long slot = firstFree;
    pathslot_addslot(nullptr, slot, nullptr, 1, nullptr, 7);
    EXPECT_EQ(pathslot_getprefsize(nullptr), slot);
    t_symbol *name = nullptr, *path = nullptr;
    pathslot_getname(nullptr, slot, &name);
    pathslot_getpath(nullptr, slot, &path);
    EXPECT_EQ(std::string(name->s_name), "userpath_" + std::to_string(slot));
    EXPECT_STREQ(path->s_name, "<none>");

    // A folder set: in the search path with its subfolders (flag 1); the label kept.
    const std::string music = folder("music");
    pathslot_setpath(nullptr, slot, gensym(music.c_str()));
    EXPECT_NE(listed().find(music + "/inner"), std::string::npos) << listed();
    pathslot_setname(nullptr, slot, gensym("Music"));
    pathslot_getpath(nullptr, slot, &path);
    t_atom_long flags = 0;
    pathslot_getflags(nullptr, slot, &flags);
    EXPECT_EQ(std::string(path->s_name).find(music), 0u);
    EXPECT_EQ(flags, 1) << "a new label keeps the path and flags";

    // Subfolders off: the folder is added again without them.
    pathslot_setflags(nullptr, slot, 0);
    // The folder's name is also the start of its subfolder's, so this proves the folder is listed
    // only together with the next check.
    EXPECT_NE(listed().find(music), std::string::npos);
    EXPECT_EQ(listed().find(music + "/inner"), std::string::npos) << listed();
    // Another folder: the old one leaves the search path.
    const std::string other = folder("other");
    pathslot_setpath(nullptr, slot, gensym(other.c_str()));
    EXPECT_EQ(listed().find(music), std::string::npos) << listed();
    EXPECT_NE(listed().find(other), std::string::npos);
}

TEST_F(FilePreferences, TheWindowsRowsFollowTheSlotsAndItsCommandsActOnThem)
{
    ASSERT_NE(shown(), nullptr);
    ASSERT_NE(dataView(), nullptr) << "the window holds no fpviewer";
    // One row per slot up to the highest in use, counted from 1: with firstFree 4 there are 3
    // rows, and 5 after the two commands below.
    EXPECT_EQ(jdataview_getnumrows(dataView()), firstFree - 1);

    // "addpath" twice: two rows, labelled by their numbers.
    EXPECT_EQ(command("addpath"), ZOV_ERR_NONE);
    EXPECT_EQ(command("addpath"), ZOV_ERR_NONE);
    EXPECT_EQ(jdataview_getnumrows(dataView()), firstFree + 1);
    char text[64];
    zov::app::fpviewerCellText(zov::app::filePreferencesViewer(preferences), gensym("name"), firstFree + 1, text,
                               sizeof text);
    EXPECT_EQ(std::string(text), "userpath_" + std::to_string(firstFree + 1));

    // "removepath" on the earlier one clears its path and keeps its row; on the last, the row goes.
    const std::string kept = folder("kept");
    pathslot_setpath(nullptr, firstFree, gensym(kept.c_str()));
    EXPECT_FALSE(object_commandenabled(preferences, gensym("removepath"))) << "nothing selected";
    ASSERT_TRUE(select(firstFree));
    EXPECT_TRUE(object_commandenabled(preferences, gensym("removepath")));
    EXPECT_EQ(command("removepath"), ZOV_ERR_NONE);
    t_symbol *path = nullptr;
    pathslot_getpath(nullptr, firstFree, &path);
    EXPECT_STREQ(path->s_name, "<none>");
    EXPECT_EQ(listed().find(kept), std::string::npos);
    // The slot after it is still in use, so the count stays the same.
    EXPECT_EQ(jdataview_getnumrows(dataView()), firstFree + 1);
    ASSERT_TRUE(select(firstFree + 1));
    EXPECT_EQ(command("removepath"), ZOV_ERR_NONE);
    // Only the last row goes. The slot before it, whose path was cleared above, still counts: with
    // firstFree 4 the rows go from 5 to 4, not to 3.
    EXPECT_EQ(jdataview_getnumrows(dataView()), firstFree);

    // Read-only rows cannot be removed.
    ASSERT_TRUE(select(2));
    EXPECT_FALSE(object_commandenabled(preferences, gensym("removepath")));
}

TEST_F(FilePreferences, CellEditsReachTheSlotsExceptOnReadOnlyRows)
{
    ASSERT_NE(shown(), nullptr);
    t_object *viewer = zov::app::filePreferencesViewer(preferences);
    ASSERT_NE(viewer, nullptr);
    // Starts with flags 0, so the subfolder found at the end can only come from the "recursive"
    // edit.
    pathslot_addslot(nullptr, firstFree, nullptr, 0, gensym("before"), 0);
    const std::string music = folder("edited");
    // Sends the viewer a column's edit message with the column, the row id and one atom, the way a
    // cell edit arrives.
    auto edit = [&](const char *message, const char *column, long row, t_atom value) {
        object_method(viewer, gensym(message), gensym(column), reinterpret_cast<t_rowref>(row), 1L, &value);
    };
    t_atom a;
    atom_setsym(&a, gensym("Edited"));
    edit("name_setvalue", "name", firstFree, a);
    edit("name_setvalue", "name", 2, a);
    atom_setsym(&a, gensym(music.c_str()));
    edit("path_setvalue", "path", firstFree, a);
    atom_setlong(&a, 5);
    edit("recursive_setvalue", "recursive", firstFree, a);

    t_symbol *name = nullptr, *fixed = nullptr;
    pathslot_getname(nullptr, firstFree, &name);
    pathslot_getname(nullptr, 2, &fixed);
    EXPECT_STREQ(name->s_name, "Edited");
    EXPECT_STRNE(fixed->s_name, "Edited") << "a read-only row took an edit";
    t_atom_long flags = 0;
    pathslot_getflags(nullptr, firstFree, &flags);
    EXPECT_EQ(flags, 1) << "a nonzero check is 1";
    EXPECT_NE(listed().find(music + "/inner"), std::string::npos) << "the folder with its subfolders";
}

TEST_F(FilePreferences, AddingToTheProgramsSlotsNeverMakesAReadOnlyRow)
{
    // Only the program's own slots in use, as at a first start: the added row comes after them.
    for (long slot = original + 1; slot <= 3; ++slot)
        path_setprefstring(PATHLIST_SEARCH, slot, gensym("<none>"), 0, gensym("<none>"), 0);
    // The case needs a program that starts with at most three slots in use; with more, the loop
    // above clears nothing and this stops the case.
    ASSERT_LE(pathslot_getprefsize(nullptr), 3);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(command("addpath"), ZOV_ERR_NONE);
    EXPECT_EQ(pathslot_getprefsize(nullptr), 4);
    EXPECT_FALSE(pathslot_isreadonly(nullptr, 4));
    EXPECT_EQ(jdataview_getnumrows(dataView()), 4) << "the rows between stay, read-only";
}

TEST_F(FilePreferences, AddingPastTheLastSlotDoesNothing)
{
    ASSERT_NE(shown(), nullptr);
    // A label without a path is enough to make the last slot count as used, which leaves no number
    // for a new one.
    path_setprefstring(PATHLIST_SEARCH, PATH_MAX_SLOTS, gensym("<none>"), 0, gensym("last"), 0);
    ASSERT_EQ(pathslot_getprefsize(nullptr), PATH_MAX_SLOTS);
    zovtest::consoleLines();
    EXPECT_EQ(command("addpath"), ZOV_ERR_NONE);
    EXPECT_EQ(pathslot_getprefsize(nullptr), PATH_MAX_SLOTS);
    EXPECT_TRUE(zovtest::consoleLines().empty()) << "nothing refused, nothing posted";
}

TEST_F(FilePreferences, CellTextsAreCutWhereACharacterBegins)
{
    ASSERT_NE(shown(), nullptr);
    std::string label;
    // Ends at 10002 bytes, 3334 characters, far beyond the largest buffer tried.
    while (label.size() < 10000)
        label += "\xE2\x82\xAC"; /* three-byte characters */
    pathslot_addslot(nullptr, firstFree, nullptr, 0, gensym(label.c_str()), 0);
    const struct {
        long size;
        // One byte is kept for the terminator and the rest holds whole characters: size 256 leaves
        // 255 bytes, exactly 85 characters; size 5 leaves 4, so one character of 3 bytes; size 3
        // leaves 2, so none.
        size_t length;
    } rows[] = {{256, 255}, {5, 3}, {3, 0}, {1, 0}};
    for (const auto &row : rows) {
        char text[256];
        // Filled with a visible character, so a terminator the call fails to write is not hidden
        // by a zero already there.
        std::memset(text, 'x', sizeof text);
        zov::app::fpviewerCellText(zov::app::filePreferencesViewer(preferences), gensym("name"), firstFree, text,
                                   row.size);
        EXPECT_EQ(std::strlen(text), row.length) << row.size;
        EXPECT_EQ(std::string(text), label.substr(0, row.length));
    }
    char number[8];
    // The "slot" column's text is the row number itself.
    zov::app::fpviewerCellText(zov::app::filePreferencesViewer(preferences), gensym("slot"), 12, number, sizeof number);
    EXPECT_STREQ(number, "12");
}

} // namespace

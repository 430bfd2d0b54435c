/* Menus filled from folders and from functions, the files their items stand for, and folder
   watchers rebuilding a command's items, on real folders of the test's home. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/menuservices.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "menus/folderenum.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "menustest.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "platform/inotifywatch.h"
#include "testconsole.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"
#include "testatoms.h"

namespace {

namespace fs = std::filesystem;

using zovtest::sym;

constexpr uint32_t kJson = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';

// The stream is a temporary, so the file is written and closed before the function returns and a
// listing made next sees it. The folder must exist already, because opening a stream does not
// create one.
void touch(const std::string &file, const std::string &text = "{}") { std::ofstream(file) << text; }

/* The path id of a real folder (through a dot file in it, which listings leave out). */
short folderId(const std::string &folder)
{
    touch(folder + "/.keep");
    short id = 0;
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_frompathname((folder + "/.keep").c_str(), &id, name), 0) << folder;
    return id;
}

// The text comes from the platform menu at the item's position, not from the item itself, so the
// tests check what a user would see. The buffer starts empty, so an unwritten text reads as "".
std::string textAt(t_jmenu *menu, t_jmenuitem *item)
{
    char text[256] = "";
    sysmenu_gettext(menu->m_platform, item->i_position, text);
    return text;
}

/* The menu's items as "text" or "text[submenu]", sorted (listings keep the folder's order). */
std::string describe(t_jmenu *menu)
{
    // Each submenu is described, and so sorted, before its text joins the parent's parts. Items
    // "sub" (holding "c") and "a" become "sub[c]" and "a", then sort and join to "a,sub[c]".
    std::vector<std::string> parts;
    for (t_jmenuitem *item : *menu->m_items) {
        std::string part = textAt(menu, item);
        if (item->i_submenu)
            part += "[" + describe(item->i_submenu) + "]";
        parts.push_back(part);
    }
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (const std::string &p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

/* The id of the first item with this text, in the menu or its submenus; 0 when none. */
t_atom_long idOf(t_jmenu *menu, const std::string &text)
{
    for (t_jmenuitem *item : *menu->m_items) {
        // A 0 from the submenu means only that the text is not in there, so the search goes on
        // with the next item.
        if (item->i_submenu)
            if (t_atom_long id = idOf(item->i_submenu, text))
                return id;
        // An item that opens a submenu is not matched by its own text: the callers want files, and
        // a folder's item stands for none.
        if (!item->i_submenu && textAt(menu, item) == text)
            return item->i_id;
    }
    return 0;
}

// A nonzero answer leaves the file out: with this filter the listing "a,sub[c]" shrinks to
// "sub[c]".
long skipA(uint32_t, const char *name, short) { return name[0] == 'a'; }

// Gives each test a folder named after it, with two patchers (one of them in "sub"), a sound file
// and a hidden file, plus an empty menu to fill and a table for the items' files. The test
// framework builds a new fixture object per test, so the table set up in the member initializer is
// new each time too.
class FolderMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command must be defined before any fill, since fill() names "gt_files" as the
        // command of the items it makes.
        menustest::load(R"({"commands": [{"message": "gt_files", "label": "Files"}]})");
        root = menustest::home() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A run that stopped before TearDown may have left the folder behind, and its files would
        // show up in the listings.
        fs::remove_all(root);
        fs::create_directories(root + "/sub");
        touch(root + "/a.zovpat");
        touch(root + "/.hidden");
        touch(root + "/b.wav", "RIFF"); // ".txt" names a text patcher here
        touch(root + "/sub/c.zovpat");
        rootId = folderId(root);
        subId = folderId(root + "/sub");
        menu = jmenu_new(sym("gt_folder"), sym("Folder"), sym(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                         0, nullptr);
        ASSERT_NE(menu, nullptr);
        // Reads away the lines printed so far, so that a test checking for an empty console sees
        // only its own.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        jmenu_free(menu);
        zov::files::freeFileTable(table);
        fs::remove_all(root);
    }
    // The same table goes into each call, so the entries of earlier fills stay in it even when the
    // menu's items are replaced.
    void fill(short path, long flags, long typemask, t_jmenu_filefilter filter = nullptr, const char *tag = nullptr)
    {
        jmenu_enumerate_path(&menu->m_ob, sym("gt_files"), path, flags, filter, typemask, table, tag);
    }
    std::string root;
    short rootId = 0;
    short subId = 0;
    t_jmenu *menu = nullptr;
    t_hashtab *table = hashtab_new(0);
};

TEST_F(FolderMenus, FlagsMaskAndFilterShapeTheItemsAndSubmenus)
{
    // The rows differ by few bits, so they show what each does: 1 turns a folder into a submenu, 2
    // drops the file's extension and 4 adds "..." to the text. With flags and mask both 0, files
    // of other types appear and the folder is a plain item.
    struct Case {
        long flags;
        long typemask;
        t_jmenu_filefilter filter;
        const char *expected;
    } cases[] = {
        {3, TYPELIST_PATCHERS, nullptr, "a,sub[c]"},
        {5, TYPELIST_PATCHERS, nullptr, "a.zovpat...,sub[c.zovpat...]"},
        {3, TYPELIST_PATCHERS, &skipA, "sub[c]"},
        {2, TYPELIST_PATCHERS, nullptr, "a"},
        {0, 0, nullptr, "a.zovpat,b.wav,sub"},
    };
    for (const Case &c : cases) {
        // Nothing is cleared between rows: a fill without flag 8 replaces the items of the one
        // before.
        fill(rootId, c.flags, c.typemask, c.filter);
        EXPECT_EQ(describe(menu), c.expected) << "flags " << c.flags << " mask " << c.typemask;
    }
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(FolderMenus, FolderSubmenusAreNamedForTheFolderTheTagAndTheParentAndReplacedOnRebuild)
{
    fill(rootId, 3, TYPELIST_PATCHERS);
    // The name is made of the folder, the tag and the parent's path id, joined by underscores.
    // Without a tag two underscores meet: for a parent id of 12 it is "enumeratepath_sub__12".
    const std::string untagged = "enumeratepath_sub__" + std::to_string(rootId);
    t_jmenu *sub = jmenu_lookup(sym(untagged.c_str()));
    ASSERT_NE(sub, nullptr);
    // The submenu carries the flags its parent was filled with.
    EXPECT_EQ(sub->m_flags, 3);
    EXPECT_EQ(sub->m_label, sym("sub"));
    EXPECT_EQ(describe(sub), "c");

    // A rebuild replaces the submenu, freeing the old one: one item holds the new one, and the
    // tag goes into its name.
    fill(rootId, 3, TYPELIST_PATCHERS, nullptr, "box");
    EXPECT_EQ(describe(menu), "a,sub[c]");
    EXPECT_EQ(jmenu_lookup(sym(untagged.c_str())), nullptr);
    t_jmenu *tagged = jmenu_lookup(sym(("enumeratepath_sub_box_" + std::to_string(rootId)).c_str()));
    ASSERT_NE(tagged, nullptr);
    // The new submenu may be allocated at the address the old one had, so equal pointers are
    // accepted. Otherwise the old address must be gone from the live objects. The old pointer is
    // only compared here, not read through.
    EXPECT_TRUE(tagged == sub || !zov::live_object_contains(&sub->m_ob)) << "the old submenu is freed";
}

TEST_F(FolderMenus, FlagEightAppendsAfterTheEarlierItems)
{
    fill(rootId, 2, TYPELIST_PATCHERS);
    // 10 is 8 + 2: append, and drop the extension. The later fill with 2 alone replaces both
    // items.
    fill(subId, 10, TYPELIST_PATCHERS);
    ASSERT_EQ(menu->m_items->size(), 2u);
    // The items are read by index because describe() sorts and would hide a wrong order.
    EXPECT_EQ(textAt(menu, (*menu->m_items)[0]), "a");
    EXPECT_EQ(textAt(menu, (*menu->m_items)[1]), "c");
    fill(subId, 2, TYPELIST_PATCHERS);
    EXPECT_EQ(describe(menu), "c");
}

TEST_F(FolderMenus, TheTableGivesEachItemsFileByIdAndByName)
{
    fill(rootId, 3, TYPELIST_PATCHERS);
    uint32_t type = 0;
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    // Starts at 5 so that the 0 expected below proves the call wrote it.
    t_atom_long value = 5;
    ASSERT_EQ(jmenu_enumerate_getfile(table, idOf(menu, "a"), &type, name, &path, &value), 0);
    EXPECT_EQ(std::string(name), "a.zovpat");
    EXPECT_EQ(type, kJson);
    EXPECT_EQ(path, rootId);
    EXPECT_EQ(value, 0);
    // Outputs the caller does not want may be null.
    ASSERT_EQ(jmenu_enumerate_getfile(table, idOf(menu, "c"), nullptr, name, &path, nullptr), 0);
    EXPECT_EQ(std::string(name), "c.zovpat");
    EXPECT_EQ(path, subId);
    path = 0;
    // The lookup by name takes the file's full name, not the item's text. That is why "c" fails
    // further down although the menu shows an item "c".
    ASSERT_EQ(jmenu_enumerate_getfilebyname(table, sym("c.zovpat"), &type, name, &path, nullptr), 0);
    EXPECT_EQ(path, subId);

    // Missing ids and names answer nonzero and write nothing.
    const t_atom_long missing = idOf(menu, "a") + 1000;
    // Marks each output with a value no lookup here would give, so that a write by a failing call
    // would show.
    std::snprintf(name, sizeof name, "untouched");
    type = 7;
    path = 9;
    value = 11;
    EXPECT_NE(jmenu_enumerate_getfile(table, missing, &type, name, &path, &value), 0);
    EXPECT_EQ(jmenu_enumerate_getfilebyname(table, sym("c"), &type, name, &path, &value), -1);
    EXPECT_EQ(jmenu_enumerate_getfile(nullptr, idOf(menu, "a"), &type, name, &path, &value), -1);
    EXPECT_EQ(std::string(name), "untouched");
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(path, 9);
    EXPECT_EQ(value, 11);
}

/* Items 0 .. count-1, each with the value 7 times its index. */
long dataItems(long index, void *count, char *text, t_atom_long *value)
{
    // The count is read through the pointer at each call, so a test changes the length of the list
    // by changing its own variable.
    if (index >= *static_cast<long *>(count))
        return 0;
    std::snprintf(text, 64, "item %ld", index);
    *value = 7 * index;
    return 1;
}

TEST_F(FolderMenus, DataListsAddAnItemPerCallUntilTheFirstZero)
{
    fill(rootId, 2, TYPELIST_PATCHERS);
    // With a count of 0 the first call already ends the list, which leaves the menu empty instead
    // of keeping the folder's items.
    long count = 0;
    jmenu_enumerate_data(menu, sym("gt_files"), nullptr, &dataItems, &count, table);
    EXPECT_EQ(describe(menu), "") << "the earlier items go first";

    count = 3;
    jmenu_enumerate_data(menu, sym("gt_files"), nullptr, &dataItems, &count, table);
    EXPECT_EQ(describe(menu), "item 0,item 1,item 2");
    for (long i = 0; i < 3; ++i) {
        t_atom_long stored = 0;
        // Values are stored under a key made from the item's id. Items 1 and 2 give 7 and 14; item
        // 0 has the value 0, so its lookup must fail.
        const t_zov_err found =
            hashtab_lookuplong(table, zov::files::itemKey(idOf(menu, "item " + std::to_string(i))), &stored);
        if (i == 0) {
            EXPECT_NE(found, 0) << "a value of 0 is not stored";
        } else {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(stored, 7 * i);
        }
    }
    // A table of values holds no files.
    uint32_t type = 0;
    EXPECT_NE(jmenu_enumerate_getfile(table, idOf(menu, "item 1"), &type, nullptr, nullptr, nullptr), 0);
}

TEST_F(FolderMenus, HostileFoldersEndAndKeepEveryName)
{
    // A link back up the tree is not entered again.
    fs::create_directory_symlink(root, root + "/sub/back");
    fill(rootId, 3, TYPELIST_PATCHERS);
    EXPECT_EQ(describe(menu), "a,sub[c]");

    // A deep tree is walked whole.
    std::string deep = root + "/deep";
    for (int level = 0; level < 40; ++level)
        deep += "/d";
    fs::create_directories(deep);
    touch(deep + "/bottom.zovpat");
    fill(rootId, 3, TYPELIST_PATCHERS);
    const std::string description = describe(menu);
    EXPECT_NE(description.find("bottom"), std::string::npos);
    // One bracket for each submenu: "sub", "deep" and the 40 levels of "d" make 42.
    EXPECT_EQ(std::count(description.begin(), description.end(), '['), 42);

    // A thousand files, and a name of 250 bytes kept whole in the table.
    const std::string many = root + "/many";
    fs::create_directory(many);
    for (int i = 0; i < 1000; ++i)
        touch(many + "/p" + std::to_string(i) + ".zovpat");
    // 243 letters and the 7 characters of ".zovpat" make 250 bytes.
    const std::string longName = std::string(243, 'n') + ".zovpat";
    touch(many + "/" + longName);
    fill(folderId(many), 2, TYPELIST_PATCHERS);
    ASSERT_EQ(menu->m_items->size(), 1001u);
    // The table was not emptied between fills: the first listing added "a" and "c", the second
    // "a", "c" and "bottom", and this one 1001 files.
    EXPECT_EQ(hashtab_getsize(table), 1001 + 2 + 3); // with the two earlier listings' files
    char name[MAX_PATH_CHARS] = "";
    ASSERT_EQ(jmenu_enumerate_getfilebyname(table, sym(longName.c_str()), nullptr, name, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(name), longName);
    EXPECT_NE(idOf(menu, std::string(243, 'n')), 0);

    // A folder gone since its id was made gives no items.
    fs::remove_all(many);
    // Puts an item in the menu first, so that the empty result below shows the vanished folder's
    // listing still cleared it.
    fill(folderId(root + "/sub"), 2, TYPELIST_PATCHERS);
    fs::remove_all(root + "/sub");
    fill(subId, 2, TYPELIST_PATCHERS);
    EXPECT_EQ(describe(menu), "");
}

/* "gt_list" fills the menu from the folder the test watches. */
short g_watchedFolder = 0;

// Called to fill the items of the command it is given, so the new items take that command's name.
// No table is passed, since this test does not ask for the items' files.
void listWatched(t_object *, t_jmenu *menu, t_jcommand *command)
{
    jmenu_enumerate_path(&menu->m_ob, command->c_name, g_watchedFolder, 2, nullptr, TYPELIST_PATCHERS, nullptr,
                         nullptr);
}

t_object *newLister()
{
    // The class is made and registered once, at the first call; later calls only allocate an
    // object of it.
    static t_class *const c = [] {
        t_class *k = class_new("gt_lister", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(&listWatched), "gt_list", ATOM_NOTCALLABLE, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

/* The scheduler and the main-thread queues, run by hand at the host clock's time. */
void pumpOnce()
{
    // Folder events are taken first and the clock is set before the poll, so that work they cause
    // can already run in the same pass.
    zov::platform::drainFolderEvents();
    zov::setTimerCurrentTime(systimer_gettime());
    sched_poll(1);
    sched_dequeue();
    sysqelem_dequeue();
}

TEST_F(FolderMenus, AWatchedFolderRebuildsTheCommandsItemsWhenAFileArrives)
{
    // Must be set before the definitions are loaded, because loading fills the menu: "a" is there
    // without any refresh.
    g_watchedFolder = rootId;
    t_object *lister = newLister();
    menustest::Binding bound("gt_lister", lister);
    menustest::load(R"({"commands": [{"message": "gt_watched", "label": "W", "enumtarget": "gt_lister",
        "enummsg": "gt_list"}], "menus": [{"id": "gt_watchmenu", "commands": ["gt_watched"]}]})");
    t_jmenu *shown = jmenu_lookup(sym("gt_watchmenu"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(describe(shown), "a");

    EXPECT_EQ(jcommand_iswatchingpath(sym("gt_watched"), rootId), 0);
    jcommand_watchpath(sym("gt_watched"), rootId, 0);
    EXPECT_NE(jcommand_iswatchingpath(sym("gt_watched"), rootId), 0);
    EXPECT_EQ(jcommand_iswatchingpath(sym("gt_watched"), subId), 0);

    touch(root + "/late.zovpat");
    // The system reports the new file in its own time, so the queues are pumped again and again
    // until the item shows.
    EXPECT_TRUE(zovtest::eventually([&] {
        pumpOnce();
        return describe(shown) == "a,late";
    })) << describe(shown);
    object_free(lister);
}

} // namespace

/* The application object's generated lists in real menus: Extras and templates from their
   folders (an Extras item chosen opens its own patcher), the recent files, the paste-from
   clippings lists and "dbupdated". */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/zovobject.h"
#include "browser/database.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "files/externals.h"
#include "files/fileoperations.h"
#include "files/menuservices.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/recentfiles.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "menus/clippings.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "menus/runcommand.h"
#include "menustest.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

namespace fs = std::filesystem;

using zovtest::sym;

/* "gt_opened <name>": a box that notes the name and the patcher it was made in. */
struct Opened {
    // Empty when the box's first argument is missing or not a symbol.
    std::string name;
    // Whoever takes an entry out of g_opened must free this patcher; TearDown frees the ones still
    // listed.
    t_object *patcher;
};
// Shared by openedNew, which has no other way to reach the running test, and the tests that read
// it. A test that frees a patcher itself clears the list straight after, or TearDown would free
// the same patcher again.
std::vector<Opened> g_opened;

// Runs while a patcher is being loaded, so #P is read here and not later: at this moment it is
// bound to the patcher that is creating the box. Every box made adds one entry, which lets a test
// count how many patchers were opened.
void *openedNew(t_symbol *, long argc, t_atom *argv)
{
    // The lookup waits for the first box, by which time SetUpTestSuite has registered the class.
    static t_class *const c = class_findbyname(sym("box"), sym("gt_opened"));
    g_opened.push_back({argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv)->s_name : "",
                        static_cast<t_object *>(sym("#P")->s_thing)});
    return object_alloc(c);
}

// The name is spliced into the JSON without escaping, so it must be one plain word. For "tool" the
// box text becomes "gt_opened tool", and openedNew receives the symbol "tool" as its first
// argument.
std::string patcherNaming(const std::string &name)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 200.0, 100.0], "boxes": [{"box": {"id": "obj-1",
        "zovclass": "newobj", "numinlets": 1, "numoutlets": 1, "patching_rect": [20.0, 20.0, 80.0, 22.0],
        "text": "gt_opened )" + name + R"("}}], "lines": []}})";
}

// Asks the platform menu for the text at the item's position instead of reading the item's own
// label, so the tests compare what the menu shows. The buffer starts empty, so a lookup that
// writes nothing gives "".
std::string itemText(t_jmenu *menu, t_jmenuitem *item)
{
    char text[256] = "";
    sysmenu_gettext(menu->m_platform, item->i_position, text);
    return text;
}

/* The texts of the menu's items, in order. */
std::vector<std::string> texts(t_jmenu *menu)
{
    std::vector<std::string> all;
    for (t_jmenuitem *item : *menu->m_items)
        all.push_back(itemText(menu, item));
    return all;
}

/* The submenu a holder item of the command keeps in the menu. */
t_jmenu *ownSubmenu(const char *menuName)
{
    // Only the first item is looked at, so the menus loaded in these tests hold a single command.
    // An unknown or empty menu gives null, as does a first item without a submenu.
    t_jmenu *menu = jmenu_lookup(sym(menuName));
    return menu && !menu->m_items->empty() ? menu->m_items->front()->i_submenu : nullptr;
}

/* The file database's folder form in these tests: "DB:" and the folder's last name. */
void conformLastName(const char *src, char *dst)
{
    // Trailing slashes go first, or the last name would come out empty: "/a/b/snippets/" becomes
    // "DB:snippets". A name with no slash is kept whole, because npos + 1 wraps to 0.
    std::string s(src);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    snprintf(dst, MAX_PATH_CHARS, "DB:%s", s.substr(s.rfind('/') + 1).c_str());
}

/* A file database in memory with the table of things, the engine loaded once. */
t_database *thingsDatabase()
{
    // Runs on the first call and its result is kept, so an engine that failed to load is not tried
    // again and every later call returns null. The extension has to be loaded before db_init and
    // the file layer.
    static const bool engine = [] {
        short path = 0;
        char name[MAX_PATH_CHARS] = "";
        const std::string bundle = std::string(ZOV_SQLITE_EXTENSIONS) + "/sqlite.zvo";
        // Splits the full bundle path into the folder number and file name that external_load
        // takes.
        if (path_frompathname(bundle.c_str(), &path, name) != 0 || external_load(name, path, sym("sqlite")) != 0)
            return false;
        db_init();
        zov::browser::installFileDatabase(); // the database's folder form through the file layer
        return true;
    }();
    t_database *db = nullptr;
    if (!engine || db_open(sym("gt_things"), nullptr, &db) != 0)
        return nullptr;
    // The columns other than _id carry no type, which SQLite allows. Rows inserted without an _id
    // get one from SQLite, as INTEGER PRIMARY KEY does.
    db_query_direct(db, nullptr,
                    "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _path, _status, _meta)");
    return db;
}

// Gives each test the application object under the name "zov", empty recent and Extras lists and
// its own folders. The classes are registered once for the whole program, while the rest is set up
// and undone around every test.
class ListRows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static keeps the classes from being registered a second time when the suite is set
        // up again, as with gtest's repeat option.
        static const bool started = [] {
            jpatcher_api_init();
            t_class *c = class_new("gt_opened", zov::asMethod(&openedNew), nullptr, sizeof(t_object), nullptr,
                                   ATOM_VARLIST, 0);
            class_register(sym("box"), c);
            zov_initclass();
            m_obj_init();
            return true;
        }();
        (void)started;
    }
    void SetUp() override
    {
        // The menus under test name "zov" as their enumtarget, so the binding has to exist before
        // any of them is loaded.
        zovApp.emplace("zov", zov::app::zovObject());
        // Done here and again in TearDown, so that no list kept from one test shows up in the
        // next.
        zov::files::forgetRecentAndExtras();
        support = folderPath(path_getsupportpath());
        g_opened.clear();
        // Drops what earlier code posted, so a later check for an empty console sees only this
        // test's lines.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // Frees the patchers a test left open, including those left behind when a failed assertion
        // returned early.
        for (const Opened &o : g_opened)
            object_free(o.patcher);
        g_opened.clear();
        zov::files::forgetRecentAndExtras();
        for (const std::string &folder : made)
            fs::remove_all(folder);
        zovApp.reset();
    }
    // Callers append "/name", so trailing slashes are cut; the size check keeps a bare "/" from
    // becoming empty.
    static std::string folderPath(short path)
    {
        char real[MAX_PATH_CHARS] = "";
        EXPECT_EQ(path_toabsolutesystempath(path, "", real), 0);
        std::string text = real;
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
    /* A folder of the support folder, removed after the test. The support folder is the test
       program's own, shared by the cases CTest runs side by side: each removes only its own. */
    std::string supportFolder(const std::string &name)
    {
        std::string folder = support + "/" + name;
        fs::create_directories(folder);
        made.push_back(folder);
        return folder;
    }
    // Optional so that the binding begins in SetUp and ends in TearDown, not with the fixture
    // object's own lifetime.
    std::optional<menustest::Binding> zovApp;
    std::string support;
    std::vector<std::string> made;
};

// The folder holds two patchers and a text file, and only the patchers may appear, shown without
// their extension.
TEST_F(ListRows, ExtrasFillAMenuAndAChosenItemOpensItsOwnPatcher)
{
    const std::string folder = supportFolder("extras");
    // Each stream is a temporary, closed at the end of its statement, so the files are complete on
    // disk before the menu is loaded.
    std::ofstream(folder + "/tool.zovpat") << patcherNaming("tool");
    std::ofstream(folder + "/second.zovpat") << patcherNaming("second");
    std::ofstream(folder + "/notes.txt") << "words";
    menustest::load(R"({"commands": [{"message": "extra", "label": "Extras", "enumtarget": "zov",
        "enummsg": "listextras", "flags": 8}], "menus": [{"id": "gt_extrasmenu", "label": "Extras",
        "commands": ["extra"]}]})");
    t_jmenu *extras = ownSubmenu("gt_extrasmenu");
    ASSERT_NE(extras, nullptr);
    std::vector<std::string> items = texts(extras);
    // Sorted because the order in which the folder is read is not part of what is tested.
    std::sort(items.begin(), items.end());
    ASSERT_EQ(items, (std::vector<std::string>{"second", "tool"}));

    for (t_jmenuitem *item : *extras->m_items) {
        // Cleared before each choice, so a size of 1 below means that this one item opened exactly
        // one patcher.
        g_opened.clear();
        jmenu_process(item->i_id, nullptr);
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0].name, itemText(extras, item));
        object_free(g_opened[0].patcher);
        g_opened.clear();
    }
    // The message takes the file name with its extension, unlike the menu text "tool". The patcher
    // it opens stays in g_opened for TearDown to free.
    t_atom name;
    atom_setsym(&name, sym("tool.zovpat"));
    object_method_typed(zov::app::zovObject(), sym("extrabyname"), 1, &name, nullptr);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].name, "tool");
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(ListRows, TemplatesFillAMenuAndWatchEachFolderOnce)
{
    std::ofstream(supportFolder("templates") + "/plain.zovpat") << patcherNaming("plain");
    menustest::load(R"({"commands": [{"message": "template", "label": "New From Template", "enumtarget": "zov",
        "enummsg": "listtemplates", "flags": 8}], "menus": [{"id": "gt_templatemenu", "label": "T",
        "commands": ["template"]}]})");
    t_jmenu *templates = ownSubmenu("gt_templatemenu");
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(texts(templates), std::vector<std::string>{"plain"});
    // Makes the command list its templates a second time. The submenu is fetched again below
    // because the earlier pointer may no longer be the one in the menu.
    jmenu_command_invalidate(sym("template"), nullptr, nullptr);
    templates = ownSubmenu("gt_templatemenu");
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(texts(templates), std::vector<std::string>{"plain"});
    short folder = 0;
    ASSERT_EQ(path_getpath(path_getsupportpath(), "templates", &folder), 0);
    EXPECT_NE(jcommand_iswatchingpath(sym("template"), folder), 0);
    t_jcommand *command = jcommand_lookup(sym("template"));
    ASSERT_NE(command->c_pathwatchers, nullptr);
    // Still one watcher after two listings of the same folder: listing again must not add another.
    EXPECT_EQ(linklist_getsize(command->c_pathwatchers), 1);
}

// SetUp has emptied the recent files, so the holder item must still get a submenu, only one
// without items.
TEST_F(ListRows, TheRecentListsShowAnEmptySubmenuAndTheirItemsOpenNothing)
{
    menustest::load(R"({"commands": [{"message": "openrecent", "label": "Open Recent", "enumtarget": "zov",
        "enummsg": "listrecent", "flags": 8}], "menus": [{"id": "gt_recentmenu", "label": "File",
        "commands": ["openrecent"]}]})");
    t_jmenu *recent = ownSubmenu("gt_recentmenu");
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->m_items->empty());
    t_atom args[2];
    atom_setsym(args, sym("/nowhere/a.zovpat"));
    atom_setlong(args + 1, 4353);
    // All four messages get the same arguments, naming a file in a folder that is not expected to
    // exist, and none may open a patcher.
    for (const char *message : {"openrecent", "openrecentproject", "recentbyname", "recentprojectbyname"})
        object_method_typed(zov::app::zovObject(), sym(message), 2, args, nullptr);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(ListRows, ClippingsListTheSnippetFoldersOnceBetweenDatabaseChanges)
{
    const short user = path_userzovfolder();
    ASSERT_NE(user, 0);
    fs::create_directories(folderPath(user) + "/snippets");
    menustest::load(R"({"commands": [{"message": "pastefrom_box", "label": "Paste From", "enumtarget": "zov",
        "enummsg": "listclippings_box", "flags": 8}], "menus": [{"id": "patchercontextmenu_box",
        "label": "Context", "commands": ["pastefrom_box"]}]})");
    t_jmenu *paste = ownSubmenu("patchercontextmenu_box");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(texts(paste), std::vector<std::string>{"User Snippets"});
    // The generated menu is found by a name made of the item's label, the family and the folder
    // number: folder 12 would give "enumeratepath_User Snippets_box_12".
    const std::string key = "enumeratepath_User Snippets_box_" + std::to_string(user);
    EXPECT_NE(jmenu_lookup(sym(key.c_str())), nullptr);
    EXPECT_NE(zov::menus::clippingsTable(zov::menus::ClippingFamily::Box), nullptr);

    // The context menu about to show rebuilds its list once until the database changes.
    t_jmenu *context = jmenu_lookup(sym("patchercontextmenu_box"));
    // The message only marks the list as out of date; the rebuild happens when the menu is next
    // updated, as the two checks around that call show.
    object_method(zov::app::zovObject(), sym("dbupdated"));
    EXPECT_FALSE(zov::menus::clippingsBuilt(zov::menus::ClippingFamily::Box));
    interface_update_enuerated_menus(context);
    EXPECT_TRUE(zov::menus::clippingsBuilt(zov::menus::ClippingFamily::Box));
    t_jmenu *rebuilt = ownSubmenu("patchercontextmenu_box");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(texts(rebuilt), std::vector<std::string>{"User Snippets"});
    // Built state is kept per family, so rebuilding the Box list leaves Dsp unbuilt.
    EXPECT_FALSE(zov::menus::clippingsBuilt(zov::menus::ClippingFamily::Dsp));
    object_method(zov::app::zovObject(), sym("dbupdated"));
    EXPECT_FALSE(zov::menus::clippingsBuilt(zov::menus::ClippingFamily::Box));
    fs::remove_all(folderPath(user) + "/snippets");
}

TEST_F(ListRows, ClippingsFromTheDatabaseSplitByFamily)
{
    t_database *db = thingsDatabase();
    ASSERT_NE(db, nullptr) << "the database engine";
    // With this conversion the real snippets folder turns into "DB:snippets", the _path used in
    // the rows below, wherever the user folder lies.
    zov::browser::setFileDatabaseForTests(db, &conformLastName);
    // Rows of type JSON and snippet files without a kind belong to box, uDSP and "ulkaudio" to
    // dsp, and "ulkvorlen" to vor. The last two rows must appear nowhere: one has the status
    // "deleted" and the other lies in a different folder.
    const char *rows[] = {
        "('box.json', 'clipping', 'JSON', 'DB:snippets', '', NULL)",
        "('audio.udsp', 'clipping', 'uDSP', 'DB:snippets', '', NULL)",
        "('plain.zovsnip', 'snippetfile', 'zSnp', 'DB:snippets', '', NULL)",
        "('sound.zovsnip', 'snippetfile', 'zSnp', 'DB:snippets', '', '{\"kind\": \"ulkaudio\"}')",
        "('light.zovsnip', 'snippetfile', 'zSnp', 'DB:snippets', '', '{\"kind\": \"ulkvorlen\"}')",
        "('gone.json', 'clipping', 'JSON', 'DB:snippets', 'deleted', NULL)",
        "('other.json', 'clipping', 'JSON', 'DB:elsewhere', '', NULL)",
    };
    for (const char *row : rows)
        ASSERT_EQ(db_query_direct(db, nullptr,
                                  (std::string("INSERT INTO _things (_filename, _kind, _type, _path, _status, _meta) "
                                               "VALUES ") + row).c_str()),
                  0)
            << row;
    const short user = path_userzovfolder();
    // Only the folder is created; no snippet files are written, so the items can come from the
    // database rows alone.
    fs::create_directories(folderPath(user) + "/snippets");
    // The family is the ending shared by the command, the list message and the menu's id:
    // "dsp.ulk" gives "pastefrom_dsp.ulk", "listclippings_dsp.ulk" and
    // "patchercontextmenu_dsp.ulk".
    struct Case {
        const char *family;
        std::vector<std::string> items;
        zov::menus::ClippingFamily tabled;
    } cases[] = {
        {"box", {"box.json", "plain.zovsnip"}, zov::menus::ClippingFamily::Box},
        {"dsp.ulk", {"audio.udsp", "sound.zovsnip"}, zov::menus::ClippingFamily::Dsp},
        {"vor.ulk", {"light.zovsnip"}, zov::menus::ClippingFamily::Vor},
    };
    for (const Case &c : cases) {
        const std::string command = std::string("pastefrom_") + c.family;
        const std::string menu = std::string("patchercontextmenu_") + c.family;
        menustest::load(R"({"commands": [{"message": ")" + command + R"(", "label": "Paste From",
            "enumtarget": "zov", "enummsg": "listclippings_)" + c.family + R"(", "flags": 8}],
            "menus": [{"id": ")" + menu + R"(", "label": "Context", "commands": [")" + command + R"("]}]})");
        t_jmenu *paste = ownSubmenu(menu.c_str());
        ASSERT_NE(paste, nullptr) << c.family;
        ASSERT_EQ(texts(paste), std::vector<std::string>{"User Snippets"}) << c.family;
        t_jmenu *snippets = paste->m_items->front()->i_submenu;
        ASSERT_NE(snippets, nullptr);
        // Compared without sorting, so the order of the items is part of the expectation.
        EXPECT_EQ(texts(snippets), c.items) << c.family;
        // Each item's file is in the family's table.
        t_hashtab *table = zov::menus::clippingsTable(c.tabled);
        for (t_jmenuitem *item : *snippets->m_items) {
            char name[MAX_PATH_CHARS] = "";
            short path = 0;
            // The table leads from an item's id back to its file, so the name found must equal the
            // text shown.
            ASSERT_EQ(jmenu_enumerate_getfile(table, item->i_id, nullptr, name, &path, nullptr), 0);
            EXPECT_EQ(name, itemText(snippets, item));
        }
    }
    // The file layer lets go of the database before it is closed, so it never holds a closed one.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    db_close(&db);
    fs::remove_all(folderPath(user) + "/snippets");
}

} // namespace

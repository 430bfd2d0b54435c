/* The Examples menu over a real folder of the shared "Zov 7" folder: which entries are listed,
   a "lib" folder left out, a link back up the tree, and no folder at all. */
#include "browseruitest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/interface.h"
#include "browser/browserstandins.h"
#include "browserui/explorer/examples.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "object/objects.h"
#include "zov/menulayer.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

/* The menu's items, submenus as "name/" followed by their items. */
void collect(t_jmenu *menu, const std::string &prefix, Strings &out)
{
    // Calls itself for a submenu with the label added to the prefix, so "shown" inside "library"
    // comes out as "library/shown". The submenu itself gets no entry, and an empty one leaves no
    // trace.
    for (t_jmenuitem *item : *menu->m_items) {
        if (item->i_submenu) {
            collect(item->i_submenu, prefix + item->i_submenu->m_label->s_name + "/", out);
            continue;
        }
        char text[256] = "";
        sysmenu_gettext(menu->m_platform, item->i_position, text);
        out.push_back(prefix + text);
    }
}

class Examples : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because SetUp runs before each test while the command needs registering just once
        // in the process.
        static bool commandMade = false;
        if (!commandMade) {
            t_dictionary *d = dictionary_fromjson(R"({"commands": [{"message": "gt_examples", "label": "Examples"}]})");
            ASSERT_EQ(jmenu_interface_fromdictionary(d), 0);
            object_free(d);
            commandMade = true;
        }
        folder = browseruitest::root() + "/home/Zov 7/Examples";
        fs::remove_all(folder);
        // The folder is remembered after its first lookup, so it is forgotten here and in
        // TearDown; otherwise one test's result would carry into the next.
        zov::browserui::examplesForget();
        menu = jmenu_new(gensym("gt_examplesmenu"), gensym("Examples"), gensym(""), nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0, 0, 0, nullptr);
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        jmenu_free(menu);
        fs::remove_all(folder);
        zov::browserui::examplesForget();
    }
    // Makes the parent folders as well, so "lib/hidden.zovpat" also creates "lib".
    void touch(const std::string &name) const
    {
        fs::create_directories(fs::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name) << "{}";
    }
    Strings listed()
    {
        examples_enumerate(&menu->m_ob, gensym("gt_examples"));
        Strings out;
        collect(menu, "", out);
        // Sorted so that the tests don't depend on the order in which the folder is read.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string folder;
    t_jmenu *menu = nullptr;
};

TEST_F(Examples, ListsPatchersAndHelpFilesWithFoldersButNotLib)
{
    for (const char *name : {"a.zovpat", "b.zovhelp", "notes.txt", "picture.png", "loop.wav", "lib/hidden.zovpat",
                             "library/shown.zovpat", "sub/c.zovpat"})
        touch(name);
    // "sub/back" points to the folder that contains "sub". A walk that followed it would meet
    // "sub/back/sub/back" and so on; the expected list has nothing from below it.
    fs::create_directory_symlink(folder, folder + "/sub/back");
    EXPECT_EQ(listed(), (Strings{"a", "b.zovhelp", "library/shown", "sub/c"}));
    EXPECT_EQ(listed(), (Strings{"a", "b.zovhelp", "library/shown", "sub/c"})) << "a second listing replaces the first";
}

TEST_F(Examples, TheFilterKeepsWhatTheMenuShows)
{
    // Packs four characters into one number, the first in the highest byte, giving 0x666F6C64.
    const uint32_t folderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
    const struct {
        uint32_t type;
        const char *name;
        long leftOut;
    } cases[] = {{folderType, "lib", 1},      {folderType, "libs", 0},     {folderType, "Lib", 0},
                 {0, "x.zovpat", 0},          {0, "x.zovhelp", 0},         {0, "x.azvd", 0},
                 {0, "x.txt", 1},             {0, "lib", 1},               {0, "x.zovpat.bak", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(zov::browserui::examplesFilter(c.type, c.name, 0), c.leftOut) << c.name;
}

TEST_F(Examples, WithoutTheFolderTheMenuStaysEmptyAndOpeningDoesNothing)
{
    EXPECT_EQ(listed(), Strings{});
    // Nothing is checked after these two calls; they only have to return with no folder to open
    // from.
    examples_fromname("a.zovpat");
    examples_fromcmd(1);
    // Creates the folder after the first listing has already found it missing, so the second
    // listing shows whether that result is kept.
    touch("a.zovpat");
    EXPECT_EQ(listed(), Strings{}) << "the folder is looked up once";
}

} // namespace

/* A patcher in its window: shown by "vis", saved through its view ("saveto" writes what the
   patcher writes), its modified mark following edits, undo and redo, and a close that frees it. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

std::filesystem::path g_folder;

/* The save-as panel answers a file in the test's folder. */
long choose(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *, long)
{
    char unused[MAX_PATH_CHARS];
    std::snprintf(name, MAX_FILENAME_CHARS, "chosen.zovpat");
    return path_frompathname((g_folder.string() + "/").c_str(), path, unused) == 0 ? 0 : 1;
}

std::string fileText(const std::filesystem::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PatcherWindow : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        // Editing logs go to a preferences folder of the suite's own.
        char home[] = "/tmp/zov-window-XXXXXX";
        if (mkdtemp(home)) {
            setenv("XDG_CONFIG_HOME", home, 1);
            g_folder = std::filesystem::path(home) / "documents";
            std::filesystem::create_directories(g_folder);
        }
        WindowTest::SetUpTestSuite();
        zov::editing::start();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        zov::files::DialogPanels panels;
        panels.saveFile = &choose;
        zov::files::setDialogPanels(panels);
    }
    void TearDown() override
    {
        zov::files::setDialogPanels({});
        WindowTest::TearDown();
    }
    /* Moves the box by one editing step (one undoable command). */
    void move(t_jbox *box, double x)
    {
        t_object *c = jpatcher_get_controller(patcher);
        jpatchercontroller_begintransaction(c, "Move");
        t_atom a;
        atom_setobj(&a, box);
        t_rect r{x, 10, 40, 20};
        jpatchercontroller_setboxrect(c, 0, &a, gensym("patching_rect"), &r);
        jpatchercontroller_endtransaction(c);
    }
};

TEST_F(PatcherWindow, SavesThroughItsViewAndTheMarkFollowsEditsUndoAndRedo)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    object_method(patcher, gensym("vis"));
    t_object *w = windowOf(patcher);
    ASSERT_NE(w, nullptr);
    zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());

    // Untitled: "save" asks for a file, and the view's "saveto" writes the patcher there.
    ASSERT_EQ(jwind_save(w), 0);
    const std::filesystem::path file = g_folder / "chosen.zovpat";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(object_attr_getsym(w, gensym("filepath"))->s_name, std::string());

    move(box, 200);
    EXPECT_TRUE(t->dirty());
    ASSERT_EQ(jwind_save(w), 0); // the patcher's own file now: no dialog
    EXPECT_FALSE(t->dirty());
    EXPECT_EQ(fileText(file), zovtest::savedText(patcher));
    EXPECT_NE(fileText(file).find("200"), std::string::npos);

    t_object *view = jpatcher_get_firstview(patcher);
    object_method(view, gensym("undo"));
    EXPECT_TRUE(t->dirty()) << "one step before the saved state";
    object_method(view, gensym("redo"));
    EXPECT_FALSE(t->dirty()) << "back at the saved state";
    object_method(view, gensym("redo"));
    EXPECT_FALSE(t->dirty()) << "nothing to redo changes nothing";
}

TEST_F(PatcherWindow, ClosingACleanPatcherWindowFreesThePatcher)
{
    t_jpatcher *p = zovtest::newPatcher();
    object_method(p, gensym("vis"));
    t_object *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    const long before = jwind_getcount();
    EXPECT_EQ(jwind_close(w), 0);
    EXPECT_FALSE(zov::window::isWindowObject(w));
    EXPECT_EQ(jwind_getcount(), before - 1);
}

} // namespace

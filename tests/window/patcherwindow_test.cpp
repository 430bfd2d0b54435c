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
#include "patcher/patcherboxes.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

// Filled once by the suite's setup. The scripted Save As answer and the tests that read the file
// back both build their path from it.
std::filesystem::path g_windowFolder;

class PatcherWindow : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        // Editing logs go to a preferences folder of the suite's own.
        char home[] = "/tmp/zov-window-XXXXXX";
        // `mkdtemp` replaces the X characters in place, so `home` has to be a writable array, and
        // it holds the real folder name afterwards.
        if (mkdtemp(home)) {
            // Set before the base suite and the editing code start, so that whatever they look up
            // from this variable already lies in the temporary folder.
            setenv("XDG_CONFIG_HOME", home, 1);
            g_windowFolder = std::filesystem::path(home) / "documents";
            std::filesystem::create_directories(g_windowFolder);
        }
        WindowTest::SetUpTestSuite();
        zov::editing::start();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        // Each test gets the same scripted choice, so a save to a new file never waits for a
        // dialog and overwrites the file of the test before.
        zovtest::answerSaveAs(g_windowFolder / "chosen.zovpat");
    }
    void TearDown() override
    {
        // Takes the scripted answer away again, so that it does not reach tests of other suites.
        zov::files::setDialogPanels({});
        WindowTest::TearDown();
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
    const std::filesystem::path file = g_windowFolder / "chosen.zovpat";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(object_attr_getsym(w, gensym("filepath"))->s_name, std::string());

    // Moves the box to a coordinate that can be searched for: finding "200" in the file shows that
    // the second save wrote the edited state.
    move(box, 200);
    EXPECT_TRUE(t->dirty());
    ASSERT_EQ(jwind_save(w), 0); // the patcher's own file now: no dialog
    EXPECT_FALSE(t->dirty());
    EXPECT_EQ(zovtest::fileText(file), zovtest::savedText(patcher));
    EXPECT_NE(zovtest::fileText(file).find("200"), std::string::npos);

    t_object *view = jpatcher_get_firstview(patcher);
    // The mark compares with the saved state and not with the last action: undoing leaves that
    // state and sets it, redoing returns to it and clears it.
    object_method(view, gensym("undo"));
    EXPECT_TRUE(t->dirty()) << "one step before the saved state";
    object_method(view, gensym("redo"));
    EXPECT_FALSE(t->dirty()) << "back at the saved state";
    object_method(view, gensym("redo"));
    EXPECT_FALSE(t->dirty()) << "nothing to redo changes nothing";
}

TEST_F(PatcherWindow, ClosingACleanPatcherWindowFreesThePatcher)
{
    // The close frees this patcher, so the test makes one of its own and leaves the fixture's
    // alone.
    t_jpatcher *p = zovtest::newPatcher();
    object_method(p, gensym("vis"));
    t_object *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    // Counted after "vis", so the new window is included and closing it must lower the count by
    // one.
    const long before = jwind_getcount();
    EXPECT_EQ(jwind_close(w), 0);
    // `w` may point to freed memory by now. It is passed on to be looked up and must not be used
    // as an object.
    EXPECT_FALSE(zov::window::isWindowObject(w));
    EXPECT_EQ(jwind_getcount(), before - 1);
}

int g_alerts = 0;

short answerSave(t_object *, const char *)
{
    // The count lets the test require exactly one question, besides the right answer to it.
    ++g_alerts;
    return 1; // "Save"
}

/* A box still being typed into is a change of the patcher: closing its window asks to save it,
   and saving writes what was typed. Taken as clean, the window would close and the typing go
   with the patcher. */
TEST_F(PatcherWindow, ClosingWhileABoxIsTypedIntoAsksToSaveTheTyping)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_jbox *box = make(R"({"zovclass": "newobj", "text": "t b", "id": "obj-1", "patching_rect": [20, 20, 60, 22]})", p);
    ASSERT_NE(box, nullptr);
    object_method(p, gensym("vis"));
    t_object *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    // Unlocks the view, so that the box text can be edited.
    object_attr_setlong(jpatcher_get_firstview(p), gensym("locked"), 0);
    // Gives the patcher a file and a clean mark. From here on the typing is the one change that
    // can make the close ask, and its save goes to this same file.
    ASSERT_EQ(jwind_save(w), 0);
    const std::filesystem::path file = g_windowFolder / "chosen.zovpat";
    ASSERT_FALSE(zov::window::topLevelOf(w)->dirty());

    zov::view::PatcherComponent *canvas = zov::view::canvasOf(jpatcher_get_firstview(p));
    ASSERT_NE(canvas, nullptr);
    canvas->beginEditBox(&box->b_ob, nullptr);
    zov::view::BoxComponent *edited = canvas->getCurrentEditBox();
    ASSERT_TRUE(edited && edited->getTextfield()->getEditor());
    juce::TextEditor *editor = edited->getTextfield()->getEditor();
    editor->moveCaretToEnd();
    // The characters go to the open editor and nothing ends the edit, so " b" is not yet part of
    // the box when the close begins. The close has to take it over, turning "t b" into "t b b".
    for (const char c : std::string(" b"))
        editor->keyPressed(juce::KeyPress(c, 0, c));

    // The seams are replaced as a whole set, so a copy is changed in one entry. The kept set
    // returns right after the close, before any check can fail.
    zov::window::WindowSeams seams = zov::window::windowSeams();
    const zov::window::WindowSeams kept = seams;
    seams.saveAlert = &answerSave;
    zov::window::setWindowSeams(seams);
    g_alerts = 0;
    const long closed = jwind_close(w);
    zov::window::setWindowSeams(kept);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(g_alerts, 1) << "the close did not ask to save the typing";
    EXPECT_NE(zovtest::fileText(file).find("t b b"), std::string::npos) << "the saved file lost the typing";
    EXPECT_FALSE(zov::window::isWindowObject(w));
}

TEST_F(PatcherWindow, ClosingASubpatchersWindowHidesItAndKeepsItsContents)
{
    t_jbox *holder = make(R"({"zovclass": "newobj", "text": "p sub", "patching_rect": [20, 200, 60, 22],
                              "patcher": {"boxes": [{"box": {"zovclass": "newobj", "text": "t b",
                              "id": "obj-1", "patching_rect": [10, 10, 40, 22]}}], "lines": []}})");
    ASSERT_NE(holder, nullptr);
    auto *inner = reinterpret_cast<t_jpatcher *>(jbox_getobject(holder));
    ASSERT_TRUE(jpatcher_is_patcher(inner));
    object_method(inner, gensym("vis"));
    t_object *w = windowOf(inner);
    ASSERT_NE(w, nullptr);
    zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());

    EXPECT_EQ(jwind_close(w), 0);
    // The close returns 0 as it does for a top-level patcher, but here the window object stays
    // valid and is merely hidden, because the box still owns the subpatcher.
    ASSERT_TRUE(zov::window::isWindowObject(w)) << "the box holds its subpatcher's window";
    EXPECT_FALSE(t->isVisible());
    ASSERT_EQ(jbox_getobject(holder), reinterpret_cast<t_object *>(inner));
    EXPECT_NE(jpatcher_getboxfromid(inner, gensym("obj-1")), nullptr) << "the subpatcher's boxes are kept";

    // Opening the subpatcher again must show the same window and not make a second one.
    object_method(inner, gensym("vis"));
    EXPECT_EQ(windowOf(inner), w);
    EXPECT_TRUE(t->isVisible());
}

} // namespace

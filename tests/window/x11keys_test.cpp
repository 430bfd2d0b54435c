/* A patcher window driven from the keyboard through the X server: the interface file's
   shortcuts reach the window as key equivalents, Ctrl+S writes what the patcher writes, Ctrl+Z
   back to the saved state drops the title's mark, Ctrl+W on an edited window asks the save
   alert and keeps the window when it is cancelled; and a patcher edited by typing into a new
   object box and deleting a box comes back whole through Ctrl+Z. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/interface.h"
#include "app/keyequivalents.h"
#include "box/boxaccessors.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/print.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "waiting.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"
#include "window/windowstartup.h"
#include "windowtest.h"
#include "xsession.h"

namespace {

namespace xs = zovtest::xsession;
using zov::window::ZovTopLevelWindow;

std::filesystem::path g_folder;
std::vector<std::string> g_prompts;

long chooseInFolder(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *,
                    long)
{
    char unused[MAX_PATH_CHARS];
    std::snprintf(name, MAX_FILENAME_CHARS, "keys.zovpat");
    return path_frompathname((g_folder.string() + "/").c_str(), path, unused) == 0 ? 0 : 1;
}

short cancellingAlert(t_object *, const char *prompt)
{
    g_prompts.emplace_back(prompt);
    return 3;
}

std::string fileText(const std::filesystem::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The pointer at a canvas point. */
void pointAt(zov::view::PatcherComponent *canvas, double x, double y)
{
    int sx = 0, sy = 0;
    canvas->canvasToScreen(x, y, sx, sy);
    xs::moveTo(sx, sy);
}

std::string boxText(t_object *box)
{
    t_object *field = jbox_get_textfield(box);
    char *text = nullptr;
    long capacity = 0;
    if (field)
        object_method(field, gensym("gettextptr"), &text, &capacity);
    return text ? text : "";
}

int boxCount(t_jpatcher *p)
{
    int n = 0;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

class X11Keys : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        char home[] = "/tmp/zov-x11keys-XXXXXX";
        if (mkdtemp(home)) {
            setenv("XDG_CONFIG_HOME", home, 1);
            g_folder = home;
        }
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        interfaceLoaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                          jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(xs::started() && xs::inputAvailable()) << "no X server of the suite's own";
        ASSERT_TRUE(interfaceLoaded) << "the interface file's shortcuts";
        // Other suites clear the window-manager calls after replacing them: starting the layer
        // again puts the X calls back.
        zov::window::start(false);
        zov::app::installWindowSeams();
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.saveAlert = &cancellingAlert;
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        zov::files::DialogPanels panels;
        panels.saveFile = &chooseInFolder;
        zov::files::setDialogPanels(panels);
        g_prompts.clear();
    }

    void TearDown() override
    {
        for (const char *key : {"Control_L", "s", "w", "z", "Return", "Delete"})
            xs::key(key, false);
        zov::files::setDialogPanels({});
        zov::window::setWindowSeams({});
        WindowTest::TearDown();
    }

    static bool pumpUntil(const std::function<bool()> &holds)
    {
        return zovtest::eventually([&] {
            pump(5);
            return holds();
        });
    }

    /* The X focus on the window, and the toolkit's with it. The server's FocusIn may reach the
       toolkit late (an event read off the connection waits for the next one): pointer moves over
       the window bring it, and the focus is taken again until it stays for a few rounds. */
    void focusWindow(ZovTopLevelWindow *t)
    {
        const juce::Point<int> centre = t->getScreenBounds().getCentre();
        int stable = 0, nudge = 0;
        ASSERT_TRUE(pumpUntil([&] {
            t->toFront(true);
            xs::moveTo(centre.x + (++nudge % 2), centre.y);
            pump(10);
            const bool held = t->getPeer()->isFocused() && t->isParentOf(juce::Component::getCurrentlyFocusedComponent());
            stable = held ? stable + 1 : 0;
            return stable >= 5;
        }));
    }

    void move(t_jbox *box, double x) { moveBox(patcher, box, x); }

    /* The title the window manager reads, once it reads as expected. */
    static bool titleReads(ZovTopLevelWindow *t, bool marked)
    {
        return pumpUntil([&] {
            const std::string title = xs::xprop(t->nativeId(), "_NET_WM_NAME");
            return title.size() > 2 && (title.rfind("\"* ", 0) == 0) == marked;
        });
    }

    static inline bool interfaceLoaded = false;
};

TEST_F(X11Keys, ShortcutsSaveUndoAndCloseThroughTheKeyboard)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    object_method(patcher, gensym("vis"));
    t_object *view = jpatcher_get_firstview(patcher);
    ASSERT_NE(view, nullptr);
    t_object *w = nullptr;
    object_method(view, gensym("getwind"), &w);
    ASSERT_NE(w, nullptr);
    ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(pumpUntil([t] { return t->nativeId() != 0 && t->isShowing(); }));
    focusWindow(t);

    // Ctrl+S on an untitled patcher asks for a file and writes the patcher there.
    const std::filesystem::path file = g_folder / "keys.zovpat";
    xs::stroke("ctrl+s");
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(file); })) << "Ctrl+S saved nothing";
    EXPECT_EQ(fileText(file), zovtest::savedText(patcher));

    // An edit marks the title; Ctrl+S writes the edit and drops the mark.
    move(box, 200);
    EXPECT_TRUE(titleReads(t, true));
    xs::stroke("ctrl+s");
    EXPECT_TRUE(pumpUntil([&] { return !t->dirty(); }));
    EXPECT_EQ(fileText(file), zovtest::savedText(patcher));
    EXPECT_NE(fileText(file).find("200"), std::string::npos);
    EXPECT_TRUE(titleReads(t, false));

    // Another edit, and Ctrl+Z back to the saved state drops the mark again.
    move(box, 300);
    EXPECT_TRUE(titleReads(t, true));
    xs::stroke("ctrl+z");
    EXPECT_TRUE(pumpUntil([&] { return !t->dirty(); })) << "undo back to the saved state";
    EXPECT_TRUE(titleReads(t, false));

    // Ctrl+W on an edited window asks the save alert; its Cancel keeps the window.
    move(box, 400);
    ASSERT_TRUE(pumpUntil([&] { return t->dirty(); }));
    xs::stroke("ctrl+w");
    EXPECT_TRUE(pumpUntil([] { return !g_prompts.empty(); })) << "Ctrl+W asked nothing";
    pump(50);
    EXPECT_EQ(g_prompts.size(), 1u);
    EXPECT_TRUE(zov::window::isWindowObject(w)) << "the cancelled close keeps the window";
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->dirty());
}

/* A double click on empty canvas opens a new object box; "print hello" typed into it and
   Return make the object; Delete removes a selected box; Ctrl+Z until nothing is left to undo
   brings back the patcher as saved and drops the title's mark. */
TEST_F(X11Keys, TypingANewObjectDeletingABoxAndUndoingEverything)
{
    print_initclass();
    makeAt(zovtest::kPlainBox, 30, 30);
    t_jbox *other = makeAt(zovtest::kPlainBox, 30, 200);
    const std::string saved = zovtest::savedText(patcher);
    object_method(patcher, gensym("vis"));
    t_object *view = jpatcher_get_firstview(patcher);
    ASSERT_NE(view, nullptr);
    object_attr_setchar(view, gensym("locked"), 0);
    t_object *w = nullptr;
    object_method(view, gensym("getwind"), &w);
    ZovTopLevelWindow *t = w ? zov::window::topLevelOf(w) : nullptr;
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(pumpUntil([t] { return t->nativeId() != 0 && t->isShowing(); }));
    focusWindow(t);
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    ASSERT_NE(canvas, nullptr);

    pointAt(canvas, 200, 120);
    xs::click();
    xs::click();
    ASSERT_TRUE(pumpUntil([&] { return canvas->getCurrentEditBox() != nullptr; })) << "the double click opened no box";
    EXPECT_EQ(boxCount(patcher), 3);

    for (const char *k : {"p", "r", "i", "n", "t", "space", "h", "e", "l", "l", "o"})
        xs::stroke(k);
    xs::stroke("Return");
    t_object *made = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        made = nullptr;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            if (boxText(b) == "print hello")
                made = b;
        return made && !canvas->getCurrentEditBox();
    })) << "no \"print hello\" box";
    EXPECT_EQ(object_classname(made), gensym("newobj"));
    EXPECT_TRUE(titleReads(t, true));

    t_rect r{};
    jbox_get_patching_rect(&other->b_ob, &r);
    pointAt(canvas, r.x + r.width / 2, r.y + r.height / 2);
    pump(50);
    xs::click();
    ASSERT_TRUE(pumpUntil([&] { return canvas->getSelectedBoxes().getNumSelected() == 1; }));
    xs::stroke("Delete");
    ASSERT_TRUE(pumpUntil([&] { return boxCount(patcher) == 2; })) << "Delete removed nothing";

    t_object *controller = jpatcher_get_controller(patcher);
    for (int guard = 0; guard < 10 && jpatchercontroller_canundo(controller); ++guard) {
        const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
        xs::stroke("ctrl+z");
        ASSERT_TRUE(pumpUntil([&] { return jpatchercontroller_topserialnumber(controller) != serial; }));
    }
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0);
    EXPECT_EQ(zovtest::savedText(patcher), saved);
    EXPECT_TRUE(titleReads(t, false));
}

} // namespace

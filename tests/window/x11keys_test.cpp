/* A patcher window driven from the keyboard through the X server: the interface file's
   shortcuts reach the window as key equivalents, Ctrl+S writes what the patcher writes, Ctrl+Z
   back to the saved state drops the title's mark, Ctrl+W on an edited window asks the save
   alert and keeps the window when it is cancelled; and a patcher edited by typing into a new
   object box and deleting a box comes back whole through Ctrl+Z. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/interface.h"
#include "menus/menus.h"
#include "app/application.h"
#include "app/keyequivalents.h"
#include "box/boxaccessors.h"
#include "app/quit.h"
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
#include "testowner.h"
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

/* Takes the X focus to a window, and the toolkit's with it. The server's FocusIn may reach the
   toolkit late (an event read off the connection waits for the next one): pointer moves over
   the window bring it, and the focus is taken again until it has stayed for a few rounds. */
struct FocusTaker {
    int stable = 0, nudge = 0;

    /* One round: true once the focus has stayed on the window. */
    bool round(juce::Component *window)
    {
        juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
        const bool held = window->getPeer() && window->getPeer()->isFocused() && focused &&
                          (focused == window || window->isParentOf(focused));
        stable = held ? stable + 1 : 0;
        if (stable >= 5)
            return true;
        window->toFront(true);
        const juce::Point<int> centre = window->getScreenBounds().getCentre();
        xs::moveTo(centre.x + (++nudge % 2), centre.y);
        return false;
    }
};

/* The alerts asked of the application, each then shown by the toolkit. */
std::vector<std::string> g_alerts;

int recordedToolkitAlert(const zov::app::AlertRequest &request)
{
    g_alerts.push_back(request.message);
    return zov::app::toolkitAlert(request);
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

/* Answers the toolkit alert a close shows with a key pressed through the X server, from inside
   the alert's modal loop: it notes the alert's buttons, takes the focus to it and
   strokes the key (again each second while the alert stays). Past the hang guard it cancels
   the alert itself, so that a lost key fails the test instead of stalling it. */
class AlertKeys : private juce::Timer {
public:
    explicit AlertKeys(std::string key) : key_(std::move(key)) { startTimer(10); }
    ~AlertKeys() override { stopTimer(); }

    std::vector<std::string> buttons;
    int strokes = 0;
    bool timedOut = false;

private:
    void timerCallback() override
    {
        auto *alert = dynamic_cast<juce::AlertWindow *>(juce::Component::getCurrentlyModalComponent());
        if (!alert)
            return;
        if (!seen_) {
            seen_ = true;
            deadline_ = std::chrono::steady_clock::now() + zovtest::GENEROUS;
            for (juce::Component *child : alert->getChildren())
                if (auto *button = dynamic_cast<juce::TextButton *>(child))
                    buttons.push_back(button->getButtonText().toStdString());
        }
        if (std::chrono::steady_clock::now() > deadline_) {
            timedOut = true;
            alert->exitModalState(2); // the second button, "Cancel"
            return;
        }
        if (focus_.round(alert) && rounds_++ % 100 == 0) {
            xs::stroke(key_);
            ++strokes;
        }
    }

    std::string key_;
    FocusTaker focus_;
    bool seen_ = false;
    int rounds_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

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
        zov::menus::installLayer();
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
        zov::menus::installLayer();
        zov::app::installWindowSeams();
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.saveAlert = &zovtest::scriptedAlert;
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        zovtest::answerSaveAs(g_folder / "keys.zovpat");
        zovtest::alertPrompts().clear();
        zovtest::alertAnswers().clear();
    }

    void TearDown() override
    {
        for (const char *key : {"Control_L", "s", "w", "z", "Return", "Delete"})
            xs::key(key, false);
        zov::files::setDialogPanels({});
        zov::window::setWindowSeams({});
        zov::app::setAlertShower(nullptr);
        WindowTest::TearDown();
    }

    /* The X focus on the window, and the toolkit's with it. */
    static void focusWindow(ZovTopLevelWindow *t)
    {
        FocusTaker focus;
        ASSERT_TRUE(pumpUntil([&] {
            const bool held = focus.round(t);
            pump(10);
            return held;
        }));
    }

    /* The patcher's window, shown and with the focus. */
    ZovTopLevelWindow *shownWithFocus()
    {
        object_method(patcher, gensym("vis"));
        ZovTopLevelWindow *t = zov::window::topLevelOf(windowOf(patcher));
        if (!t)
            return nullptr;
        EXPECT_TRUE(pumpUntil([t] { return t->nativeId() != 0 && t->isShowing(); }));
        focusWindow(t);
        return t;
    }

    /* The title the window manager reads, once it reads as expected. */
    static bool titleReads(ZovTopLevelWindow *t, bool marked)
    {
        return pumpUntil([&] {
            const std::string title = xs::xprop(t->nativeId(), "_NET_WM_NAME");
            return title.size() > 2 && (title.rfind("\"* ", 0) == 0) == marked;
        });
    }

    /* Ctrl+W on the window, its alert answered with the key: the alert's buttons. */
    static std::vector<std::string> closeAnswering(const char *key)
    {
        AlertKeys keys(key);
        xs::stroke("ctrl+w");
        EXPECT_TRUE(pumpUntil([&] { return keys.strokes > 0 && !juce::Component::getCurrentlyModalComponent(); }));
        EXPECT_FALSE(keys.timedOut) << key << " did not answer the alert";
        return keys.buttons;
    }

    static inline bool interfaceLoaded = false;
};

TEST_F(X11Keys, ShortcutsSaveUndoAndCloseThroughTheKeyboard)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    ZovTopLevelWindow *t = shownWithFocus();
    ASSERT_NE(t, nullptr);
    t_object *w = t->windowObject();

    // Ctrl+S on an untitled patcher asks for a file and writes the patcher there.
    const std::filesystem::path file = g_folder / "keys.zovpat";
    xs::stroke("ctrl+s");
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(file); })) << "Ctrl+S saved nothing";
    EXPECT_EQ(zovtest::fileText(file), zovtest::savedText(patcher));

    // An edit marks the title; Ctrl+S writes the edit and drops the mark.
    move(box, 200);
    EXPECT_TRUE(titleReads(t, true));
    xs::stroke("ctrl+s");
    EXPECT_TRUE(pumpUntil([&] { return !t->dirty(); }));
    EXPECT_EQ(zovtest::fileText(file), zovtest::savedText(patcher));
    EXPECT_NE(zovtest::fileText(file).find("200"), std::string::npos);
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
    EXPECT_TRUE(pumpUntil([] { return !zovtest::alertPrompts().empty(); })) << "Ctrl+W asked nothing";
    pump(50);
    EXPECT_EQ(zovtest::alertPrompts().size(), 1u);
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

TEST_F(X11Keys, TheSaveAlertTakesEscapeAndReturn)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    ZovTopLevelWindow *t = shownWithFocus();
    ASSERT_NE(t, nullptr);
    t_object *w = t->windowObject();
    const std::filesystem::path file = g_folder / "keys.zovpat";
    ASSERT_EQ(jwind_save(w), 0);
    const std::string saved = zovtest::fileText(file);
    // The application's own alert, shown by the toolkit.
    zov::app::installWindowSeams();
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.lastWindowClosed = nullptr;
    zov::window::setWindowSeams(seams);
    zov::app::setAlertShower(&recordedToolkitAlert);
    g_alerts.clear();

    // Escape is "Cancel": the edited window stays open and edited.
    move(box, 200);
    ASSERT_TRUE(pumpUntil([&] { return t->dirty(); }));
    EXPECT_EQ(closeAnswering("Escape"), (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"Save changes to keys.zovpat before closing?"}));
    ASSERT_TRUE(zov::window::isWindowObject(w)) << "Escape closed the window";
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->dirty());
    EXPECT_EQ(zovtest::fileText(file), saved) << "Escape saved";

    // Return is "Save": the edit is written and the window closes (freeing its patcher).
    const std::string edited = zovtest::savedText(patcher);
    focusWindow(t);
    closeAnswering("Return");
    EXPECT_EQ(zovtest::fileText(file), edited);
    EXPECT_FALSE(zov::window::isWindowObject(w)) << "the saved window stays open";
    if (!zov::window::isWindowObject(w))
        patcher = nullptr;
}

} // namespace

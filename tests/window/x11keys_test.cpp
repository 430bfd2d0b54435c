/* A patcher window driven from the keyboard through the X server: the interface file's
   shortcuts reach the window as key equivalents, Ctrl+S writes what the patcher writes, Ctrl+Z
   back to the saved state drops the title's mark, Ctrl+W on an edited window asks the save
   alert and keeps the window when it is cancelled; a patcher edited by typing into a new
   object box and deleting a box, or by dragging a cord and a box, comes back whole through
   Ctrl+Z; and the screen shows the rubber band and a pending cord while they last. */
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
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "app/application.h"
#include "app/keyequivalents.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "app/quit.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "graphics/jgraphics.h"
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
#include "xinput.h"
#include "xsession.h"

namespace {

namespace xs = zovtest::xsession;
using zov::window::ZovTopLevelWindow;

std::filesystem::path g_folder;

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

/* A double click at the pointer that opens a new object box on the canvas. A pair of which the
   window manager swallowed a press left only single clicks on the empty canvas, so it may be
   made again (gestureArrives). */
bool doubleClickOpensABox(zov::view::PatcherComponent *canvas)
{
    return zovtest::gestureArrives(
        [] {
            xs::click();
            xs::click();
        },
        [canvas] { return canvas->getCurrentEditBox() != nullptr; });
}

/* The centre of a box's inlet or outlet in canvas units. */
juce::Point<double> portPoint(t_jbox *b, t_object *view, long index, bool outlet)
{
    t_rect r{}, io{};
    jbox_get_patching_rect(&b->b_ob, &r);
    jbox_ioplacement(b, view, index, &io, nullptr, outlet ? 1 : 0);
    return {r.x + io.x + io.width / 2, r.y + io.y + io.height / 2};
}

/* The screen's pixel at a canvas point. */
juce::Colour pixelAt(zov::view::PatcherComponent *canvas, double x, double y)
{
    int sx = 0, sy = 0;
    canvas->canvasToScreen(x, y, sx, sy);
    const std::vector<unsigned> p = xs::screenPixels(sx, sy, 1, 1);
    return p.empty() ? juce::Colour() : juce::Colour(0xff000000u | p.front());
}

/* How far a pixel has gone from the background towards a colour, on the channel where the two
   differ most: 0 the background, 1 the colour. */
float towards(juce::Colour background, juce::Colour colour, juce::Colour pixel)
{
    const int from[] = {background.getRed(), background.getGreen(), background.getBlue()};
    const int to[] = {colour.getRed(), colour.getGreen(), colour.getBlue()};
    const int at[] = {pixel.getRed(), pixel.getGreen(), pixel.getBlue()};
    int c = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(to[i] - from[i]) > std::abs(to[c] - from[c]))
            c = i;
    return to[c] == from[c] ? 0.0f : static_cast<float>(at[c] - from[c]) / static_cast<float>(to[c] - from[c]);
}

/* The largest step towards the colour among the screen's pixels of a canvas square (side 2h + 1
   pixels) around a point, against the background. */
float mostTowards(zov::view::PatcherComponent *canvas, double x, double y, int h, juce::Colour background,
                  juce::Colour colour)
{
    int sx = 0, sy = 0;
    canvas->canvasToScreen(x, y, sx, sy);
    float most = 0;
    for (unsigned p : xs::screenPixels(sx - h, sy - h, 2 * h + 1, 2 * h + 1))
        most = std::max(most, towards(background, colour, juce::Colour(0xff000000u | p)));
    return most;
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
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
    zovtest::FocusTaker focus_;
    bool seen_ = false;
    int rounds_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

class X11Keys : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        g_folder = zovtest::useOwnConfigHome("x11keys");
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        zov::menus::installLayer();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        interfaceLoaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                          jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }
    static void TearDownTestSuite()
    {
        jm_shutdown(); // the menus its interface file made go with the suite
        WindowTest::TearDownTestSuite();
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
        for (const char *key : {"Control_L", "s", "w", "z", "c", "v", "Return", "Delete"})
            xs::key(key, false);
        zov::files::setDialogPanels({});
        zov::window::setWindowSeams({});
        zov::app::setAlertShower(nullptr);
        WindowTest::TearDown();
    }

    /* The X focus on the window, and the toolkit's with it. */
    static void focusWindow(ZovTopLevelWindow *t) { ASSERT_TRUE(zovtest::focusOn(t)); }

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

    struct Shown {
        ZovTopLevelWindow *window = nullptr;
        t_object *view = nullptr;
        zov::view::PatcherComponent *canvas = nullptr;
    };

    /* The patcher's window shown unlocked with the focus (a null canvas when it is not). */
    Shown shownUnlocked()
    {
        object_method(patcher, gensym("vis"));
        t_object *view = jpatcher_get_firstview(patcher);
        if (!view)
            return {};
        object_attr_setchar(view, gensym("locked"), 0);
        t_object *w = nullptr;
        object_method(view, gensym("getwind"), &w);
        ZovTopLevelWindow *t = w ? zov::window::topLevelOf(w) : nullptr;
        if (!t)
            return {};
        EXPECT_TRUE(pumpUntil([t] { return t->nativeId() != 0 && t->isShowing(); }));
        focusWindow(t);
        zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
        // A window manager may still place the window: the pointer aims at where it settled.
        juce::Point<int> last;
        int stable = 0;
        EXPECT_TRUE(canvas && pumpUntil([&] {
            const juce::Point<int> now = canvas->getScreenPosition();
            stable = now == last ? stable + 1 : 0;
            last = now;
            pump(10);
            return stable >= 5;
        }));
        return {t, view, canvas};
    }

    /* The pointer pressed at one canvas point and moved in steps to another, each step handled
       before the next; released there unless held. */
    static void dragOnCanvas(zov::view::PatcherComponent *canvas, juce::Point<double> from, juce::Point<double> to,
                             bool release = true)
    {
        pointAt(canvas, from.x, from.y);
        pump(30);
        xs::button(1, true);
        ASSERT_TRUE(pumpUntil([canvas] { return canvas->mouseIsDown; })) << "the press never arrived";
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            pointAt(canvas, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
            pump(10);
        }
        if (release) {
            xs::button(1, false);
            ASSERT_TRUE(pumpUntil([canvas] { return !canvas->mouseIsDown; })) << "the release never arrived";
        }
    }

    /* Ctrl+Z until the patcher has nothing left to undo, each step taken before the next. */
    void undoEverything()
    {
        t_object *controller = jpatcher_get_controller(patcher);
        for (int guard = 0; guard < 10 && jpatchercontroller_canundo(controller); ++guard) {
            const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
            xs::stroke("ctrl+z");
            ASSERT_TRUE(pumpUntil([&] { return jpatchercontroller_topserialnumber(controller) != serial; }));
        }
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0);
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

/* Ctrl+S saves the window typed in: of two edited patchers with files of their own, the other
   keeps its file and its edit. */
TEST_F(X11Keys, CtrlSSavesTheWindowTypedIn)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    t_jpatcher *other = zovtest::newPatcher();
    t_jbox *otherBox =
        make(std::string(R"({"zovclass": ")") + zovtest::kPlainBox + R"(", "patching_rect": [10, 10, 40, 20]})", other);
    object_method(other, gensym("vis"));
    ZovTopLevelWindow *o = zov::window::topLevelOf(windowOf(other));
    ZovTopLevelWindow *t = shownWithFocus();
    ASSERT_TRUE(o && t && otherBox);
    const std::filesystem::path typedFile = g_folder / "typedin.zovpat", otherFile = g_folder / "other.zovpat",
                                stray = g_folder / "stray.zovpat";
    zovtest::answerSaveAs(typedFile);
    ASSERT_EQ(jwind_save(t->windowObject()), 0);
    zovtest::answerSaveAs(otherFile);
    ASSERT_EQ(jwind_save(o->windowObject()), 0);
    zovtest::answerSaveAs(stray);
    const std::string otherSaved = zovtest::fileText(otherFile);
    move(box, 200);
    moveBox(other, otherBox, 300);
    ASSERT_TRUE(pumpUntil([&] { return t->dirty() && o->dirty(); }));

    focusWindow(t);
    xs::stroke("ctrl+s");
    ASSERT_TRUE(pumpUntil([&] { return !t->dirty() || !o->dirty(); })) << "Ctrl+S saved nothing";
    EXPECT_FALSE(t->dirty());
    EXPECT_EQ(zovtest::fileText(typedFile), zovtest::savedText(patcher));
    EXPECT_TRUE(o->dirty()) << "the other window was saved";
    EXPECT_EQ(zovtest::fileText(otherFile), otherSaved);
    EXPECT_FALSE(std::filesystem::exists(stray));
    object_free(other);
}

/* Ctrl+W does nothing while the window answers "canclose" 0 (the Ctrl+S typed after it is
   handled in a window still open), and closes the window once it answers 1. */
TEST_F(X11Keys, CtrlWIsIgnoredWhileTheWindowCannotClose)
{
    ZovTopLevelWindow *t = shownWithFocus();
    ASSERT_NE(t, nullptr);
    t_object *w = t->windowObject();
    const std::filesystem::path file = g_folder / "cannotclose.zovpat";
    std::filesystem::remove(file);
    zovtest::answerSaveAs(file);
    t_atom flag;
    atom_setlong(&flag, 0);
    object_attr_setvalueof(w, gensym("hasclose"), 1, &flag);
    ASSERT_EQ(object_method(w, gensym("canclose")), nullptr);
    focusWindow(t);
    xs::stroke("ctrl+w");
    xs::stroke("ctrl+s");
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(file) || !zov::window::isWindowObject(w); }));
    ASSERT_TRUE(zov::window::isWindowObject(w)) << "Ctrl+W closed a window that cannot close";
    EXPECT_TRUE(t->isVisible());

    atom_setlong(&flag, 1);
    object_attr_setvalueof(w, gensym("hasclose"), 1, &flag);
    focusWindow(t);
    xs::stroke("ctrl+w");
    EXPECT_TRUE(pumpUntil([&] { return !zov::window::isWindowObject(w); })) << "Ctrl+W kept a window that can close";
    if (!zov::window::isWindowObject(w))
        patcher = nullptr; /* the close freed it */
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
    const auto [t, view, canvas] = shownUnlocked();
    ASSERT_NE(canvas, nullptr);

    pointAt(canvas, 200, 120);
    pump(50);
    ASSERT_TRUE(doubleClickOpensABox(canvas)) << "the double click opened no box";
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

    undoEverything();
    EXPECT_EQ(zovtest::savedText(patcher), saved);
    EXPECT_TRUE(titleReads(t, false));
}

/* A drag from one box's outlet to another's inlet connects them; a drag of a box moves its
   rectangle by the drag; Ctrl+Z until nothing is left brings back the patcher as saved and
   drops the title's mark. */
TEST_F(X11Keys, DraggingACordAndABoxAndUndoingEverything)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 30, 30);
    t_jbox *b = makeAt(zovtest::kPlainBox, 30, 200);
    t_jbox *c = makeAt(zovtest::kPlainBox, 200, 120);
    const std::string saved = zovtest::savedText(patcher);
    const auto [t, view, canvas] = shownUnlocked();
    ASSERT_NE(canvas, nullptr);
    object_attr_setchar(view, gensym("gridsnap"), 0);
    object_attr_setchar(view, gensym("snaptoobjects"), 0);

    dragOnCanvas(canvas, portPoint(a, view, 0, true), portPoint(b, view, 0, false));
    t_object *cord = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (cord = jpatcher_get_firstline(patcher)) != nullptr; }))
        << "the drag connected nothing";
    EXPECT_EQ(jpatchline_get_box1(cord), &a->b_ob);
    EXPECT_EQ(jpatchline_get_box2(cord), &b->b_ob);
    EXPECT_FALSE(canvas->hasPendingLines());
    EXPECT_TRUE(titleReads(t, true));

    t_rect before{}, after{};
    jbox_get_patching_rect(&c->b_ob, &before);
    dragOnCanvas(canvas, {before.x + 20, before.y + 10}, {before.x + 80, before.y + 50});
    jbox_get_patching_rect(&c->b_ob, &after);
    EXPECT_EQ(after.x, before.x + 60);
    EXPECT_EQ(after.y, before.y + 40);
    EXPECT_EQ(after.width, before.width);
    EXPECT_FALSE(canvas->movingBoxes);

    undoEverything();
    EXPECT_EQ(zovtest::savedText(patcher), saved);
    EXPECT_TRUE(titleReads(t, false));
}

/* While the button is held the rubber band covers its rectangle in the selection colour; after
   a click on an outlet, before the second click, the pending cord runs from the outlet to the
   pointer in the cord colour. Each goes again with the release or Escape. */
TEST_F(X11Keys, TheScreenShowsTheRubberBandAndAPendingCord)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 30, 30);
    const auto [t, view, canvas] = shownUnlocked();
    ASSERT_NE(canvas, nullptr);

    // Two points inside the band's rectangle (150, 60)-(300, 160), one beside it, read once
    // the window has painted (the reads agree for a few rounds).
    struct Spot {
        double x, y;
        bool inside;
        juce::Colour before;
    } spots[] = {{225, 110, true, {}}, {160, 70, true, {}}, {330, 110, false, {}}};
    int same = 0;
    ASSERT_TRUE(pumpUntil([&] {
        bool agree = true;
        for (Spot &spot : spots) {
            const juce::Colour now = pixelAt(canvas, spot.x, spot.y);
            agree = agree && now == spot.before;
            spot.before = now;
        }
        same = agree ? same + 1 : 0;
        pump(10);
        return same >= 5;
    }));
    juce::Colour band;
    jcolor_getjucecolor(gensym("box_selection_background"), band);
    dragOnCanvas(canvas, {150, 60}, {300, 160}, false);
    EXPECT_TRUE(canvas->rubberBandActive);
    auto shows = [&](bool held) {
        for (const Spot &spot : spots)
            if (!near(pixelAt(canvas, spot.x, spot.y), held && spot.inside ? spot.before.overlaidWith(band) : spot.before, 3))
                return false;
        return true;
    };
    EXPECT_TRUE(pumpUntil([&] { return shows(true); })) << "no band in the selection colour over its rectangle";
    xs::button(1, false);
    EXPECT_TRUE(pumpUntil([&] { return !canvas->mouseIsDown && shows(false); })) << "the band stayed";

    // Click on the outlet, then the pointer straight below it: the cord hangs from the outlet.
    const juce::Point<double> outlet = portPoint(a, view, 0, true);
    const juce::Point<double> middle(outlet.x, outlet.y + 60);
    const juce::Colour background = pixelAt(canvas, middle.x + 20, middle.y);
    pointAt(canvas, outlet.x, outlet.y);
    pump(30);
    xs::click();
    ASSERT_TRUE(pumpUntil([&] { return canvas->hasPendingLines() && !canvas->mouseIsDown; }))
        << "the click on the outlet started no cord";
    t_jrgba cordColour{};
    object_attr_getcolor(canvas->pendingLines.front(), gensym("patchlinecolor"), &cordColour);
    const juce::Colour colour = juce_color_from_jrgba(&cordColour);
    ASSERT_FALSE(near(colour, background, 40)) << "a cord the colour of the canvas shows nothing";
    pointAt(canvas, outlet.x, outlet.y + 120);
    EXPECT_TRUE(pumpUntil([&] { return mostTowards(canvas, middle.x, middle.y, 3, background, colour) > 0.6f; }))
        << "no pending cord in the cord colour below the outlet";
    EXPECT_LT(mostTowards(canvas, middle.x + 20, middle.y, 3, background, colour), 0.2f) << "beside the cord";

    xs::stroke("Escape");
    EXPECT_TRUE(pumpUntil([&] {
        return !canvas->hasPendingLines() && mostTowards(canvas, middle.x, middle.y, 3, background, colour) < 0.2f;
    })) << "Escape left the pending cord";
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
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

/* A box selected with a click, Ctrl+C and Ctrl+V make a second box 15 right and down of it;
   Ctrl+Z takes the paste back as one step. */
TEST_F(X11Keys, CopyingAndPastingABoxThroughTheKeyboard)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 60, 60);
    const auto [t, view, canvas] = shownUnlocked();
    ASSERT_NE(canvas, nullptr);

    pointAt(canvas, 80, 70);
    pump(50);
    xs::click();
    ASSERT_TRUE(pumpUntil([&] { return canvas->getSelectedBoxes().getNumSelected() == 1; })) << "the click selected nothing";
    xs::stroke("ctrl+c");
    pump(50);
    xs::stroke("ctrl+v");
    ASSERT_TRUE(pumpUntil([&] { return boxCount(patcher) == 2; })) << "Ctrl+V pasted nothing";
    t_object *pasted = nullptr;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (b != &box->b_ob)
            pasted = b;
    t_rect r{};
    jbox_get_patching_rect(pasted, &r);
    EXPECT_EQ(r.x, 75);
    EXPECT_EQ(r.y, 75);

    xs::stroke("ctrl+z");
    ASSERT_TRUE(pumpUntil([&] { return boxCount(patcher) == 1; })) << "Ctrl+Z kept the pasted box";
    EXPECT_EQ(jpatcher_get_firstobject(patcher), &box->b_ob);
}

/* The console window: rows reach its viewer whether or not the window is open, the view shows
   them (show-only-errors, sorting, clearing), its commands act on the selection, saving and
   copying keep long rows whole, the console's preferences hold their limits, and Ctrl+A then
   Ctrl+C through the X server puts every row on the clipboard. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/consolerows.h"
#include "app/consolewindow.h"
#include "app/consolewindowinternal.h"
#include "app/interface.h"
#include "app/keyequivalents.h"
#include "app/preferences.h"
#include "app/zovobject.h"
#include "app/zovviewer.h"
#include "editing/systemclip.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "graphics/jfont.h"
#include "graphics/jgraphics.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/commands.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"
#include "toolkit/dataview/dataview.h"
#include "xinput.h"
#include "view/patcherview.h"
#include "waiting.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"
#include "window/windowstartup.h"
#include "consoleexercise.h"
#include "windowtest.h"
#include "xsession.h"
#include "fixturefiles.h"

namespace {

namespace xs = zovtest::xsession;
using zov::app::console;
using zov::app::t_jzovconsole;
using zov::app::zovviewer_clearall;

std::filesystem::path g_folder;

class ConsoleWindow : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        g_folder = zovtest::useOwnConfigHome("consolewindow");
        WindowTest::SetUpTestSuite();
        zov::menus::installLayer(); // the console's key equivalents run through the menu model
        zovtest::startConsole();
    }

    static void TearDownTestSuite()
    {
        jm_shutdown(); // the menus its interface file made go with the suite
        jzovwindow_shutdown();
        zov::app::console_reset();
        zov::app::console_uninstall();
        zov::app::setConsoleRowOutput({});
        WindowTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        zov::window::start(false);
        zov::menus::installLayer();
        zov::app::installWindowSeams();
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        ASSERT_NE(nullptr, console());
        zovviewer_clearall(viewer());
        console()->showonlyerrors = 0;
    }

    void TearDown() override
    {
        closeWindow();
        zovviewer_clearall(viewer());
        zov::window::setWindowSeams({});
        WindowTest::TearDown();
    }

    static t_zovviewer *viewer() { return console()->viewer; }
    static t_object *dv() { return viewer()->dv; }

    /* A whole line of a kind, drained into a row. */
    static void post(long kind, const std::string &text, t_object *object = nullptr, const char *name = "")
    {
        t_jzovwindow *c = jzovwindow_getinstance();
        jzovwindow_enqueue(c, object, gensym(name), kind, 7, text.c_str());
        jzovwindow_qfn(c);
    }

    t_object *openWindow()
    {
        zov::app::showConsoleWindow();
        t_object *view = console()->view;
        EXPECT_NE(nullptr, view);
        if (!view)
            return nullptr;
        juce::ListBox *l = zov::toolkit::dataViewList(dv(), view);
        EXPECT_TRUE(pumpUntil([l] { return l && l->isShowing() && l->getWidth() > 100; }));
        return view;
    }

    static void closeWindow()
    {
        if (t_object *view = console()->view)
            object_method(view, gensym("close"));
        pump();
    }

    juce::ListBox *list() { return zov::toolkit::dataViewList(dv(), console()->view); }

    /* The interface file whose key equivalents the console's commands run through. */
    static bool loadInterface()
    {
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        return path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
               jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }

    /* The window in front and the keyboard focus on the list, the pointer over it. */
    bool focusOnList(juce::ListBox *l)
    {
        auto *window = l ? l->getTopLevelComponent() : nullptr;
        return window && pumpUntil([&] {
                   window->toFront(true);
                   l->grabKeyboardFocus();
                   const juce::Point<int> centre = l->getScreenBounds().getCentre();
                   xs::moveTo(centre.x, centre.y);
                   pump(20);
                   return window->getPeer() && window->getPeer()->isFocused() && l->hasKeyboardFocus(true);
               });
    }

    std::vector<std::string> shownTexts()
    {
        long count = 0;
        t_rowref *rows = nullptr;
        jdataview_getallrows(dv(), &count, &rows);
        std::vector<std::string> texts;
        for (long i = 0; i < count; ++i)
            texts.push_back(static_cast<t_postrow *>(rows[i])->p_text);
        sysmem_freeptr(rows);
        return texts;
    }

    static t_atom_long command(const char *name)
    {
        t_atom rv;
        atom_setlong(&rv, 0);
        return object_handlecommand(&console()->ob, gensym(name), 0, nullptr, &rv) == ZOV_ERR_NONE
                   ? atom_getlong(&rv)
                   : -1;
    }

    static std::string clipboard()
    {
        t_ptr_uint length = 0;
        t_handle h = sysmem_newhandle(0);
        systemclip_gettext(&length, h);
        std::string text = *h ? std::string(*h, length) : std::string();
        sysmem_freehandle(h);
        return text;
    }
};

/* Rows are kept from start-up on, with the window closed, and standard output gets nothing. */
TEST_F(ConsoleWindow, RowsReachTheViewerWhileTheWindowIsClosed)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    zov::app::setStandardOutputForTests(fds[1]);
    for (int i = 0; i < 300; ++i)
        post(i % 2, "line " + std::to_string(i));
    zov::app::setStandardOutputForTests(STDOUT_FILENO);
    close(fds[1]);
    char byte = 0;
    EXPECT_EQ(0, read(fds[0], &byte, 1));
    close(fds[0]);
    ASSERT_EQ(300u, viewer()->rows->size());
    EXPECT_EQ(300, jdataview_getnumrows(dv()));
    EXPECT_EQ(std::string("line 299"), (*viewer()->rows)[299]->p_text);
    EXPECT_EQ(299, (*viewer()->rows)[299]->p_order);
}

/* With show-only-errors on, posts stay in the row list but are not shown; off again, they are
   shown in posting order. */
TEST_F(ConsoleWindow, ShowOnlyErrorsHidesPostsAndBringsThemBackInOrder)
{
    post(0, "a");
    post(1, "b");
    post(2, "c");
    EXPECT_EQ(1, command("showonlyerrors"));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), shownTexts());
    post(0, "d");
    post(3, "e");
    EXPECT_EQ((std::vector<std::string>{"b", "c", "e"}), shownTexts());
    EXPECT_EQ(5u, viewer()->rows->size());
    command("showonlyerrors");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "e"}), shownTexts());
}

/* "sortbytime" orders rows by their order number, whatever order the view had. */
TEST_F(ConsoleWindow, SortByTimeRestoresPostingOrder)
{
    for (const char *text : {"delta", "alpha", "charlie", "bravo"})
        post(0, text);
    jdataview_sort(dv(), gensym("message"), 1);
    EXPECT_EQ((std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}), shownTexts());
    command("sortbytime");
    EXPECT_EQ((std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}), shownTexts());
}

/* A saved console text: "name: message" for a row with a name (it shows the name with or
   without the Object column), the message alone for a row without;
   nothing is written without rows, to a folder that cannot be written, or under a name that
   would leave the folder; a failed save leaves the earlier file whole. */
TEST_F(ConsoleWindow, SavetoWritesRowsAsTheyShowThem)
{
    post(0, "hello", nullptr, "print");
    post(1, "broken", nullptr, "");
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    ASSERT_EQ(0, path_frompathname((g_folder.string() + "/").c_str(), &path, file));
    t_object *objectColumn = jdataview_getnamedcolumn(dv(), gensym("object"));
    struct Case {
        bool objectVisible;
        const char *name;
        const char *expected;
    };
    // The name each row shows is written with it, whether or not the object column is shown.
    for (Case c : {Case{false, "plain.txt", "print: hello\nbroken\n"}, Case{true, "named.txt", "print: hello\nbroken\n"}}) {
        jcolumn_setvisible(objectColumn, c.objectVisible);
        object_method(&console()->ob, gensym("saveto"), c.name, static_cast<t_atom_long>(path));
        EXPECT_EQ(c.expected, zovtest::fileText(g_folder / c.name)) << c.name;
    }
    jcolumn_setvisible(objectColumn, 0);

    const std::string name300(300, 'n');
    for (const std::string &bad : {std::string("sub/escape.txt"), name300, std::string("..")})
        EXPECT_EQ(-1, reinterpret_cast<t_atom_long>(object_method(&console()->ob, gensym("saveto"), bad.c_str(),
                                                                  static_cast<t_atom_long>(path))));
    EXPECT_FALSE(std::filesystem::exists(g_folder / "sub"));

    const std::filesystem::path locked = g_folder / "locked";
    std::filesystem::create_directory(locked);
    { std::FILE *f = std::fopen((locked / "kept.txt").c_str(), "w"); std::fputs("earlier\n", f); std::fclose(f); }
    chmod(locked.c_str(), 0555);
    short lockedPath = 0;
    ASSERT_EQ(0, path_frompathname((locked.string() + "/").c_str(), &lockedPath, file));
    if (access(locked.c_str(), W_OK) != 0) {  // root writes anywhere
        object_method(&console()->ob, gensym("saveto"), "kept.txt", static_cast<t_atom_long>(lockedPath));
        EXPECT_EQ("earlier\n", zovtest::fileText(locked / "kept.txt"));
    }
    chmod(locked.c_str(), 0755);

    zovviewer_clearall(viewer());
    object_method(&console()->ob, gensym("saveto"), "empty.txt", static_cast<t_atom_long>(path));
    EXPECT_FALSE(std::filesystem::exists(g_folder / "empty.txt"));
}

/* Rows as long as a row can hold (2,049 characters, some of them several bytes) come through
   "copy" and "saveto" whole, while a cell's text is cut in the copy only. */
TEST_F(ConsoleWindow, LongRowsStayWholeThroughCopyAndSaveto)
{
    std::string longText;
    while (longText.size() < 2040)
        longText += "\xC3\xA9xyz";  // "é" then three ASCII characters
    post(0, longText);
    post(0, "short");
    t_object *view = openWindow();
    ASSERT_NE(nullptr, view);
    command("selectall");
    EXPECT_EQ(1, command("copy"));
    EXPECT_EQ(longText + "\nshort\n", clipboard());

    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    ASSERT_EQ(0, path_frompathname((g_folder.string() + "/").c_str(), &path, file));
    object_method(&console()->ob, gensym("saveto"), "long.txt", static_cast<t_atom_long>(path));
    EXPECT_EQ(longText + "\nshort\n", zovtest::fileText(g_folder / "long.txt"));

    // The cell text asked with a small buffer is cut on a character boundary; the row keeps it all.
    char cell[6];
    t_postrow *row = (*viewer()->rows)[0];
    object_method(viewer(), gensym("getcelltext"), gensym("message"), row, cell, static_cast<long>(sizeof cell));
    EXPECT_EQ(std::string("\xC3\xA9xyz"), std::string(cell));
    EXPECT_EQ(longText, std::string(row->p_text));
}

/* Each command's enabler against the selection, including rows whose object is gone. */
TEST_F(ConsoleWindow, CommandsAreEnabledByTheSelection)
{
    t_object *live = reinterpret_cast<t_object *>(patcher);
    t_object *gone = reinterpret_cast<t_object *>(zovtest::newPatcher());
    ASSERT_NE(nullptr, gone);
    post(0, "alive", live, "patcher");
    post(0, "orphan", gone, "patcher");
    object_free(gone);
    post(1, "nobody");

    struct Case {
        const char *what;
        std::vector<int> selection;
        std::vector<const char *> enabled;
        std::vector<const char *> disabled;
    };
    const std::vector<const char *> always = {"selectall", "windsaveas", "windsave", "sortbytime", "showonlyerrors",
                                              "zovclearall", "closesidebar", "sidebarsearchbarenabler", "titleenabler"};
    const Case cases[] = {
        {"nothing selected", {}, always, {"cut", "copy", "clr", "reveal", "dialog"}},
        {"one live row", {0}, {"cut", "copy", "clr", "reveal", "dialog"}, {}},
        {"one row whose object is gone", {1}, {"cut", "copy", "clr"}, {"reveal", "dialog"}},
        {"one row without object", {2}, {"copy"}, {"reveal", "dialog"}},
        {"two rows", {0, 2}, {"copy", "clr"}, {"reveal", "dialog"}},
    };
    ASSERT_NE(nullptr, openWindow());
    for (const Case &c : cases) {
        list()->deselectAllRows();
        for (int row : c.selection)
            list()->selectRow(row, false, false);
        for (const char *name : c.enabled) {
            t_atom_long handled = 0;
            EXPECT_NE(0, reinterpret_cast<t_atom_long>(
                             object_method(&console()->ob, gensym("updatecommand"), gensym(name), &handled)))
                << c.what << ": " << name;
            EXPECT_EQ(1, handled);
        }
        for (const char *name : c.disabled)
            EXPECT_EQ(0, object_commandenabled(&console()->ob, gensym(name))) << c.what << ": " << name;
    }
    list()->deselectAllRows();
    t_atom rv;
    atom_setlong(&rv, 7);
    EXPECT_NE(ZOV_ERR_NONE, object_handlecommand(&console()->ob, gensym("reveal"), 0, nullptr, &rv));
    EXPECT_EQ(7, atom_getlong(&rv));  // left alone with nothing selected
}

/* "clr" removes only the selected rows, from the list and the view; clearing while the drain
   still extends a row starts a new row for the rest instead of extending a freed one. */
TEST_F(ConsoleWindow, ClearingForgetsTheRowTheDrainExtends)
{
    ASSERT_NE(nullptr, openWindow());
    post(0, "keep");
    post(0, "drop");
    post(0, "keep too");
    list()->selectRow(1);
    EXPECT_EQ(1, command("clr"));
    EXPECT_EQ((std::vector<std::string>{"keep", "keep too"}), shownTexts());
    EXPECT_EQ(2u, viewer()->rows->size());

    post(0, "first half");  // the row the drain extends with a line's later parts
    EXPECT_EQ(1, command("zovclearall"));
    EXPECT_EQ(0, jdataview_getnumrows(dv()));
    EXPECT_TRUE(viewer()->rows->empty());
    t_jzovwindow *c = jzovwindow_getinstance();
    jzovwindow_enqueue(c, nullptr, gensym(""), 0, CONSOLE_LINE_APPEND | CONSOLE_LINE_END, "second half");
    jzovwindow_qfn(c);
    EXPECT_EQ((std::vector<std::string>{"second half"}), shownTexts());
}

/* Row colours by kind, selection and odd rows, read from painted pixels at the row's right
   end (past its text). */
TEST_F(ConsoleWindow, RowsArePaintedInTheColoursOfTheirKind)
{
    for (long kind : {0, 1, 2, 3}) {
        post(kind, "k", nullptr, "");
        post(kind, "k", nullptr, "");
    }
    ASSERT_NE(nullptr, openWindow());
    t_zovviewer *v = viewer();
    auto darker = [](const t_jrgba &c) {
        t_jrgba d;
        jgraphics_jrgba_darker(&d, &c, 0.12);
        return d;
    };
    struct Case {
        long kind;
        bool odd;
        bool selected;
        t_jrgba expected;
    };
    const Case cases[] = {
        {0, false, false, v->rowcolor1}, {0, true, false, v->rowcolor2},
        {1, false, false, v->errorbackground}, {1, true, false, darker(v->errorbackground)},
        {2, false, false, v->rowcolor1}, {2, true, false, v->rowcolor2},
        {3, false, false, v->rowcolor1}, {3, true, false, v->rowcolor2},
        {0, false, true, v->selection}, {0, true, true, darker(v->selection)},
        {1, false, true, v->selection}, {1, true, true, darker(v->selection)},
        {2, false, true, v->selection}, {3, true, true, darker(v->selection)},
    };
    for (bool selected : {false, true}) {
        if (selected)
            command("selectall");
        else
            list()->deselectAllRows();
        juce::Image shot = list()->createComponentSnapshot(list()->getLocalBounds(), true, 1.0f);
        for (const Case &c : cases) {
            if (c.selected != selected)
                continue;
            const int row = static_cast<int>(c.kind * 2 + (c.odd ? 1 : 0));
            const juce::Rectangle<int> r = list()->getRowPosition(row, true);
            const juce::Colour got = shot.getPixelAt(r.getRight() - 30, r.getCentreY());
            const juce::Colour want = juce_color_from_jrgba(&c.expected);
            EXPECT_NEAR(want.getRed(), got.getRed(), 2) << "kind " << c.kind << " odd " << c.odd << " sel " << selected;
            EXPECT_NEAR(want.getGreen(), got.getGreen(), 2) << "kind " << c.kind << " odd " << c.odd;
            EXPECT_NEAR(want.getBlue(), got.getBlue(), 2) << "kind " << c.kind << " odd " << c.odd;
        }
    }
    // Text and name colours follow the kind.
    const t_postrow *error = (*v->rows)[2];
    const t_postrow *warning = (*v->rows)[4];
    const t_postrow *post = (*v->rows)[0];
    auto same = [](const t_jrgba &a, const t_jrgba &b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    EXPECT_TRUE(same(v->posttext, zov::app::zovviewer_getrowcolor(v, error, false, false).text));
    EXPECT_TRUE(same(v->errortext, zov::app::zovviewer_getrowcolor(v, error, false, true).text));
    EXPECT_TRUE(same(v->warningtext, zov::app::zovviewer_getrowcolor(v, warning, true, false).name));
    EXPECT_TRUE(same(v->postobject, zov::app::zovviewer_getrowcolor(v, post, false, false).name));
}

/* The name and its bullet are drawn before the text; an empty name draws neither. The name's
   drawn width bounds the hover range (x from 3 to the width less one), and each change of the
   hovered row redraws the cells it leaves and enters. */
TEST_F(ConsoleWindow, TheNamePartCarriesTheBulletAndTheHoverRange)
{
    post(0, "with a name", nullptr, "print");
    post(0, "without a name", nullptr, "");
    ASSERT_NE(nullptr, openWindow());
    list()->createComponentSnapshot(list()->getLocalBounds(), true, 1.0f);
    t_postrow *named = (*viewer()->rows)[0];
    t_postrow *unnamed = (*viewer()->rows)[1];
    ASSERT_GT(named->p_namewidth, 10);
    EXPECT_EQ(0, unnamed->p_namewidth);

    // The bullet widens the name part beyond the name alone.
    t_jfont *bold = jfont_create(zov::app::jzovwindow_fontname()->s_name, 0, 1, zov::app::jzovwindow_fontsize());
    double nameOnly = 0, h = 0;
    jfont_text_measure(bold, "print", &nameOnly, &h);
    jfont_destroy(bold);
    EXPECT_GT(static_cast<double>(named->p_namewidth), nameOnly + 4);

    // The tooltip is the whole text only when it does not fit its cell.
    char tip[64];
    for (double cellWidth : {20.0, 2000.0}) {
        t_rect cell{0, 0, cellWidth, 20};
        object_method(viewer(), gensym("getcelltooltip"), gensym("message"), named, &cell, tip, 64L);
        EXPECT_STREQ(cellWidth < 100 ? "with a name" : "", tip) << cellWidth;
    }

    const long w = static_cast<long>(named->p_namewidth);
    struct Step {
        t_postrow *row;
        long x;
        bool hovered;
        long redraws;
    };
    const Step steps[] = {
        {named, 2, false, 0},  {named, 3, true, 1},       {named, w - 1, true, 0}, {named, w, false, 1},
        {named, 10, true, 1},  {unnamed, 10, false, 1},   {unnamed, 1, false, 0},
    };
    for (const Step &s : steps) {
        const long before = viewer()->hoverredraws;
        zov::app::zovviewer_trackmouse(viewer(), s.row, s.x);
        EXPECT_EQ(s.hovered, viewer()->hover == s.row) << "x " << s.x;
        EXPECT_EQ(s.redraws, viewer()->hoverredraws - before) << "x " << s.x;
    }
}

/* The console's preferences: a rectangle of non-finite numbers is ignored, sides below 100
   become 100, coordinates stay within X11's range; the font size ignores NaN and values not
   above 0 and is capped at the drawing layer's largest. */
TEST_F(ConsoleWindow, PreferencesHoldTheirLimits)
{
    auto setRect = [](double x, double y, double w, double h) {
        t_atom a[4];
        atom_setfloat(a, x), atom_setfloat(a + 1, y), atom_setfloat(a + 2, w), atom_setfloat(a + 3, h);
        preferences_setatoms("zovwindow_rect", 4, a);
    };
    auto rect = [] {
        long argc = 0;
        t_atom *argv = nullptr;
        preferences_getatoms("zovwindow_rect", &argc, &argv);
        std::vector<double> v;
        for (long i = 0; i < argc; ++i)
            v.push_back(atom_getfloat(argv + i));
        sysmem_freeptr(argv);
        return v;
    };
    setRect(730, 100, 575, 480);
    struct RectCase {
        double in[4];
        std::vector<double> out;
    };
    const double nan = std::nan(""), inf = INFINITY;
    const RectCase rects[] = {
        {{10, 20, 50, 300}, {10, 20, 100, 300}},
        {{10, 20, 300, -5}, {10, 20, 300, 100}},
        {{nan, 20, 300, 300}, {10, 20, 300, 100}},
        {{10, 20, inf, 300}, {10, 20, 300, 100}},
        {{-1e9, 1e9, 1e9, 400}, {-32767, 32767, 32767, 400}},
    };
    for (const RectCase &c : rects) {
        setRect(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(c.out, rect()) << c.in[0] << " " << c.in[2];
    }
    setRect(730, 100, 575, 480);

    struct SizeCase {
        double in;
        double out;
    };
    for (SizeCase c : {SizeCase{14, 14}, SizeCase{nan, 14}, SizeCase{0, 14}, SizeCase{-3, 14}, SizeCase{1e9, 10000},
                       SizeCase{12, 12}}) {
        t_atom a;
        atom_setfloat(&a, c.in);
        preferences_setatoms("zovwindow_fontsize", 1, &a);
        EXPECT_EQ(c.out, zov::app::jzovwindow_fontsize()) << c.in;
    }
    // The row height follows the font: 1.5 line heights.
    EXPECT_GE(jdataview_getrowheight(dv()), 12 * 1.5 - 1);

    t_atom name;
    atom_setsym(&name, gensym(""));
    preferences_setatoms("zovwindow_fontname", 1, &name);
    EXPECT_STREQ("Arial", zov::app::jzovwindow_fontname()->s_name);
}

/* Closing the console window turns the start-up preference off, unless the program is
   quitting; showing it turns it on. The rows survive the window. */
TEST_F(ConsoleWindow, ClosingTheWindowTurnsTheStartupPreferenceOffUnlessQuitting)
{
    post(0, "survives");
    t_object *app = zov::app::zovObject();
    for (bool quitting : {false, true}) {
        ASSERT_NE(nullptr, openWindow());
        EXPECT_EQ(1, preferences_getchar("zovatstartup"));
        object_attr_setchar(app, gensym("quitting"), quitting ? 1 : 0);
        closeWindow();
        EXPECT_EQ(nullptr, console()->view);
        EXPECT_EQ(quitting ? 1 : 0, preferences_getchar("zovatstartup")) << "quitting " << quitting;
    }
    object_attr_setchar(app, gensym("quitting"), 0);
    ASSERT_NE(nullptr, openWindow());
    EXPECT_EQ((std::vector<std::string>{"survives"}), shownTexts());
}

/* The column widths are saved when the window closes and restored into the next one; values
   from a damaged file are clamped or skipped. */
TEST_F(ConsoleWindow, ColumnWidthsAreKeptAndClamped)
{
    t_object *object = jdataview_getnamedcolumn(dv(), gensym("object"));
    t_object *message = jdataview_getnamedcolumn(dv(), gensym("message"));
    struct Case {
        const char *json;
        long objectWidth;
        long messageWidth;
    };
    const Case cases[] = {
        {R"({"object": {"width": 120}, "message": {"width": 400}})", 120, 400},
        {R"({"object": {"width": 5}, "message": {"width": 99999}})", 35, 2000},
        {R"({"object": {"width": "wide"}, "message": [1, 2]})", 35, 2000},
        {R"({"object": 3, "message": {"width": 1e400}})", 35, 2000},
    };
    for (const Case &c : cases) {
        t_dictionary *d = nullptr;
        d = dictionary_fromjson(c.json);
        ASSERT_NE(nullptr, d) << c.json;
        jdataview_restorecolumnwidths(dv(), d);
        object_free(d);
        EXPECT_EQ(c.objectWidth, jcolumn_getwidth(object)) << c.json;
        EXPECT_EQ(c.messageWidth, jcolumn_getwidth(message)) << c.json;
    }
    ASSERT_NE(nullptr, openWindow());
    jcolumn_setwidth(object, 77);
    closeWindow();
    ASSERT_NE(nullptr, console()->columnwidths);
    jcolumn_setwidth(object, 50);
    ASSERT_NE(nullptr, openWindow());
    EXPECT_EQ(77, jcolumn_getwidth(object));
}

/* Ctrl+A then Ctrl+C in the console window, typed through the X server, puts every row on the
   clipboard with the name it shows, read back by another X client. */
TEST_F(ConsoleWindow, CtrlAThenCtrlCCopiesEveryRow)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable()) << "no X server of the suite's own";
    ASSERT_TRUE(loadInterface());
    std::string expected;
    // Rows with a name are copied with it, as they show it.
    for (int i = 0; i < 40; ++i) {
        const char *name = i % 2 ? "print" : "";
        post(i % 3, "row " + std::to_string(i), nullptr, name);
        expected += std::string(*name ? "print: " : "") + "row " + std::to_string(i) + "\n";
    }
    ASSERT_NE(nullptr, openWindow());
    juce::ListBox *l = list();
    ASSERT_TRUE(focusOnList(l));
    systemclip_puttext("", 0);
    xs::stroke("ctrl+a");
    ASSERT_TRUE(pumpUntil([&] { return l->getNumSelectedRows() == 40; }));
    xs::stroke("ctrl+c");
    ASSERT_TRUE(pumpUntil([&] { return clipboard() == expected; }));

    // Another X client reads the clipboard while the toolkit serves it.
    if (std::system("command -v xclip > /dev/null 2>&1") != 0)
        return;
    std::future<std::string> other = std::async(std::launch::async, [] {
        std::string text;
        std::string command = "xclip -selection clipboard -o -display " + xs::display() + " 2>/dev/null";
        if (std::FILE *p = popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
                text.append(buffer, n);
            pclose(p);
        }
        return text;
    });
    ASSERT_TRUE(pumpUntil([&] { return other.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(expected, other.get());
    xs::key("Control_L", false);
}

/* A person's selection through the X server: a click, a Shift-click further down selects the
   rows between, Ctrl+C copies them as they show, Delete removes exactly them. */
TEST_F(ConsoleWindow, ShiftClickSelectsARangeThatCtrlCCopiesAndDeleteRemoves)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable()) << "no X server of the suite's own";
    ASSERT_TRUE(loadInterface());
    for (int i = 0; i < 8; ++i)
        post(0, "row " + std::to_string(i));
    ASSERT_NE(nullptr, openWindow());
    juce::ListBox *l = list();
    ASSERT_TRUE(focusOnList(l));
    auto clickRow = [&](int row) {
        const juce::Rectangle<int> r = l->getRowPosition(row, false);
        const juce::Point<int> at = l->localPointToGlobal(juce::Point<int>(r.getX() + 40, r.getCentreY()));
        xs::moveTo(at.x, at.y);
        xs::click();
    };
    auto selection = [&] {
        std::vector<int> rows;
        for (int i = 0; i < l->getSelectedRows().size(); ++i)
            rows.push_back(l->getSelectedRows()[i]);
        return rows;
    };
    ASSERT_TRUE(zovtest::gestureArrives([&] { clickRow(2); }, [&] { return selection() == std::vector<int>{2}; }));
    ASSERT_TRUE(zovtest::gestureArrives(
        [&] {
            xs::key("Shift_L", true);
            clickRow(5);
            xs::key("Shift_L", false);
        },
        [&] { return selection() == (std::vector<int>{2, 3, 4, 5}); }));
    systemclip_puttext("", 0);
    xs::stroke("ctrl+c");
    ASSERT_TRUE(pumpUntil([&] { return clipboard() == "row 2\nrow 3\nrow 4\nrow 5\n"; }));
    xs::stroke("Delete");
    ASSERT_TRUE(pumpUntil([&] { return shownTexts().size() == 4; }));
    EXPECT_EQ((std::vector<std::string>{"row 0", "row 1", "row 6", "row 7"}), shownTexts());
    xs::key("Control_L", false);
}

/* Four threads post, each through objects it makes and frees, while the window filters,
   sorts and clears: every row kept is whole and points at a live object or none. */
TEST_F(ConsoleWindow, FourThreadsPostWhileTheWindowFiltersClearsAndSorts)
{
    ASSERT_NE(nullptr, openWindow());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &stop] {
            for (int i = 0; i < 400 && !stop.load(); ++i) {
                t_dictionary *d = dictionary_new();
                object_post(&d->ob, "thread %d line %d", t, i);
                if (i % 3 == 0)
                    object_error(&d->ob, "thread %d error %d", t, i);
                object_free(d);
                ::post("thread %d plain %d", t, i);
            }
        });
    t_jzovwindow *c = jzovwindow_getinstance();
    for (int round = 0; round < 200; ++round) {
        jzovwindow_qfn(c);
        switch (round % 5) {
        case 0:
            command("showonlyerrors");
            break;
        case 1:
            command("sortbytime");
            break;
        case 2:
            command("selectall");
            if (jdataview_getnumrows(dv()) > 1)
                list()->deselectRow(0);
            command("clr");
            break;
        case 3:
            command("zovclearall");
            break;
        default:
            pump(1);
        }
    }
    stop.store(true);
    for (std::thread &t : threads)
        t.join();
    jzovwindow_qfn(c);
    if (console()->showonlyerrors)
        command("showonlyerrors");
    EXPECT_EQ(static_cast<long>(viewer()->rows->size()), jdataview_getnumrows(dv()));
    for (t_postrow *row : *viewer()->rows) {
        EXPECT_EQ(0, std::strncmp(row->p_text, "thread ", 7));
        EXPECT_EQ(nullptr, row->p_object);  // every posting dictionary is gone
    }
}

/* The fuzz target's check on seeds: damaged preference files lose only the widths. */
TEST_F(ConsoleWindow, DamagedPreferenceFilesLoseOnlyTheWidths)
{
    const std::string seeds[] = {
        R"({"object": {"width": 120, "visible": 1}, "message": {"width": 400}})",
        R"({"object": {"width": "x", "visible": "yes"}, "message": [1e999, -5]})",
        std::string("\0\xFF{\"object\":", 10),
        R"({"object": {"width": -1e300}, "message": {"width": 1e300, "visible": 0}})",
        "",
    };
    for (const std::string &seed : seeds) {
        SCOPED_TRACE(seed);
        zovtest::consolePreferenceBytes(seed);
    }
    // The message column cannot be hidden by a file: it is not hideable.
    EXPECT_EQ(1, jcolumn_getvisible(jdataview_getnamedcolumn(dv(), gensym("message"))));
}

/* Files dropped on the console's list from a file manager are opened as dropped files; texts
   that are not paths, empty ones and missing files open nothing. */
TEST_F(ConsoleWindow, DroppedFilesOpenAndTextsThatAreNotPathsDoNot)
{
    ASSERT_NE(nullptr, openWindow());
    const std::string fixture = zovtest::fixtureFile("startup.zovpat");
    ASSERT_TRUE(std::filesystem::exists(fixture)) << fixture;
    // The toolkit hands a file drag to the first interested target from the list upwards.
    juce::FileDragAndDropTarget *target = nullptr;
    for (juce::Component *c = list(); c && !target; c = c->getParentComponent())
        target = dynamic_cast<juce::FileDragAndDropTarget *>(c);
    ASSERT_NE(nullptr, target);
    ASSERT_TRUE(target->isInterestedInFileDrag({fixture}));
    dropload_markready();  // the files of a start-up are opened now
    const std::size_t before = zov::patcher::topLevelPatchers().size();
    target->filesDropped({"not a path at all", "", "/no/such/folder/missing.zovpat", "relative/name.zovpat"}, 5, 5);
    pump();
    EXPECT_EQ(before, zov::patcher::topLevelPatchers().size());
    target->filesDropped({juce::String(fixture)}, 5, 5);
    pump();
    const std::vector<t_object *> after = zov::patcher::topLevelPatchers();
    ASSERT_EQ(before + 1, after.size());
    object_free(after.back());
}

/* A console shown inside another window's drawer is a second console patcher, titled in lower
   case with the drawer's toolbar, showing the same rows; while the window is open the location
   preference is the window view's own rectangle. */
TEST_F(ConsoleWindow, ADrawerConsoleSharesTheRowsAndTheLocationFollowsTheWindow)
{
    post(0, "shared");
    t_object *drawer = jzovwindow_makeview(nullptr, 1);
    ASSERT_NE(nullptr, drawer);
    t_object *patcher = patcherview_get_patcher(drawer);
    EXPECT_STREQ("zov console", object_attr_getsym(patcher, gensym("title"))->s_name);
    EXPECT_STREQ("zovconsole", object_attr_getsym(patcher, gensym("toolbarid"))->s_name);
    EXPECT_EQ(&console()->ob, object_attr_getobj(drawer, gensym("owner")));
    EXPECT_NE(nullptr, zov::toolkit::dataViewList(dv(), drawer));
    object_free(patcher);

    t_object *view = openWindow();
    ASSERT_NE(nullptr, view);
    double wanted[4] = {120, 140, 480, 360};
    object_attr_setdouble_array(view, gensym("rect"), 4, wanted);
    double shown[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(view, gensym("rect"), 4, shown);
    long argc = 0;
    t_atom *argv = nullptr;
    preferences_getatoms("zovwindow_rect", &argc, &argv);
    ASSERT_EQ(4, argc);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i], atom_getfloat(argv + i)) << i;
    sysmem_freeptr(argv);
}

} // namespace

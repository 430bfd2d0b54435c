/* The menu bar in every window with a title bar: each window's bar shows the shared model,
   menus opened in a window are prepared for it and a choice there runs for it, and the bar
   sits above the rectangle the window reports and saves. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/interface.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/keyequivalents.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "menus/runcommand.h"
#include "menus/windowlist.h"
#include "menus/windowmenubar.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"

namespace {

namespace xs = zovtest::xsession;
using zov::window::ZovTopLevelWindow;

/* The windows each probe reached, and the messages, in order. */
std::vector<t_object *> g_probedWindows;
std::vector<std::string> g_probedMessages;

t_object *newProbe()
{
    static t_class *const c = [] {
        t_class *k = class_new("menubarprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *, t_symbol *s, long, t_atom *) {
                            g_probedWindows.push_back(jmenu_gettargetwind());
                            g_probedMessages.push_back(s->s_name);
                        }),
                        "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class MenuBars : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        zov::menus::installLayer();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        loaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                 jmenu_interface_fromfile("zovinterface.json", path) == 0;
        probe = newProbe();
        gensym("mb_probe_target")->s_thing = probe;
        t_jcommand *check = jcommand_new(gensym("mb_check"), gensym("Checked"), gensym("mb_probe_target"), nullptr,
                                         nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 0, nullptr);
        // Ctrl+K, and Ctrl+K with the control bit (Super on this keyboard).
        t_jcommand *plainK = jcommand_new(gensym("mb_plaink"), gensym("Plain K"), gensym("mb_probe_target"), nullptr,
                                          nullptr, nullptr, nullptr, gensym("k"), 0, 0, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, 0, nullptr);
        t_jcommand *controlK = jcommand_new(gensym("mb_controlk"), gensym("Control K"), gensym("mb_probe_target"),
                                            nullptr, nullptr, nullptr, nullptr, gensym("ctrl k"), 0, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        t_atom names[3];
        atom_setsym(names, check->c_name);
        atom_setsym(names + 1, plainK->c_name);
        atom_setsym(names + 2, controlK->c_name);
        t_jmenu *menu = jmenu_new(gensym("mb_menu"), gensym("Probe"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, 0, 3, names);
        sysmenu_insert(menu->m_platform, 0);
        jmenu_startup();
    }
    static void TearDownTestSuite()
    {
        jm_shutdown();
        gensym("mb_probe_target")->s_thing = nullptr;
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(loaded) << "the shipped interface file";
        g_probedWindows.clear();
        g_probedMessages.clear();
    }

    void TearDown() override
    {
        zovtest::dismissShownMenus();
        for (const char *key : {"Control_L", "Super_L", "k"})
            xs::key(key, false);
        if (rightPatcher)
            object_free(rightPatcher);
        WindowTest::TearDown();
    }

    /* A patcher's window, shown, with its bar. */
    ZovTopLevelWindow *shown(t_jpatcher *p)
    {
        object_method(p, gensym("vis"));
        ZovTopLevelWindow *t = zov::window::topLevelOf(windowOf(p));
        if (t) {
            EXPECT_TRUE(pumpUntil([t] { return t->nativeId() != 0 && t->isShowing(); }));
        }
        return t;
    }

    /* A patcher's window shown at a place of its own (the pair side by side, neither over the
       other's bar), once it has settled there: a manager's placement on its way moves it back,
       so the place is set again until it holds. */
    ZovTopLevelWindow *shownAt(t_jpatcher *p, double x)
    {
        ZovTopLevelWindow *t = shown(p);
        if (!t)
            return nullptr;
        const double set[4] = {x, 80, 480, 300}; // wide enough for every title of the bar
        double read[4] = {0, 0, 0, 0};
        EXPECT_TRUE(pumpUntil([&] {
            object_attr_setdouble_array(t->windowObject(), gensym("rect"), 4, const_cast<double *>(set));
            pump(20);
            return object_attr_getdouble_array(t->windowObject(), gensym("rect"), 4, read) == 4 &&
                   std::vector<double>(read, read + 4) == std::vector<double>(set, set + 4);
        }));
        return t;
    }

    /* The test's patcher's window at the left and a second patcher's at the right, shown with
       their input checked for; the second patcher goes with the test. */
    std::pair<ZovTopLevelWindow *, ZovTopLevelWindow *> sideBySide()
    {
        EXPECT_TRUE(xs::inputAvailable());
        rightPatcher = zovtest::newPatcher();
        return {shownAt(patcher, 20), shownAt(rightPatcher, 540)};
    }

    t_jpatcher *rightPatcher = nullptr;

    static int indexOf(ZovWindowMenuBar *bar, const char *title)
    {
        return bar->getMenuBarNames().indexOf(title);
    }

    static inline bool loaded = false;
    static inline t_object *probe = nullptr;
};

TEST_F(MenuBars, EveryWindowShowsTheBarAndAStateSetOnceShowsInBoth)
{
    t_jpatcher *second = zovtest::newPatcher();
    ZovTopLevelWindow *a = shown(patcher);
    ZovTopLevelWindow *b = shown(second);
    ASSERT_TRUE(a && b);
    for (ZovTopLevelWindow *t : {a, b}) {
        ASSERT_NE(t->getMenuBarComponent(), nullptr);
        EXPECT_GT(t->menuBarHeight(), 0);
        ZovWindowMenuBar *bar = zov::menus::menuBarOf(*t);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getMenuBarNames(), juce::StringArray({"File", "Edit", "Arrange", "Options", "Window", "Browse", "Help", "Probe"}));
    }
    EXPECT_NE(zov::menus::menuBarOf(*a), zov::menus::menuBarOf(*b));

    jmenu_command_setstate(gensym("mb_check"), 1);
    for (ZovTopLevelWindow *t : {a, b}) {
        ZovWindowMenuBar *bar = zov::menus::menuBarOf(*t);
        const juce::PopupMenu menu = bar->getMenuForIndex(indexOf(bar, "Probe"), "Probe");
        juce::PopupMenu::MenuItemIterator it(menu);
        ASSERT_TRUE(it.next());
        EXPECT_EQ(it.getItem().text, "Checked");
        EXPECT_TRUE(it.getItem().isTicked);
    }
    object_free(second);
}

TEST_F(MenuBars, AChoiceInTheBackWindowRunsForThatWindow)
{
    t_jpatcher *second = zovtest::newPatcher();
    ZovTopLevelWindow *back = shown(patcher);
    ZovTopLevelWindow *front = shown(second);
    ASSERT_TRUE(back && front);
    ZovWindowMenuBar *bar = zov::menus::menuBarOf(*back);
    ASSERT_NE(bar, nullptr);
    bar->getMenuForIndex(indexOf(bar, "Probe"), "Probe");
    const t_atom_long id = jcommand_lookup(gensym("mb_check"))->c_id;
    bar->menuItemSelected(static_cast<int>(id), indexOf(bar, "Probe"));
    EXPECT_EQ(g_probedWindows, (std::vector<t_object *>{back->windowObject()}));
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);

    // "close" follows the window's "canclose" when the File menu opens in it.
    const juce::PopupMenu file = bar->getMenuForIndex(indexOf(bar, "File"), "File");
    bool closeEnabled = false;
    for (juce::PopupMenu::MenuItemIterator it(file); it.next();)
        if (it.getItem().text == "Close")
            closeEnabled = it.getItem().isEnabled;
    EXPECT_TRUE(closeEnabled);
    object_free(second);
}

TEST_F(MenuBars, TheBarSitsAboveTheRectangleTheWindowReports)
{
    ZovTopLevelWindow *t = shown(patcher);
    ASSERT_NE(t, nullptr);
    t_object *w = t->windowObject();
    const double set[4] = {120, 140, 420, 310};
    double read[4] = {0, 0, 0, 0};
    // A manager's placement still on its way brings back the size the window was shown at:
    // the rectangle is set again until it holds.
    ASSERT_TRUE(pumpUntil([&] {
        object_attr_setdouble_array(w, gensym("rect"), 4, const_cast<double *>(set));
        pump(20);
        return object_attr_getdouble_array(w, gensym("rect"), 4, read) == 4 &&
               std::vector<double>(read, read + 4) == std::vector<double>(set, set + 4);
    })) << ::testing::PrintToString(std::vector<double>(read, read + 4));
    EXPECT_EQ(t->getHeight(), 310 + t->menuBarHeight());
    ASSERT_NE(t->getContentComponent(), nullptr);
    EXPECT_EQ(t->getContentComponent()->getBounds(), juce::Rectangle<int>(0, t->menuBarHeight(), 420, 310));

    // A window without a title bar has no bar, and keeps its rectangle.
    t_atom off;
    atom_setlong(&off, 0);
    object_attr_setvalueof(w, gensym("hastitlebar"), 1, &off);
    EXPECT_EQ(t->getMenuBarComponent(), nullptr);
    // A manager places the rebuilt native window anew; the window goes back once it has.
    EXPECT_TRUE(pumpUntil([&] {
        return object_attr_getdouble_array(w, gensym("rect"), 4, read) == 4 &&
               std::vector<double>(read, read + 4) == std::vector<double>(set, set + 4);
    })) << ::testing::PrintToString(std::vector<double>(read, read + 4));
}

} // namespace

namespace {

TEST_F(MenuBars, TheWindowListShowsListedWindowsByTitleAndForgetsClosedOnes)
{
    t_jpatcher *second = zovtest::newPatcher();
    t_jpatcher *third = zovtest::newPatcher();
    ZovTopLevelWindow *a = shown(patcher);
    ZovTopLevelWindow *b = shown(second);
    ZovTopLevelWindow *c = shown(third);
    ASSERT_TRUE(a && b && c);
    const std::pair<ZovTopLevelWindow *, const char *> titles[] = {{a, "mb zeta"}, {b, "mb beta"}, {c, "mb alpha"}};
    for (auto [t, title] : titles)
        object_attr_setsym(t->windowObject(), gensym("title"), gensym(title));
    t_atom off;
    atom_setlong(&off, 0);
    t_jcommand *command = jcommand_new(gensym("mb_windows"), gensym("Windows"), nullptr, gensym("mb_nolister"),
                                       gensym("listwindows"), nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    t_jmenu *menu = jmenu_new(gensym("mb_windowlist"), gensym("List"), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, 0, 0, nullptr);
    auto listed = [&] {
        interface_listwindows(menu, command);
        std::vector<std::string> texts;
        for (t_jmenuitem *item : *menu->m_items) {
            char text[256];
            sysmenu_gettext(menu->m_platform, item->i_position, text);
            texts.push_back(text);
        }
        return texts;
    };
    std::vector<std::string> texts = listed();
    auto at = [&texts](const std::string &t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    ASSERT_LT(at("mb alpha"), static_cast<long>(texts.size()));
    EXPECT_LT(at("mb alpha"), at("mb beta")) << ::testing::PrintToString(texts);
    EXPECT_LT(at("mb beta"), at("mb zeta")) << ::testing::PrintToString(texts);
    t_windowitem *untitled = windowitem_new(probe, 0); /* an object without a title */
    EXPECT_EQ(object_classname(untitled), gensym("windowitem"));
    char text[512];
    EXPECT_EQ(windowitem_makemenutitle(untitled, text), text);
    EXPECT_EQ(std::string(text), "<untitled>");
    windowitem_free(untitled);

    object_attr_setvalueof(a->windowObject(), gensym("listwindow"), 1, &off);
    texts = listed();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "mb zeta"), 0);
    t_atom_long alphaId = (*menu->m_items)[static_cast<std::size_t>(at("mb alpha"))]->i_id;
    object_free(third); /* its window goes; choosing its entry brings nothing to the front */
    interface_selectwindow_fromcmd(alphaId);
    object_free(second);
}

} // namespace

namespace {

/* Ctrl+W through the model: the item is refreshed for the window typed in, and "close" is
   enabled only while the window answers "canclose". */
TEST_F(MenuBars, CloseByKeyFollowsTheWindowsCanClose)
{
    t_jpatcher *second = zovtest::newPatcher();
    ZovTopLevelWindow *t = shown(second);
    ASSERT_NE(t, nullptr);
    t_object *w = t->windowObject();
    const juce::KeyPress ctrlW('W', juce::ModifierKeys(juce::ModifierKeys::ctrlModifier), 'w');
    t_atom off;
    atom_setlong(&off, 0);
    object_attr_setvalueof(w, gensym("hasclose"), 1, &off);
    ASSERT_EQ(object_method(w, gensym("canclose")), nullptr);
    EXPECT_TRUE(zov::menus::runKeyEquivalent(w, ctrlW));
    pump(50);
    EXPECT_TRUE(zov::window::isWindowObject(w)) << "closed though it cannot close";
    t_atom on;
    atom_setlong(&on, 1);
    object_attr_setvalueof(w, gensym("hasclose"), 1, &on);
    EXPECT_TRUE(zov::menus::runKeyEquivalent(w, ctrlW));
    /* the close frees the window and its patcher */
    EXPECT_TRUE(pumpUntil([w] { return !zov::window::isWindowObject(w); })) << "an unedited window closes";
}

} // namespace

namespace {

/* Through the X server: a click on a bar's title opens its menu in that window, and a click on
   an item chooses it. */

/* A command's check mark, set once, shows in the menu a click opens in either window, set or
   cleared. */
TEST_F(MenuBars, ClickedOpenEitherWindowsMenuShowsTheCheckSetOnce)
{
    const auto [a, b] = sideBySide();
    ASSERT_TRUE(a && b);
    for (const long state : {1L, 0L}) {
        jmenu_command_setstate(gensym("mb_check"), state);
        for (ZovTopLevelWindow *t : {a, b}) {
            ASSERT_NE(t->getMenuBarComponent(), nullptr);
            ASSERT_TRUE(zovtest::focusOn(t));
            const std::vector<zovtest::ShownItem> items = zovtest::openBarMenu(*t->getMenuBarComponent(), "Probe");
            ASSERT_FALSE(items.empty()) << "the click opened no menu";
            EXPECT_EQ(items.front().text, "Checked");
            EXPECT_EQ(items.front().ticked, state == 1) << "state " << state << " in window " << (t == a ? "a" : "b");
            zovtest::dismissShownMenus();
        }
    }
}

/* A choice clicked in the bar of the window behind runs for that window, once. */
TEST_F(MenuBars, AChoiceClickedInTheBackWindowRunsForThatWindow)
{
    const auto [back, front] = sideBySide();
    ASSERT_TRUE(back && front);
    ASSERT_TRUE(zovtest::focusOn(front));
    ASSERT_TRUE(pumpUntil([&] { return jwind_gettopwindow() == front->windowObject(); }));
    ASSERT_FALSE(zovtest::openBarMenu(*back->getMenuBarComponent(), "Probe").empty()) << "the click opened no menu";
    ASSERT_TRUE(zovtest::chooseShownItem("Checked"));
    ASSERT_TRUE(pumpUntil([] { return !g_probedWindows.empty(); })) << "the choice ran nothing";
    pump(50);
    EXPECT_EQ(g_probedWindows, (std::vector<t_object *>{back->windowObject()}));
    EXPECT_EQ(g_probedMessages.size(), 1u);
}

/* Super held with Ctrl+K types the shortcut with the control bit, Ctrl+K alone the other; each
   runs for the window typed in. */
TEST_F(MenuBars, SuperTypesTheControlBitOfAShortcut)
{
    const auto [typedIn, other] = sideBySide();
    ASSERT_TRUE(other && typedIn);
    ASSERT_TRUE(zovtest::focusOn(typedIn));
    xs::stroke("ctrl+k");
    xs::stroke("ctrl+super+k");
    ASSERT_TRUE(pumpUntil([] { return g_probedMessages.size() >= 2; })) << ::testing::PrintToString(g_probedMessages);
    EXPECT_EQ(g_probedMessages, (std::vector<std::string>{"mb_plaink", "mb_controlk"}));
    EXPECT_EQ(g_probedWindows, (std::vector<t_object *>(2, typedIn->windowObject())));
}

} // namespace

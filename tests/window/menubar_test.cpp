/* The menu bar in every window with a title bar: each window's bar shows the shared model,
   menus opened in a window are prepared for it and a choice there runs for it, and the bar
   sits above the rectangle the window reports and saves. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "menus/runcommand.h"
#include "menus/windowmenubar.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"

namespace {

using zov::window::ZovTopLevelWindow;

/* The windows each probe reached, in order. */
std::vector<t_object *> g_probedWindows;

t_object *newProbe()
{
    static t_class *const c = [] {
        t_class *k = class_new("menubarprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *, t_symbol *, long, t_atom *) {
                            g_probedWindows.push_back(jmenu_gettargetwind());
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
        t_atom name;
        atom_setsym(&name, check->c_name);
        t_jmenu *menu = jmenu_new(gensym("mb_menu"), gensym("Probe"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, 0, 1, &name);
        sysmenu_insert(menu->m_platform, 0);
        jmenu_startup();
    }
    static void TearDownTestSuite()
    {
        sysmenu_clearbar();
        gensym("mb_probe_target")->s_thing = nullptr;
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(loaded) << "the shipped interface file";
        g_probedWindows.clear();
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
        EXPECT_EQ(bar->getMenuBarNames(), juce::StringArray({"File", "Edit", "Window", "Help", "Probe"}));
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
    ASSERT_EQ(object_attr_setdouble_array(w, gensym("rect"), 4, const_cast<double *>(set)), 0);
    pump(20);
    double read[4] = {0, 0, 0, 0};
    ASSERT_EQ(object_attr_getdouble_array(w, gensym("rect"), 4, read), 4);
    EXPECT_EQ(std::vector<double>(read, read + 4), std::vector<double>(set, set + 4));
    EXPECT_EQ(t->getHeight(), 310 + t->menuBarHeight());
    ASSERT_NE(t->getContentComponent(), nullptr);
    EXPECT_EQ(t->getContentComponent()->getBounds(), juce::Rectangle<int>(0, t->menuBarHeight(), 420, 310));

    // A window without a title bar has no bar, and keeps its rectangle.
    t_atom off;
    atom_setlong(&off, 0);
    object_attr_setvalueof(w, gensym("hastitlebar"), 1, &off);
    pump(20);
    EXPECT_EQ(t->getMenuBarComponent(), nullptr);
    ASSERT_EQ(object_attr_getdouble_array(w, gensym("rect"), 4, read), 4);
    EXPECT_EQ(std::vector<double>(read, read + 4), std::vector<double>(set, set + 4));
}

} // namespace

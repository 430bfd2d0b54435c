/* The shipped interface file's menus walked in a patcher window (unlocked and locked) and in
   the console window, each menu prepared for the window as its bar prepares it and each
   command chosen as the bar chooses it: no command is left without a receiver that answers
   it, and an edit command is enabled exactly when choosing it changes something. Around the
   walk: File > New Patcher (Ctrl+N) opens untitled windows unlocked, Edit > Locked (Ctrl+E)
   locks and unlocks the window it is typed in with its check mark following the window a
   menu is opened for, and commands arriving while a box's text is edited keep the text. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/consolerows.h"
#include "app/consolewindow.h"
#include "app/consolewindowinternal.h"
#include "app/fontpanelwindow.h"
#include "app/interface.h"
#include "app/keyequivalents.h"
#include "app/zovviewer.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/editingstartup.h"
#include "editing/systemclip.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menulayer.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "menus/runcommand.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertest.h"
#include "toolkit/dataview/dataview.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"
#include "view/viewframe.h"
#include "window/jwind.h"
#include "window/magnifier.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"
#include "window/windowstartup.h"
#include "consoleexercise.h"
#include "testowner.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"

namespace {

namespace xs = zovtest::xsession;
using zov::app::console;

std::filesystem::path g_folder;

t_symbol *sym(const char *s) { return gensym(s); }

/* The command items of a menu and of its submenus, in display order. */
void collectItems(t_jmenu *menu, std::vector<t_jmenuitem *> &items, std::set<t_jmenu *> &seen)
{
    if (!menu || !menu->m_items || !seen.insert(menu).second)
        return;
    for (t_jmenuitem *item : *menu->m_items) {
        if (item == zov::menus::sharedSeparator())
            continue;
        if (item->i_kind != JMENUITEM_SUBMENU && item->i_command)
            items.push_back(item);
        collectItems(item->i_submenu, items, seen); // a submenu, or an enumeration's own
    }
}

std::string clipboardText()
{
    t_ptr_uint length = 0;
    t_handle h = sysmem_newhandle(0);
    systemclip_gettext(&length, h);
    std::string text = *h ? std::string(*h, length) : std::string();
    sysmem_freehandle(h);
    return text;
}

/* What an edit command can change, as a person would see it: the patcher as it would be
   saved (or the console's rows), its modified mark, the lock, the selections and the
   clipboard. */
struct Seen {
    std::string document;
    long dirty = 0;
    long locked = 0;
    long selected = 0;
    std::string clipboard;
    bool findBarShown = false;
    bool operator==(const Seen &) const = default;
};

/* A patcher window of its own, made for one command: two boxes joined by a cord, one move of
   a box to undo, the first box selected when unlocked, an empty clipboard. */
struct PatcherWindow {
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    t_object *window = nullptr;
    zov::view::PatcherComponent *canvas = nullptr;
};

/* Whether a command item's receiver has a message of the command's name: the receiver the
   item would reach, found as choosing finds it. */
bool understood(t_jcommand *command, t_object *window)
{
    t_object *receiver = nullptr;
    if (command->c_target == sym("window"))
        receiver = window;
    else if (command->c_target == sym("owner")) {
        t_object *view = static_cast<t_object *>(object_method(window, sym("getassoc")));
        t_object *owner = view ? object_attr_getobj(view, sym("owner")) : nullptr;
        receiver = owner && zgetfn(owner, command->c_name) ? owner : view;
    } else
        receiver = static_cast<t_object *>(command->c_target->s_thing);
    return receiver && (zgetfn(receiver, command->c_name) || object_attr_get(receiver, command->c_name));
}

class MenuWalk : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        g_folder = zovtest::useOwnConfigHome("menuwalk");
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        zov::menus::installLayer();
        zovtest::startConsole();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        interfaceLoaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                          jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }

    static void TearDownTestSuite()
    {
        jm_shutdown();
        jzovwindow_shutdown();
        zov::app::console_reset();
        zov::app::console_uninstall();
        zov::app::setConsoleRowOutput({});
        WindowTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(interfaceLoaded) << "the shipped interface file";
        zov::window::start(false);
        zov::menus::installLayer();
        zov::app::installWindowSeams();
        zov::window::WindowSeams seams = zov::window::windowSeams();
        seams.saveAlert = &zovtest::scriptedAlert;
        seams.lastWindowClosed = nullptr;
        zov::window::setWindowSeams(seams);
        zovtest::answerSaveAs(g_folder / "walk.zovpat");
        zovtest::alertAnswers().clear();
        zov::app::zovviewer_clearall(console()->viewer);
    }

    void TearDown() override
    {
        for (t_jpatcher *p : made)
            object_free(p);
        made.clear();
        if (t_object *view = console()->view)
            object_method(view, sym("close"));
        zov::files::setDialogPanels({});
        zov::window::setWindowSeams({});
        WindowTest::TearDown();
    }

    static inline bool interfaceLoaded = false;
    std::vector<t_jpatcher *> made;

    PatcherWindow openPatcher(bool locked)
    {
        PatcherWindow w;
        w.patcher = zovtest::newPatcher();
        made.push_back(w.patcher);
        const std::string box = std::string(R"({"zovclass": ")") + zovtest::kPlainBox + R"(", "patching_rect": )";
        t_jbox *a = make(box + "[30, 30, 40, 20]}", w.patcher);
        t_jbox *b = make(box + "[30, 120, 40, 20]}", w.patcher);
        EXPECT_EQ(jpatcher_connectobj(w.patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
        object_method(w.patcher, sym("vis"));
        w.view = jpatcher_get_firstview(w.patcher);
        w.window = w.view ? windowOf(w.patcher) : nullptr;
        w.canvas = w.view ? zov::view::canvasOf(w.view) : nullptr;
        if (!w.canvas)
            return w;
        moveBox(w.patcher, b, 60); // one step to undo
        object_attr_setchar(w.view, sym("locked"), locked ? 1 : 0);
        if (!locked) {
            t_atom box;
            atom_setobj(&box, a);
            object_attr_setvalueof(w.view, sym("selectedboxes"), 1, &box);
        }
        systemclip_puttext("", 0);
        return w;
    }

    static Seen seenIn(const PatcherWindow &w)
    {
        zov::view::ViewFrame *frame = zov::view::frameOf(w.view);
        return {zovtest::savedText(w.patcher), object_attr_getchar(w.view, sym("dirty")),
                object_attr_getchar(w.view, sym("locked")),
                w.canvas->boxselectcount() + w.canvas->lineselectcount(), clipboardText(),
                frame && frame->isFindVisible()};
    }

    /* The console with three rows (one named), the first two selected, an empty clipboard. */
    static t_object *openConsole()
    {
        zov::app::zovviewer_clearall(console()->viewer);
        t_jzovwindow *c = jzovwindow_getinstance();
        for (const char *text : {"hello world", "second", "third"}) {
            jzovwindow_enqueue(c, nullptr, sym(text[0] == 'h' ? "print" : ""), 0, 7, text);
            jzovwindow_qfn(c);
        }
        zov::app::showConsoleWindow();
        t_object *view = console()->view;
        juce::ListBox *list = view ? zov::toolkit::dataViewList(console()->viewer->dv, view) : nullptr;
        EXPECT_TRUE(list && pumpUntil([list] { return list->isShowing() && list->getModel() && list->getModel()->getNumRows() == 3; }));
        if (list)
            list->selectRangeOfRows(0, 1, true);
        systemclip_puttext("", 0);
        return view ? windowOfView(view) : nullptr;
    }

    static Seen seenInConsole()
    {
        std::string rows;
        for (t_postrow *row : *console()->viewer->rows)
            rows += std::string(row->p_text) + "\n";
        t_object *view = console()->view;
        return {rows, 0, object_attr_getchar(view, sym("locked")),
                jdataview_selectedrowcountforview(console()->viewer->dv, view), clipboardText()};
    }

    static t_object *windowOfView(t_object *view)
    {
        t_object *w = nullptr;
        object_method(view, sym("getwind"), &w);
        return w;
    }

    /* Every menu of the bar prepared for the window, as the bar prepares a menu it opens,
       then their command items (a menu may rebuild its items as it is prepared). */
    static std::vector<t_jmenuitem *> preparedItems(t_object *window)
    {
        if (t_jmenubar *bar = zov::menus::applicationMenuBar())
            for (t_jmenu *menu : *bar->b_menus) {
                zov::menus::TargetWindow target(window);
                zov::menus::updateMenu(menu->m_platform);
            }
        return barItems();
    }

    static long checked(t_jmenuitem *item)
    {
        long on = 0;
        jm_getcheck(item->i_parent->m_platform, item->i_position, &on);
        return on;
    }

    /* The rows posted while the step ran that say a receiver did not understand. */
    static std::vector<std::string> notUnderstoodDuring(const std::function<void()> &step)
    {
        zov::app::zovviewer_clearall(console()->viewer);
        step();
        pump();
        jzovwindow_qfn(jzovwindow_getinstance());
        std::vector<std::string> lines;
        for (t_postrow *row : *console()->viewer->rows)
            if (std::string(row->p_text).find("doesn't understand") != std::string::npos)
                lines.push_back(std::string(row->p_name->s_name) + ": " + row->p_text);
        return lines;
    }

    static std::vector<t_jmenuitem *> barItems()
    {
        std::vector<t_jmenuitem *> items;
        std::set<t_jmenu *> seen;
        if (t_jmenubar *bar = zov::menus::applicationMenuBar())
            for (t_jmenu *menu : *bar->b_menus)
                collectItems(menu, items, seen);
        return items;
    }

    static t_jmenuitem *itemOf(const char *command, t_object *window)
    {
        for (t_jmenuitem *item : preparedItems(window))
            if (item->i_command->c_name == sym(command))
                return item;
        return nullptr;
    }

    /* The commands a walk leaves out of choosing: quitting ends the suite's process and closing
       takes the window away (each is checked to be understood). */
    static bool chosenInWalk(t_jcommand *command)
    {
        return command->c_name != sym("quit") && command->c_name != sym("close");
    }

    /* Windows opened by the step (File > New Patcher, Window > Show Fonts, Window > Magnifier),
       freed after it: the Fonts window and the lens are otherwise deleted only by the
       program's quit, which this suite never runs. */
    static void freeWindowsOpenedBy(const std::function<void()> &step)
    {
        std::set<juce::Component *> before;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            before.insert(juce::Desktop::getInstance().getComponent(i));
        const bool fontsShown = zov::app::fontPanelWindowVisible();
        step();
        if (!fontsShown && zov::app::fontPanelWindowVisible())
            zov::app::deleteFontPanelWindow();
        if (zov::window::magnifierComponent())
            magnifier_shutdown();
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;) {
            auto *t = dynamic_cast<zov::window::ZovTopLevelWindow *>(juce::Desktop::getInstance().getComponent(i));
            if (!t || before.count(t))
                continue;
            auto *view = static_cast<t_object *>(object_method(t->windowObject(), sym("getassoc")));
            t_object *p = view ? patcherview_get_patcher(view) : nullptr;
            if (p && p != console()->patcher) // Window > Console shows the console's own
                object_free(p);
        }
    }

    /* One command of a walk on the window, its menu prepared for it: understood, nothing posted about it, and (edit
       commands) enabled exactly when choosing it changes what the window shows. */
    void walkCommand(t_jmenuitem *item, t_object *window, const std::function<Seen()> &seen, bool checkDisabled,
                     const std::string &where)
    {
        t_jcommand *command = item->i_command;
        const std::string name = command->c_name->s_name;
        const bool enabled = item->i_enabled != 0;
        EXPECT_TRUE(understood(command, window)) << where << ": nothing answers " << name;
        if (!chosenInWalk(command))
            return;
        const bool edit = command->c_target == sym("owner");
        if (edit && !enabled && !checkDisabled)
            return;
        const Seen before = edit ? seen() : Seen{};
        const t_atom_long id = item->i_id;
        EXPECT_EQ(notUnderstoodDuring([&] { freeWindowsOpenedBy([&] { interface_process(id, window); }); }),
                  std::vector<std::string>{})
            << where << ": " << name;
        if (edit) {
            EXPECT_EQ(enabled, !(seen() == before))
                << where << ": " << name << (enabled ? " is enabled and changed nothing" : " is disabled but acts");
        }
    }
};

/* Every command of every menu in a patcher window, unlocked and locked. */
TEST_F(MenuWalk, EveryCommandOfAPatcherWindowIsAnsweredAndEnabledAsChoosingActs)
{
    for (bool locked : {false, true}) {
        const std::string where = locked ? "locked patcher" : "unlocked patcher";
        std::vector<t_jmenuitem *> items = barItems();
        ASSERT_GT(items.size(), 15u);
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Each command gets a window of its own, as the last one left it changed.
            PatcherWindow w = openPatcher(locked);
            ASSERT_TRUE(w.canvas && w.window) << where;
            std::vector<t_jmenuitem *> now = preparedItems(w.window); // the window list follows the windows
            if (i >= now.size())
                break;
            walkCommand(now[i], w.window, [&] { return seenIn(w); }, true, where);
            object_free(w.patcher);
            made.pop_back();
        }
    }
}

/* Every command of every menu in the console window. Its patcher is not for editing: its
   disabled commands are only checked not to be offered. */
TEST_F(MenuWalk, EveryCommandOfTheConsoleWindowIsAnsweredAndEnabledAsChoosingActs)
{
    std::vector<t_jmenuitem *> items = barItems();
    ASSERT_GT(items.size(), 15u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        t_object *window = openConsole();
        ASSERT_NE(nullptr, window);
        std::vector<t_jmenuitem *> now = preparedItems(window);
        if (i >= now.size())
            break;
        walkCommand(now[i], window, &seenInConsole, false, "console");
    }
}

/* File > New Patcher, typed as Ctrl+N in whichever window has the keyboard: a window of its own
   for a new patcher, unlocked, titled with the next untitled name each time. */
TEST_F(MenuWalk, CtrlNOpensUntitledWindowsUnlockedNumberedInTurn)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable()) << "no X server of the suite's own";
    t_object *consoleWindow = openConsole();
    ASSERT_NE(nullptr, consoleWindow);
    juce::Component *typedIn = zov::window::topLevelOf(consoleWindow);
    std::vector<std::string> titles;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(zovtest::focusOn(typedIn));
        std::set<juce::Component *> before;
        for (int k = 0; k < juce::Desktop::getInstance().getNumComponents(); ++k)
            before.insert(juce::Desktop::getInstance().getComponent(k));
        xs::stroke("ctrl+n");
        zov::window::ZovTopLevelWindow *opened = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (int k = 0; k < juce::Desktop::getInstance().getNumComponents(); ++k)
                if (auto *t = dynamic_cast<zov::window::ZovTopLevelWindow *>(juce::Desktop::getInstance().getComponent(k)))
                    if (!before.count(t) && t->isShowing())
                        opened = t;
            return opened != nullptr;
        })) << "Ctrl+N opened no window";
        auto *view = static_cast<t_object *>(object_method(opened->windowObject(), sym("getassoc")));
        ASSERT_NE(nullptr, view);
        made.push_back(reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view)));
        EXPECT_EQ(0, object_attr_getchar(view, sym("locked")));
        titles.push_back(opened->getName().toStdString());
        typedIn = opened;
    }
    ASSERT_EQ(titles.size(), 2u);
    ASSERT_EQ(titles[0].rfind("Untitled", 0), 0u) << titles[0];
    ASSERT_EQ(titles[1].rfind("Untitled", 0), 0u) << titles[1];
    EXPECT_EQ(std::stol(titles[1].substr(8)), std::stol(titles[0].substr(8)) + 1);
}

/* Edit > Locked, typed as Ctrl+E, locks and unlocks the window it is typed in and no other; its
   check mark shows the lock of the window a menu is opened for, and the console, which is not
   for editing, offers it checked and disabled. */
TEST_F(MenuWalk, CtrlELocksTheWindowItIsTypedInAndTheCheckMarkFollowsEachWindow)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable()) << "no X server of the suite's own";
    t_object *consoleWindow = openConsole();
    PatcherWindow unlocked = openPatcher(false);
    PatcherWindow locked = openPatcher(true);
    ASSERT_TRUE(consoleWindow && unlocked.canvas && locked.canvas);
    struct Case {
        const char *where;
        t_object *window;
        long checked, enabled;
    };
    auto shown = [&](const Case &c) {
        t_jmenuitem *item = itemOf("locked", c.window);
        ASSERT_NE(nullptr, item) << "no Locked item";
        EXPECT_EQ(checked(item), c.checked) << c.where;
        EXPECT_EQ(long(item->i_enabled), c.enabled) << c.where;
    };
    // In every order, so that no window's menu keeps what another's left.
    for (int round = 0; round < 2; ++round)
        for (const Case &c : {Case{"unlocked", unlocked.window, 0, 1}, Case{"console", consoleWindow, 1, 0},
                              Case{"locked", locked.window, 1, 1}, Case{"unlocked again", unlocked.window, 0, 1}})
            shown(c);

    juce::Component *typedIn = zov::window::topLevelOf(unlocked.window);
    for (long expected : {1L, 0L}) {
        ASSERT_TRUE(zovtest::focusOn(typedIn));
        xs::stroke("ctrl+e");
        EXPECT_TRUE(pumpUntil([&] { return object_attr_getchar(unlocked.view, sym("locked")) == expected; }))
            << "Ctrl+E left the window " << (expected ? "unlocked" : "locked");
        EXPECT_EQ(1, object_attr_getchar(locked.view, sym("locked")));
        shown({"typed in", unlocked.window, expected, 1});
        shown({"the other", locked.window, 1, 1});
    }
}

/* Commands chosen while a new box's text is being typed, as the menus offer them: the text is
   entered, not lost, and no box is left without its text. Saving writes it. */
TEST_F(MenuWalk, CommandsWhileABoxIsTypedKeepTheText)
{
    auto texts = [](t_jpatcher *p) {
        std::vector<std::string> all;
        for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
            t_object *field = jbox_get_textfield(b);
            char *text = nullptr;
            long capacity = 0;
            if (field)
                object_method(field, sym("gettextptr"), &text, &capacity);
            if (object_classname(b) == sym("newobj"))
                all.push_back(text ? text : "");
        }
        return all;
    };
    std::vector<std::string> offeredNot;
    for (const char *name : {"save", "saveas", "copy", "cut", "paste", "dup", "clr", "selectall", "locked", "redo",
                             "newpatcher", "zovwindow"}) {
        std::filesystem::remove(g_folder / "walk.zovpat");
        PatcherWindow w = openPatcher(false);
        ASSERT_TRUE(w.canvas) << name;
        t_object *box = patcherview_newobjectbox(w.view, 200, 200);
        zov::view::BoxComponent *edited = w.canvas->getCurrentEditBox();
        ASSERT_TRUE(box && edited && edited->getTextfield() && edited->getTextfield()->getEditor()) << name;
        edited->getTextfield()->getEditor()->insertTextAtCaret("hello");
        pump(); // the editor's notice of the change, as typing brings it
        t_jmenuitem *item = itemOf(name, w.window);
        ASSERT_NE(nullptr, item) << name;
        const t_atom_long id = item->i_id;
        const bool offered = item->i_enabled != 0;
        // As the bar and the keys choose: only an item the menu offers runs.
        if (offered)
            EXPECT_EQ(notUnderstoodDuring([&] { freeWindowsOpenedBy([&] { interface_process(id, w.window); }); }),
                      std::vector<std::string>{})
                << name;
        else
            offeredNot.push_back(name);
        w.canvas->endTextEditing();
        const std::vector<std::string> boxes = texts(w.patcher);
        for (const std::string &text : boxes)
            EXPECT_FALSE(text.empty()) << name << " left a box without its text";
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), "hello"), boxes.end()) << name << " lost the typing";
        if (std::string(name) == "save" || std::string(name) == "saveas") {
            EXPECT_NE(zovtest::fileText(g_folder / "walk.zovpat").find("hello"), std::string::npos)
                << name << " wrote the patcher without the typing";
        }
        object_free(w.patcher);
        made.pop_back();
    }
    // While a text is typed the view offers only what acts on the text: the window's and the
    // application's commands stay.
    for (const char *kept : {"save", "saveas", "newpatcher", "zovwindow"})
        EXPECT_EQ(std::count(offeredNot.begin(), offeredNot.end(), kept), 0) << kept << " is not offered while typing";
}

/* What a save alert does in its modal loop, for the next test. */
std::function<void()> g_duringAlert;
int g_alerts = 0;

short alertRunning(t_object *, const char *)
{
    ++g_alerts;
    // Once: a second close reaching a second alert must not start it all again.
    std::function<void()> step = std::move(g_duringAlert);
    g_duringAlert = nullptr;
    if (step)
        step();
    return 2; // "Don't Save"
}

/* Commands arriving on a window while its close waits for the save alert (another Close, a
   Save, New Patcher): the window closes once, after one question, and nothing runs on what the
   close freed. */
TEST_F(MenuWalk, CommandsArrivingWhileAWindowIsClosedLeaveOneCloseToEndIt)
{
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.saveAlert = &alertRunning;
    zov::window::setWindowSeams(seams);
    for (const char *arriving : {"close", "save", "newpatcher", "locked", "selectall"}) {
        PatcherWindow w = openPatcher(false);
        ASSERT_TRUE(w.canvas) << arriving;
        ASSERT_TRUE(object_attr_getchar(w.view, sym("dirty"))) << "the fixture's move marks it changed";
        t_jmenuitem *close = itemOf("close", w.window);
        t_jmenuitem *other = itemOf(arriving, w.window);
        ASSERT_TRUE(close && other) << arriving;
        const t_atom_long closeId = close->i_id, otherId = other->i_id;
        t_object *window = w.window;
        g_alerts = 0;
        g_duringAlert = [&] { freeWindowsOpenedBy([&] { interface_process(otherId, window); }); };
        interface_process(closeId, window);
        g_duringAlert = nullptr;
        EXPECT_EQ(1, g_alerts) << arriving;
        EXPECT_FALSE(zov::window::isWindowObject(window)) << arriving << " kept the window open";
        if (!zov::window::isWindowObject(window))
            made.pop_back(); // the close freed the patcher
    }
}

} // namespace

/* The menu bar, on an Xvfb of the program's own, with the shipped interface file, 10 patcher
   windows (each with its bar) and 190 title-less windows (listed, no bar): the Window menu
   lists all 200 windows, regenerated each time it opens, as it is in use.
   - "OpenEveryMenu": a check mark set on the console's command (jmenu_command_setstate), then
     every menu of one window's bar asked for (getMenuForIndex), each prepared for that window
     and built; beside a plain MenuBarModel building the same menus (items, texts, check marks,
     enabled states, shortcut texts) from a vector of records, whose check marks it sets the
     same way. The records are taken from the first menus the window's bar built, and the two
     sides' menus are compared after the runs.
   - "ItemsChanged": menuItemsChanged on the shared model until all 10 bars have heard it, with
     the bar's names unchanged (0) or one menu renamed each time (1); beside one plain model
     shown by 10 MenuBarComponents in 10 windows. */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/interface.h"
#include "app/zovobject.h"
#include "files/pathnames.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "menus/windowmenubar.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowdisplay.h"

namespace juce {
/* The message loop's one step (juce_events): the bars hear a change through the loop. */
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

constexpr int kPatchers = 10;
constexpr int kListed = 190;
constexpr int kLoopGuard = 100000; /* message-loop steps before a change counts as lost */

/* The owner of a title-less window (a palette, say): listed in the Window menu, no bar. */
struct Palette {
    t_object ob;
    t_symbol *title;
    char visible;
    char listwindow;
    char dirty;
    double windowrect[4];
};

void paletteComponent(Palette *, juce::Component **out) { *out = nullptr; }

t_class *paletteClass()
{
    static t_class *c = [] {
        t_class *k = class_new("benchmenupalette", nullptr, nullptr, sizeof(Palette), nullptr, 0);
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(Palette, title)));
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr, offsetof(Palette, visible)));
        class_addattr(k, attr_offset_new("listwindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(Palette, listwindow)));
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(Palette, dirty)));
        class_addattr(k, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(Palette, windowrect)));
        class_addmethod(k, zov::asMethod(&paletteComponent), "getcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* One entry of a plain menu, as a toolkit menu shows it. */
struct Record {
    juce::String text;
    int id = 0;
    bool enabled = true;
    bool ticked = false;
    bool separator = false;
    bool header = false;
    juce::String shortcut;
    t_symbol *command = nullptr; /* whose state sets the check mark */
    std::vector<Record> submenu;
    bool hasSubmenu = false;
};

/* The shortcut text the toolkit shows for an entry of a command manager's. */
juce::String shortcutText(const juce::PopupMenu::Item &item)
{
    if (!item.commandManager)
        return item.shortcutKeyDescription;
    juce::String text;
    for (const juce::KeyPress &key : item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand(item.itemID))
        text << (text.isEmpty() ? "" : ", ") << key.getTextDescriptionWithIcons();
    return text;
}

std::vector<Record> recordsOf(const juce::PopupMenu &menu)
{
    std::vector<Record> records;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        Record r;
        r.text = item.text;
        r.id = item.itemID;
        r.enabled = item.isEnabled;
        r.ticked = item.isTicked;
        r.separator = item.isSeparator;
        r.header = item.isSectionHeader;
        r.shortcut = shortcutText(item);
        if (t_jmenuitem *made = item.itemID ? jmenuitem_fromid(item.itemID) : nullptr)
            r.command = made->i_command ? made->i_command->c_name : nullptr;
        if (item.subMenu) {
            r.hasSubmenu = true;
            r.submenu = recordsOf(*item.subMenu);
        }
        records.push_back(std::move(r));
    }
    return records;
}

/* What a menu shows, ids aside (the Window menu's entries get new ids each time it opens). */
bool sameShown(const std::vector<Record> &a, const std::vector<Record> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Record &x = a[i], &y = b[i];
        if (x.text != y.text || x.enabled != y.enabled || x.ticked != y.ticked || x.separator != y.separator ||
            x.header != y.header || x.shortcut != y.shortcut || x.hasSubmenu != y.hasSubmenu ||
            !sameShown(x.submenu, y.submenu))
            return false;
    }
    return true;
}

/* The peer: menus kept as records, built into toolkit menus on each opening. */
class PlainBar : public juce::MenuBarModel {
public:
    struct Menu {
        juce::String title;
        std::vector<Record> items;
    };
    std::vector<Menu> menus;

    juce::StringArray getMenuBarNames() override
    {
        juce::StringArray names;
        for (const Menu &m : menus)
            names.add(m.title);
        return names;
    }
    juce::PopupMenu getMenuForIndex(int index, const juce::String &) override
    {
        if (index < 0 || index >= static_cast<int>(menus.size()))
            return {};
        return build(menus[static_cast<std::size_t>(index)].items);
    }
    void menuItemSelected(int, int) override {}

    void setState(t_symbol *command, bool on)
    {
        for (Menu &m : menus)
            setState(m.items, command, on);
    }

private:
    static void setState(std::vector<Record> &items, t_symbol *command, bool on)
    {
        for (Record &r : items) {
            if (r.command == command)
                r.ticked = on;
            setState(r.submenu, command, on);
        }
    }
    static juce::PopupMenu build(const std::vector<Record> &items)
    {
        juce::PopupMenu m;
        for (const Record &r : items) {
            if (r.hasSubmenu) {
                m.addSubMenu(r.text, build(r.submenu), r.enabled, nullptr, r.ticked);
            } else if (r.separator) {
                m.addSeparator();
            } else if (r.header) {
                m.addSectionHeader(r.text);
            } else {
                juce::PopupMenu::Item item(r.text);
                item.itemID = r.id;
                item.isEnabled = r.enabled;
                item.isTicked = r.ticked;
                item.shortcutKeyDescription = r.shortcut;
                m.addItem(std::move(item));
            }
        }
        return m;
    }
};

/* Counts the notices a model gives its listeners. */
struct Heard : juce::MenuBarModel::Listener {
    int count = 0;
    void menuBarItemsChanged(juce::MenuBarModel *) override { ++count; }
    void menuCommandInvoked(juce::MenuBarModel *, const juce::ApplicationCommandTarget::InvocationInfo &) override {}
};

t_object *windowOf(t_jpatcher *p)
{
    t_object *view = jpatcher_get_firstview(p);
    t_object *w = nullptr;
    if (view)
        object_method(view, gensym("getwind"), &w);
    return w;
}

void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct Setup {
    Setup()
    {
        char home[] = "/tmp/zov-bench-menus-XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        display.emplace("bench_menus");
        if (display->server == 0)
            return;
        zov::menus::installLayer();
        m_obj_init();
        jmenu_init();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        if (path_frompathname(ZOV_BENCH_INTERFACES, &path, file) != 0 ||
            jmenu_interface_fromfile("zovinterface.json", path) != 0) {
            failure = "the shipped interface file did not load";
            return;
        }
        jmenu_startup();
        openWindows();
        pump(200);
        makePeer();
    }

    void openWindows()
    {
        for (int i = 0; i < kPatchers; ++i) {
            auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
            object_method(p, gensym("vis"));
            patchers.push_back(p);
            zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(windowOf(p));
            if (ZovWindowMenuBar *bar = t ? zov::menus::menuBarOf(*t) : nullptr)
                bars.push_back(bar);
        }
        t_atom off;
        atom_setlong(&off, 0);
        for (int i = 0; i < kListed; ++i) {
            auto *owner = static_cast<Palette *>(object_alloc(paletteClass()));
            object_register(gensym("nobox"), symbol_unique(), owner);
            owner->title = gensym(("palette " + std::to_string(1000 - i)).c_str());
            owner->visible = owner->listwindow = 1;
            const double r[4] = {40.0 + i, 40.0 + i, 200, 120};
            std::copy(r, r + 4, owner->windowrect);
            t_atom a;
            atom_setobj(&a, owner);
            auto *w = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
            object_attr_setvalueof(w, gensym("hastitlebar"), 1, &off);
            object_method(w, gensym("vis"));
            palettes.push_back(&owner->ob);
            paletteWindows.push_back(w);
        }
    }

    /* The records of every menu as the first window's bar builds them, and 10 windows showing
       the plain model. */
    void makePeer()
    {
        if (bars.size() != kPatchers) {
            failure = "the patcher windows have no bars";
            return;
        }
        ZovWindowMenuBar *bar = bars.front();
        const juce::StringArray names = bar->getMenuBarNames();
        for (int i = 0; i < names.size(); ++i)
            peer.menus.push_back({names[i], recordsOf(bar->getMenuForIndex(i, names[i]))});
        const int windowMenu = names.indexOf("Window");
        if (windowMenu < 0 || peer.menus[static_cast<std::size_t>(windowMenu)].items.size() < kPatchers + kListed) {
            failure = "the Window menu does not list the windows";
            return;
        }
        for (int i = 0; i < kPatchers; ++i) {
            auto w = std::make_unique<juce::DocumentWindow>("plain", juce::Colours::white,
                                                            juce::DocumentWindow::allButtons, false);
            w->setUsingNativeTitleBar(true);
            w->setMenuBar(&peer);
            w->setBounds(60 + i, 60 + i, 400, 300);
            w->addToDesktop();
            w->setVisible(true);
            plainWindows.push_back(std::move(w));
        }
        pump(100);
    }

    ~Setup()
    {
        if (display->server == 0)
            return;
        for (auto &w : plainWindows)
            w->setMenuBar(nullptr);
        plainWindows.clear();
        for (t_object *w : paletteWindows)
            object_free(w);
        for (t_object *o : palettes)
            object_free(o);
        for (t_jpatcher *p : patchers)
            object_free(p);
        jm_shutdown();
    }

    std::optional<zovbench::WindowDisplay> display; /* made once the configuration folder is set */
    const char *failure = nullptr;
    std::vector<t_jpatcher *> patchers;
    std::vector<t_object *> palettes, paletteWindows;
    std::vector<ZovWindowMenuBar *> bars;
    PlainBar peer;
    std::vector<std::unique_ptr<juce::DocumentWindow>> plainWindows;
};

Setup *readySetup(benchmark::State &state)
{
    static Setup made;
    if (made.display->server == 0)
        state.SkipWithError("Xvfb did not start");
    else if (made.failure)
        state.SkipWithError(made.failure);
    else
        return &made;
    return nullptr;
}

t_symbol *consoleCommand() { return gensym("zovwindow"); }

/* Every menu of a bar, asked for as the toolkit's bar asks when each opens. */
std::vector<std::vector<Record>> openEveryMenu(juce::MenuBarModel &bar, const juce::StringArray &names)
{
    std::vector<std::vector<Record>> shown;
    for (int i = 0; i < names.size(); ++i)
        shown.push_back(recordsOf(bar.getMenuForIndex(i, names[i])));
    return shown;
}

/* After the runs, both sides with the check mark on: their menus must show the same. */
void compareSides(benchmark::State &state, Setup &s)
{
    jmenu_command_setstate(consoleCommand(), 1);
    s.peer.setState(consoleCommand(), true);
    const juce::StringArray names = s.bars.front()->getMenuBarNames();
    const auto ours = openEveryMenu(*s.bars.front(), names);
    const auto plain = openEveryMenu(s.peer, s.peer.getMenuBarNames());
    bool same = ours.size() == plain.size();
    for (std::size_t i = 0; same && i < ours.size(); ++i)
        same = sameShown(ours[i], plain[i]);
    if (!same)
        state.SkipWithError("the two sides built different menus");
}

void BM_ZovOpenEveryMenu(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    ZovWindowMenuBar &bar = *ready->bars.front();
    const juce::StringArray names = bar.getMenuBarNames();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        jmenu_command_setstate(consoleCommand(), on ? 1 : 0);
        for (int i = 0; i < names.size(); ++i)
            benchmark::DoNotOptimize(bar.getMenuForIndex(i, names[i]));
    }
    compareSides(state, *ready);
}

void BM_PlainOpenEveryMenu(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    PlainBar &bar = ready->peer;
    const juce::StringArray names = bar.getMenuBarNames();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        bar.setState(consoleCommand(), on);
        for (int i = 0; i < names.size(); ++i)
            benchmark::DoNotOptimize(bar.getMenuForIndex(i, names[i]));
    }
    compareSides(state, *ready);
}

/* Turns the message loop until the listeners have heard `expected` notices. */
bool loopUntilHeard(const Heard &heard, int expected)
{
    for (int steps = 0; heard.count < expected; ++steps) {
        if (steps == kLoopGuard)
            return false;
        juce::dispatchNextMessageOnSystemQueue(true);
    }
    return true;
}

void BM_ZovItemsChanged(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    Heard heard;
    for (ZovWindowMenuBar *bar : ready->bars)
        bar->addListener(&heard);
    ZovMenuModel *shared = zov::menus::mainMenu();
    t_jmenu *help = jmenu_lookup(gensym("helpmenu"));
    t_symbol *const titles[2] = {help->m_platform->text, gensym("Help!")};
    const bool rename = state.range(0) != 0;
    long changes = 0;
    for (auto _ : state) {
        heard.count = 0;
        if (rename) /* no operation renames a bar's menu: the record's title is set directly */
            help->m_platform->text = titles[++changes & 1];
        shared->menuItemsChanged();
        if (!loopUntilHeard(heard, kPatchers)) {
            state.SkipWithError("the bars did not hear the change");
            break;
        }
    }
    help->m_platform->text = titles[0];
    for (ZovWindowMenuBar *bar : ready->bars)
        bar->removeListener(&heard);
}

void BM_PlainItemsChanged(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    PlainBar &bar = ready->peer;
    Heard heard;
    bar.addListener(&heard); /* after the 10 bars: it hears last */
    PlainBar::Menu &help = *std::find_if(bar.menus.begin(), bar.menus.end(),
                                         [](const PlainBar::Menu &m) { return m.title == "Help"; });
    const juce::String titles[2] = {help.title, "Help!"};
    const bool rename = state.range(0) != 0;
    long changes = 0;
    for (auto _ : state) {
        heard.count = 0;
        if (rename)
            help.title = titles[++changes & 1];
        bar.menuItemsChanged();
        if (!loopUntilHeard(heard, 1)) {
            state.SkipWithError("the bars did not hear the change");
            break;
        }
    }
    help.title = titles[0];
    bar.removeListener(&heard);
}

} // namespace

BENCHMARK(BM_ZovOpenEveryMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOpenEveryMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZovItemsChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainItemsChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

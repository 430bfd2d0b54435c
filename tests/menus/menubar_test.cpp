/* The "menubar" box with the shipped interface file: its script read and written back, its
   menus put into a bar model of their own and the application's bar shown again after, the
   items' choices and the custom File commands out of its outlets, and the item messages by
   menu number. */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/interface.h"
#include "files/pathnames.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menubar.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "menustest.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"
#include "time/mainqueue.h"
#include "zov/outlets.h"

namespace {

/* One per outlet: notes "outlet:value" for every integer that arrives. */
struct OutletProbe {
    // The object header must stay the first member: the probe is allocated as an object and
    // connected through this address.
    t_object ob;
    // Counted from 0 and set by make() after allocation, since the class has no constructor to do
    // it.
    long outlet;
};

// One list for all probes, so the order in which values left different outlets is kept. heard()
// empties it as it reads.
std::vector<std::string> g_heard;

// A 7 arriving from the fifth outlet is noted as "4:7".
void probeInt(OutletProbe *x, t_atom_long n) { g_heard.push_back(std::to_string(x->outlet) + ":" + std::to_string(n)); }

// Built on first use and registered once, however many probes are made. Without a constructor the
// class serves object_alloc only, which is how make() creates the probes.
t_class *probeClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("menubar_outletprobe", nullptr, nullptr, sizeof(OutletProbe), nullptr, 0);
        class_addmethod(k, zov::asMethod(&probeInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Covers the two text markers: "/O" at the end of a name gives the item a command key, and a
// leading "(" makes it disabled. Item 7 of menu 5 leaves by the fifth outlet, noted as "4:7".
const char *const kToolsScript = "#X about My Editor; #X file 1 Open Thing/O; #X menutitle 5 Tools; "
                                 "#X item 5 7 (Frozen; #X end;";

// Loads the shipped menus before each test and remembers the application's bar, so a test can tell
// whether a menubar object has put its own in place. Objects are made through make(), which
// records them for TearDown, and are put into the bar with switchTo().
class Menubar : public ::testing::Test {
protected:
    void SetUp() override
    {
        menustest::loadShippedInterface();
        // A fatal assertion inside the helper returns from the helper only; this check stops SetUp
        // as well.
        ASSERT_FALSE(HasFatalFailure());
        menubar_initclass();
        // Taken while no menubar object is switched on. The tests compare against this pointer to
        // see that the application's bar is back.
        applicationBar = sysmenu_getbar();
        ASSERT_NE(applicationBar, nullptr);
        g_heard.clear();
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // The menubars go first, because their outlets still point to the probes. An object that
        // is still installed also takes its menus out of the bar here, before the menus are shut
        // down.
        for (t_object *x : made)
            object_free(x);
        for (t_object *p : probes)
            object_free(p);
        jm_shutdown();
    }

    /* A menubar with the creation arguments given; every outlet goes to the probe. */
    t_object *make(std::vector<t_atom_long> args)
    {
        // With no arguments the vector is empty and the object is created with a count of 0, which
        // the test of the menu count relies on.
        std::vector<t_atom> atoms(args.size());
        for (std::size_t i = 0; i < args.size(); ++i)
            atom_setlong(&atoms[i], args[i]);
        auto *x = static_cast<t_object *>(
            object_new_typed(gensym("box"), gensym("menubar"), static_cast<long>(atoms.size()), atoms.data()));
        if (!x)
            return nullptr;
        made.push_back(x);
        // Each outlet gets a probe of its own, because a probe knows only the number stored in it.
        // With 6 menus the probes are numbered 0 to 5.
        for (long i = 0; i < outlet_count(x); ++i) {
            auto *p = static_cast<OutletProbe *>(object_alloc(probeClass()));
            p->outlet = i;
            probes.push_back(&p->ob);
            outlet_add(outlet_nth(x, i), &p->ob);
        }
        return x;
    }

    // The default of 6 menus leaves room for script menus 5 and 6. The script is applied but not
    // shown: the bar changes only after switchTo().
    t_object *withScript(const char *script, t_atom_long menus = 6)
    {
        t_object *x = make({menus});
        if (x)
            zov::menus::menubarApplyScript(x, script);
        return x;
    }

    // Sends integers only; messages that carry a text build their atoms in the test.
    static void send(t_object *x, const char *message, std::vector<t_atom_long> args)
    {
        std::vector<t_atom> atoms(args.size());
        for (std::size_t i = 0; i < args.size(); ++i)
            atom_setlong(&atoms[i], args[i]);
        typedmess(x, gensym(message), static_cast<short>(atoms.size()), atoms.data());
    }

    static void switchTo(t_object *x, long on)
    {
        send(x, "int", {on});
        sched_dequeue(); /* installing and removing wait for the main thread's queue */
    }

    /* The outlet numbers (from 0) and values heard since the last call, as "outlet:value". */
    static std::vector<std::string> heard() { return std::exchange(g_heard, {}); }

    // Reads whichever bar is current, the application's or the object's, in the order shown.
    static std::vector<std::string> barNames()
    {
        std::vector<std::string> names;
        for (const juce::String &name : sysmenu_getbar()->getMenuBarNames())
            names.push_back(name.toStdString());
        return names;
    }

    /* The item of a menu showing this text, or null. */
    static t_jmenuitem *itemTexted(t_jmenu *menu, const std::string &text)
    {
        // A null menu is accepted, so the result of barMenuTitled() can be passed in unchecked and
        // the test then fails on the missing item.
        if (!menu || !menu->m_items)
            return nullptr;
        for (t_jmenuitem *item : *menu->m_items) {
            // The separator is one item shared between menus, so its position does not belong to
            // this menu and cannot be used to fetch a text.
            if (item == zov::menus::sharedSeparator())
                continue;
            char buffer[256];
            jm_gettext(menu->m_platform, item->i_position, buffer);
            if (text == buffer)
                return item;
        }
        return nullptr;
    }

    // Searches the bar shown now and goes from the platform menu back to the menu it stands for.
    // Null when no title matches, so a result must not be kept across a switch.
    static t_jmenu *barMenuTitled(const std::string &title)
    {
        for (t_jm *menu : sysmenu_getbar()->menus())
            if (title == menu->text->s_name)
                return zov::menus::menuOfPlatform(menu);
        return nullptr;
    }

    // Not owned: only compared with the current bar.
    ZovMenuModel *applicationBar = nullptr;
    // Objects to be freed in TearDown. A test that frees one itself must take it out first.
    std::vector<t_object *> made;
    std::vector<t_object *> probes;
};

// A count of 100 is cut to 64, while 2, -3 and a missing count are raised to 4. In the last row 12
// is kept and the second argument has no effect on the outlets.
TEST_F(Menubar, MenuCountIsKeptBetweenFourAndSixtyFour)
{
    const struct {
        std::vector<t_atom_long> args;
        long outlets;
    } rows[] = {{{100}, 64}, {{2}, 4}, {{}, 4}, {{-3}, 4}, {{12, 7}, 12}};
    for (const auto &row : rows) {
        t_object *x = make(row.args);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), row.outlets);
    }
}

TEST_F(Menubar, ScriptMenusReplaceTheBarAndChoicesLeaveByTheirMenusOutlet)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    ASSERT_TRUE(zov::menus::menubarInstalled(x));
    EXPECT_NE(sysmenu_getbar(), applicationBar);
    // Tools stands between Edit and Window, and the application's own Arrange, Options and Browse
    // are gone while the object is on.
    EXPECT_EQ(barNames(), (std::vector<std::string>{"File", "Edit", "Tools", "Window", "Help"}));

    t_jmenuitem *open = itemTexted(barMenuTitled("File"), "Open Thing");
    ASSERT_NE(open, nullptr);
    // The "/O" has left the text and become the key: a lower-case 'o' with the command modifier.
    const ZovMenuKey *key = sysmenu_getbar()->keyFor(open->i_id);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->keyCode, 'o');
    EXPECT_TRUE(key->command);

    t_jmenuitem *frozen = itemTexted(barMenuTitled("Tools"), "Frozen");
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->i_enabled, 0);
    // Processing by id does not ask whether the item is enabled, so the disabled item reports too.
    // It sends its item number 7 from menu 5 as "4:7", and the File item sends 1 as "1:1".
    interface_process(frozen->i_id, nullptr);
    interface_process(open->i_id, nullptr);
    EXPECT_EQ(heard(), (std::vector<std::string>{"4:7", "1:1"}));

    switchTo(x, 0);
    EXPECT_FALSE(zov::menus::menubarInstalled(x));
    EXPECT_EQ(sysmenu_getbar(), applicationBar);
}

TEST_F(Menubar, SavingWritesTheScriptBackWithItsMarkers)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    // The text written back is a normal form, not a copy: names with spaces are quoted, every
    // statement ends with a carriage return, and a closeitem line appears that the input did not
    // have. The "/O" and "(" markers survive.
    EXPECT_EQ(zov::menus::menubarScriptText(x),
              "#X about \"My Editor\";\r#X closeitem;\r#X file 1 \"Open Thing/O\";\r#X menutitle 5 Tools;\r"
              "#X item 5 7 (Frozen;\r#X end;\r");
    t_binbuf *b = binbuf_new();
    ASSERT_NE(b, nullptr);
    object_method(x, gensym("save"), b);
    t_object *copy = make({6});
    ASSERT_NE(copy, nullptr);
    /* The saved text read by another object gives the same script back. */
    t_handle h = sysmem_newhandle(0);
    // The string is built from this length, so the text in the handle need not end in a null.
    t_ptr_uint size = 0;
    ASSERT_EQ(binbuf_totext(b, h, &size), 0);
    std::string saved(*h, size);
    sysmem_freehandle(h);
    object_free(b);
    // Searching from position 0 only makes this a test of how the text starts. The header holds
    // the 6 menus the object was made with.
    EXPECT_EQ(saved.rfind("#N menubar 6 0;", 0), 0u) << saved;
    // The header up to the first semicolon is not part of the script, so only the rest is applied
    // to the copy.
    zov::menus::menubarApplyScript(copy, saved.substr(saved.find(";") + 1));
    EXPECT_EQ(zov::menus::menubarScriptText(copy), zov::menus::menubarScriptText(x));
}

// The script gives just the number 4, for saveas. Save is expected to send 3 and Save As 4, both
// through outlet 1 like the other File items.
TEST_F(Menubar, SaveAndSaveAsSendTheirNumbersOutOfTheFileOutlet)
{
    t_object *x = withScript("#X about Thing; #X saveas 4; #X end;");
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    t_jmenu *file = barMenuTitled("File");
    for (const char *text : {"Save", "Save As..."}) {
        t_jmenuitem *item = itemTexted(file, text);
        ASSERT_NE(item, nullptr) << text;
        interface_process(item->i_id, nullptr);
    }
    EXPECT_EQ(heard(), (std::vector<std::string>{"1:3", "1:4"}));
}

TEST_F(Menubar, SwitchingOnTwiceInstallsOnceAndOffRestoresTheBar)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    // Switching off an object that was never on must leave the application's bar alone.
    switchTo(x, 0);
    EXPECT_EQ(sysmenu_getbar(), applicationBar);
    // Both messages are sent before the queue runs, so two requests are waiting at once. One Tools
    // menu in the bar shows that only one installation came of them.
    send(x, "int", {1});
    send(x, "int", {1});
    sched_dequeue();
    ASSERT_TRUE(zov::menus::menubarInstalled(x));
    const std::vector<std::string> names = barNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Tools"), 1);
    switchTo(x, 0);
    EXPECT_EQ(sysmenu_getbar(), applicationBar);
    EXPECT_EQ(barNames(), (std::vector<std::string>{"File", "Edit", "Arrange", "Options", "Window", "Browse", "Help"}));
}

TEST_F(Menubar, FreeingAnInstalledObjectRestoresTheBar)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    // Taken out of the list first, or TearDown would free the object a second time.
    made.erase(std::find(made.begin(), made.end(), x));
    // The queue is not run afterwards: the bar must be back as soon as the object is freed.
    object_free(x);
    EXPECT_EQ(sysmenu_getbar(), applicationBar);
    EXPECT_EQ(barMenuTitled("Tools"), nullptr);
}

TEST_F(Menubar, AnEditedScriptOfAnInstalledObjectIsInstalledAgain)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    // Here too no queue run follows, so the new menus have to be in the bar when the call returns.
    zov::menus::menubarApplyScript(x, "#X about Other; #X menutitle 6 Colours; #X item 6 2 Red; #X end;");
    EXPECT_TRUE(zov::menus::menubarInstalled(x));
    EXPECT_EQ(barNames(), (std::vector<std::string>{"File", "Edit", "Colours", "Window", "Help"}));
    t_jmenuitem *red = itemTexted(barMenuTitled("Colours"), "Red");
    ASSERT_NE(red, nullptr);
    interface_process(red->i_id, nullptr);
    EXPECT_EQ(heard(), (std::vector<std::string>{"5:2"}));
    // The new script replaces the old one whole, so the File item of the first script must be
    // gone.
    EXPECT_EQ(itemTexted(barMenuTitled("File"), "Open Thing"), nullptr);
}

TEST_F(Menubar, AppendAddsToAnInstalledMenuAndKeepsItOverARebuild)
{
    t_object *x = withScript(kToolsScript);
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    // An append without a text; whatever it posts is dropped by the next line.
    send(x, "append", {5, 9});
    zovtest::consoleLines();
    t_atom args[3];
    atom_setlong(args, 5);
    atom_setlong(args + 1, 9);
    atom_setsym(args + 2, gensym("Thaw/T"));
    // The text carries a key marker, so the item is found as "Thaw", without "/T".
    typedmess(x, gensym("append"), 3, args);
    t_jmenuitem *thaw = itemTexted(barMenuTitled("Tools"), "Thaw");
    ASSERT_NE(thaw, nullptr);
    interface_process(thaw->i_id, nullptr);
    EXPECT_EQ(heard(), (std::vector<std::string>{"4:9"}));
    // Off and on again builds the menus anew. The item is looked up again afterwards, because the
    // earlier pointer belonged to the menu that was taken down.
    switchTo(x, 0);
    switchTo(x, 1);
    thaw = itemTexted(barMenuTitled("Tools"), "Thaw");
    ASSERT_NE(thaw, nullptr);
    interface_process(thaw->i_id, nullptr);
    EXPECT_EQ(heard(), (std::vector<std::string>{"4:9"}));
}

TEST_F(Menubar, ScriptErrorsArePostedAndChangeNothing)
{
    t_object *x = make({6});
    ASSERT_NE(x, nullptr);
    // Turns words into atoms the way typed text would be: "65" is read to its end and becomes an
    // integer, while "x" leaves characters over and becomes a symbol.
    auto words = [](std::initializer_list<const char *> list) {
        std::vector<t_atom> atoms;
        for (const char *w : list) {
            t_atom a;
            char *end = nullptr;
            const long n = std::strtol(w, &end, 10);
            if (*w && !*end)
                atom_setlong(&a, n);
            else
                atom_setsym(&a, gensym(w));
            atoms.push_back(a);
        }
        return atoms;
    };
    // The object has 6 menus and no script, so the valid menutitle numbers are 5 and 6: 4 is too
    // low and 65 too high. A symbol where the item number belongs is reported as 0.
    const struct {
        const char *message;
        std::vector<t_atom> args;
        const char *posted;
    } rows[] = {
        {"file", words({"1", "Open"}), "file: not reading a script"},
        {"append", words({"5", "1", "Late"}), "append: menu 5 not initialized"},
        {"about", words({}), "about: bad or missing arguments"},
        {"menutitle", words({"4", "Low"}), "menutitle: index must be >= 5 (was 4)"},
        {"menutitle", words({"65", "High"}), "menutitle: index must be <= 6 (was 65)"},
        {"item", words({"5", "1", "Loose"}), "item: menu 5 not initialized with menutitle message"},
        {"item", words({"5", "x", "Loose"}), "item: 0 illegal as item number"},
        {"item", words({"x", "y", "Loose"}), "item: bad or missing arguments"},
        {"file", words({"Open"}), "file: bad or missing arguments"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        // A copy, because the rows are const and typedmess takes atoms it could write to.
        std::vector<t_atom> args = row.args;
        typedmess(x, gensym(row.message), static_cast<short>(args.size()), args.data());
        const std::vector<std::string> texts = zovtest::consoleTexts();
        // Exactly one line for each bad message, so neither silence nor a second report passes.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(row.posted), std::string::npos) << texts[0];
    }
    // After all the failed messages the script is still the bare one of a new object, with no menu
    // or item added.
    EXPECT_EQ(zov::menus::menubarScriptText(x), "#X about \"About Zov\";\r#X closeitem;\r#X end;\r");
}

TEST_F(Menubar, ItemMessagesTakeFileEditAndTheScriptsMenusByNumber)
{
    t_object *x = withScript("#X about A; #X file 1 Thing; #X menutitle 5 Tools; #X item 5 1 One; "
                             "#X item 5 2 Two; #X end;");
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    t_jmenu *tools = barMenuTitled("Tools");
    t_jmenuitem *two = itemTexted(tools, "Two");
    ASSERT_NE(two, nullptr);
    // Items are addressed by their position in the menu, not by the number given in the script.
    send(x, "checkitem", {5, two->i_position, 1});
    long checked = 0;
    jmenuitem_getcheck(two, &checked);
    EXPECT_EQ(checked, 1);
    send(x, "enableitem", {5, two->i_position, 0});
    EXPECT_EQ(two->i_enabled, 0);

    t_jmenuitem *thing = itemTexted(barMenuTitled("File"), "Thing");
    ASSERT_NE(thing, nullptr);
    // Menu 1 is File and 2 is Edit; the script's own menus keep the numbers from their menutitle
    // lines.
    send(x, "enableitem", {1, thing->i_position, 0});
    EXPECT_EQ(thing->i_enabled, 0);
    t_jmenuitem *cut = itemTexted(barMenuTitled("Edit"), "Cut");
    ASSERT_NE(cut, nullptr);
    send(x, "checkitem", {2, cut->i_position, 1});
    jmenuitem_getcheck(cut, &checked);
    EXPECT_EQ(checked, 1);
    send(x, "checkitem", {2, cut->i_position, 0});

    /* Menus without items of the object's, unknown numbers and positions: nothing. */
    for (t_atom_long n : {3, 4, -1, 6, 7, 99})
        send(x, "enableitem", {n, 1, 0});
    // The menu exists here, but none of these positions holds an item in it.
    for (t_atom_long position : {-1, 0, 99})
        send(x, "enableitem", {5, position, 0});
    // Stands for the untouched items: had a wrong menu number or position reached Tools, its first
    // item could have been disabled.
    t_jmenuitem *one = itemTexted(tools, "One");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->i_enabled, 1);
}

TEST_F(Menubar, LongScriptsAndOddTextsAreTakenWhole)
{
    // Ten thousand numbered items and the two odd ones after them make the 10002 expected below,
    // so an item lost or cut off in a long script shows in the count.
    std::string script = "#X about Big; #X menutitle 5 Many;";
    for (int i = 0; i < 10000; ++i)
        script += " #X item 5 " + std::to_string(i) + " Item" + std::to_string(i) + ";";
    script += " #X item 5 10000 (; #X item 5 10001 a/; #X end;";
    t_object *x = withScript(script.c_str());
    ASSERT_NE(x, nullptr);
    switchTo(x, 1);
    t_jmenu *many = barMenuTitled("Many");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->m_items->size(), 10002u);
    /* "(" alone: an empty disabled item; "a/" is too short to carry a key. */
    t_jmenuitem *empty = itemTexted(many, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->i_enabled, 0);
    EXPECT_NE(itemTexted(many, "a/"), nullptr);
    switchTo(x, 0);
    EXPECT_EQ(sysmenu_getbar(), applicationBar);
}

} // namespace

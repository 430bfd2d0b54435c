/*
 * Follows a menu choice from its item id to the message that a receiver gets. The tests load small
 * interface texts, look up the ids in the built menus, and run them directly, through the bar
 * model or through a pop-up. Receivers bound to the target names, or passed as the window, record
 * what was sent and to whom. Ids are given out at load time, so tests read them from the menus and
 * don't write them as constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/popup.h"
#include "menus/proxypopup.h"
#include "menus/runcommand.h"
#include "menustest.h"
#include "object/objects.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

using menustest::Received;

using zovtest::sym;

// Neither the lookup nor the index is checked: the menu must exist and hold more than index items.
// Generated items count as well, so the index can differ from the command's place in the interface
// text.
t_atom_long idAt(const char *menu, std::size_t index) { return (*jmenu_lookup(sym(menu))->m_items)[index]->i_id; }

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        jm_shutdown();
        zovtest::consoleLines();
        receiver = menustest::newReceiver();
        application = menustest::newReceiver();
        // Drops what an earlier test left in the shared list.
        menustest::takeReceived();
    }
    void TearDown() override
    {
        // The menus go first, while the objects they may send to still exist.
        jm_shutdown();
        object_free(receiver);
        object_free(application);
    }
    t_object *receiver = nullptr;
    t_object *application = nullptr;
};

TEST_F(RunCommand, MessageFormsFollowTheCommandKind)
{
    menustest::Binding target("rc_target", receiver);
    menustest::Binding zov("zov", application);
    menustest::load(R"({"commands": [
        {"message": "rc_toggle", "label": "Toggle", "target": "rc_target", "flags": 17},
        {"message": "rc_quiet", "label": "Quiet", "target": "rc_target", "flags": 3},
        {"message": "rc_show", "label": "Show", "invmsg": "rc_hide", "invlabel": "Hide", "target": "rc_target"},
        {"message": "rc_plain", "label": "Plain", "target": "rc_target"}],
        "menus": [{"id": "rc_menu", "commands": ["rc_toggle", "rc_quiet", "rc_show", "rc_plain"]}]})");
    // The ids are read once here, since the expected messages contain them.
    const t_atom_long toggle = idAt("rc_menu", 0), quiet = idAt("rc_menu", 1), show = idAt("rc_menu", 2),
                      plain = idAt("rc_menu", 3);
    // Flags 17 are 1, a toggle, and 16, checked at the start, so the message asks for the opposite
    // state, 0, and "optionsdirty" follows to the object bound to "zov". Flags 3 are a toggle,
    // unchecked, that asks for 1, with flag 2 holding "optionsdirty" back.
    EXPECT_EQ(jmenu_process(toggle, nullptr), 0);
    EXPECT_EQ(jmenu_process(quiet, nullptr), 0);
    EXPECT_EQ(jmenu_process(show, nullptr), 0);
    // Once inverted, the command sends its invmsg under the same item id. interface_process is
    // used for this step to show that it reaches menu items as jmenu_process does.
    jmenu_command_invert(sym("rc_show"), 1);
    EXPECT_EQ(interface_process(show, nullptr), 0);
    EXPECT_EQ(jmenu_process(plain, nullptr), 0);
    // Commands that are no toggles send their item id after the message.
    const std::string s = std::to_string(show);
    EXPECT_EQ(menustest::takeReceived(),
              (std::vector<Received>{{receiver, "rc_toggle 0"}, {application, "optionsdirty"}, {receiver, "rc_quiet 1"},
                                     {receiver, "rc_show " + s}, {receiver, "rc_hide " + s},
                                     {receiver, "rc_plain " + std::to_string(plain)}}));
    long state = 0;
    jmenu_command_getstate(sym("rc_toggle"), &state);
    EXPECT_EQ(state, 1); /* the receiver sets the state, not the menu */
}

TEST_F(RunCommand, ReceiversAreTheWindowItsOwnerOrTheBoundObject)
{
    menustest::Binding ownerName("owner", receiver);
    menustest::load(R"({"commands": [{"message": "rc_owned", "label": "Owned", "target": "owner"},
        {"message": "rc_windowed", "label": "Windowed", "target": "window"},
        {"message": "rc_nobody", "label": "Nobody", "target": "rc_unbound"}],
        "menus": [{"id": "rc_targets", "commands": ["rc_owned", "rc_windowed", "rc_nobody"]}]})");
    const t_atom_long owned = idAt("rc_targets", 0), windowed = idAt("rc_targets", 1), nobody = idAt("rc_targets", 2);
    // Without a window, "owner" falls back to the object bound to that name. "window" has nothing
    // to fall back to and answers -1, as does a target name with no object.
    EXPECT_EQ(jmenu_process(owned, nullptr), 0);
    EXPECT_EQ(jmenu_process(windowed, nullptr), -1);
    EXPECT_EQ(jmenu_process(nobody, nullptr), -1);
    // Neither number is the id of an item: 4352 lies just below the range the menus give out, and
    // the other far above.
    EXPECT_EQ(jmenu_process(4352, nullptr), -1);
    EXPECT_EQ(jmenu_process(99999999, nullptr), -1);
    // The command that failed above now runs, because the object passed as the window is its
    // target.
    EXPECT_EQ(jmenu_process(windowed, application), 0);
    EXPECT_EQ(menustest::takeReceived(),
              (std::vector<Received>{{receiver, "rc_owned " + std::to_string(owned)},
                                     {application, "rc_windowed " + std::to_string(windowed)}}));
}

/* An enumeration target that lists three names, the second with a value. */
t_object *g_lister = nullptr;
// Runs while the menu is being built, called by the command's enummsg, and adds items under the
// command's name. The pointer jmenu_addenum2 hands back for "beta" is what allows a value to be
// set on that item.
void listNames(t_object *, t_jmenu *menu, t_jcommand *command)
{
    t_jmenuitem *item = nullptr;
    jmenu_addenum2(menu, command->c_name, "alpha", nullptr);
    jmenu_addenum2(menu, command->c_name, "beta", &item);
    item->i_value = 42;
    jmenu_addenum3(menu, command->c_name, "gamma", nullptr, 0);
}

// Made at the first call and kept for the rest of the program.
t_object *lister()
{
    if (!g_lister) {
        t_class *c = class_new("rc_lister", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, zov::asMethod(&listNames), "listnames", ATOM_NOTCALLABLE, 0);
        class_register(sym("nobox"), c);
        g_lister = static_cast<t_object *>(object_alloc(c));
    }
    return g_lister;
}

TEST_F(RunCommand, GeneratedItemsSendTextIdAndValueAndAreRebuiltWithNewIds)
{
    menustest::Binding target("rc_target", receiver);
    menustest::Binding lists("rc_lister", lister());
    menustest::load(R"({"commands": [
        {"message": "rc_pick", "label": "Pick", "target": "rc_target", "enumtarget": "rc_lister", "enummsg": "listnames"},
        {"message": "rc_orphan", "label": "Orphan", "enumtarget": "rc_nolister", "enummsg": "listnames"},
        {"message": "rc_own", "label": "Own", "enumtarget": "rc_lister", "enummsg": "listnames", "flags": 8}],
        "menus": [{"id": "rc_generated", "commands": ["rc_pick", "-", "rc_orphan", "rc_own"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("rc_generated"));
    // Three items from rc_pick, the separator, one for rc_orphan and one holder for rc_own make
    // six.
    ASSERT_EQ(menu->m_items->size(), 6u);
    // Index 2 is "gamma", which the 0 at the end of its jmenu_addenum3 call leaves disabled.
    EXPECT_FALSE((*menu->m_items)[2]->i_enabled);
    const t_atom_long beta = idAt("rc_generated", 1);
    EXPECT_EQ(jmenu_process(beta, nullptr), 0);
    // The message carries the item's text, its id and then the value 42 that listNames gave it.
    EXPECT_EQ(menustest::takeReceived(),
              (std::vector<Received>{{receiver, "rc_pick beta " + std::to_string(beta) + " 42"}}));

    char text[256];
    // Platform positions count from 1, so 5 is index 4, the item of rc_orphan. Its enumtarget has
    // no object bound, and a single item with this text takes the place of the list.
    sysmenu_gettext(menu->m_platform, 5, text);
    EXPECT_EQ(std::string(text), "standin");
    t_jmenuitem *holder = (*menu->m_items)[5];
    // Flag 8 puts the generated items in a submenu named after the command with "_submenu" added.
    // The menu itself gets one item that holds it.
    EXPECT_EQ(holder->i_holder, 1);
    ASSERT_NE(holder->i_submenu, nullptr);
    EXPECT_EQ(holder->i_submenu, jmenu_lookup(sym("rc_own_submenu")));
    EXPECT_EQ(holder->i_submenu->m_items->size(), 3u);

    // The items of rc_pick are thrown away and listed again. The count stays at six but the old id
    // finds nothing, so ids must be read again after an invalidate.
    jmenu_command_invalidate(sym("rc_pick"), menu, nullptr);
    EXPECT_EQ(menu->m_items->size(), 6u);
    EXPECT_EQ(jmenuitem_fromid(beta), nullptr);
    EXPECT_GT(idAt("rc_generated", 4), beta);
    // No particular menu is named here. The submenu must end with three items again, not with the
    // new ones added to the old.
    jmenu_command_invalidate(sym("rc_own"), nullptr, nullptr);
    EXPECT_EQ(jmenu_lookup(sym("rc_own_submenu"))->m_items->size(), 3u);
}

/* A receiver that frees the menu its item is in, and the object it is sent to. */
t_jmenu *g_doomed = nullptr;
// The menu, its item and the receiver all go while the message is still being delivered, so the
// code that sent it must not touch them once the call returns.
void freeTheMenu(t_object *x, t_symbol *, long, t_atom *)
{
    jmenu_free(g_doomed);
    // Lets the test see that the message arrived.
    g_doomed = nullptr;
    object_free(x);
}

TEST_F(RunCommand, AReceiverThatFreesTheMenuAndItselfLeavesNothingBehind)
{
    static t_class *const c = [] {
        t_class *k = class_new("rc_destroyer", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(&freeTheMenu), "anything", ATOM_VARLIST, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    // The message frees this object, so the test does not. The Binding stays valid, as it holds
    // the name and the previous object.
    menustest::Binding target("rc_destroyer", static_cast<t_object *>(object_alloc(c)));
    menustest::load(R"({"commands": [{"message": "rc_destroy", "label": "Destroy", "target": "rc_destroyer"}],
        "menus": [{"id": "rc_doomed", "label": "Doomed", "commands": ["rc_destroy"]}],
        "menubar": {"menus_runtime": ["rc_doomed"]}})");
    g_doomed = jmenu_lookup(sym("rc_doomed"));
    ZovMenuModel *model = sysmenu_getbar();
    // Takes the path of a click in the bar: the menu is built for opening, then the chosen id
    // comes back through menuItemSelected.
    model->getMenuForIndex(0, "Doomed");
    const t_atom_long id = idAt("rc_doomed", 0);
    model->menuItemSelected(static_cast<int>(id), 0);
    EXPECT_EQ(g_doomed, nullptr);
    // Nothing may still lead to the freed menu: its item id, its place in the bar and the target
    // window all have to be cleared.
    EXPECT_EQ(jmenuitem_fromid(id), nullptr);
    EXPECT_TRUE(model->getMenuBarNames().isEmpty());
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

TEST_F(RunCommand, TheTargetWindowIsSetOnlyWhileACommandRuns)
{
    static t_object *seen = nullptr;
    static t_class *const c = [] {
        t_class *k = class_new("rc_window", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        // The target window can be seen from inside the receiver alone, so the method notes it as
        // the message arrives. The unary plus turns the lambda into a function pointer, which
        // allows no captures; seen is static for that reason.
        class_addmethod(k, zov::asMethod(+[](t_object *, t_symbol *, long, t_atom *) { seen = jmenu_gettargetwind(); }),
                        "anything", ATOM_VARLIST, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    auto *window = static_cast<t_object *>(object_alloc(c));
    menustest::load(R"({"commands": [{"message": "rc_seen", "label": "Seen", "target": "window"}],
        "menus": [{"id": "rc_seenmenu", "commands": ["rc_seen"]}]})");
    EXPECT_EQ(jmenu_process(idAt("rc_seenmenu", 0), window), 0);
    EXPECT_EQ(seen, window);
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
    object_free(window);
}

} // namespace

namespace {

TEST_F(RunCommand, APopUpRunsTheChosenItemForItsWindowAndNothingWhenNoneIsChosen)
{
    menustest::Binding target("rc_target", receiver);
    menustest::load(R"({"commands": [{"message": "rc_first", "label": "First", "target": "rc_target"},
        {"message": "rc_second", "label": "Second", "target": "window"}],
        "menus": [{"id": "rc_popup", "commands": ["rc_first", "-", "rc_second"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("rc_popup"));
    static int chosen = 0;
    // Takes the place of showing the menu and answers at once with the id the test has set.
    zov::menus::setPopupShower([](const juce::PopupMenu &) { return chosen; });
    chosen = 0;
    // Nothing is chosen, so no message may be sent. All three calls answer 0, and the list of
    // messages is what tells them apart.
    EXPECT_EQ(jmenu_popup(menu, application, 0, 0, nullptr), 0);
    chosen = static_cast<int>(idAt("rc_popup", 2));
    EXPECT_EQ(jmenu_popup(menu, application, 0, 0, sym("rc_second")), 0);
    chosen = static_cast<int>(idAt("rc_popup", 0));
    // rc_first has a bound target, so it runs without a window, while rc_second above went to the
    // application object passed as one.
    EXPECT_EQ(jmenu_popup(menu, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(menustest::takeReceived(),
              (std::vector<Received>{{application, "rc_second " + std::to_string(idAt("rc_popup", 2))},
                                     {receiver, "rc_first " + std::to_string(idAt("rc_popup", 0))}}));
    EXPECT_EQ(zov::menus::popupTarget(), nullptr);
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
    // TearDown of this fixture does not put the shower back, so the test has to.
    zov::menus::setPopupShower(nullptr);
}

} // namespace

namespace {

// Answers itself to "getwind", which makes it an owner that has a window. The plain receiver has
// no such method, and a pop-up for it is refused with -1.
t_object *windowed()
{
    static t_class *const c = [] {
        t_class *k = class_new("rc_windowed", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](t_object *x) { return x; }), "getwind", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST_F(RunCommand, APopUpOfNamesAnswersTheChosenIndex)
{
    // "-" becomes a separator, and a leading "(" makes a disabled item whose text is shown without
    // it.
    t_symbol *names[] = {sym("Cut"), sym("-"), sym("(Off"), sym("Paste")};
    static std::string pick;
    static std::vector<std::pair<std::string, bool>> shown;
    zov::menus::setPopupShower([](const juce::PopupMenu &menu) {
        shown.clear();
        // Stays 0, the JUCE answer for a menu closed without a choice, unless an item's text
        // matches pick.
        int id = 0;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
            const juce::PopupMenu::Item &item = it.getItem();
            shown.emplace_back(item.isSeparator ? "-" : item.text.toStdString(), item.isEnabled);
            if (item.text.toStdString() == pick)
                id = item.itemID;
        }
        return id;
    });
    t_object *owner = windowed();
    pick = "Paste";
    // "Paste" is the fourth name, so the answer is 3: the index counts from 0 and includes the
    // separator and the disabled entry. No choice has to be -1, because 0 would mean "Cut".
    EXPECT_EQ(jmenu_proxy_popup(4, names, owner, 0, 0), 3);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{"Cut", true}, {"-", true}, {"Off", false}, {"Paste", true}}));
    pick = "";
    EXPECT_EQ(jmenu_proxy_popup(4, names, owner, 0, 0), -1);
    EXPECT_EQ(jmenu_proxy_popup(4, names, receiver, 0, 0), -1); /* no window */
    // Neither the bound name nor the temporary menu may be left behind by the calls above, whether
    // they ended in a choice or not.
    EXPECT_EQ(sym("__jmenu_proxy__")->s_thing, nullptr);
    EXPECT_EQ(jmenu_lookup(sym("proxypop")), nullptr);
    zov::menus::setPopupShower(nullptr);
    object_free(owner);
}

} // namespace

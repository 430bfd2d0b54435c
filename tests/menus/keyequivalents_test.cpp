/* Key equivalents through the menu-bar model, with the shipped interface file: a key matches
   the item's definition (Ctrl for the command every character shortcut needs, Alt for option,
   Super for control), the item is refreshed for the window as its menu would be, and runs only
   when enabled. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "menus/keyequivalents.h"
#include "menus/menumodel.h"
#include "menustest.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

using juce::KeyPress;
using juce::ModifierKeys;

// What the receivers were sent, as the message name and its argument count: "undo 1" is undo with
// one argument.
std::vector<std::string> g_keysHeard;
// The answer given for "undo" when a receiver is asked about it; 0 disables the command.
t_atom_long g_canUndo = 1;

// Serves as the window and as its owner. The object header comes first, because the kernel's
// object pointer and the Receiver pointer are cast to each other.
struct Receiver {
    t_object ob;
    t_object *assoc;
};

void heard(Receiver *, t_symbol *s, long argc, t_atom *) { g_keysHeard.push_back(std::string(s->s_name) + " " + std::to_string(argc)); }

t_class *receiverClass()
{
    static t_class *c = [] {
        t_class *k = class_new("menukeytest", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        // Catches messages without a method of their own, so a command that runs is recorded by
        // name without a method for it.
        class_addmethod(k, zov::asMethod(&heard), "anything", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *x) { return x->assoc; }), "getassoc", ATOM_NOTCALLABLE, 0);
        // Answers for undo and redo only; -1 for anything else says that this object cannot tell.
        class_addmethod(k, zov::asMethod(+[](Receiver *, t_symbol *name, t_atom_long *) -> t_atom_long {
                            if (name == gensym("undo"))
                                return g_canUndo;
                            return name == gensym("redo") ? 1 : -1;
                        }),
                        "updatecommand", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class KeyEquivalents : public ::testing::Test {
protected:
    void SetUp() override
    {
        menustest::loadShippedInterface();
        // A fatal failure inside the loader returns only from the loader, so it is checked here to
        // stop the setup as well.
        ASSERT_FALSE(HasFatalFailure());
        window = static_cast<Receiver *>(object_alloc(receiverClass()));
        owner = static_cast<Receiver *>(object_alloc(receiverClass()));
        // The window answers "getassoc" with the owner, which is how the commands for the owner
        // find it. The owner's own assoc stays unset.
        window->assoc = &owner->ob;
        g_keysHeard.clear();
    }
    void TearDown() override
    {
        object_free(owner);
        object_free(window);
        jm_shutdown();
    }
    Receiver *window = nullptr;
    Receiver *owner = nullptr;
};

TEST_F(KeyEquivalents, KeysRunTheOwnersEnabledCommandsForTheWindowTypedIn)
{
    const int ctrl = ModifierKeys::ctrlModifier, shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;
    // "matched" and "heard" are separate because a key can belong to a command that is disabled:
    // such a row is true with nothing heard. A key that belongs to no item is false.
    struct Row {
        KeyPress key;
        bool matched;
        std::vector<std::string> heard;
    } rows[] = {
        {KeyPress('Z', ModifierKeys(ctrl), 'z'), true, {"undo 1"}},
        {KeyPress('Z', ModifierKeys(ctrl | shift), 'Z'), true, {"redo 1"}},
        /* a command of the window itself: this window is no window object, so it is disabled */
        {KeyPress('S', ModifierKeys(ctrl), 's'), true, {}},
        /* the owner cannot tell: disabled as for a window it does not know */
        {KeyPress('X', ModifierKeys(ctrl), 'x'), true, {}},
        {KeyPress('S', ModifierKeys(), 's'), false, {}},
        {KeyPress('S', ModifierKeys(ctrl | alt), 's'), false, {}},
        {KeyPress('J', ModifierKeys(ctrl), 'j'), false, {}},
    };
    for (const Row &row : rows) {
        // Adds the key's description to a failure, since the rows share the same checks.
        SCOPED_TRACE(row.key.getTextDescription().toStdString());
        g_keysHeard.clear();
        EXPECT_EQ(zov::menus::runKeyEquivalent(&window->ob, row.key), row.matched);
        EXPECT_EQ(g_keysHeard, row.heard);
    }
    // An owner whose "updatecommand" answers 0 hears nothing, though the key is the command's.
    g_canUndo = 0;
    g_keysHeard.clear();
    EXPECT_TRUE(zov::menus::runKeyEquivalent(&window->ob, KeyPress('Z', ModifierKeys(ctrl), 'z')));
    EXPECT_TRUE(g_keysHeard.empty());
    // The setup does not reset this global, so it is put back for the tests that follow.
    g_canUndo = 1;
}

TEST_F(KeyEquivalents, SuperTypesTheControlBitAndFunctionKeysNeedNoCtrl)
{
    const int ctrl = ModifierKeys::ctrlModifier, shift = ModifierKeys::shiftModifier;
    t_jm *m = sysmenu_new(0, "keys");
    // The first shortcut needs Super besides Ctrl, as the rows below show. The second is a
    // function key with Shift and takes no Ctrl.
    sysmenu_setshortcut(m, 6001, 1, 1, 'k', 4, 0, 0);
    sysmenu_setshortcut(m, 6002, 1, 2, 16, 1, 5, 0);
    ZovMenuModel *model = sysmenu_getbar();
    // Both references point at keys held by the model, so the menu is disposed of only after the
    // last row has used them.
    const ZovMenuKey &control = *model->keyFor(6001);
    const ZovMenuKey &f5 = *model->keyFor(6002);
    // The press carries Ctrl, Shift and Alt, while Super comes as a separate argument. Modifiers
    // must agree exactly: F5 with Shift matches, and adding Ctrl makes it fail just as leaving
    // Ctrl out does for the letter key.
    struct Row {
        const ZovMenuKey *key;
        KeyPress press;
        bool super;
        bool matches;
    } rows[] = {
        {&control, KeyPress('K', ModifierKeys(ctrl), 'k'), true, true},
        {&control, KeyPress('K', ModifierKeys(ctrl), 'k'), false, false},
        {&control, KeyPress('K', ModifierKeys(), 'k'), true, false},
        {&f5, KeyPress(KeyPress::F5Key, ModifierKeys(shift), 0), false, true},
        {&f5, KeyPress(KeyPress::F5Key, ModifierKeys(shift | ctrl), 0), false, false},
        {&f5, KeyPress(KeyPress::F6Key, ModifierKeys(shift), 0), false, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(zov::menus::keyMatches(*row.key, row.press, row.super), row.matches)
            << row.press.getTextDescription() << (row.super ? " with Super" : "");
    sysmenu_dispose(m);
}

} // namespace

/* Key equivalents until the menu bar: the shipped interface file's shortcuts, matched on this
   keyboard (Command is Ctrl, Option is Alt), reach the receiver a menu would send them to. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "app/keyequivalents.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

std::vector<std::string> g_heard;
// The answer the receiver gives for "undo" when asked through "updatecommand"; 0 turns the command
// off.
t_atom_long g_canUndo = 1;

// Stands in for both a window and its owner; either one notes the messages it gets in g_heard.
struct Receiver {
    t_object ob;
    // What "getassoc" answers: for the window, the owner that commands may be passed on to.
    t_object *assoc;
};

t_class *receiverClass()
{
    static t_class *c = [] {
        t_class *k = class_new("keyequivalenttest", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *) { g_heard.push_back("save"); }), "save", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *) { g_heard.push_back("saveas"); }), "saveas", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *) { g_heard.push_back("close"); }), "close", ATOM_NOTCALLABLE, 0);
        // Undo takes a variable argument list and notes its length, so the expected "undo 1" also
        // proves that the command sends one argument along.
        class_addmethod(k, zov::asMethod(+[](Receiver *, t_symbol *, long argc, t_atom *) {
                            g_heard.push_back("undo " + std::to_string(argc));
                        }),
                        "undo", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *) { g_heard.push_back("redo"); }), "redo", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](Receiver *x) { return x->assoc; }), "getassoc", ATOM_NOTCALLABLE, 0);
        // Commands other than undo get -1 here, and the save, close and redo rows still run with
        // it. So -1 does not hold a command back, while 0 does.
        class_addmethod(k, zov::asMethod(+[](Receiver *, t_symbol *name, t_atom_long *) -> t_atom_long {
                            return name == gensym("undo") ? g_canUndo : -1;
                        }),
                        "updatecommand", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(KeyEquivalents, ShortcutsReachTheWindowOrItsOwner)
{
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    // These two steps must succeed before anything else makes sense: the first turns the interface
    // folder into a path id, the second loads the commands that the rows look for.
    ASSERT_EQ(path_frompathname(ZOV_INTERFACES, &path, file), 0);
    ASSERT_EQ(jmenu_interface_fromfile("zovinterface.json", path), 0);
    auto *window = static_cast<Receiver *>(object_alloc(receiverClass()));
    auto *owner = static_cast<Receiver *>(object_alloc(receiverClass()));
    // Links the pair before any key is run, so that "getassoc" on the window leads to the owner.
    window->assoc = &owner->ob;
    using juce::KeyPress;
    using juce::ModifierKeys;
    const int ctrl = ModifierKeys::ctrlModifier, shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;
    // One key press, whether runKeyEquivalent should claim it, and the messages it should cause. S
    // appears with four modifier sets: Ctrl saves, Ctrl+Shift saves under a new name, while no
    // modifier and Ctrl+Alt match nothing. This shows that modifiers must match exactly, and an
    // extra Alt is not ignored.
    struct Row {
        KeyPress key;
        bool ran;
        std::vector<std::string> heard;
    } rows[] = {
        {KeyPress('S', ModifierKeys(ctrl), 's'), true, {"save"}},
        {KeyPress('S', ModifierKeys(ctrl | shift), 'S'), true, {"saveas"}},
        {KeyPress('W', ModifierKeys(ctrl), 'w'), true, {"close"}},
        {KeyPress('Z', ModifierKeys(ctrl), 'z'), true, {"undo 1"}},
        {KeyPress('Z', ModifierKeys(ctrl | shift), 'Z'), true, {"redo"}},
        {KeyPress('S', ModifierKeys(), 's'), false, {}},
        {KeyPress('S', ModifierKeys(ctrl | alt), 's'), false, {}},
        {KeyPress('X', ModifierKeys(ctrl), 'x'), false, {}},
    };
    // Commands other suites of this program made may share these keys: only the shipped
    // file's commands stay, as in the program.
    for (t_symbol *name : zov::app::commandNames()) {
        const std::string n = name->s_name;
        // The five commands under test keep their shortcuts; any other command that answers to one
        // of the rows' keys is removed below.
        if (n == "save" || n == "saveas" || n == "close" || n == "undo" || n == "redo")
            continue;
        // The lookup may give null, so c is checked before its shortcut is read.
        t_jcommand *c = jcommand_lookup(name);
        for (const Row &row : rows)
            if (c && zov::app::shortcutMatches(c->c_shortcut, row.key)) {
                // The command is gone after this, so the loop over the rows has to stop: another
                // pass would read the shortcut of a freed object.
                object_free(c);
                break;
            }
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key.getTextDescription().toStdString());
        // Cleared for each row, so that a message from one key cannot count for the next.
        g_heard.clear();
        EXPECT_EQ(zov::app::runKeyEquivalent(&window->ob, row.key), row.ran);
        EXPECT_EQ(g_heard, row.heard);
    }
    // A receiver whose "updatecommand" answers 0 hears nothing, though the key is the command's.
    g_canUndo = 0;
    g_heard.clear();
    // The key is still claimed: the call answers true because the shortcut matched, although the
    // command was held back.
    EXPECT_TRUE(zov::app::runKeyEquivalent(&window->ob, KeyPress('Z', ModifierKeys(ctrl), 'z')));
    EXPECT_TRUE(g_heard.empty());
    // The flag is a global, so it goes back to 1 for whatever runs later in the same process.
    g_canUndo = 1;
    object_free(owner);
    object_free(window);
}

} // namespace

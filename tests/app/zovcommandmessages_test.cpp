#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "app/zovcommandmessages.h"
#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::longAtom;
using zovtest::symbolAtom;

t_object *zov() { return zov::app::zovObject(); }

void send(const char *message, std::vector<t_atom> atoms)
{
    typedmess(zov(), gensym(message), static_cast<short>(atoms.size()), atoms.data());
}

/* The reply atom of a lookup message. */
t_atom ask(const char *message, std::vector<t_atom> atoms)
{
    t_atom rv;
    atom_setlong(&rv, -1);
    object_method_typed(zov(), gensym(message), static_cast<long>(atoms.size()), atoms.data(), &rv);
    return rv;
}

TEST(KeyCommands, DefinitionsAreStoredLookedUpAndReplacedByKey)
{
    send("definecommand", {symbolAtom("k"), symbolAtom("kc_patcher"), symbolAtom("insertobj"), symbolAtom("kc_toggle")});
    t_atom found = ask("lookupcommand", {symbolAtom("kc_patcher"), symbolAtom("k")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT);
    auto *definition = static_cast<t_atom *>(atom_getobj(&found));
    EXPECT_EQ(atom_getlong(definition), 1);
    EXPECT_EQ(atom_getlong(definition + 1), 0);
    EXPECT_EQ(atom_getsym(definition + 2), gensym("insertobj"));
    EXPECT_EQ(atom_getsym(definition + 3), gensym("kc_toggle"));
    EXPECT_EQ(interface_lookupinsertobj(gensym("kc_toggle")), gensym("k"));
    EXPECT_EQ(interface_lookupinsertobj(gensym("kc_absent")), nullptr);

    send("definecommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k"), symbolAtom("Insert a toggle")});
    t_atom instruction = ask("lookupcommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k")});
    EXPECT_EQ(atom_getsym(&instruction), gensym("Insert a toggle"));

    send("definecommand", {symbolAtom("k"), symbolAtom("kc_patcher"), symbolAtom("zoomkey"), longAtom(2)});
    found = ask("lookupcommand", {symbolAtom("kc_patcher"), symbolAtom("k")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT);
    EXPECT_EQ(atom_getsym(static_cast<t_atom *>(atom_getobj(&found)) + 2), gensym("zoomkey"));
    /* the old definition stays allocated: a holder of it can still read it */
    EXPECT_EQ(atom_getsym(definition + 2), gensym("insertobj"));
    instruction = ask("lookupcommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k")});
    EXPECT_EQ(atom_getsym(&instruction), gensym(""));
}

TEST(KeyCommands, ShortOrWrongAtomsDefineNothingAndLookUpTheEmptySymbol)
{
    const std::vector<std::vector<t_atom>> definitions = {
        {symbolAtom("j"), symbolAtom("kc_short")},
        {longAtom(3), symbolAtom("kc_short"), symbolAtom("zoomkey")},
        {symbolAtom("j"), longAtom(1), symbolAtom("zoomkey")},
        {symbolAtom("j"), symbolAtom("kc_short"), symbolAtom("insertobj")},
    };
    for (const auto &atoms : definitions)
        send("definecommand", atoms);
    EXPECT_EQ(interface_lookupinsertobj(gensym("")), nullptr);
    t_atom found = ask("lookupcommand", {symbolAtom("kc_short"), symbolAtom("j")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT); /* the last one, an insertobj without a class */
    for (const auto &atoms : std::vector<std::vector<t_atom>>{{symbolAtom("kc_short")},
                                                              {symbolAtom("kc_none"), symbolAtom("j")},
                                                              {longAtom(1), longAtom(2)}}) {
        t_atom rv = ask("lookupcommand", atoms);
        ASSERT_EQ(atom_gettype(&rv), ATOM_SYMBOL);
        EXPECT_EQ(atom_getsym(&rv), gensym(""));
    }
}

TEST(KeyCommands, OtherNamespacesAllowMenuAndZoomKeysAndTheClassesTheyKnow)
{
    auto definition = [](const char *message, const char *argument) {
        std::vector<t_atom> d = {longAtom(argument ? 1 : 0), longAtom(0), symbolAtom(message)};
        if (argument)
            d.push_back(symbolAtom(argument));
        return d;
    };
    struct Row {
        const char *message;
        const char *argument;
        const char *name_space;
        long enabled;
    } rows[] = {
        {"zoomkey", nullptr, "kc_other", 1},  {"keycommandmenu", nullptr, "kc_other", 1},
        {"selectall", nullptr, "kc_other", 0}, {"selectall", nullptr, "box", 1},
        {"insertobj", "dictionary", "nobox", 1}, {"insertobj", "kc_unknownclass", "nobox", 0},
    };
    for (const Row &row : rows) {
        std::vector<t_atom> d = definition(row.message, row.argument);
        EXPECT_EQ(interface_keycommand_enabled(d.data(), gensym(row.name_space)), row.enabled)
            << row.message << " in " << row.name_space;
    }
}

TEST(ApplicationCommands, SnapToGridChangesOnlyOnANewValueAndNewTableIsRefused)
{
    zov::app::takeStandInCalls();
    const char before = g_zov_snaptogrid;
    send("snaptogrid", {longAtom(before ? 0 : 1)});
    send("snaptogrid", {longAtom(before ? 0 : 1)});
    std::vector<zov::app::StandInCall> calls = zov::app::takeStandInCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (zov::app::StandInCall{"jmenu_command_setstate", nullptr, gensym("snaptogrid"), before ? 0 : 1}));
    EXPECT_EQ(g_zov_snaptogrid, before ? 0 : 1);
    send("snaptogrid", {longAtom(before)});

    zovtest::consoleLines();
    send("newtable", {});
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{3, "zov_newtable: no longer supported"}}));
    g_zov_optionsdirty = 0;
    send("optionsdirty", {});
    EXPECT_EQ(g_zov_optionsdirty, 1);
}

} // namespace

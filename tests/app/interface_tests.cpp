/*
 * Checks how interface descriptions become command records, command groups and entries for the
 * menu and toolbar builders, and how commands are looked up, bound to ids and freed. Most tests
 * pass JSON text through load(), then find the resulting commands by name with jcommand_lookup and
 * compare their fields. Builder, translator and check-mark hooks are global, so tests install
 * their own and the fixture takes them out again. The command tables are shared by the whole
 * program too, which is why the commands have names of their own for each test and why loading a
 * name again counts as a duplicate. Problems in the input are reported to the captured debug
 * output, which tests read through systemLog().
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/interface.h"
#include "app/interfacetranslation.h"
#include "interfacetest.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

using apptest::JsonDictionary;
using apptest::TemporaryFolder;
using zov::app::InterfaceEntry;

using zovtest::sym;

/* Builds the "interface" dictionary of the text, the way the loader does. */
void load(const std::string &interfaceText)
{
    // The dictionary wrapper ends with this function, so a test that wants to look into the
    // dictionary after loading makes its own JsonDictionary.
    JsonDictionary d(interfaceText);
    // A failed ASSERT leaves only this function; the calling test goes on and fails at its own
    // lookups.
    ASSERT_NE(d.d, nullptr) << interfaceText;
    EXPECT_EQ(jmenu_interface_fromdictionary(d.d), 0);
}

class Interface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lines and output left over from before are dropped first, so a test can compare the log
        // with an exact text.
        zovtest::consoleLines();
        zov::app::takeDebugOutput();
        zov::app::setDebugOutputCapture(true);
        jmenu_init();
        apptest::dropKeptInterfaceEntries();
    }
    // The hooks are set back to null here and not in the tests, so they are removed even when an
    // ASSERT ends a test early. A builder left in place would also keep entries out of the kept
    // list that another test expects.
    void TearDown() override
    {
        zov::app::setDebugOutputCapture(false);
        zov::app::setInterfaceBuilder(nullptr);
        zov::app::setSymbolTranslator(nullptr);
        zov::app::setCommandItemChecker(nullptr);
        apptest::dropKeptInterfaceEntries();
    }
    // Reading empties the log, so a second call returns only what was written since the first.
    static std::string systemLog() { return zov::app::takeDebugOutput(); }
};

// One text with the value expected in each field of the t_jshortcut parsed from it.
struct ShortcutCase {
    const char *text;
    short kind;
    t_atom_long key;
    short fkey;
    short modifiers;
    short glyph;
};

TEST_F(Interface, ShortcutTextsParseToTheirKeys)
{
    // A function key has key 16 and its number in fkey, while "F0", "Fx" and "F99999" give no
    // shortcut at all and a lone "F" is the letter. The bytes C3 A9 decode to 0xE9 and E2 82 AC to
    // 0x20AC. The cut-off sequence E2 82 gives 0x82, its last byte. "del" has key 9 and is the
    // only text here with a glyph.
    const ShortcutCase cases[] = {
        {"shift opt z", JSHORTCUT_CHARACTER, 'z', 0, JSHORTCUT_SHIFT | JSHORTCUT_OPTION, 0},
        {"alt ctrl k", JSHORTCUT_CHARACTER, 'k', 0, JSHORTCUT_OPTION | JSHORTCUT_CONTROL, 0},
        {"F12", JSHORTCUT_FUNCTIONKEY, 16, 12, 0, 0},
        {"shift F5", JSHORTCUT_FUNCTIONKEY, 16, 5, JSHORTCUT_SHIFT, 0},
        {"F0", JSHORTCUT_NONE, 0, 0, 0, 0},
        {"Fx", JSHORTCUT_NONE, 0, 0, 0, 0},
        {"F99999", JSHORTCUT_NONE, 0, 0, 0, 0},
        {"ctrl F", JSHORTCUT_CHARACTER, 'F', 0, JSHORTCUT_CONTROL, 0},
        {"del", JSHORTCUT_CHARACTER, 9, 0, 0, 23},
        {"shift del", JSHORTCUT_CHARACTER, 9, 0, JSHORTCUT_SHIFT, 23},
        {"q", JSHORTCUT_CHARACTER, 'q', 0, 0, 0},
        {"ctrl \xC3\xA9", JSHORTCUT_CHARACTER, 0xE9, 0, JSHORTCUT_CONTROL, 0},
        {"opt \xE2\x82\xAC", JSHORTCUT_CHARACTER, 0x20AC, 0, JSHORTCUT_OPTION, 0},
        {"\xF0\x9F\x8E\xB9", JSHORTCUT_CHARACTER, 0x1F3B9, 0, 0, 0},
        {"shift \xE2\x82", JSHORTCUT_CHARACTER, 0x82, 0, JSHORTCUT_SHIFT, 0},
    };
    for (const ShortcutCase &c : cases) {
        t_jshortcut s = zov::app::parseShortcut(c.text);
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.key, c.key) << c.text;
        EXPECT_EQ(s.fkey, c.fkey) << c.text;
        EXPECT_EQ(s.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(s.glyph, c.glyph) << c.text;
    }
}

TEST_F(Interface, ACommandEntryFillsTheRecordWithItsDefaults)
{
    zov::app::setSymbolTranslator([](t_symbol *s) { return gensym(("fr:" + std::string(s->s_name)).c_str()); });
    load(R"({ "commands" : [ { "message" : "ifc_plain" },
        { "message" : "ifc_full", "label" : "Open", "target" : "owner", "invmsg" : "ifc_close",
          "invlabel" : "Close", "shortcut" : "shift o", "flags" : 17, "navkey" : "xyz", "icon" : "open.svg",
          "caption" : "Open it", "cluename" : "clue", "color" : "blue", "enummsg" : "fill",
          "enumtarget" : "#filler" } ] })");
    t_jcommand *plain = jcommand_lookup(sym("ifc_plain"));
    ASSERT_NE(plain, nullptr);
    // The missing label stays the empty symbol and is not sent through the translator, which would
    // have made it "fr:". Missing icon, caption and enumtarget are null instead, and a missing
    // target becomes "zov".
    EXPECT_EQ(plain->c_label, sym(""));
    EXPECT_EQ(plain->c_target, sym("zov"));
    EXPECT_EQ(plain->c_enumtarget, nullptr);
    EXPECT_EQ(plain->c_icon, nullptr);
    EXPECT_EQ(plain->c_caption, nullptr);
    EXPECT_EQ(plain->c_shortcut.kind, JSHORTCUT_NONE);
    EXPECT_EQ(plain->c_state, 0);
    EXPECT_EQ(plain->c_navkey, 0);
    EXPECT_EQ(plain->c_id, 0);
    EXPECT_NE(plain->c_references, nullptr);
    EXPECT_EQ(plain->c_masterrefs, nullptr);

    t_jcommand *full = jcommand_lookup(sym("ifc_full"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->c_label, sym("fr:Open"));
    EXPECT_EQ(full->c_invlabel, sym("fr:Close"));
    EXPECT_EQ(full->c_caption, sym("fr:Open it"));
    // Target, messages, icon, clue name and colour are identifiers and not shown text, so they
    // come through without the "fr:" mark.
    EXPECT_EQ(full->c_target, sym("owner"));
    EXPECT_EQ(full->c_invmsg, sym("ifc_close"));
    EXPECT_EQ(full->c_enumtarget, sym("#filler"));
    EXPECT_EQ(full->c_icon, sym("open.svg"));
    EXPECT_EQ(full->c_cluename, sym("clue"));
    EXPECT_EQ(full->c_color, sym("blue"));
    // 17 is 16 + 1, so bit 4 is set and the command starts with state 1; the plain command,
    // without flags, starts with 0.
    EXPECT_EQ(full->c_flags, 17);
    EXPECT_EQ(full->c_state, 1); /* flags bit 4 */
    // Only the first character of "xyz" counts.
    EXPECT_EQ(full->c_navkey, 'x');
    EXPECT_EQ(full->c_shortcut.key, 'o');
    EXPECT_EQ(full->c_shortcut.modifiers, JSHORTCUT_SHIFT);
    EXPECT_EQ(full->c_references, nullptr); /* an enumerating command keeps master references */
    EXPECT_NE(full->c_masterrefs, nullptr);
}

/* Loading reads the entry's texts without turning them into symbols in the dictionary: the
   record gets the symbols, the kept dictionary still holds its strings, and values that are
   not text read as the empty symbol. */
TEST_F(Interface, CommandTextsAreReadWithoutConvertingTheEntry)
{
    // Built here without load(), because the entry inside the dictionary is examined after
    // loading.
    JsonDictionary d(R"({ "commands" : [ { "message" : "ifc_lazy", "label" : "Lazy", "target" : 5,
        "icon" : [ "a.svg", "b.svg" ], "attributes" : [ { "name" : "ifc_mode", "type" : "name" } ] } ] })");
    ASSERT_NE(d.d, nullptr);
    ASSERT_EQ(jmenu_interface_fromdictionary(d.d), 0);
    t_jcommand *lazy = jcommand_lookup(sym("ifc_lazy"));
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->c_label, sym("Lazy"));
    // The key is present with a number in it, so the default "zov" does not step in and the target
    // is the empty symbol.
    EXPECT_EQ(lazy->c_target, sym(""));
    // Of a list, the first text is taken.
    EXPECT_EQ(lazy->c_icon, sym("a.svg"));
    EXPECT_EQ(object_attr_getlong(lazy, sym("ifc_mode")), 0);

    t_object *commands = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d.d, sym("commands"), &commands), 0);
    t_atom first{};
    ASSERT_EQ(atomarray_getindex(reinterpret_cast<t_atomarray *>(commands), 0, &first), 0);
    auto *entry = static_cast<t_dictionary *>(atom_getobj(&first));
    // Both checks come before the dictionary_getsym call below, so that reading the label there
    // can't influence them.
    EXPECT_EQ(dictionary_entryisstring(entry, sym("message")), 1);
    EXPECT_EQ(dictionary_entryisstring(entry, sym("label")), 1);
    t_symbol *label = nullptr;
    EXPECT_EQ(dictionary_getsym(entry, sym("label"), &label), 0);
    // Equal pointers: the text still held in the dictionary and the label in the record lead to
    // the same interned symbol.
    EXPECT_EQ(label, lazy->c_label);
    object_free(lazy);
}

TEST_F(Interface, PlatformVariantsAreReadOnlyWhenTheKeyItselfIsMissing)
{
    load(R"({ "commands" : [
        { "message" : "ifc_mac_only", "label_mac" : "Mac", "shortcut_mac" : "F3", "flags_mac" : 8 },
        { "message" : "ifc_both", "label" : "Plain", "label_mac" : "Mac", "flags" : 1, "flags_mac" : 8 } ] })");
    // The first command has only the "_mac" keys and takes them. The second has both forms, so its
    // flags are 1 and not 8, and the variant is neither preferred nor merged in.
    t_jcommand *macOnly = jcommand_lookup(sym("ifc_mac_only"));
    t_jcommand *both = jcommand_lookup(sym("ifc_both"));
    ASSERT_TRUE(macOnly && both);
    EXPECT_EQ(macOnly->c_label, sym("Mac"));
    EXPECT_EQ(macOnly->c_shortcut.fkey, 3);
    EXPECT_EQ(macOnly->c_flags, 8);
    EXPECT_EQ(both->c_label, sym("Plain"));
    EXPECT_EQ(both->c_flags, 1);
}

/* The shortcut is read as text, never made a symbol: every form an entry may give it in must
   still parse as the first text value of the key, else of its variant. */
TEST_F(Interface, AShortcutIsReadFromTheFirstTextOfItsEntry)
{
    struct Case {
        const char *entry;
        short kind;
        t_atom_long key;
        short modifiers;
    };
    // In the third case the plain key exists but holds a number; that already rules out the
    // variant, so the result is no shortcut and not F2. A list gives its first text, here "alt j".
    // A comma and a semicolon must come through as their own characters.
    const Case cases[] = {
        {R"("shortcut" : "ctrl k", "shortcut_mac" : "F2")", JSHORTCUT_CHARACTER, 'k', JSHORTCUT_CONTROL},
        {R"("shortcut" : [ "alt j", "x" ])", JSHORTCUT_CHARACTER, 'j', JSHORTCUT_OPTION},
        {R"("shortcut" : 5, "shortcut_mac" : "F2")", JSHORTCUT_NONE, 0, 0},
        {R"("shortcut" : "")", JSHORTCUT_NONE, 0, 0},
        {R"("shortcut" : "shift é")", JSHORTCUT_CHARACTER, 0xE9, JSHORTCUT_SHIFT},
        {R"("shortcut" : ",")", JSHORTCUT_CHARACTER, ',', 0}, /* read back as a separator atom */
        {R"("shortcut" : ";")", JSHORTCUT_CHARACTER, ';', 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Every round loads the same command name again. The later command wins the name, so the
        // lookup below finds the one made in this round.
        load(std::string(R"({ "commands" : [ { "message" : "ifc_text_shortcut", )") + c.entry + " } ] }");
        t_jcommand *x = jcommand_lookup(sym("ifc_text_shortcut"));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->c_shortcut.kind, c.kind);
        EXPECT_EQ(x->c_shortcut.key, c.key);
        EXPECT_EQ(x->c_shortcut.modifiers, c.modifiers);
    }
    systemLog(); /* the duplicate lines of the reloads */
}

TEST_F(Interface, ADuplicateNameIsLoggedAndTheLaterCommandWins)
{
    load(R"({ "commands" : [ { "message" : "ifc_twice", "label" : "first" },
                             { "message" : "ifc_twice", "label" : "second" } ] })");
    // The whole log is compared: the second command causes one line and the first causes none.
    EXPECT_EQ(systemLog(), "jcommand_new: duplicate command for ifc_twice\n");
    ASSERT_NE(jcommand_lookup(sym("ifc_twice")), nullptr);
    EXPECT_EQ(jcommand_lookup(sym("ifc_twice"))->c_label, sym("second"));
}

TEST_F(Interface, AnEntryWithoutMessageIsSkippedWithALogLine)
{
    // A dictionary without a name, a number and a string come before the good entry, which must
    // still be loaded.
    load(R"({ "commands" : [ { "label" : "nameless" }, 7, "text", { "message" : "ifc_after_nameless" } ] })");
    EXPECT_NE(systemLog().find("without \"message\""), std::string::npos);
    EXPECT_NE(jcommand_lookup(sym("ifc_after_nameless")), nullptr);
    // The skipped entry is reported in the debug output alone, and the console stays empty.
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(Interface, SetIdBindsAFreeIdOnlyOnce)
{
    load(R"({ "commands" : [ { "message" : "ifc_id_a" }, { "message" : "ifc_id_b" } ] })");
    // Four characters packed into one number, the first in the highest byte: 0x69666361. Bytes
    // below 0x80 keep the int shift by 24 from overflowing.
    const t_atom_long id = 'i' << 24 | 'f' << 16 | 'c' << 8 | 'a';
    jmenu_command_setid(sym("ifc_id_a"), id);
    // The id is already taken, so this call changes nothing: the id still leads to the first
    // command, and the second keeps id 0.
    jmenu_command_setid(sym("ifc_id_b"), id);
    // An unknown command name binds nothing, so id + 1 leads nowhere afterwards.
    jmenu_command_setid(sym("ifc_no_such_command"), id + 1);
    EXPECT_EQ(jcommand_fromid(id), jcommand_lookup(sym("ifc_id_a")));
    EXPECT_EQ(jcommand_lookup(sym("ifc_id_a"))->c_id, id);
    EXPECT_EQ(jcommand_lookup(sym("ifc_id_b"))->c_id, 0);
    EXPECT_EQ(jcommand_fromid(id + 1), nullptr);
}

TEST_F(Interface, EntriesReachTheBuildersInTheFixedKeyOrder)
{
    // Static so that the builder below, which captures nothing, can reach it; it is cleared in
    // case the test is repeated in one run.
    static std::vector<std::pair<InterfaceEntry, std::string>> seen;
    seen.clear();
    zov::app::setInterfaceBuilder([](InterfaceEntry kind, t_dictionary *entry) {
        t_symbol *id = nullptr;
        dictionary_getsym(entry, gensym("id"), &id);
        /* commands are made before menus and groups after controls */
        std::string note = id ? id->s_name : "";
        // The note records what exists at the moment of the call: "+cmd" shows that the command
        // was made before the first menu was handed over, although "commands" comes later in the
        // text.
        if (kind == InterfaceEntry::Menu)
            note += jcommand_lookup(gensym("ifc_order_cmd")) ? "+cmd" : "-cmd";
        // In the same way, "+group" shows that the command groups were filled before the toolbars
        // were built.
        if (kind == InterfaceEntry::Toolbar)
            note += jcommandgroup_contains(gensym("ifc_group"), gensym("ifc_order_cmd")) ? "+group" : "-group";
        seen.emplace_back(kind, note);
    });
    // The keys are written almost in reverse of the order they must be handled in. Mixed in are a
    // number among the toolbars, a string among the menus, a group without an id and an unknown
    // key; none of them may reach the builder.
    load(R"({ "toolbargroups" : [ { "id" : "tg" } ], "toolbars" : [ { "id" : "tb" }, 3 ],
              "commandgroups" : [ { "id" : "ifc_group", "commands" : [ "ifc_order_cmd" ] }, { "commands" : [] } ],
              "controls" : [ { "id" : "ct" } ], "menubar" : { "id" : "mb" },
              "menus" : [ { "id" : "m1" }, "skipped", { "id" : "m2" } ],
              "commands" : [ { "message" : "ifc_order_cmd" } ], "colors" : [ { "id" : "c1" } ],
              "unknown" : [ { "id" : "never" } ] })");
    // Commands and command groups are missing from this list because the loader makes them itself.
    // "menubar" is a single dictionary and not a list, and gives one call.
    const std::vector<std::pair<InterfaceEntry, std::string>> expected = {
        {InterfaceEntry::Color, "c1"},      {InterfaceEntry::Menu, "m1+cmd"},
        {InterfaceEntry::Menu, "m2+cmd"},   {InterfaceEntry::MenuBar, "mb"},
        {InterfaceEntry::Control, "ct"},    {InterfaceEntry::Toolbar, "tb+group"},
        {InterfaceEntry::ToolbarGroup, "tg"}};
    EXPECT_EQ(seen, expected);
    // A name that is not in the group and a group that does not exist both answer false.
    EXPECT_FALSE(jcommandgroup_contains(gensym("ifc_group"), gensym("ifc_other")));
    EXPECT_FALSE(jcommandgroup_contains(gensym("ifc_no_group"), gensym("ifc_order_cmd")));
}

TEST_F(Interface, UntilTheBuildersExistEveryEntryIsKeptInOrder)
{
    load(R"({ "menus" : [ { "id" : "a" }, { "id" : "b" } ], "toolbars" : [ { "id" : "c" } ] })");
    // No builder is installed, so the loader keeps the entries. Taking them hands them to the
    // caller, which is why each dictionary is freed in the loop.
    auto kept = zov::app::takeKeptInterfaceEntries();
    ASSERT_EQ(kept.size(), 3u);
    const char *ids[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        t_symbol *id = nullptr;
        dictionary_getsym(kept[i].second, gensym("id"), &id);
        EXPECT_EQ(id, gensym(ids[i]));
        object_free(kept[i].second);
    }
    // Each kept entry carries its kind, so a builder that comes later can still tell a toolbar
    // from a menu.
    EXPECT_EQ(kept[2].first, InterfaceEntry::Toolbar);
}

/* The loader reads its own file's entries without taking their lists' locks and takes an
   integer flag as it is; the records must be those the dictionary call makes from the same
   entries, for every form the flags may come in. */
TEST_F(Interface, AFileAndADictionaryMakeTheSameCommands)
{
    // The flags appear as an integer, two fractions, a text and a list, under the plain key or the
    // variant, and are missing from the last entry.
    const std::vector<std::string> members = {
        R"("flags" : 17, "label" : "Open", "shortcut" : "shift o")",
        R"("flags" : 5.75, "target" : "owner")",
        R"("flags" : "9", "label_mac" : "Mac")",
        R"("flags_mac" : 24, "invlabel" : "Hide")",
        R"("flags_mac" : 2.5)",
        R"("flags" : [ 3, 4 ])",
        R"("navkey" : "n", "shortcut_mac" : "F4")",
    };
    // Numbers the commands behind the prefix, from "ifc_file0" to "ifc_file6". With a prefix for
    // each way of loading, neither load takes names from the other.
    auto entries = [&](const char *prefix) {
        std::string text;
        for (size_t i = 0; i < members.size(); ++i)
            text += (i ? ", " : "") + std::string(R"({ "message" : ")") + prefix + std::to_string(i) + "\", " +
                    members[i] + " }";
        return R"({ "commands" : [ )" + text + " ] }";
    };
    TemporaryFolder folder;
    // The file needs the "interface" key around the entries, while the dictionary call below gets
    // the inside of it directly.
    folder.write("same.json", R"({ "interface" : )" + entries("ifc_file") + " }");
    ASSERT_EQ(jmenu_interface_fromfile("same.json", folder.id()), 0);
    load(entries("ifc_dict"));
    for (size_t i = 0; i < members.size(); ++i) {
        t_jcommand *file = jcommand_lookup(sym(("ifc_file" + std::to_string(i)).c_str()));
        t_jcommand *dict = jcommand_lookup(sym(("ifc_dict" + std::to_string(i)).c_str()));
        ASSERT_TRUE(file && dict) << members[i];
        EXPECT_EQ(file->c_flags, dict->c_flags) << members[i];
        EXPECT_EQ(file->c_state, dict->c_state) << members[i];
        EXPECT_EQ(file->c_label, dict->c_label) << members[i];
        EXPECT_EQ(file->c_invlabel, dict->c_invlabel) << members[i];
        EXPECT_EQ(file->c_target, dict->c_target) << members[i];
        EXPECT_EQ(file->c_navkey, dict->c_navkey) << members[i];
        EXPECT_EQ(file->c_shortcut.key, dict->c_shortcut.key) << members[i];
        EXPECT_EQ(file->c_shortcut.fkey, dict->c_shortcut.fkey) << members[i];
        EXPECT_EQ(file->c_shortcut.modifiers, dict->c_shortcut.modifiers) << members[i];
    }
    // Two records that were wrong in the same way would pass the comparison, so two results are
    // also held to fixed values. The second shows that flags_mac is used in a file when there is
    // no plain "flags".
    EXPECT_EQ(jcommand_lookup(sym("ifc_file0"))->c_flags, 17);
    EXPECT_EQ(jcommand_lookup(sym("ifc_file3"))->c_flags, 24);
}

TEST_F(Interface, FilesLoadByTypeAndKeepTheirInterfaceDictionary)
{
    TemporaryFolder folder;
    folder.write("empty.json", R"({ "interface" : { } })");
    folder.write("nointerface.json", R"({ "commands" : [ { "message" : "ifc_outside" } ] })");
    folder.write("broken.json", R"({ "interface" : { "commands" : [ )");
    // The length of 11 is given because the content holds zero bytes: eight bytes of PNG signature
    // and three zeros. Without it the string would end at the first zero.
    folder.write("picture.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    short path = folder.id();
    ASSERT_NE(path, 0);

    // The results differ by case: a missing file gives -1, a file that is not JSON gives 0 and is
    // left alone, and JSON that is cut off or has no "interface" key gives an error.
    EXPECT_EQ(jmenu_interface_fromfile("missing.json", path), -1);
    EXPECT_EQ(jmenu_interface_fromfile("picture.bin", path), 0);
    EXPECT_NE(jmenu_interface_fromfile("nointerface.json", path), 0);
    // Commands at the top level of a file, outside "interface", are not built.
    EXPECT_EQ(jcommand_lookup(sym("ifc_outside")), nullptr);
    EXPECT_NE(jmenu_interface_fromfile("broken.json", path), 0);

    ASSERT_EQ(jmenu_interface_fromfile("empty.json", path), 0);
    // An empty "interface" still counts as loaded: the dictionary is there, with no entries in it.
    // The test does not own it and does not free it.
    t_dictionary *kept = jmenu_interface_getdictionary();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(dictionary_getentrycount(kept), 0);
    EXPECT_TRUE(zov::app::takeKeptInterfaceEntries().empty());
}

TEST_F(Interface, TheShippedFileLoadsSilentlyWithTheApplicationCommands)
{
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    ASSERT_EQ(path_frompathname(ZOV_INTERFACES, &path, file), 0);
    EXPECT_EQ(jmenu_interface_fromfile("zovinterface.json", path), 0);
    t_dictionary *kept = jmenu_interface_getdictionary();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(dictionary_hasentry(kept, sym("commands")));
    for (const char *name : {"quit", "about", "preferences"})
        EXPECT_NE(jcommand_lookup(sym(name)), nullptr) << name;
    // Checks one shortcut by its key, to show that the entries were read in full and not just
    // registered by name.
    EXPECT_EQ(jcommand_lookup(sym("quit"))->c_shortcut.key, 'q');
    // Both logs must stay empty, so the shipped file may not name a command twice, and no command
    // of the same name may exist before this load; either would write the duplicate line.
    EXPECT_TRUE(zovtest::consoleLines().empty());
    EXPECT_EQ(systemLog(), "");
}

TEST_F(Interface, WithoutAnInterfacesFolderStartUpLogsAndLoadsNothing)
{
    /* this test program's application folder holds no "interfaces" folder */
    interface_init();
    EXPECT_EQ(systemLog(), "no interfaces folder, you are in serious trouble!\n");
    // Even without the folder, start-up binds the symbol to the address of the global variable,
    // through which the setting can be reached by name.
    EXPECT_EQ(gensym("g_zov_snaptogrid")->s_thing, reinterpret_cast<t_object *>(&g_zov_snaptogrid));
}

/* A check-mark call of a command attribute's filter. */
struct CheckCall {
    t_object *menu;
    t_symbol *type;
    t_atom_long value;
    long check;
    // Lets whole vectors of calls be compared, so a missing, extra or misplaced call fails the
    // test.
    bool operator==(const CheckCall &) const = default;
};

// Installs the recorder and returns the list it fills. The list is static, as the hook captures
// nothing, and calling this again empties it, so a test calls it once and keeps the reference.
std::vector<CheckCall> &recordCheckCalls()
{
    static std::vector<CheckCall> calls;
    calls.clear();
    zov::app::setCommandItemChecker([](t_object *menu, t_jcommand *, t_symbol *type, const t_atom *value, long check) {
        // The value is stored as a number and not as the atom's pointer, which need not stay valid
        // after the call.
        calls.push_back({menu, type, atom_getlong(value), check});
    });
    return calls;
}

TEST_F(Interface, ACommandAttributeMovesTheCheckMarkInItsMenus)
{
    using Call = CheckCall;
    std::vector<Call> &calls = recordCheckCalls();
    // Of the three attributes, one has a type that moves check marks, one has a type that doesn't,
    // and one has no name and so can't be set.
    load(R"({ "commands" : [ { "message" : "ifc_zoom", "attributes" : [
        { "name" : "level", "type" : "number" }, { "name" : "plain", "type" : "other" }, { "type" : "index" } ] } ] })");
    t_jcommand *zoom = jcommand_lookup(sym("ifc_zoom"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(object_attr_getlong(zoom, sym("level")), 0);
    // A plain dictionary object plays the menu, since the recorder only looks at its address.
    JsonDictionary menu(R"({ "id" : "view" })");
    jcommand_addreference(zoom, &menu.d->ob);
    // The second reference to the same menu is ignored; otherwise each change would be reported to
    // it twice.
    jcommand_addreference(zoom, &menu.d->ob);
    EXPECT_EQ(linklist_getsize(zoom->c_references), 1);

    object_attr_setlong(zoom, sym("level"), 150);
    object_attr_setlong(zoom, sym("plain"), 3);
    // One change makes two calls: the item of the old value 0 loses its mark, then the item of 150
    // gets one. Setting "plain" adds no call.
    const std::vector<Call> expected = {{&menu.d->ob, sym("number"), 0, 0}, {&menu.d->ob, sym("number"), 150, 1}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(object_attr_getlong(zoom, sym("level")), 150);
    // Taken out while the menu still exists, because the command stays in the tables after the
    // test and would keep pointing to it.
    jcommand_deletereference(zoom, &menu.d->ob);
    EXPECT_EQ(linklist_getsize(zoom->c_references), 0);
}

/* Freeing a command takes it out of every table, and only it: the name stays with a later
   command of the same name, every id bound to it is free again, and the other commands'
   attributes keep their types. */
TEST_F(Interface, AFreedCommandLeavesEveryTableAndTakesNothingOfTheOthers)
{
    std::vector<CheckCall> &calls = recordCheckCalls();
    // The three commands share the attribute name "level" but give it different types, so a type
    // stored by attribute name alone would show up at the end.
    load(R"({ "commands" : [
        { "message" : "ifc_freed_a", "attributes" : [ { "name" : "level", "type" : "number" } ] },
        { "message" : "ifc_freed_b", "attributes" : [ { "name" : "level", "type" : "index" } ] },
        { "message" : "ifc_freed_c", "attributes" : [ { "name" : "level", "type" : "name" } ] } ] })");
    t_jcommand *a = jcommand_lookup(sym("ifc_freed_a"));
    t_jcommand *b = jcommand_lookup(sym("ifc_freed_b"));
    t_jcommand *c = jcommand_lookup(sym("ifc_freed_c"));
    ASSERT_TRUE(a && b && c);
    const t_atom_long ids[] = {'i' << 24 | 'f' << 16 | 'r' << 8 | 'a', 'i' << 24 | 'f' << 16 | 'r' << 8 | 'A',
                               'i' << 24 | 'f' << 16 | 'r' << 8 | 'b', 'i' << 24 | 'f' << 16 | 'r' << 8 | 'c'};
    jmenu_command_setid(sym("ifc_freed_a"), ids[0]);
    // A second id for the same command, differing only in its last letter; both must be free once
    // the command is gone.
    jmenu_command_setid(sym("ifc_freed_a"), ids[1]);
    jmenu_command_setid(sym("ifc_freed_b"), ids[2]);
    jmenu_command_setid(sym("ifc_freed_c"), ids[3]);
    load(R"({ "commands" : [ { "message" : "ifc_freed_a", "label" : "later" } ] })");
    // The name now leads to the later command, but the first one still exists and keeps its ids,
    // so from here on it is reachable through the pointer a and its ids.
    t_jcommand *later = jcommand_lookup(sym("ifc_freed_a"));
    ASSERT_NE(later, a);
    systemLog(); /* the duplicate's line */

    object_free(a);
    // Removing the entry by name alone would have thrown out the later command with it.
    EXPECT_EQ(jcommand_lookup(sym("ifc_freed_a")), later) << "the later command keeps the name";
    EXPECT_EQ(jcommand_fromid(ids[0]), nullptr);
    EXPECT_EQ(jcommand_fromid(ids[1]), nullptr);
    // The ids of the other commands stay bound when the first is freed.
    EXPECT_EQ(jcommand_fromid(ids[2]), b);
    object_free(b);
    EXPECT_EQ(jcommand_lookup(sym("ifc_freed_b")), nullptr);
    EXPECT_EQ(jcommand_fromid(ids[2]), nullptr);
    EXPECT_EQ(jcommand_fromid(ids[3]), c);
    jmenu_command_setid(sym("ifc_freed_c"), ids[0]);
    EXPECT_EQ(jcommand_fromid(ids[0]), c) << "a freed command's id can be bound again";

    JsonDictionary menu(R"({ "id" : "view" })");
    jcommand_addreference(c, &menu.d->ob);
    object_attr_setlong(c, sym("level"), 2);
    // Both calls carry the type "name" that this command declared, although two commands with
    // their own "level" have been freed. The old value 0 is unchecked first, then 2 is checked.
    EXPECT_EQ(calls, (std::vector<CheckCall>{{&menu.d->ob, sym("name"), 0, 0}, {&menu.d->ob, sym("name"), 2, 1}}));
    object_free(later);
    // Freed while the menu it refers to still exists, as that goes only at the end of the test.
    object_free(c);
    EXPECT_EQ(jcommand_lookup(sym("ifc_freed_a")), nullptr);
    // This id was bound to two commands in turn, and freeing the second one has released it again.
    EXPECT_EQ(jcommand_fromid(ids[0]), nullptr);
}

} // namespace
